/*
 * Passes each run report to its hook, if one is set.
 */
#include "ui/host/view_host.h"

void ViewHost::RunProgress(int32_t done, int32_t total) {
    if (hooks.progress) hooks.progress(done, total);
}

void ViewHost::RunEnded(bool failed, double seconds) {
    if (hooks.ended) hooks.ended(failed, seconds);
}
