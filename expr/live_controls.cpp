/*
 * Holds, per thread, the live controller values that control items read.
 */
#include "expr/live_controls.h"

// Null until a LiveControlsScope is open, so every control reads 0.
thread_local const LiveControls* currentLiveControls = nullptr;
