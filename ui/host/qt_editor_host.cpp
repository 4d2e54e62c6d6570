/*
 * Forwards each editor host call to the window's hook when one is set, and otherwise does nothing.
 * Timers are kept per id, created on their first start and reused after that.
 */
#include "ui/host/qt_editor_host.h"

void QtEditorHost::StartTimer(int id, int periodMs) {
    // operator[] inserts a null entry for a new id, so the first start builds and connects the
    // timer, and later starts only restart it with the new period.
    QTimer*& timer = timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (hooks.timer) hooks.timer(id);
        });
    }
    timer->start(periodMs);
}

void QtEditorHost::StopTimer(int id) {
    auto it = timers.find(id);
    if (it != timers.end()) it->second->stop();
}

bool QtEditorHost::TimerActive(int id) const {
    auto it = timers.find(id);
    return it != timers.end() && it->second->isActive();
}

void QtEditorHost::SetStatusText(const char* text) {
    if (hooks.statusText) hooks.statusText(text ? text : "");
}

void QtEditorHost::SetCursor(CursorKind kind) {
    if (hooks.cursor) hooks.cursor(kind);
}

void QtEditorHost::ShowProgress(PatchEditor* editor, int32_t total) {
    if (hooks.progress) hooks.progress(editor, total);
}

void QtEditorHost::Redraw(const ZRect* area) {
    if (hooks.redraw) hooks.redraw(area);
}

void QtEditorHost::MarkModified() {
    if (hooks.modified) hooks.modified();
}

ZPoint QtEditorHost::ClientSize() { return hooks.clientSize ? hooks.clientSize() : EditorHost::ClientSize(); }
