#include "engine/patch.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/link_rules.h"
#include "engine/module_types.h"
#include "engine/opaque_module.h"
#include "engine/run_memory.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"

Patch::Patch(PatchSession* editor) : owner(editor) {}

Patch::~Patch() { Clear(); }

SynthModule* Patch::AddModule(int32_t typeCode) {
    if (moduleCount >= kMaxModules) {
        ReportError("Couldn't allocate module: a patch holds at most %d modules", kMaxModules);
        return nullptr;
    }
    if (typeCode < 0 || typeCode >= kModuleTypeCount) {
        ReportError("Couldn't allocate module");
        return nullptr;
    }
    return Append(CreateModule(typeCode, this));
}

SynthModule* Patch::AddUnknownKind(const char* shortName) {
    if (moduleCount >= kMaxModules) {
        ReportError("Couldn't allocate module: a patch holds at most %d modules", kMaxModules);
        return nullptr;
    }
    auto* m = static_cast<OpaqueModule*>(Append(CreateModule(kUnknownKind, this)));
    if (m) m->SetKindName(shortName);
    return m;
}

SynthModule* Patch::Adopt(SynthModule* m) {
    if (m && moduleCount >= kMaxModules) {
        ReportError("Couldn't allocate module: a patch holds at most %d modules", kMaxModules);
        delete m;
        return nullptr;
    }
    return Append(m);
}

SynthModule* Patch::Append(SynthModule* m) {
    if (!m) {
        ReportError("Couldn't allocate module");
        return nullptr;
    }
    modules.push_back(m);
    moduleCount += 1;
    return m;
}

int Patch::IndexOf(const SynthModule* m) const {
    for (int i = 0; i < moduleCount; i++)
        if (modules[i] == m) return i;
    return -1;
}

void Patch::Remove(SynthModule* m) {
    int i = IndexOf(m);
    if (i >= 0) RemoveAt(i);
}

void Patch::MoveToFront(SynthModule* m) {
    int i = IndexOf(m);
    if (i <= 0) return;
    modules[i] = modules[0];
    modules[0] = m;
}

SynthModule* Patch::FindById(int32_t id) const {
    for (int i = 0; i < moduleCount; i++)
        if (modules[i]->id == id) return modules[i];
    return nullptr;
}

int32_t Patch::FindIdByName(const char* name) const {
    for (int i = 0; i < moduleCount; i++)
        if (std::strcmp(modules[i]->name, name) == 0) return modules[i]->id;
    return -1;
}

int Patch::HasName(const char* name) const { return FindIdByName(name) != -1 ? 1 : 0; }

SynthModule* Patch::FindOutput() const {
    for (int i = 0; i < moduleCount; i++)
        if (modules[i]->typeCode == kOut) return modules[i];
    return nullptr;
}

SynthModule* Patch::ModuleAt(int x, int y) const {
    for (int i = moduleCount - 1; i >= 0; i--)
        if (modules[i]->iconRect.Contains(x, y)) return modules[i];
    return nullptr;
}

void Patch::SetTime(double t) {
    time = t;
    stackDepth = 0;
}

void Patch::PushTime(double t) {
    // Pushes are always paired with pops in the same operation; a nesting
    // deeper than the stack keeps the time but does not overrun.
    if (stackDepth < kTimeStackSize) timeStack[stackDepth] = time;
    stackDepth += 1;
    time = t;
}

void Patch::PopTime() {
    if (stackDepth <= 0) return;
    stackDepth -= 1;
    if (stackDepth < kTimeStackSize) time = timeStack[stackDepth];
}

void Patch::StartAll(SynthModule* caller) {
    SetTime(0.0);
    blockTimes = nullptr;
    blockTimeOffset = 0.0;
    for (int i = 0; i < moduleCount; i++) modules[i]->uses = 0;
    for (int i = 0; i < moduleCount; i++)
        for (int k = 0; k < modules[i]->linkCount; k++)
            if (SynthModule* source = modules[i]->links[k].source) source->uses += 1;
    // Constant settings that read d or r take this run's values before
    // anything starts, and those that read a table take it once the tables
    // are filled.
    for (int i = 0; i < moduleCount; i++) modules[i]->RefreshRunConstants();
    for (int i = 0; i < moduleCount; i++) modules[i]->StartSynthesis(caller);
    for (int i = 0; i < moduleCount; i++) modules[i]->AfterStartAll();
    for (int i = 0; i < moduleCount; i++) modules[i]->RefreshRunConstants();
}

void Patch::EndAll() {
    for (int i = 0; i < moduleCount; i++) modules[i]->EndSynthesis();
}

int Patch::Clear() {
    int previous = moduleCount;
    for (int i = 0; i < moduleCount; i++) {
        if (!modulesEnded) modules[i]->EndSynthesis();
        delete modules[i];
        modules[i] = nullptr;
    }
    modules.clear();
    moduleCount = 0;
    return previous;
}

void Patch::UnlinkFrom(SynthModule* m) {
    for (int i = 0; i < moduleCount; i++) {
        SynthModule* d = modules[i];
        for (int k = 0; k < d->linkCount;) {
            if (d->links[k].source == m) {
                d->links[k] = d->links[d->linkCount - 1];
                d->linkCount -= 1;
            } else {
                k++;
            }
        }
    }
}

void Patch::RemoveAt(int i) {
    int ignored;
    delete Detach(modules[i], &ignored);
}

SynthModule* Patch::Detach(SynthModule* m, int* index) {
    int i = IndexOf(m);
    if (index) *index = i;
    if (i < 0) return nullptr;
    UnlinkFrom(m);
    m->EndSynthesis();
    modules[i] = modules[moduleCount - 1];
    modules.pop_back();
    moduleCount -= 1;
    return m;
}

bool Patch::Insert(SynthModule* m, int index) {
    if (!m || moduleCount >= kMaxModules || index < 0 || index > moduleCount) return false;
    // The module list holds exactly moduleCount entries: the one displaced
    // goes on the end.
    SynthModule* displaced = index < moduleCount ? modules[index] : m;
    modules.push_back(displaced);
    modules[index] = m;
    moduleCount += 1;
    return true;
}

void Patch::DeleteSelected() {
    for (int i = 0; i < moduleCount;) {
        if (modules[i]->selected && modules[i]->typeCode != kOut)
            RemoveAt(i);
        else
            i++;
    }
}

std::vector<SynthModule*> Patch::NoteCopyModules(SynthModule* m) const {
    // One walk finds every module m draws on; x is copied when m DependsOn
    // x's id, once per name (the copy binds its links by name).
    std::vector<SynthModule*> chosen{m};
    std::vector<const SynthModule*> drawnOn;
    CollectSources(m, &drawnOn);
    std::unordered_set<int32_t> ids;
    for (const SynthModule* d : drawnOn) ids.insert(d->id);
    std::unordered_set<std::string> names{m->name};
    for (int i = 0; i < moduleCount; i++) {
        SynthModule* x = modules[i];
        if (ids.count(x->id) && names.insert(x->name).second) chosen.push_back(x);
    }
    return chosen;
}

uint64_t Patch::CopyBytes(const std::vector<SynthModule*>& copied, bool loaded) {
    // Each module: its object, the allocator's header, its place in the
    // patch's list (which grows by doubling) and the small blocks a module
    // keeps of its own; its links (a copy gets the links it copies, a
    // loaded module room for all it may get); a loaded module's compiled
    // code and texts, which a copy shares. Measured, a patch takes about
    // this much.
    constexpr uint64_t kPerModule = kAllocOverhead + 2 * sizeof(SynthModule*) + 48;
    uint64_t bytes = sizeof(Patch);
    for (const SynthModule* x : copied) {
        bytes += ModuleObjectBytes(x->typeCode) + kPerModule + kAllocOverhead;
        bytes += sizeof(ModuleLink) * uint64_t(loaded ? kMaxLinks : x->linkCount);
        if (loaded) bytes += x->ExpressionBytes();
    }
    return bytes;
}

uint64_t Patch::NoteCopyBytes(SynthModule* m) const { return CopyBytes(NoteCopyModules(m), false); }

uint64_t Patch::Bytes() const { return CopyBytes(modules, true); }

Patch* Patch::CloneForNote(SynthModule* m) { return CloneForNote(NoteCopyModules(m)); }

Patch* Patch::CloneForNote(const std::vector<SynthModule*>& copied, bool* linksSound) {
    Patch* copy = new Patch(owner);
    copy->fillingCopy = true;
    for (SynthModule* x : copied) {
        SynthModule* c =
            x->typeCode == kUnknownKind ? copy->AddUnknownKind(x->ShortName()) : copy->AddModule(x->typeCode);
        if (c) c->CopyFrom(x);
    }
    copy->ResolveLinks();
    // The copy binds its links by name, so two modules of one name, or a
    // link whose lost source carried a module's name, could link a module to
    // itself or close a cycle here; evaluating that would never end.
    if (!linksSound || !*linksSound) {
        const int dropped = DropRefusedLinks(copy);
        if (linksSound) *linksSound = dropped == 0;
    }
    copy->fillingCopy = false;
    return copy;
}

void Patch::ResolveLinks() {
    for (int i = 0; i < moduleCount; i++) {
        SynthModule* m = modules[i];
        for (int k = 0; k < m->linkCount; k++) {
            ModuleLink& link = m->links[k];
            if (link.sourceId == -1) link.sourceId = FindIdByName(link.sourceName);
            link.source = FindById(link.sourceId);
        }
    }
}
