// What the synthesis engine asks of the window that shows it. The Qt view
// implements it; the renderer and the tests use a headless host.
#pragma once
#include <cstdint>

#include "engine/geometry.h"

class PatchEditor;

// The pointer shapes the patch view shows.
enum class CursorKind : int32_t {
    kPen,           // over a module's output port and over a link line
    kOpenHand,      // over the palette strip and over a module's body
    kClosedHand,    // while a module is being moved
    kPointingHand,  // over empty editing area
    kCross,         // while a link is being drawn
    kArrow,         // after a synthesis run
    kWait,          // during every synthesis slice
};

class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual void StartTimer(int /*id*/, int /*periodMs*/) {}
    virtual void StopTimer(int /*id*/) {}
    virtual void SetStatusText(const char* /*text*/) {}
    virtual void SetCursor(CursorKind /*kind*/) {}
    virtual void ShowProgress(PatchEditor* /*editor*/, int32_t /*total*/) {}
    // Repaint a part of the patch view; null repaints it all.
    virtual void Redraw(const ZRect* /*area*/) {}
    virtual void MarkModified() {}
    // The current document's path, or "" when it has none.
    virtual const char* DocumentPath() { return ""; }
    // Width and height of the patch view's client area.
    virtual ZPoint ClientSize() { return ZPoint{560, 300}; }
};
