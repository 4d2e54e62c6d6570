// The geometry of the patch pane in patch coordinates: the palette strip of
// module kinds across the top, the editing area below it, the module icons
// and their output ports.
#pragma once
#include <cstdint>

#include "zun/document.h"

namespace patch_layout {
constexpr int kStripHeight = 68;
constexpr int kPaletteColumns = 19;
constexpr int kPaletteCells = 26;
constexpr int kCellPitch = 26;
constexpr int kPaletteLeft = 8;
constexpr int kPaletteTop = 8;
constexpr int kPaletteIcon = 22;
constexpr int kIconSize = 32;
// The icon's top-left corner sits this far up and left of the pointer while
// a module is moved, and when one is taken from the palette.
constexpr int kGripOffset = 15;
constexpr int kPlaceOffset = 16;
constexpr int kDefaultExtentWidth = 512;
constexpr int kDefaultExtentHeight = 256;

// The palette cell (its type code) under a point, or -1.
int PaletteCellAt(int x, int y);
// Top-left corner of a palette cell's icon.
zun::Point PaletteCellOrigin(int cell);
// Whether the point lies on the module's output port: the icon's rightmost
// three columns and the four beyond them, across its full height.
bool OnOutputPort(const zun::Module& m, int x, int y);
}  // namespace patch_layout
