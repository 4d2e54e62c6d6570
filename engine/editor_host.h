// What the synthesis engine asks of the window that shows it. The Qt view
// implements it; the renderer and the tests use a headless host.
#pragma once
#include <cstdint>

#include "engine/geometry.h"

class PatchEditor;

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual void StartTimer(int /*id*/, int /*periodMs*/) {}
    virtual void StopTimer(int /*id*/) {}
    virtual void SetStatusText(const char* /*text*/) {}
    virtual void SetWaitCursor(bool /*wait*/) {}
    virtual void ShowProgress(PatchEditor* /*editor*/, int32_t /*total*/) {}
    // Repaint a part of the patch view; null repaints it all.
    virtual void Redraw(const ZRect* /*area*/) {}
    virtual void MarkModified() {}
    // The current document's path, or "" when it has none.
    virtual const char* DocumentPath() { return ""; }
    // Width and height of the patch view's client area.
    virtual ZPoint ClientSize() { return ZPoint{560, 300}; }
};
