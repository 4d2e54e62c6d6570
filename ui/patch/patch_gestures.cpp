#include "ui/patch/patch_gestures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "ui/patch/link_pick.h"
#include "ui/patch/patch_layout.h"

using namespace patch_layout;

PatchGestures::PatchGestures(PatchSession* e, GestureSink* s) : editor(e), sink(s) {}

bool PatchGestures::HasSettings(int typeCode) {
    return typeCode != kMix && typeCode != kSmooth && typeCode != kSHold && typeCode != kInv;
}

bool PatchGestures::Locked() const { return editor->GetState() == PatchSession::Synthesizing; }

bool PatchGestures::InStrip(ZPoint p) {
    return ZRect{0, 0, sink->StripRight(), kStripHeight}.Contains(p.x, p.y);
}

void PatchGestures::Status(const std::string& text) { sink->SetStatusText(text.c_str()); }

void PatchGestures::DeselectAll() {
    Patch* patch = editor->RootPatch();
    for (int i = 0; i < patch->Count(); i++)
        if (patch->At(i)->selected) patch->At(i)->SetSelected(0);
}

void PatchGestures::StartMove(SynthModule* m) {
    DeselectAll();
    m->SetSelected(1);
    state = State::Moving;
    moved = m;
    sink->SetCursor(CursorKind::kClosedHand);
    sink->Redraw();
}

void PatchGestures::StartLink(SynthModule* from, ZPoint p, int s) {
    state = State::Linking;
    from->PointAttachPoint(&linkStart, p.x, p.y);
    pointer = p;
    source = from;
    slot = s;
    target = nullptr;
    sink->Redraw();
    sink->SetCursor(CursorKind::kCross);
}

void PatchGestures::LinkLinePress(ZPoint p, bool right) {
    LinkHit hit = FindLinkAt(editor->RootPatch(), p);
    if (!hit) return;
    if (right) {
        sink->OpenLinkPopup(hit.destination, hit.link);
        return;
    }
    const ModuleLink taken = hit.destination->links[hit.link];
    if (!editor->RemoveLink(hit.destination, hit.link)) return;
    takenUp = true;
    StartLink(taken.source, p, taken.key);
}

void PatchGestures::LeftPress(ZPoint p) {
    if (Locked() || state != State::Hovering) return;
    hoveredPort = -1;
    refusal.clear();
    sink->BeginEdit();
    Patch* patch = editor->RootPatch();
    movedIsNew = false;
    takenUp = false;
    if (InStrip(p)) {
        int cell = PaletteCellAt(p.x, p.y);
        if (cell >= 1 && cell < kPaletteCells) {
            SynthModule* added = nullptr;
            EditResult r = editor->AddModuleAt(cell, p.x - kPlaceOffset, p.y - kPlaceOffset, &added);
            if (!r) refusal = r.reason;
            movedIsNew = added != nullptr;
        }
    }
    if (SynthModule* m = patch->ModuleAt(p.x, p.y)) {
        DeselectAll();
        if (OnOutputPort(*m, p.x, p.y))
            StartLink(m, p, 0);
        else
            StartMove(m);
    } else {
        DeselectAll();
        LinkLinePress(p, false);
    }
    if (state == State::Hovering) {
        sink->EndEdit();
        if (!refusal.empty()) Status(refusal);
    }
}

void PatchGestures::RightPress(ZPoint p) {
    if (Locked() || state != State::Hovering) return;
    if (InStrip(p) || editor->RootPatch()->ModuleAt(p.x, p.y)) return;
    DeselectAll();
    LinkLinePress(p, true);
}

void PatchGestures::PointerMove(ZPoint p) {
    if (Locked() && state == State::Hovering) return;
    switch (state) {
    case State::Moving:
        sink->SetCursor(CursorKind::kClosedHand);
        editor->MoveModule(moved, p.x - kGripOffset, p.y - kGripOffset);
        sink->Redraw();
        return;
    case State::Linking: {
        sink->SetCursor(CursorKind::kCross);
        pointer = p;
        if (target && !target->iconRect.Contains(p.x, p.y)) {
            target->SetSelected(0);
            target = nullptr;
        }
        SynthModule* m = editor->RootPatch()->ModuleAt(p.x, p.y);
        if (m && m != source) {
            target = m;
            m->SetSelected(1);
        }
        if (target) Status("Link into " + std::string(ModuleLongName(target->typeCode)) + ": " + TargetSlotName());
        source->PointAttachPoint(&linkStart, p.x, p.y);
        sink->Redraw();
        return;
    }
    case State::Hovering:
        Hover(p);
        return;
    }
}

void PatchGestures::FinishMove() {
    state = State::Hovering;
    SynthModule* m = moved;
    moved = nullptr;
    const ZRect& r = m->iconRect;
    // Anything above the editing area counts as the strip: a module dropped
    // there, or dragged out beyond the top, would be out of reach.
    bool onStrip = r.top < kStripHeight && r.left < sink->StripRight() && r.right > 0;
    if (onStrip && m->typeCode != kOut) {
        if (movedIsNew) {
            // Taken from the palette and put back: as if nothing happened.
            sink->RollBackEdit();
            return;
        }
        EditResult r2 = editor->DeleteModules({m});
        if (!r2) refusal = r2.reason;
    } else if (r.left < 0 || r.top < 0) {
        // Beyond the left or top edge a module could not be reached again.
        editor->MoveModule(m, r.left < 0 ? 0 : r.left, r.top < 0 ? 0 : r.top);
    }
    sink->EndEdit();
}

void PatchGestures::FinishLink() {
    state = State::Hovering;
    SynthModule* to = target;
    target = nullptr;
    if (to) to->SetSelected(0);
    if (to && to != source) {
        EditResult r = editor->AddLink(to, source, slot);
        if (!r) {
            refusal = r.reason;
            // A link taken up and refused at its new place goes back to its
            // old one rather than being lost.
            if (takenUp) {
                sink->RollBackEdit();
                return;
            }
        }
    }
    sink->EndEdit();
}

int PatchGestures::Release(ZPoint p) {
    if (state == State::Moving) FinishMove();
    if (state == State::Linking) FinishLink();
    takenUp = false;
    movedIsNew = false;
    source = nullptr;
    sink->Redraw();
    int under = Locked() ? -1 : Hover(p);
    if (!refusal.empty()) Status(refusal);
    refusal.clear();
    return under;
}

void PatchGestures::DoubleClick(ZPoint p) {
    if (Locked() || state != State::Hovering || InStrip(p)) return;
    SynthModule* m = editor->RootPatch()->ModuleAt(p.x, p.y);
    if (!m) return;
    if (HasSettings(m->typeCode)) sink->EditSettings(m);
    sink->Redraw();
}

void PatchGestures::DeleteKey() {
    // During a gesture the moved module or the link's source must stay.
    if (Locked() || state != State::Hovering) return;
    hoveredPort = -1;
    Patch* patch = editor->RootPatch();
    std::vector<SynthModule*> selected;
    for (int i = 0; i < patch->Count(); i++)
        if (patch->At(i)->selected) selected.push_back(patch->At(i));
    if (selected.empty()) return;
    sink->BeginEdit();
    EditResult r = editor->DeleteModules(selected);
    sink->EndEdit();
    if (!r) Status(r.reason);
    sink->Redraw();
}

SynthModule* PatchGestures::Selected() const {
    Patch* patch = editor->RootPatch();
    for (int i = 0; i < patch->Count(); i++)
        if (patch->At(i)->selected) return patch->At(i);
    return nullptr;
}

bool PatchGestures::SelectNext(int step) {
    Patch* patch = editor->RootPatch();
    if (Locked() || state != State::Hovering || patch->Count() == 0) return false;
    int at = -1;
    for (int i = 0; i < patch->Count(); i++)
        if (patch->At(i)->selected) at = i;
    const int n = patch->Count();
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    DeselectAll();
    SynthModule* m = patch->At(next);
    m->SetSelected(1);
    sink->SetStatusText(ModuleLongName(m->typeCode));
    sink->Redraw();
    return true;
}

bool PatchGestures::OpenSelected() {
    SynthModule* m = Selected();
    if (Locked() || state != State::Hovering || !m) return false;
    if (HasSettings(m->typeCode)) sink->EditSettings(m);
    sink->Redraw();
    return true;
}

bool PatchGestures::MoveSelected(int dx, int dy) {
    SynthModule* m = Selected();
    if (Locked() || state != State::Hovering || !m) return false;
    const ZRect& r = m->iconRect;
    // The editing area's top and left edges hold, as they do for the mouse.
    const int x = std::max(0, r.left + dx);
    const int y = std::max(kStripHeight, r.top + dy);
    if (x == r.left && y == r.top) return true;
    sink->BeginEdit();
    EditResult moved = editor->MoveModule(m, x, y);
    sink->EndEdit();
    if (!moved) Status(moved.reason);
    sink->Redraw();
    return true;
}

std::string PatchGestures::TargetSlotName() const {
    if (state != State::Linking || !target) return "";
    const ModuleInput* in = slot >= 0 && slot < target->inputCount ? target->GetInputDesc(slot) : nullptr;
    if (!in) return "no such input";
    return std::string(in->longName) + " (" + in->shortName + ")";
}

int PatchGestures::Hover(ZPoint p) {
    int port = -1;
    if (!InStrip(p))
        if (SynthModule* m = editor->RootPatch()->ModuleAt(p.x, p.y); m && OnOutputPort(*m, p.x, p.y)) port = m->id;
    if (port != hoveredPort) {
        hoveredPort = port;
        sink->Redraw();
    }
    if (InStrip(p)) {
        sink->SetCursor(CursorKind::kOpenHand);
        int cell = PaletteCellAt(p.x, p.y);
        sink->SetStatusText(cell >= 0 ? ModuleLongName(cell) : "Ready");
        return cell;
    }
    if (SynthModule* m = editor->RootPatch()->ModuleAt(p.x, p.y)) {
        sink->SetCursor(OnOutputPort(*m, p.x, p.y) ? CursorKind::kPen : CursorKind::kOpenHand);
        sink->SetStatusText(ModuleLongName(m->typeCode));
        return m->typeCode;
    }
    if (LinkHit hit = FindLinkAt(editor->RootPatch(), p)) {
        const ModuleInput* in = hit.destination->GetInputDesc(hit.destination->links[hit.link].key);
        char text[256];
        std::snprintf(text, sizeof text, "%s (%s)", in ? in->longName : "", in ? in->shortName : "");
        sink->SetStatusText(text);
        sink->SetCursor(CursorKind::kPen);
        return hit.destination->typeCode;
    }
    sink->SetStatusText("Ready");
    sink->SetCursor(CursorKind::kPointingHand);
    return -1;
}
