/*
 * Maps points in patch coordinates to palette cells and module output ports.
 */
#include "ui/patch/patch_layout.h"


namespace patch_layout {
int PaletteCellAt(int x, int y) {
    const int right = kPaletteLeft + kPaletteColumns * kCellPitch;
    const int bottom = kPaletteTop + 2 * kCellPitch;
    if (x < kPaletteLeft || x >= right || y < kPaletteTop || y >= bottom) return -1;
    // Cells are 26 wide in 19 columns. For example, (60, 40) gives column 2 and row 1, which is
    // cell 21; the second row ends at cell 25.
    int cell = (x - kPaletteLeft) / kCellPitch + kPaletteColumns * ((y - kPaletteTop) / kCellPitch);
    return cell < kPaletteCells ? cell : -1;
}

zun::Point PaletteCellOrigin(int cell) {
    // The icon sits 2 pixels inside its 26-pixel cell.
    return zun::Point{10 + kCellPitch * (cell % kPaletteColumns), 10 + kCellPitch * (cell / kPaletteColumns)};
}

bool OnOutputPort(const zun::Module& m, int x, int y) {
    const zun::Rect r = m.Icon();
    // The port spans x from right - 3 to right + 3.
    return x >= r.right - 3 && x < r.right + 4 && y >= r.top && y < r.bottom;
}
}  // namespace patch_layout
