// The pointer shapes of the patch pane. The pen and the three hands are our
// own pictures (drawn at twice the size for dense screens); the cross, the
// arrow and the busy pointer are the platform's.
#pragma once
#include <QCursor>
#include <cstdint>

// The pointer shapes the patch view shows.
enum class CursorKind : int32_t {
    kPen,           // over a module's output port and over a link line
    kOpenHand,      // over the palette strip and over a module's body
    kClosedHand,    // while a module is being moved
    kPointingHand,  // over empty editing area
    kCross,         // while a link is being drawn
    kArrow,         // after a synthesis run
    kWait,          // during every synthesis slice
};

QCursor PatchCursor(CursorKind kind);
