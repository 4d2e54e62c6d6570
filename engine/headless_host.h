// Driving a session's runs without a window: the slices run back to back.
// The renderer and the tests drive runs with it.
#pragma once
#include <functional>

#include "engine/run_listener.h"

class PatchSession;

class HeadlessHost : public RunListener {
public:
    // Runs the slices of the session's current run until it ends;
    // `afterSlice` (optional) is called after every slice. Returns whether
    // the run was aborted by an error.
    bool RunToEnd(PatchSession& session, const std::function<void()>& afterSlice = {});
};
