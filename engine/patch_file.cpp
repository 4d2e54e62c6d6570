// Saving and loading a patch as keyword lines.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/link_rules.h"
#include "engine/load_repairs.h"
#include "engine/module_names.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_editor.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"

namespace {
void MarkModified(Patch* patch) {
    if (PatchEditor* editor = patch->owner) editor->Host().MarkModified();
}
}  // namespace

int Patch::Save(PatchArchive& ar) {
    WriteLine(ar, "MODS %d\r", moduleCount);
    const std::vector<SynthModule*> order = SaveOrder(this);
    NameModulesForSaving(this, order);
    for (SynthModule* m : order) m->SaveLines(ar);
    return 1;
}

int Patch::Load(PatchArchive& ar) {
    ResetLookAhead();
    char line[kLineBufferSize];
    if (ReadKeywordLine(ar, "MODS", line)) {
        int n = 0;
        std::sscanf(line, "MODS %d", &n);
        if (n > kMaxModules) {
            LogPrint("The file announces %d modules; a patch holds at most %d\n", n, kMaxModules);
            n = kMaxModules;
        }
        Clear();
        for (int i = 0; i < n; i++)
            if (LoadModule(ar) != 0) break;
    }
    for (int i = 0; i < moduleCount; i++) {
        if (modules[i]->typeCode == kOut) {
            SynthModule* first = modules[0];
            modules[0] = modules[i];
            modules[i] = first;
        }
    }
    MakeNamesAndIdsUnique(this);
    ResolveLinks();
    DropRefusedLinks(this);
    return 0;
}

int Patch::LoadModule(PatchArchive& ar) {
    char line[kLineBufferSize];
    if (!ReadKeywordLine(ar, "MOD", line)) {
        const char* next = PeekLine(ar);
        if (next)
            LogPrint("Patch file: expected a MOD line, found \"%.40s\"; loading stops here\n", next);
        else
            LogPrint("Patch file: it ends before all announced modules; loading stops here\n");
        return 1;
    }
    bool oldForm = std::isdigit(static_cast<unsigned char>(line[4])) != 0;
    int32_t typeCode = -1, fileId = 0, inCount = 0;
    int x = 0, y = 0;
    char name[kLineBufferSize] = {};
    if (oldForm) {
        int ignored1, ignored2;
        std::sscanf(line, "MOD %d %d %d %d %d %d %d", &fileId, &typeCode, &x, &y, &ignored1, &ignored2, &inCount);
        MarkModified(this);
    } else {
        char shortName[kLineBufferSize] = {};
        std::sscanf(line, "MOD %511s %511s (%d %d", name, shortName, &x, &y);
        typeCode = ModuleTypeByShortName(shortName);
        fileId = moduleCount;
    }
    SynthModule* m = AddModule(typeCode);
    if (!m) {
        // Nothing of this module may land on another one: skip its lines.
        LogPrint("Patch file: skipping the lines of \"%.60s\"\n", line);
        SkipToKeyword(ar, "MOD");
        return 0;
    }
    if (oldForm)
        m->MakeName(moduleCount);
    else
        m->SetName(name);
    m->id = fileId;
    PlaceLoadedModule(m, x, y);

    int read = 0, dropped = 0;
    while (oldForm ? read + dropped < inCount : true) {
        if (!ReadKeywordLine(ar, "IN", line)) break;
        char source[kLineBufferSize] = {}, slotName[kLineBufferSize] = {};
        ModuleLink link;
        if (oldForm) {
            int ignored = 0, sourceId = -1;
            std::sscanf(line, "IN %d %d %511s", &ignored, &sourceId, slotName);
            link.sourceId = sourceId;
            link.key = m->FindInputByShortName(slotName);
        } else {
            std::sscanf(line, "IN %511s -> %511s", source, slotName);
            link.sourceId = -1;
            CopyText(link.sourceName, sizeof link.sourceName, source);
            int key = m->FindInputByShortName(slotName);
            link.key = key == 32 ? 0 : key;
        }
        if (read >= kMaxLinks) {
            dropped++;
            continue;
        }
        m->links[read++] = link;
    }
    m->linkCount = read;
    if (dropped) LogPrint("%s: %d links beyond the %d a module holds were dropped\n", m->name, dropped, kMaxLinks);
    m->LoadParams(ar);
    return 0;
}
