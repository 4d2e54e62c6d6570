// Editing the root patch: the one door every change goes through.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "engine/link_rules.h"
#include "engine/module_names.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"

namespace {
// Done carries an empty reason; every refusal carries a non-empty one.
EditResult Done() { return EditResult{true, ""}; }
EditResult Refused(std::string reason) { return EditResult{false, std::move(reason)}; }

// Formats up to two strings into 256 characters, cutting longer text; with one argument, b
// defaults to "" and a single-%s format never reads it.
std::string Printed(const char* format, const char* a, const char* b = "") {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
}  // namespace

// Only the Synthesizing state locks editing; Idle and Failed both allow it. Every edit below
// checks this first and returns the text as its refusal.
std::string PatchSession::Locked() const {
    return GetState() == Synthesizing ? "The patch cannot be edited while it is being synthesized" : "";
}

// False for null, and for modules of any other patch, such as a note's copy.
bool PatchSession::InRoot(const SynthModule* m) const { return m && rootPatch && rootPatch->IndexOf(m) >= 0; }

// Null and an observer already present are ignored, so each observer hears each change once.
void PatchSession::AddObserver(PatchObserver* observer) {
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void PatchSession::RemoveObserver(PatchObserver* observer) {
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

// Checks run in order (lock, Output code, range, capacity), and *added is cleared first, so a
// caller sees null after any refusal. The index is read after the module is appended.
EditResult PatchSession::AddModuleAt(int32_t typeCode, int x, int y, SynthModule** added) {
    if (added) *added = nullptr;
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (typeCode == kOut) return Refused("Every patch has one Output module; another cannot be added");
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return Refused("There is no module kind with that number");
    if (rootPatch->Count() >= kMaxModules) return Refused("A patch holds at most 256 modules");
    SynthModule* m = rootPatch->AddModule(typeCode);
    if (!m) return Refused("Couldn't allocate module");
    m->SetPosition(x, y);
    if (added) *added = m;
    PatchChange change{PatchChange::kModuleAdded, m};
    change.index = rootPatch->IndexOf(m);
    Notify(change);
    return Done();
}

EditResult PatchSession::MoveModule(SynthModule* m, int x, int y) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (!InRoot(m)) return Refused("That module is not in the patch");
    // A move to where the module already stands succeeds without notifying, so undo records no
    // empty step.
    if (m->iconRect.left == x && m->iconRect.top == y) return Done();
    PatchChange change{PatchChange::kModuleMoved, m};
    // The old top-left is taken before SetPosition changes it.
    change.from = ZPoint{m->iconRect.left, m->iconRect.top};
    m->SetPosition(x, y);
    Notify(change);
    return Done();
}

// Modules not in the root patch, and the Output module, are passed over silently; the call is
// refused only when none was deleted.
EditResult PatchSession::DeleteModules(const std::vector<SynthModule*>& modules) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    bool any = false;
    for (SynthModule* m : modules) {
        if (!InRoot(m) || m->typeCode == kOut) continue;
        // Links from the module go first, each told as removed, so that undo
        // can put them back.
        for (int i = 0; i < rootPatch->Count(); i++) {
            SynthModule* d = rootPatch->At(i);
            // Links are walked from last to first because RemoveLink moves the last link into the
            // freed place. For links [m, x, m]: k=2 is removed giving [m, x], k=1 keeps x, k=0
            // removes m, leaving [x]. Walking forward would skip the moved link.
            for (int k = d->linkCount - 1; k >= 0; k--)
                if (d->links[k].source == m) RemoveLink(d, k);
        }
        // Observers are told before the module leaves, so they still find it at its index.
        PatchChange change{PatchChange::kModuleDeleted, m};
        change.index = rootPatch->IndexOf(m);
        Notify(change);
        int index = -1;
        // Detach moves the last module into the freed place and reports the index for
        // RestoreModule. With no keeper, the unique_ptr deletes the module when the loop step
        // ends.
        std::unique_ptr<SynthModule> taken(rootPatch->Detach(m, &index));
        if (keeper) keeper->Keep(zun::KeptModule(taken.release()), index);
        any = true;
    }
    if (!any) return Refused("Nothing to delete: the Output module stays");
    return Done();
}

// The selection is gathered first because each deletion reorders the patch.
EditResult PatchSession::DeleteSelected() {
    std::vector<SynthModule*> selected;
    for (int i = 0; i < rootPatch->Count(); i++)
        if (rootPatch->At(i)->selected) selected.push_back(rootPatch->At(i));
    return DeleteModules(selected);
}

// Checks run in order (null module, 32 links, slot range, then the link rules), and the first
// failure is the reason given.
std::string PatchSession::LinkRefusalReason(const SynthModule* destination, const SynthModule* source,
                                           int slot) const {
    if (!destination || !source) return "There is no module to link";
    if (destination->linkCount >= kMaxLinks)
        return Printed("%s already has the 32 links a module can take", ShownModuleName(destination).c_str());
    if (slot < 0 || slot >= destination->inputCount) return Printed("%s has no such input", ShownModuleName(destination).c_str());
    if (const char* why = LinkRefusal(destination, source)) {
        std::string text = Printed("%s cannot feed %s: ", ShownModuleName(source).c_str(), ShownModuleName(destination).c_str()) + why;
        return text;
    }
    return "";
}

EditResult PatchSession::AddLink(SynthModule* destination, SynthModule* source, int slot, int at) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (!InRoot(destination) || !InRoot(source)) return Refused("That module is not in the patch");
    if (std::string why = LinkRefusalReason(destination, source, slot); !why.empty()) return Refused(why);
    // An `at` equal to linkCount is the same as appending.
    if (at < -1 || at > destination->linkCount) return Refused("There is no such link");
    destination->AddLink(source, slot);
    int last = destination->linkCount - 1;
    // AddLink appends, then the swap puts the new link at `at`. Links [a, b, c] with at=1 become
    // [a, b, c, d] and then [a, d, c, b]; RemoveLink at 1 turns that back into [a, b, c].
    if (at >= 0 && at != last) std::swap(destination->links[at], destination->links[last]);
    Notify(PatchChange{PatchChange::kLinkAdded, destination, at >= 0 ? at : last});
    return Done();
}

EditResult PatchSession::RemoveLink(SynthModule* destination, int link) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (!InRoot(destination) || link < 0 || link >= destination->linkCount) return Refused("There is no such link");
    // The removed link's source and slot go into the notification, so undo can call
    // AddLink(destination, source, slot, link).
    ModuleLink removed = destination->links[link];
    // The last link takes the place of the removed one.
    destination->links[link] = destination->links[destination->linkCount - 1];
    destination->linkCount -= 1;
    Notify(PatchChange{PatchChange::kLinkRemoved, destination, link, removed.source, removed.key});
    return Done();
}

EditResult PatchSession::RerouteLink(SynthModule* destination, int link, SynthModule* newDestination) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (!InRoot(destination) || link < 0 || link >= destination->linkCount) return Refused("There is no such link");
    // Dropping a link on its own destination changes nothing and notifies nothing.
    if (newDestination == destination) return Done();
    SynthModule* source = destination->links[link].source;
    int slot = destination->links[link].key;
    // Checked before the link leaves its place, so a refused re-route keeps
    // it where it was. The link itself cannot bear on the check: its source
    // does not draw on its destination.
    if (!InRoot(newDestination)) return Refused("That module is not in the patch");
    if (std::string why = LinkRefusalReason(newDestination, source, slot); !why.empty()) return Refused(why);
    // Observers hear two changes: the removal from the old destination, then the addition
    // (appended) to the new one.
    RemoveLink(destination, link);
    return AddLink(newDestination, source, slot);
}

EditResult PatchSession::SetLinkSlot(SynthModule* destination, int link, int slot) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (!InRoot(destination) || link < 0 || link >= destination->linkCount) return Refused("There is no such link");
    if (slot < 0 || slot >= destination->inputCount) return Refused(Printed("%s has no such input", ShownModuleName(destination).c_str()));
    int before = destination->links[link].key;
    // An unchanged slot succeeds silently; otherwise the notification carries the old slot in
    // `slot`.
    if (before == slot) return Done();
    destination->links[link].key = slot;
    Notify(PatchChange{PatchChange::kLinkReslotted, destination, link, destination->links[link].source, before});
    return Done();
}

SettingsCheck PatchSession::ApplySettings(SynthModule* m, const SettingValues& values) {
    if (std::string why = Locked(); !why.empty()) return SettingsCheck{0, why};
    if (!InRoot(m)) return SettingsCheck{0, "That module is not in the patch"};
    // `before` is a local copy, so observers must copy what change.before points to during the
    // notification. A failed check notifies nothing.
    SettingValues before = ReadSettings(*m);
    SettingsCheck check = ::ApplySettings(*m, values);
    if (check.Passed()) {
        // A label may have appeared or gone: the drawing rectangle follows.
        m->SetPosition(m->iconRect.left, m->iconRect.top);
        PatchChange change{PatchChange::kSettingsApplied, m};
        change.before = &before;
        Notify(change);
    }
    return check;
}

EditResult PatchSession::RestoreSettings(SynthModule* m, const SettingValues& values) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    if (!InRoot(m)) return Refused("That module is not in the patch");
    SettingValues before = ReadSettings(*m);
    // Values are copied without checks, and observers are told even when nothing differs.
    CopySettings(*m, values);
    m->SetPosition(m->iconRect.left, m->iconRect.top);
    PatchChange change{PatchChange::kSettingsApplied, m};
    change.before = &before;
    Notify(change);
    return Done();
}

EditResult PatchSession::RestoreModule(std::unique_ptr<SynthModule> module, int index) {
    if (std::string why = Locked(); !why.empty()) return Refused(why);
    // The module must still name the root patch as its own.
    if (!module || module->GetPatch() != rootPatch.get()) return Refused("That module belongs to another patch");
    if (rootPatch->Count() >= kMaxModules) return Refused("A patch holds at most 256 modules");
    SynthModule* m = module.get();
    if (!rootPatch->Insert(m, index)) return Refused("There is no such place in the patch");
    // Ownership passes to the patch only after Insert succeeds; on any refusal the unique_ptr
    // parameter deletes the module.
    module.release();
    PatchChange change{PatchChange::kModuleAdded, m};
    change.index = index;
    Notify(change);
    return Done();
}

LoadReport PatchSession::LoadDocument(const std::string& text) {
    LogScope scope(log);
    PatchArchive ar = PatchArchive::ForReading(text, this);
    // Load reads into the existing root patch, and observers are told of the replacement whether
    // or not the report is clean.
    LoadReport report = rootPatch->Load(ar);
    for (PatchObserver* o : std::vector<PatchObserver*>(observers)) o->PatchChanged(PatchChange{PatchChange::kPatchReplaced});
    return report;
}
