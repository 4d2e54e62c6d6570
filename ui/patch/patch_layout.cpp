#include "ui/patch/patch_layout.h"

#include "engine/synth_module.h"

namespace patch_layout {
int PaletteCellAt(int x, int y) {
    const int right = kPaletteLeft + kPaletteColumns * kCellPitch;
    const int bottom = kPaletteTop + 2 * kCellPitch;
    if (x < kPaletteLeft || x >= right || y < kPaletteTop || y >= bottom) return -1;
    int cell = (x - kPaletteLeft) / kCellPitch + kPaletteColumns * ((y - kPaletteTop) / kCellPitch);
    return cell < kPaletteCells ? cell : -1;
}

ZPoint PaletteCellOrigin(int cell) {
    return ZPoint{10 + kCellPitch * (cell % kPaletteColumns), 10 + kCellPitch * (cell / kPaletteColumns)};
}

bool OnOutputPort(const SynthModule& m, int x, int y) {
    const ZRect& r = m.iconRect;
    return x >= r.right - 3 && x < r.right + 4 && y >= r.top && y < r.bottom;
}
}  // namespace patch_layout
