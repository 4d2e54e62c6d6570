// What the patch view shows for the engine and for its own gestures: the
// status text, the pointer's shape, redraws, and how a run goes (the
// session's RunListener). The patch view owns one and hooks its window in.
#pragma once
#include <QObject>
#include <functional>

#include "engine/run_listener.h"
#include "ui/patch/patch_cursors.h"

class ViewHost : public QObject, public RunListener {
public:
    struct Hooks {
        std::function<void(const char* text)> statusText;
        std::function<void(CursorKind kind)> cursor;
        std::function<void()> redraw;
        std::function<void(int32_t done, int32_t total)> progress;
        std::function<void(bool failed, double seconds)> ended;
    };

    explicit ViewHost(QObject* parent = nullptr) : QObject(parent) {}

    Hooks hooks;

    void SetStatusText(const char* text);
    void SetCursor(CursorKind kind);
    void Redraw();
    void RunProgress(int32_t done, int32_t total) override;
    void RunEnded(bool failed, double seconds) override;
};
