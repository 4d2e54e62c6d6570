// A module this build cannot run: a kind named by a file that this build does
// not know (written by a newer version), or a kind of the table whose class
// is not built yet. It is silent, keeps the input slots its IN lines name,
// and saves its own keyword lines exactly as they were read, so opening and
// saving such a patch loses nothing.
#pragma once
#include <string>

#include "engine/synth_module.h"

// The type code of a kind that is not in the kinds table.
constexpr int32_t kUnknownKind = -2;

class OpaqueModule : public SynthModule {
public:
    OpaqueModule(int32_t typeCode, Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    void CopyParams(SynthModule* other) override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;
    const char* ShortName() const override;

    // The short name of a kind that is not in the table, as the file wrote it.
    void SetKindName(const char* shortName);
    // The input slot named `shortName`, made when the kind does not have it
    // yet; 0 when all slots are taken.
    int AdoptSlot(const char* shortName);

    // The kind's own lines, each with its CR LF, in file order.
    const std::string& KeptLines() const { return keptLines; }

private:
    char kindName[kNameSize] = {};
    char slotNames[kMaxInputSlots][kNameSize] = {};
    std::string keptLines;
};

// Whether a module is a stand-in for a kind this build cannot run.
bool IsOpaque(const SynthModule* m);
