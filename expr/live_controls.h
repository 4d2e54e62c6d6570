// What a MIDI keyboard's knobs, wheels and pedals say while a patch is
// played live, as expressions read them: `cc0` ... `cc127` (0 to 1), `bend`
// (-1 to 1, 0 at rest) and `press`, the channel pressure (0 to 1). The live
// run that owns the values makes them current on its audio thread while it
// computes; anywhere else (a render, the window's Synthesize) they read 0.
#pragma once
#include <cstdint>

struct LiveControls {
    static constexpr int kControllers = 128;
    double controller[kControllers] = {};
    double bend = 0.0;
    double pressure = 0.0;
};

// The operand byte of a control item: a controller number, or one of these.
constexpr uint8_t kControlBend = 128;
constexpr uint8_t kControlPressure = 129;

// The values the expressions of this thread read (none: every one reads 0).
// A pointer per thread, so runs in other threads are never touched by it.
extern thread_local const LiveControls* currentLiveControls;

// The value a control item reads.
inline double LiveControlValue(uint8_t which) {
    const LiveControls* c = currentLiveControls;
    if (!c) return 0.0;
    if (which < LiveControls::kControllers) return c->controller[which];
    return which == kControlBend ? c->bend : which == kControlPressure ? c->pressure : 0.0;
}

// Makes `controls` current on this thread for the scope's life.
class LiveControlsScope {
public:
    explicit LiveControlsScope(const LiveControls* controls) : previous(currentLiveControls) {
        currentLiveControls = controls;
    }
    ~LiveControlsScope() { currentLiveControls = previous; }
    LiveControlsScope(const LiveControlsScope&) = delete;
    LiveControlsScope& operator=(const LiveControlsScope&) = delete;

private:
    const LiveControls* previous;
};
