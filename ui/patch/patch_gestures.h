// The patch editor's gestures: what a press, a pointer move, a release, a
// right press, a double-click and the delete keys do to the root patch. A
// module taken from the palette or pressed on its body is moved; a press on
// its output port, or on a link line, draws a link to wherever the button
// is released. Every change goes through the editor's operations; the
// cursor and the status text go to its host.
#pragma once
#include <string>

#include "engine/geometry.h"
#include "ui/patch/patch_cursors.h"

class PatchSession;
class SynthModule;

// What the gestures need from the window besides the editor.
class GestureSink {
public:
    virtual ~GestureSink() = default;
    // The edits of one gesture make one step of undo: opened at the press,
    // closed at the release, or rolled back when the gesture comes to
    // nothing.
    virtual void BeginEdit() = 0;
    virtual void EndEdit() = 0;
    virtual void RollBackEdit() = 0;
    // The popup of a link: "Delete" and one item per input slot.
    virtual void OpenLinkPopup(SynthModule* destination, int link) = 0;
    // Settings of a module: runs its dialog.
    virtual void EditSettings(SynthModule* m) = 0;
    // The palette strip's right edge (it spans the editing area's width).
    virtual int StripRight() = 0;
    // What the view shows while the pointer moves: the status text, the
    // pointer's shape, the patch drawn again.
    virtual void SetStatusText(const char* text) = 0;
    virtual void SetCursor(CursorKind kind) = 0;
    virtual void Redraw() = 0;
};

class PatchGestures {
public:
    enum class State { Hovering, Moving, Linking };

    PatchGestures(PatchSession* editor, GestureSink* sink);

    // Pointer positions are in patch coordinates. Each answers nothing but
    // acts; Hover answers the type code under the point or -1.
    void LeftPress(ZPoint p);
    void RightPress(ZPoint p);
    void PointerMove(ZPoint p);
    // Ends the gesture and hovers at the point: answers what Hover does (-1
    // while a run locks the editor).
    int Release(ZPoint p);
    void DoubleClick(ZPoint p);
    // Backspace and Delete: the selected modules go.
    void DeleteKey();
    // The keyboard's way round the patch: Tab and Shift+Tab select the next
    // or the previous module (in the patch's order), Enter opens the
    // selected module's settings, the arrow keys move it by `dx`, `dy`
    // (each move one step of undo). Each answers whether it did anything.
    bool SelectNext(int step);
    bool OpenSelected();
    bool MoveSelected(int dx, int dy);
    SynthModule* Selected() const;
    int Hover(ZPoint p);

    State GetState() const { return state; }
    // The rubber link while a link gesture runs: from its start to the
    // pointer.
    bool Linking() const { return state == State::Linking; }
    ZPoint LinkStart() const { return linkStart; }
    ZPoint Pointer() const { return pointer; }
    SynthModule* LinkTarget() const { return target; }
    SynthModule* LinkSource() const { return source; }
    // The input slot of the target the link would feed if released now,
    // and its name ("" without a target; a word why when it has no such
    // slot).
    int LinkSlot() const { return slot; }
    std::string TargetSlotName() const;
    // The id of the module whose output port the pointer is over while
    // hovering, or -1 (an id, not a pointer: undo may take the module away).
    int HoveredPort() const { return hoveredPort; }
    SynthModule* MovedModule() const { return moved; }

    // Kinds whose modules have nothing to set: a double-click opens nothing.
    static bool HasSettings(int typeCode);

private:
    bool Locked() const;
    bool InStrip(ZPoint p);
    void DeselectAll();
    void StartMove(SynthModule* m);
    void StartLink(SynthModule* source, ZPoint p, int slot);
    void LinkLinePress(ZPoint p, bool right);
    void FinishMove();
    void FinishLink();
    void Status(const std::string& text);

    PatchSession* editor;
    GestureSink* sink;
    State state = State::Hovering;
    SynthModule* moved = nullptr;
    // The module of a move gesture was taken from the palette by its press.
    bool movedIsNew = false;
    ZPoint linkStart;
    ZPoint pointer;
    SynthModule* target = nullptr;
    SynthModule* source = nullptr;
    int slot = 0;
    // The link gesture carries a link taken up from its line.
    bool takenUp = false;
    // A refusal said at the release outlasts the hover text that follows.
    std::string refusal;
    int hoveredPort = -1;
};
