/*
 * Places a module read from a file at its position, clamped into the 16-bit canvas range, with a
 * log line whenever the position had to change.
 */
#include "engine/load_repairs.h"

#include "engine/runtime.h"
#include "engine/synth_module.h"

namespace {
int ClampCoordinate(int v) {
    if (v < kMinIconCoordinate) return kMinIconCoordinate;
    if (v > kMaxIconCoordinate) return kMaxIconCoordinate;
    return v;
}
}  // namespace

void PlaceLoadedModule(SynthModule* m, int x, int y) {
    const int cx = ClampCoordinate(x), cy = ClampCoordinate(y);
    // Only a moved module is logged, naming both its position in the file and where it now goes.
    if (cx != x || cy != y)
        LogPrint("Patch file: %s is placed at (%d, %d), off the canvas; it is moved to (%d, %d)\n", m->name, x, y, cx,
                 cy);
    m->SetPosition(cx, cy);
}
