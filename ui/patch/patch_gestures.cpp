/*
 * Turns pointer presses, moves, releases and keys into editor operations through a three-state
 * machine: Hovering, Moving a module, or Linking from a source module. A left press opens one edit
 * through the sink before changing anything. If the press starts no gesture, the edit closes at
 * once. Otherwise Release closes it through FinishMove or FinishLink, which end it or roll it
 * back. A reason the editor gives for refusing a change is held in `refusal` and shown after the
 * hover text, so it is the last thing the status line says. While the editor runs, nothing new can
 * start, but a gesture already under way still follows the pointer.
 */
#include "ui/patch/patch_gestures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/patch/link_pick.h"
#include "ui/patch/patch_layout.h"

using namespace patch_layout;

// Both pointers are used on every call and must outlive this object.
PatchGestures::PatchGestures(zun::Document* e, GestureSink* s) : editor(e), sink(s) {}

bool PatchGestures::HasSettings(int typeCode) { return zun::KindHasSettings(typeCode); }

// Presses, double-clicks and keys do nothing while this holds; PointerMove still tracks a gesture
// begun before the run.
bool PatchGestures::Locked() const { return editor->Running(); }

bool PatchGestures::InStrip(zun::Point p) {
    // The strip runs from x 0 to the sink's right edge and from y 0 to kStripHeight (68).
    return zun::Rect{0, 0, sink->StripRight(), kStripHeight}.Contains(p.x, p.y);
}

void PatchGestures::Status(const std::string& text) { sink->SetStatusText(text.c_str()); }

void PatchGestures::DeselectAll() {
    editor->DeselectAll();
}

// Only the pressed module stays selected while it is dragged.
void PatchGestures::StartMove(zun::Module* m) {
    DeselectAll();
    editor->Select(m, true);
    state = State::Moving;
    moved = m;
    sink->SetCursor(CursorKind::kClosedHand);
    sink->Redraw();
}

// The target starts empty, so a module becomes the target only once the pointer moves over one.
void PatchGestures::StartLink(zun::Module* from, zun::Point p, int s) {
    state = State::Linking;
    linkStart = from->StartToward(p);
    pointer = p;
    source = from;
    slot = s;
    target = nullptr;
    sink->Redraw();
    sink->SetCursor(CursorKind::kCross);
}

// A right press only opens the popup. A left press takes the link up: its source and slot are read
// before RemoveLink, because afterwards the index no longer names it.
void PatchGestures::LinkLinePress(zun::Point p, bool right) {
    LinkHit hit = FindLinkAt(*editor, p);
    if (!hit) return;
    if (right) {
        sink->OpenLinkPopup(hit.destination, hit.link);
        return;
    }
    zun::Module* takenSource = hit.destination->LinkSource(hit.link);
    const int takenSlot = hit.destination->LinkSlot(hit.link);
    // If the removal is refused, no gesture starts and LeftPress closes the edit it opened.
    if (!editor->RemoveLink(hit.destination, hit.link)) return;
    // Lets FinishLink roll back the removal if the link cannot go where it is dropped.
    takenUp = true;
    StartLink(takenSource, p, takenSlot);
}

void PatchGestures::LeftPress(zun::Point p) {
    if (Locked() || state != State::Hovering) return;
    // Clears the port highlight for the whole gesture; Hover sets it again at the release.
    hoveredPort = -1;
    refusal.clear();
    // Opened before any change, so a palette add and the drag that follows make one undo step.
    sink->BeginEdit();
    movedIsNew = false;
    takenUp = false;
    if (InStrip(p)) {
        int cell = PaletteCellAt(p.x, p.y);
        // Cell 0 and points outside any cell add nothing; only cells 1 to 25 make modules.
        if (cell >= 1 && cell < kPaletteCells) {
            zun::Module* added = nullptr;
            // The icon's corner goes kPlaceOffset up and left of the pointer. For example, a press
            // at (100, 30) places it at (84, 14).
            zun::EditResult r = editor->AddModule(cell, zun::Point{p.x - kPlaceOffset, p.y - kPlaceOffset}, &added);
            if (!r) refusal = r.reason;
            movedIsNew = added != nullptr;
        }
    }
    // A module added above is looked up like any other. A press on an output port starts a link
    // into slot 0; anywhere else on the module starts a move.
    if (zun::Module* m = editor->ModuleUnder(p)) {
        DeselectAll();
        if (OnOutputPort(*m, p.x, p.y))
            StartLink(m, p, 0);
        else
            StartMove(m);
    } else {
        DeselectAll();
        // On empty ground the press may take up a link whose line lies under it.
        LinkLinePress(p, false);
    }
    // No gesture started, so the edit ends here and Release finds nothing to finish.
    if (state == State::Hovering) {
        sink->EndEdit();
        if (!refusal.empty()) Status(refusal);
    }
}

void PatchGestures::RightPress(zun::Point p) {
    // Right presses act only on link lines: the strip and module icons ignore them.
    if (Locked() || state != State::Hovering) return;
    if (InStrip(p) || editor->ModuleUnder(p)) return;
    DeselectAll();
    LinkLinePress(p, true);
}

void PatchGestures::PointerMove(zun::Point p) {
    // During a run only hovering stops; a drag under way keeps following the pointer.
    if (Locked() && state == State::Hovering) return;
    switch (state) {
    case State::Moving:
        sink->SetCursor(CursorKind::kClosedHand);
        // The icon's corner trails the pointer by kGripOffset. A pointer at (100, 100) puts it at
        // (85, 85).
        editor->MoveModule(moved, zun::Point{p.x - kGripOffset, p.y - kGripOffset});
        sink->Redraw();
        return;
    case State::Linking: {
        sink->SetCursor(CursorKind::kCross);
        pointer = p;
        // The target is dropped, and deselected, as soon as the pointer leaves its icon.
        if (target && !target->Icon().Contains(p.x, p.y)) {
            editor->Select(target, false);
            target = nullptr;
        }
        zun::Module* m = editor->ModuleUnder(p);
        // The source itself never becomes the target.
        if (m && m != source) {
            target = m;
            editor->Select(m, true);
        }
        if (target) Status("Link into " + std::string(zun::KindLongName(target->Kind())) + ": " + TargetSlotName());
        linkStart = source->StartToward(p);
        sink->Redraw();
        return;
    }
    case State::Hovering:
        Hover(p);
        return;
    }
}

// The state goes back to Hovering first, so Release does not also run FinishLink.
void PatchGestures::FinishMove() {
    state = State::Hovering;
    zun::Module* m = moved;
    moved = nullptr;
    const zun::Rect r = m->Icon();
    // Anything above the editing area counts as the strip: a module dropped
    // there, or dragged out beyond the top, would be out of reach.
    bool onStrip = r.top < kStripHeight && r.left < sink->StripRight() && r.right > 0;
    // A module of the output kind is never deleted here; it goes on to the edge check instead.
    if (onStrip && m->Kind() != zun::OutputKind()) {
        if (movedIsNew) {
            // Taken from the palette and put back: as if nothing happened.
            sink->RollBackEdit();
            return;
        }
        // An existing module dropped on the strip is deleted inside the same edit, so the move and
        // the deletion undo together.
        zun::EditResult r2 = editor->DeleteModules({m});
        if (!r2) refusal = r2.reason;
    } else if (r.left < 0 || r.top < 0) {
        // Beyond the left or top edge a module could not be reached again.
        editor->MoveModule(m, zun::Point{r.left < 0 ? 0 : r.left, r.top < 0 ? 0 : r.top});
    }
    sink->EndEdit();
}

void PatchGestures::FinishLink() {
    state = State::Hovering;
    zun::Module* to = target;
    target = nullptr;
    if (to) editor->Select(to, false);
    // A link is added only when released over a target. A taken-up link released elsewhere stays
    // removed, and the edit ends with just its removal.
    if (to && to != source) {
        // The target is the link's destination and the gesture's source feeds it, in the slot the
        // gesture carries.
        zun::EditResult r = editor->AddLink(to, source, slot);
        if (!r) {
            refusal = r.reason;
            // A link taken up and refused at its new place goes back to its
            // old one rather than being lost.
            if (takenUp) {
                // Rolling back skips EndEdit and puts the removed link back at its old place.
                sink->RollBackEdit();
                return;
            }
        }
    }
    sink->EndEdit();
}

// Runs for every left release, with or without a gesture; the flags and source are cleared
// whichever way the gesture ended.
int PatchGestures::Release(zun::Point p) {
    if (state == State::Moving) FinishMove();
    if (state == State::Linking) FinishLink();
    takenUp = false;
    movedIsNew = false;
    source = nullptr;
    sink->Redraw();
    int under = Locked() ? -1 : Hover(p);
    // Shown after Hover has set its own text, so a refusal is not overwritten, and then forgotten.
    if (!refusal.empty()) Status(refusal);
    refusal.clear();
    return under;
}

void PatchGestures::DoubleClick(zun::Point p) {
    if (Locked() || state != State::Hovering || InStrip(p)) return;
    zun::Module* m = editor->ModuleUnder(p);
    if (!m) return;
    // Kinds without settings open nothing; the patch is redrawn either way.
    if (HasSettings(m->Kind())) sink->EditSettings(m);
    sink->Redraw();
}

void PatchGestures::DeleteKey() {
    // During a gesture the moved module or the link's source must stay.
    if (Locked() || state != State::Hovering) return;
    hoveredPort = -1;
    std::vector<zun::Module*> selected;
    // Every selected module is collected and deleted in one call, which makes one undo step.
    for (int i = 0; i < editor->ModuleCount(); i++)
        if (editor->ModuleAt(i)->Selected()) selected.push_back(editor->ModuleAt(i));
    // With nothing selected no edit is opened, so no empty step is pushed.
    if (selected.empty()) return;
    sink->BeginEdit();
    zun::EditResult r = editor->DeleteModules(selected);
    sink->EndEdit();
    if (!r) Status(r.reason);
    sink->Redraw();
}

zun::Module* PatchGestures::Selected() const { return editor->FirstSelected(); }

// Answers false when locked, in a gesture or with no modules. Otherwise the next module is always
// selected.
bool PatchGestures::SelectNext(int step) {
    const int n = editor->ModuleCount();
    if (Locked() || state != State::Hovering || n == 0) return false;
    int at = -1;
    for (int i = 0; i < n; i++)
        if (editor->ModuleAt(i)->Selected()) at = i;
    // With no selection, forward starts at 0 and back at n - 1. Otherwise the index wraps; for
    // example, at 0 with step -1 and n 5 gives ((-1 % 5) + 5) % 5 = 4.
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    DeselectAll();
    zun::Module* m = editor->ModuleAt(next);
    editor->Select(m, true);
    sink->SetStatusText(zun::KindLongName(m->Kind()));
    sink->Redraw();
    return true;
}

bool PatchGestures::OpenSelected() {
    zun::Module* m = Selected();
    if (Locked() || state != State::Hovering || !m) return false;
    // Kinds with no settings open nothing, but the key still counts as handled.
    if (HasSettings(m->Kind())) sink->EditSettings(m);
    sink->Redraw();
    return true;
}

bool PatchGestures::MoveSelected(int dx, int dy) {
    zun::Module* m = Selected();
    if (Locked() || state != State::Hovering || !m) return false;
    const zun::Rect r = m->Icon();
    // The editing area's top and left edges hold, as they do for the mouse.
    const int x = std::max(0, r.left + dx);
    // The top is kept at the strip's bottom (68), so an icon with top 70 moved by dy -10 stops at
    // 68.
    const int y = std::max(kStripHeight, r.top + dy);
    // An unchanged position opens no edit, yet answers true so the key counts as handled.
    if (x == r.left && y == r.top) return true;
    sink->BeginEdit();
    zun::EditResult moved = editor->MoveModule(m, zun::Point{x, y});
    sink->EndEdit();
    if (!moved) Status(moved.reason);
    sink->Redraw();
    return true;
}

std::string PatchGestures::TargetSlotName() const {
    // An empty string without a target; "no such input" when the target lacks the slot.
    if (state != State::Linking || !target) return "";
    bool valid = false;
    const zun::Slot in = target->SlotAt(slot, &valid);
    if (!valid) return "no such input";
    return std::string(in.longName) + " (" + in.shortName + ")";
}

int PatchGestures::Hover(zun::Point p) {
    int port = -1;
    // An id, not a pointer, is kept so that no stale module is held after undo.
    if (!InStrip(p))
        if (zun::Module* m = editor->ModuleUnder(p); m && OnOutputPort(*m, p.x, p.y)) port = m->Id();
    // Redraws only when the lit port changes, not on every move.
    if (port != hoveredPort) {
        hoveredPort = port;
        sink->Redraw();
    }
    if (InStrip(p)) {
        sink->SetCursor(CursorKind::kOpenHand);
        int cell = PaletteCellAt(p.x, p.y);
        // In the strip, the palette cell under the point is answered, or -1 between cells.
        sink->SetStatusText(cell >= 0 ? zun::KindLongName(cell) : "Ready");
        return cell;
    }
    if (zun::Module* m = editor->ModuleUnder(p)) {
        sink->SetCursor(OnOutputPort(*m, p.x, p.y) ? CursorKind::kPen : CursorKind::kOpenHand);
        sink->SetStatusText(zun::KindLongName(m->Kind()));
        return m->Kind();
    }
    if (LinkHit hit = FindLinkAt(*editor, p)) {
        // Over a link line, the slot it feeds names the status, and the destination's kind is
        // answered.
        const zun::Slot in = hit.destination->SlotAt(hit.destination->LinkSlot(hit.link));
        char text[256];
        // snprintf cuts the text to 255 characters if the names are longer.
        std::snprintf(text, sizeof text, "%s (%s)", in.longName, in.shortName);
        sink->SetStatusText(text);
        sink->SetCursor(CursorKind::kPen);
        return hit.destination->Kind();
    }
    sink->SetStatusText("Ready");
    sink->SetCursor(CursorKind::kPointingHand);
    return -1;
}
