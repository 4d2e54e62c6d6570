#include "ui/host/view_host.h"

void ViewHost::SetStatusText(const char* text) {
    if (hooks.statusText) hooks.statusText(text ? text : "");
}

void ViewHost::SetCursor(CursorKind kind) {
    if (hooks.cursor) hooks.cursor(kind);
}

void ViewHost::Redraw() {
    if (hooks.redraw) hooks.redraw();
}

void ViewHost::RunProgress(int32_t done, int32_t total) {
    if (hooks.progress) hooks.progress(done, total);
}

void ViewHost::RunEnded(bool failed, double seconds) {
    if (hooks.ended) hooks.ended(failed, seconds);
}
