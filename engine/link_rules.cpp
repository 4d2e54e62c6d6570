#include "engine/link_rules.h"

#include <unordered_set>

#include "engine/module_names.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"

namespace {
// The Output module the driver pulls: the first of the root patch. A patch
// without an editor stands in for its own root.
bool IsRootOutput(const SynthModule* m) {
    const Patch* patch = m->GetPatch();
    if (m->typeCode != kOut || !patch) return false;
    const PatchSession* editor = patch->Owner();
    if (editor && editor->RootPatch() != patch) return false;
    return patch->FindOutput() == m;
}
}  // namespace

void CollectSources(const SynthModule* from, std::vector<const SynthModule*>* out) {
    out->clear();
    if (!from) return;
    std::unordered_set<const SynthModule*> seen;
    out->push_back(from);
    seen.insert(from);
    // The list doubles as the work list: every module is appended once and
    // its links are read once.
    for (size_t next = 0; next < out->size(); next++) {
        const SynthModule* m = (*out)[next];
        for (int i = 0; i < m->linkCount; i++) {
            const SynthModule* source = m->links[i].source;
            if (source && seen.insert(source).second) out->push_back(source);
        }
    }
}

bool DrawsOn(const SynthModule* from, const SynthModule* to) {
    if (!from || !to) return false;
    std::vector<const SynthModule*> sources;
    CollectSources(from, &sources);
    for (const SynthModule* m : sources)
        if (m == to) return true;
    return false;
}

const char* LinkRefusal(const SynthModule* destination, const SynthModule* source) {
    if (!destination || !source) return nullptr;
    if (source == destination) return "a module cannot take its own output";
    if (IsRootOutput(source)) return "the Output module cannot feed another module";
    if (DrawsOn(source, destination)) return "it would close a cycle";
    return nullptr;
}

int DropRefusedLinks(Patch* patch) {
    const int count = patch->Count();
    // Every source is taken off first and put back link by link, so each
    // check sees only the links kept before it.
    std::vector<SynthModule*> sources;
    for (int i = 0; i < count; i++) {
        SynthModule* m = patch->At(i);
        for (int k = 0; k < m->linkCount; k++) {
            sources.push_back(m->links[k].source);
            m->links[k].source = nullptr;
        }
    }
    int dropped = 0;
    size_t next = 0;
    for (int i = 0; i < count; i++) {
        SynthModule* m = patch->At(i);
        int kept = 0;
        for (int k = 0; k < m->linkCount; k++) {
            SynthModule* source = sources[next++];
            if (const char* reason = source ? LinkRefusal(m, source) : nullptr) {
                LogPrint("Link from %s into %s dropped: %s\n", ShownModuleName(source).c_str(), ShownModuleName(m).c_str(), reason);
                dropped++;
                continue;
            }
            m->links[kept] = m->links[k];
            m->links[kept].source = source;
            kept++;
        }
        m->linkCount = kept;
    }
    return dropped;
}
