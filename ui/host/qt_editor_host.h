// The editor host of the window: the patch editor's timers run on QTimer,
// and its status text, cursors, progress, redraws and modified mark go to
// whatever the window hooks in. The patch view owns one.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "engine/editor_host.h"

class QtEditorHost : public QObject, public EditorHost {
public:
    struct Hooks {
        std::function<void(int id)> timer;
        std::function<void(const char* text)> statusText;
        std::function<void(CursorKind kind)> cursor;
        std::function<void(PatchEditor* editor, int32_t total)> progress;
        std::function<void(const ZRect* area)> redraw;
        std::function<void()> modified;
        std::function<ZPoint()> clientSize;
    };

    explicit QtEditorHost(QObject* parent = nullptr) : QObject(parent) {}

    Hooks hooks;
    std::string documentPath;

    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    bool TimerActive(int id) const;
    void SetStatusText(const char* text) override;
    void SetCursor(CursorKind kind) override;
    void ShowProgress(PatchEditor* editor, int32_t total) override;
    void Redraw(const ZRect* area) override;
    void MarkModified() override;
    const char* DocumentPath() override { return documentPath.c_str(); }
    ZPoint ClientSize() override;

private:
    std::map<int, QTimer*> timers;
};
