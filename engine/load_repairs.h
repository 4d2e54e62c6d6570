// Repairs a patch needs while its file is read, so that nothing read from a
// damaged file can make later arithmetic or evaluation go wrong.
#pragma once

class SynthModule;

// Icon positions are 16-bit signed values on the canvas. A position read
// from a file is clamped to them (logged), so that the icon and label
// rectangles and the link geometry stay far inside the integer range.
constexpr int kMinIconCoordinate = -32768;
constexpr int kMaxIconCoordinate = 32767;

// Places a module read from a file at (x, y), clamped to the canvas.
void PlaceLoadedModule(SynthModule* m, int x, int y);
