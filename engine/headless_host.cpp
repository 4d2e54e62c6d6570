/*
 * Steps the session's slices back to back until it reports Idle, and reports whether it was seen
 * in Failed on the way.
 */
#include "engine/headless_host.h"

#include "engine/patch_session.h"

bool HeadlessHost::RunToEnd(PatchSession& session, const std::function<void()>& afterSlice) {
    bool failed = false;
    while (session.GetState() != PatchSession::Idle) {
        // The state is checked before each step, so a failure that ends in Idle is still reported.
        if (session.GetState() == PatchSession::Failed) failed = true;
        session.StepSynth();
        if (afterSlice) afterSlice();
    }
    return failed;
}
