/*
 * Each editor notification reaches PatchChanged and becomes a Step. Between BeginGroup and
 * EndGroup the steps of a gesture collect into one Command; outside a group each change is its own
 * command. Undo and redo replay steps through the same editor operations, with `replaying` set so
 * that those notifications are not recorded again. When the editor deletes a module it hands the
 * object to Keep, which stores it in the step of that deletion; RestoreModule later puts the same
 * object back at its recorded index. Replacing the whole patch empties the stack.
 */
#include "ui/patch/patch_undo.h"

#include <QUndoCommand>
#include <utility>


namespace {
// The menu's name for a command of these steps.
QString Describe(const std::vector<PatchUndo::Step>& steps) {
    // The first matching case names the command. For example, a palette add followed by a move
    // reads "Add" and the kind's name, and a link taken up and dropped elsewhere reads "Re-route
    // Link".
    bool added = false, deleted = false, linkAdded = false, linkRemoved = false, reslotted = false,
         settings = false, moved = false;
    const zun::Module* first = nullptr;
    for (const PatchUndo::Step& s : steps) {
        switch (s.kind) {
        case zun::Change::kModuleAdded:
            // The name comes from the first module added in these steps.
            if (!added) first = s.module;
            added = true;
            break;
        case zun::Change::kModuleDeleted: deleted = true; break;
        case zun::Change::kLinkAdded: linkAdded = true; break;
        case zun::Change::kLinkRemoved: linkRemoved = true; break;
        case zun::Change::kLinkReslotted: reslotted = true; break;
        case zun::Change::kSettingsApplied: settings = true; break;
        case zun::Change::kModuleMoved: moved = true; break;
        case zun::Change::kPatchReplaced: break;
        }
    }
    if (added) return QStringLiteral("Add %1").arg(QString::fromUtf8(zun::KindLongName(first->Kind())));
    if (deleted) return QStringLiteral("Delete Module");
    if (linkAdded && linkRemoved) return QStringLiteral("Re-route Link");
    if (linkAdded) return QStringLiteral("Add Link");
    if (linkRemoved) return QStringLiteral("Delete Link");
    if (reslotted) return QStringLiteral("Change Link Input");
    if (settings) return QStringLiteral("Change Settings");
    if (moved) return QStringLiteral("Move Module");
    return QStringLiteral("Edit");
}
}  // namespace

// One step of the stack: the steps of a gesture, done already when pushed.
class PatchUndo::Command : public QUndoCommand {
public:
    Command(PatchUndo* owner, std::vector<Step> s) : owner(owner), steps(std::move(s)) { setText(Describe(steps)); }
    // QUndoStack::push calls redo at once. The changes are already made then, so that first call
    // is skipped.
    void redo() override {
        if (pushed) owner->ReplayAll(steps, true);
        pushed = true;
    }
    // Undo always replays, in reverse order.
    void undo() override { owner->ReplayAll(steps, false); }

    PatchUndo* owner;
    std::vector<Step> steps;
    bool pushed = false;
};

// Registers for change notifications and for receiving deleted modules.
PatchUndo::PatchUndo(zun::Document* e, QObject* parent) : QObject(parent), editor(e) {
    editor->AddObserver(this);
    editor->SetModuleKeeper(this);
}

PatchUndo::~PatchUndo() {
    editor->RemoveObserver(this);
    editor->SetModuleKeeper(nullptr);
    // The kept modules go with their commands, before the editor does.
    stack.clear();
}

bool PatchUndo::CanUndo() const {
    // Not while a gesture's group is open or a run is going.
    return stack.canUndo() && !grouping && !editor->Running();
}

bool PatchUndo::CanRedo() const {
    return stack.canRedo() && !grouping && !editor->Running();
}

void PatchUndo::Undo() {
    if (CanUndo()) stack.undo();
}

void PatchUndo::Redo() {
    if (CanRedo()) stack.redo();
}

void PatchUndo::BeginGroup() {
    grouping = true;
    // A group left open before is dropped without being replayed.
    group.clear();
}

void PatchUndo::EndGroup() {
    grouping = false;
    std::vector<Step> steps;
    for (Step& s : group) {
        // A module moved and put back where it was has not moved.
        if (s.kind == zun::Change::kModuleMoved && s.from.x == s.to.x && s.from.y == s.to.y) continue;
        steps.push_back(std::move(s));
    }
    group.clear();
    // A gesture that changed nothing pushes no command.
    if (steps.empty()) return;
    // A later Keep outside a group must look only in a command pushed after this one.
    lastRecorded = nullptr;
    stack.push(new Command(this, std::move(steps)));
}

void PatchUndo::RollBackGroup() {
    grouping = false;
    std::vector<Step> steps = std::move(group);
    group.clear();
    // Taken back in reverse, and nothing is pushed. Modules kept by deletions in the group go back
    // through RestoreModule.
    ReplayAll(steps, false);
}

void PatchUndo::Record(Step step) {
    if (grouping) {
        // The moves of one gesture make one step from where the module
        // stood to where it was let go.
        if (step.kind == zun::Change::kModuleMoved && !group.empty()) {
            Step& last = group.back();
            if (last.kind == zun::Change::kModuleMoved && last.module == step.module) {
                last.to = step.to;
                return;
            }
        }
        group.push_back(std::move(step));
        return;
    }
    std::vector<Step> steps;
    steps.push_back(std::move(step));
    auto* command = new Command(this, std::move(steps));
    stack.push(command);
    // Keep may still hear of this command's deletion after the push.
    lastRecorded = command;
}

void PatchUndo::PatchChanged(const zun::Change& c) {
    // This case is handled before the `replaying` check, so a replacement clears the stack even
    // during a replay.
    if (c.kind == zun::Change::kPatchReplaced) {
        // The modules the commands name are gone with the old patch.
        grouping = false;
        group.clear();
        lastRecorded = nullptr;
        stack.clear();
        return;
    }
    if (replaying) return;
    Step s;
    s.kind = c.kind;
    s.module = c.module;
    switch (c.kind) {
    case zun::Change::kModuleAdded:
    case zun::Change::kModuleDeleted:
        s.index = c.index;
        break;
    case zun::Change::kModuleMoved:
        s.from = c.from;
        // The notification gives only the old place; the new one is read from the icon now.
        s.to = zun::Point{c.module->Icon().left, c.module->Icon().top};
        break;
    case zun::Change::kLinkAdded:
        s.index = c.link;
        // The link is in place, so its source and slot are read from it.
        s.source = c.module->LinkSource(c.link);
        s.slotAfter = c.module->LinkSlot(c.link);
        break;
    case zun::Change::kLinkRemoved:
        s.index = c.link;
        // The link is gone, so its source and slot come from the notification.
        s.source = c.source;
        s.slotBefore = c.slot;
        break;
    case zun::Change::kLinkReslotted:
        s.index = c.link;
        s.slotBefore = c.slot;
        s.slotAfter = c.module->LinkSlot(c.link);
        break;
    case zun::Change::kSettingsApplied:
        // A change without earlier values leaves `before` empty; the new values are read back now.
        if (c.before) s.before = *c.before;
        s.after = editor->ReadSettings(c.module);
        break;
    case zun::Change::kPatchReplaced:
        break;
    }
    Record(std::move(s));
}

void PatchUndo::Keep(zun::KeptModule module, int index) {
    // Set only while Replay takes a module out, so the kept module goes to the step being
    // replayed.
    Step* step = receiver;
    if (!step) {
        // A deletion just heard: its step is the last one of that module.
        std::vector<Step>* steps = grouping ? &group : (lastRecorded ? &lastRecorded->steps : nullptr);
        for (size_t i = steps ? steps->size() : 0; i-- > 0;) {
            Step& s = (*steps)[i];
            if (s.kind == zun::Change::kModuleDeleted && s.module == module.get()) {
                step = &s;
                break;
            }
        }
    }
    if (!step) return;  // nobody will put it back: it goes now
    step->kept = std::move(module);
    // The keeper's index replaces the one the notification gave.
    step->index = index;
}

void PatchUndo::ReplayAll(std::vector<Step>& steps, bool forward) {
    replaying = true;
    if (forward) {
        for (Step& s : steps) Replay(s, true);
    } else {
        // Later changes are taken back first. For example, a module added and then linked loses
        // its link before it leaves.
        for (size_t i = steps.size(); i-- > 0;) Replay(steps[i], false);
    }
    replaying = false;
}

void PatchUndo::Replay(Step& s, bool forward) {
    zun::EditResult r{true, ""};
    // Taking a module out or putting it back: the kept module travels
    // between the patch and the step.
    auto takeOut = [&] {
        receiver = &s;
        r = editor->DeleteModules({s.module});
        receiver = nullptr;
    };
    // The kept module moves out of the step; a later takeOut hands it back through Keep.
    auto putBack = [&] { r = editor->RestoreModule(std::move(s.kept), s.index); };
    switch (s.kind) {
    case zun::Change::kModuleAdded:
        forward ? putBack() : takeOut();
        break;
    case zun::Change::kModuleDeleted:
        forward ? takeOut() : putBack();
        break;
    case zun::Change::kModuleMoved: {
        r = editor->MoveModule(s.module, forward ? s.to : s.from);
        break;
    }
    case zun::Change::kLinkAdded:
        r = forward ? editor->AddLink(s.module, s.source, s.slotAfter, s.index) : editor->RemoveLink(s.module, s.index);
        break;
    case zun::Change::kLinkRemoved:
        r = forward ? editor->RemoveLink(s.module, s.index) : editor->AddLink(s.module, s.source, s.slotBefore, s.index);
        break;
    case zun::Change::kLinkReslotted:
        r = editor->SetLinkSlot(s.module, s.index, forward ? s.slotAfter : s.slotBefore);
        break;
    case zun::Change::kSettingsApplied:
        r = editor->RestoreSettings(s.module, forward ? s.after : s.before);
        break;
    case zun::Change::kPatchReplaced:
        break;
    }
    // A refused step is only logged, and the remaining steps still replay.
    if (!r) editor->Log(zun::Severity::Debug, "DEBUG: Undo: " + r.reason + "\n");
}
