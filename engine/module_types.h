// The table of module kinds. The row index is the kind's type code: it is
// stored in every module, written to old patch files, and is the palette
// order.
#pragma once
#include <cstdint>

enum ModuleType : int32_t {
    kOut = 0, kOsc, kEnv, kMix, kFilt, kButter, kSmooth, kNoise, kDelay, kThresh,
    kSHold, kAmp, kInv, kExp, kFolder, kRScore, kCScore, kFInput, kPInput, kFTable,
    kSample, kPluck, kMaraca, kHammerBank, kHammerAct, kGAssign,
    kModuleTypeCount
};

struct ModuleTypeRow {
    int32_t iconIndex;
    const char* shortName;
    const char* longName;
};

extern const ModuleTypeRow ModuleTypeTable[kModuleTypeCount];

// Short name by type code; "" for a code outside the table.
const char* ModuleShortName(int32_t typeCode);
// Type code by short name (exact, case-sensitive); -1 when no row matches.
int32_t ModuleTypeByShortName(const char* shortName);
