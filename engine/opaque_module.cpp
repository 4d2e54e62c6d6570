/*
 * Keeps a module of an unrunnable kind intact through load, copy and save. LoadParams gathers
 * every line up to the next module line, SaveLines writes them back after the common lines, and
 * AdoptSlot adds input slots as the file names them.
 */
#include "engine/opaque_module.h"

#include <cstring>

#include "engine/patch_archive.h"
#include "engine/runtime.h"

OpaqueModule::OpaqueModule(int32_t type, Patch* patch, int16_t x, int16_t y) : SynthModule(type, patch, x, y) {}

// Records the caller and always yields silence.
double OpaqueModule::Evaluate(SynthModule* from) {
    caller = from;
    return 0.0;
}

const char* OpaqueModule::ShortName() const { return kindName[0] ? kindName : SynthModule::ShortName(); }

void OpaqueModule::SetKindName(const char* shortName) { CopyText(kindName, sizeof kindName, shortName); }

int OpaqueModule::AdoptSlot(const char* shortName) {
    int slot = FindInputByShortName(shortName);
    // Any answer other than 32 from FindInputByShortName is taken as an existing slot.
    if (slot != 32) return slot;
    // Slot 0 is "sig"; other names take the free slots after it in the order
    // the file names them.
    for (slot = 1; slot < kMaxInputSlots; slot++) {
        if (slotNames[slot][0]) continue;
        CopyText(slotNames[slot], sizeof slotNames[slot], shortName);
        SetInputDesc(slot, slotNames[slot], slotNames[slot], 32768, 32768, 32768);
        return slot;
    }
    // Every slot from 1 up is named, so the name falls back to slot 0.
    return 0;
}

void OpaqueModule::CopyParams(SynthModule* other) {
    SynthModule::CopyParams(other);
    auto* from = dynamic_cast<OpaqueModule*>(other);
    if (!from) return;
    SetKindName(from->kindName);
    // Only named slots are copied, so a slot empty in the source keeps what this module had.
    for (int slot = 1; slot < kMaxInputSlots; slot++)
        if (from->slotNames[slot][0]) {
            CopyText(slotNames[slot], sizeof slotNames[slot], from->slotNames[slot]);
            SetInputDesc(slot, slotNames[slot], slotNames[slot], 32768, 32768, 32768);
        }
    keptLines = from->keptLines;
}

void OpaqueModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    ar.Write(keptLines.data(), keptLines.size());
}

void OpaqueModule::LoadParams(PatchArchive& ar) {
    // Everything up to the next module line belongs to this module.
    char line[kLineBufferSize];
    while (const char* next = PeekLine(ar)) {
        // PeekLine leaves the MOD line for the next module's loader. A space or tab must follow
        // "MOD", so a line starting MODULE does not stop the scan.
        if (std::strncmp(next, "MOD", 3) == 0 && (next[3] == ' ' || next[3] == '\t')) break;
        ReadKeywordLine(ar, "", line);
        keptLines += line;
        // Each line gets the CR LF that SaveLines writes back verbatim.
        keptLines += "\r\n";
    }
}

bool IsOpaque(const SynthModule* m) { return dynamic_cast<const OpaqueModule*>(m) != nullptr; }
