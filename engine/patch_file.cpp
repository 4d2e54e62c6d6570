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
#include "engine/module_types.h"
#include "engine/opaque_module.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"

namespace {
// Only a patch that belongs to a session marks anything; the session passes the mark on to its
// observers, and a patch with no owner is left alone.
void MarkModified(Patch* patch) {
    if (PatchSession* editor = patch->owner) editor->MarkModified();
}

// A module line is "MOD" followed by a space or a tab, so a "MODS" line is not one; this test
// decides where one module's lines end when lines are skipped.
bool IsModuleLine(const char* line) {
    return std::strncmp(line, "MOD", 3) == 0 && (line[3] == ' ' || line[3] == '\t');
}

// Lines up to the next module line that no reader took: dropped, counted,
// and named once in the log.
void SkipStrayLines(PatchArchive& ar, LoadReport* report) {
    // The line is only peeked, so the module line that ends the skipping stays unread for the next
    // LoadModule.
    const char* next = PeekLine(ar);
    if (!next || IsModuleLine(next)) return;
    // Only the first stray line is quoted, cut to 40 characters, so a long run of unread lines
    // makes one log entry.
    LogPrint("Patch file: ignoring \"%.40s\" and the lines after it up to the next module\n", next);
    char line[kLineBufferSize];
    while ((next = PeekLine(ar)) && !IsModuleLine(next)) {
        // Reading the peeked line consumes it; each one adds one to the report's ignored lines.
        ReadKeywordLine(ar, "", line);
        if (report) report->linesIgnored++;
    }
}
}  // namespace

// Writes the MODS line with the module count, then each module's lines in SaveOrder; names are
// assigned over the whole order before any module writes. Always answers 1.
int Patch::Save(PatchArchive& ar) {
    WriteLine(ar, "MODS %d\r", moduleCount);
    const std::vector<SynthModule*> order = SaveOrder(this);
    NameModulesForSaving(this, order);
    for (SynthModule* m : order) m->SaveLines(ar);
    return 1;
}

LoadReport Patch::Load(PatchArchive& ar) {
    LoadReport report;
    // Clears any peeked line left in the archive, so reading starts at its current position.
    ResetLookAhead(ar);
    char line[kLineBufferSize];
    // Without a MODS line the patch is not cleared: it keeps what it held, and the report says
    // why.
    if (!ReadKeywordLine(ar, "MODS", line)) {
        report.noModsLine = true;
        return report;
    }
    int n = 0;
    // If no number follows MODS, n stays 0: no module is read, and every remaining line is counted
    // as ignored.
    std::sscanf(line, "MODS %d", &n);
    // A file announcing kMaxModules + 5 records 5 modules skipped and reads kMaxModules; the lines
    // of the extra modules then fall into the trailing lines below.
    if (n > kMaxModules) {
        LogPrint("The file announces %d modules; a patch holds at most %d\n", n, kMaxModules);
        report.modulesSkipped += n - kMaxModules;
        n = kMaxModules;
    }
    // The old modules go only after the header is accepted.
    Clear();
    SkipStrayLines(ar, &report);
    // Only a missing MOD line stops the loop; a module that is skipped still uses one of the n
    // announced.
    for (int i = 0; i < n; i++) {
        if (LoadModule(ar, &report) != 0) {
            report.stoppedEarly = true;
            break;
        }
        SkipStrayLines(ar, &report);
    }
    // Runs only when every announced module was read; after an early stop the rest of the text
    // stays unread and uncounted.
    if (!report.stoppedEarly && PeekLine(ar)) {
        // More modules than the MODS line announced: named, not read.
        LogPrint("Patch file: lines after the %d announced modules are ignored\n", n);
        while (PeekLine(ar)) {
            ReadKeywordLine(ar, "", line);
            report.linesIgnored++;
        }
    }
    for (int i = 0; i < moduleCount; i++)
        if (modules[i]->typeCode == kOut) MoveToFront(modules[i]);
    // Done before ResolveLinks, so links resolve against names and ids that are unique.
    MakeNamesAndIdsUnique(this);
    ResolveLinks();
    // Links the rules refuse are removed and added to the dropped count.
    report.linksDropped += DropRefusedLinks(this);
    // Counts every module in the patch after the load, Output and kept modules included, so
    // modulesKept is part of this number.
    report.modulesRead = moduleCount;
    for (int i = 0; i < moduleCount; i++)
        if (IsOpaque(modules[i])) report.modulesKept++;
    return report;
}

// Answers 1 only when no MOD line stands where one is expected; a skipped module answers 0, so the
// caller goes on.
int Patch::LoadModule(PatchArchive& ar, LoadReport* report) {
    char line[kLineBufferSize];
    if (!ReadKeywordLine(ar, "MOD", line)) {
        const char* next = PeekLine(ar);
        if (next)
            LogPrint("Patch file: expected a MOD line, found \"%.40s\"; loading stops here\n", next);
        else
            LogPrint("Patch file: it ends before all announced modules; loading stops here\n");
        return 1;
    }
    // The old form has a digit right after "MOD " (a numeric file id), as in "MOD 3 12 ..."; the
    // new form has the module's name there.
    bool oldForm = std::isdigit(static_cast<unsigned char>(line[4])) != 0;
    int32_t typeCode = -1, fileId = 0, inCount = 0;
    int x = 0, y = 0;
    char name[kLineBufferSize] = {};
    char shortName[kLineBufferSize] = {};
    if (oldForm) {
        int ignored1, ignored2;
        // Old form: file id, type code, position, two unused numbers and the count of IN lines
        // that follow. A patch loaded from it counts as changed.
        std::sscanf(line, "MOD %d %d %d %d %d %d %d", &fileId, &typeCode, &x, &y, &ignored1, &ignored2, &inCount);
        MarkModified(this);
    } else {
        // New form: name, kind short name, then "(x y". The id is the module count before this
        // module is added.
        std::sscanf(line, "MOD %511s %511s (%d %d", name, shortName, &x, &y);
        typeCode = ModuleTypeByShortName(shortName);
        fileId = moduleCount;
    }
    SynthModule* m = nullptr;
    // Known kinds and every old-form line go to AddModule, even with a type code of -1.
    if (typeCode >= 0 || oldForm) {
        m = AddModule(typeCode);
    } else if (shortName[0] && moduleCount < kMaxModules) {
        // A kind of a newer version: kept, silent, and saved as it was read.
        LogPrint("Patch file: %s is of a kind this version does not know (\"%.31s\"); it is kept as read and makes "
                 "no sound\n",
                 name, shortName);
        // An unknown kind with a short name, while there is room, becomes a module that keeps that
        // short name.
        m = AddUnknownKind(shortName);
    } else {
        m = AddModule(typeCode);  // reports why
    }
    // Its lines are consumed up to the next module line; they count only as one skipped module,
    // not as ignored lines.
    if (!m) {
        // Nothing of this module may land on another one: skip its lines.
        LogPrint("Patch file: skipping the lines of \"%.60s\"\n", line);
        if (report) report->modulesSkipped++;
        char skipped[kLineBufferSize];
        while (const char* next = PeekLine(ar)) {
            if (IsModuleLine(next)) break;
            ReadKeywordLine(ar, "", skipped);
        }
        return 0;
    }
    // The kind is known but opaque: the module is kept as read.
    if (typeCode >= 0 && IsOpaque(m))
        LogPrint("Patch file: %s (%s) is kept as read; this version cannot run its kind yet\n", oldForm ? m->name : name,
                 ModuleShortName(typeCode));
    if (oldForm)
        m->MakeName(moduleCount);
    else
        m->SetName(name);
    m->id = fileId;
    PlaceLoadedModule(m, x, y);
    auto* opaque = dynamic_cast<OpaqueModule*>(m);

    int read = 0, dropped = 0;
    // The old form reads at most inCount IN lines; the new form reads IN lines until another line
    // comes. Either way it stops at the first line that is not IN.
    while (oldForm ? read + dropped < inCount : true) {
        if (!ReadKeywordLine(ar, "IN", line)) break;
        char source[kLineBufferSize] = {}, slotName[kLineBufferSize] = {};
        ModuleLink link;
        if (oldForm) {
            int ignored = 0, sourceId = -1;
            std::sscanf(line, "IN %d %d %511s", &ignored, &sourceId, slotName);
            link.sourceId = sourceId;
            // An opaque module takes the slot name through AdoptSlot; other modules look the input
            // up by short name.
            link.key = opaque ? opaque->AdoptSlot(slotName) : m->FindInputByShortName(slotName);
        } else {
            std::sscanf(line, "IN %511s -> %511s", source, slotName);
            // A source id of -1 leaves the source to be found by the name copied next.
            link.sourceId = -1;
            CopyText(link.sourceName, sizeof link.sourceName, source);
            int key = opaque ? opaque->AdoptSlot(slotName) : m->FindInputByShortName(slotName);
            link.key = key == 32 ? 0 : key;
        }
        // Once kMaxLinks are held, each further IN line is still read but only counted: kMaxLinks
        // + 3 links keep kMaxLinks and report 3 dropped.
        if (read >= kMaxLinks) {
            dropped++;
            continue;
        }
        m->links[read++] = link;
    }
    m->linkCount = read;
    if (dropped) {
        LogPrint("%s: %d links beyond the %d a module holds were dropped\n", m->name, dropped, kMaxLinks);
        if (report) report->linksDropped += dropped;
    }
    // The parameter lines follow the IN lines, so they are read only after them.
    m->LoadParams(ar);
    return 0;
}
