// The patch editor's gestures: what a press, a pointer move, a release, a
// right press, a double-click and the delete keys do to the root patch. A
// module taken from the palette or pressed on its body is moved; a press on
// its output port, or on a link line, draws a link to wherever the button
// is released. Every change goes through the editor's operations; the
// cursor and the status text go to its host.
#pragma once
#include <string>

#include "zun/document.h"
#include "ui/patch/patch_cursors.h"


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
    virtual void OpenLinkPopup(zun::Module* destination, int link) = 0;
    // Settings of a module: runs its dialog.
    virtual void EditSettings(zun::Module* m) = 0;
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

    PatchGestures(zun::Document* editor, GestureSink* sink);

    // Pointer positions are in patch coordinates. Each answers nothing but
    // acts; Hover answers the type code under the point or -1.
    void LeftPress(zun::Point p);
    void RightPress(zun::Point p);
    void PointerMove(zun::Point p);
    // Ends the gesture and hovers at the point: answers what Hover does (-1
    // while a run locks the editor).
    int Release(zun::Point p);
    void DoubleClick(zun::Point p);
    // Backspace and Delete: the selected modules go.
    void DeleteKey();
    // The keyboard's way round the patch: Tab and Shift+Tab select the next
    // or the previous module (in the patch's order), Enter opens the
    // selected module's settings, the arrow keys move it by `dx`, `dy`
    // (each move one step of undo). Each answers whether it did anything.
    bool SelectNext(int step);
    bool OpenSelected();
    bool MoveSelected(int dx, int dy);
    zun::Module* Selected() const;
    int Hover(zun::Point p);

    State GetState() const { return state; }
    // The rubber link while a link gesture runs: from its start to the
    // pointer.
    bool Linking() const { return state == State::Linking; }
    zun::Point LinkStart() const { return linkStart; }
    zun::Point Pointer() const { return pointer; }
    zun::Module* LinkTarget() const { return target; }
    zun::Module* LinkSource() const { return source; }
    // The input slot of the target the link would feed if released now,
    // and its name ("" without a target; a word why when it has no such
    // slot).
    int LinkSlot() const { return slot; }
    std::string TargetSlotName() const;
    // The id of the module whose output port the pointer is over while
    // hovering, or -1 (an id, not a pointer: undo may take the module away).
    int HoveredPort() const { return hoveredPort; }
    zun::Module* MovedModule() const { return moved; }

    // Kinds whose modules have nothing to set: a double-click opens nothing.
    static bool HasSettings(int typeCode);

private:
    bool Locked() const;
    bool InStrip(zun::Point p);
    void DeselectAll();
    void StartMove(zun::Module* m);
    void StartLink(zun::Module* source, zun::Point p, int slot);
    void LinkLinePress(zun::Point p, bool right);
    void FinishMove();
    void FinishLink();
    void Status(const std::string& text);

    zun::Document* editor;
    GestureSink* sink;
    State state = State::Hovering;
    zun::Module* moved = nullptr;
    // The module of a move gesture was taken from the palette by its press.
    bool movedIsNew = false;
    zun::Point linkStart;
    zun::Point pointer;
    zun::Module* target = nullptr;
    zun::Module* source = nullptr;
    int slot = 0;
    // The link gesture carries a link taken up from its line.
    bool takenUp = false;
    // A refusal said at the release outlasts the hover text that follows.
    std::string refusal;
    int hoveredPort = -1;
};
