#include "engine/headless_host.h"

#include "engine/patch_session.h"

void HeadlessHost::RunEnded(bool failed, double seconds) {
    runsEnded += 1;
    lastFailed = failed;
    lastSeconds = seconds;
}

bool HeadlessHost::RunToEnd(PatchSession& session, const std::function<void()>& afterSlice) {
    bool failed = false;
    while (session.GetState() != PatchSession::Idle) {
        if (session.GetState() == PatchSession::Failed) failed = true;
        session.StepSynth();
        if (afterSlice) afterSlice();
    }
    return failed;
}
