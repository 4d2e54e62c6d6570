#include "engine/module_names.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"

namespace {
// The name m would get from MakeName(n), without renaming it.
std::string NumberedName(SynthModule* m, int n) {
    char kept[kNameSize];
    CopyText(kept, sizeof kept, m->name);
    m->MakeName(n);
    std::string name = m->name;
    m->SetName(kept);
    return name;
}

// The source of a link as a saved file would name it: the module of its id,
// or none when that module is gone.
const SynthModule* SavedSource(const Patch* patch, const ModuleLink& link) {
    return patch->FindById(link.sourceId);
}
}  // namespace

void MakeNamesAndIdsUnique(Patch* patch) {
    // What no new name or id may be: any module's, or any a link asks for.
    std::unordered_set<std::string> blockedNames;
    std::unordered_set<int32_t> blockedIds;
    for (int i = 0; i < patch->Count(); i++) {
        const SynthModule* m = patch->At(i);
        blockedNames.insert(m->name);
        blockedIds.insert(m->id);
        for (int k = 0; k < m->linkCount; k++) {
            blockedNames.insert(m->links[k].sourceName);
            blockedIds.insert(m->links[k].sourceId);
        }
    }
    std::unordered_set<std::string> names;
    std::unordered_set<int32_t> ids;
    int32_t nextId = 0;
    for (int i = 0; i < patch->Count(); i++) {
        SynthModule* m = patch->At(i);
        if (m->name[0] == 0 || !names.insert(m->name).second) {
            std::string taken = m->name;
            std::string name;
            for (int n = i + 1;; n++) {
                name = NumberedName(m, n);
                if (!blockedNames.count(name)) break;
            }
            m->SetName(name.c_str());
            names.insert(name);
            blockedNames.insert(name);
            LogPrint("Patch file: the name \"%s\" is used twice; the second module is now %s\n", taken.c_str(),
                     name.c_str());
        }
        if (!ids.insert(m->id).second) {
            int32_t taken = m->id;
            while (blockedIds.count(nextId)) nextId++;
            m->id = nextId;
            ids.insert(nextId);
            blockedIds.insert(nextId);
            LogPrint("Patch file: the id %d is used twice; links to it go to the first module, not to %s\n", taken,
                     m->name);
        }
    }
}

std::vector<SynthModule*> SaveOrder(const Patch* patch) {
    std::vector<SynthModule*> order;
    std::vector<int> outputs;
    for (int i = 0; i < patch->Count(); i++) {
        order.push_back(patch->At(i));
        if (patch->At(i)->typeCode == kOut) outputs.push_back(i);
    }
    // Loading file positions p0 = 0 < p1 < ... < pk moves the module at pk to
    // the front and the one at p(j-1) to pj; writing the inverse undoes it.
    if (outputs.size() < 2 || outputs[0] != 0) return order;
    const size_t k = outputs.size() - 1;
    for (size_t j = 1; j <= k; j++) order[outputs[j - 1]] = patch->At(outputs[j]);
    order[outputs[k]] = patch->At(0);
    return order;
}

void NameModulesForSaving(const Patch* patch, const std::vector<SynthModule*>& order) {
    const int count = int(order.size());
    // The names links with a missing source are written with.
    std::unordered_set<std::string> lost;
    for (const SynthModule* m : order) {
        for (int k = 0; k < m->linkCount; k++) {
            const ModuleLink& link = m->links[k];
            if (link.sourceName[0] && !SavedSource(patch, link)) lost.insert(link.sourceName);
        }
    }
    std::unordered_set<std::string> given;
    for (int i = 0; i < count; i++) {
        SynthModule* m = order[i];
        m->MakeName(i + 1);
        if (!lost.count(m->name)) {
            given.insert(m->name);
            continue;
        }
        std::string wanted = m->name;
        // Numbers past the count are no other module's position name.
        for (int n = count + 1;; n++) {
            m->MakeName(n);
            if (!lost.count(m->name) && !given.count(m->name)) break;
        }
        given.insert(m->name);
        LogPrint("%s is saved as %s: a link whose source is missing names %s\n", wanted.c_str(), m->name,
                 wanted.c_str());
    }
}

namespace {
std::string LabelOf(const SynthModule* m) {
    const char* label = const_cast<SynthModule*>(m)->GetLabel();
    return label ? label : "";
}
}  // namespace

std::string ShownModuleName(const SynthModule* m) {
    if (!m) return "a module";
    std::string shown = ModuleLongName(m->typeCode);
    const Patch* patch = m->patch;
    int same = 0;
    int place = 0;
    for (int i = 0; patch && i < patch->Count(); i++) {
        const SynthModule* other = patch->At(i);
        if (other->typeCode != m->typeCode) continue;
        same++;
        if (other == m) place = same;
    }
    if (same < 2 || place == 0) return shown;
    // The label tells it apart only when no other module of its kind has
    // the same one.
    const std::string label = LabelOf(m);
    bool labelShared = label.empty();
    for (int i = 0; patch && !labelShared && i < patch->Count(); i++) {
        const SynthModule* other = patch->At(i);
        labelShared = other != m && other->typeCode == m->typeCode && LabelOf(other) == label;
    }
    if (!labelShared) return shown + " \"" + label + "\"";
    return shown + " " + std::to_string(place);
}
