// The table of module kinds: one row per kind, and the one place that says
// which class each kind is. The row index is the kind's type code: it is
// stored in every module, written to old patch files, and is the palette
// order. Adding a kind is a new file for its class and one row here.
#pragma once
#include <cstddef>
#include <cstdint>

class Patch;
class SynthModule;
struct KindSheet;

enum ModuleType : int32_t {
    kOut = 0, kOsc, kEnv, kMix, kFilt, kButter, kSmooth, kNoise, kDelay, kThresh,
    kSHold, kAmp, kInv, kExp, kFolder, kRScore, kCScore, kFInput, kPInput, kFTable,
    kSample, kPluck, kMaraca, kHammerBank, kHammerAct, kGAssign,
    kModuleTypeCount
};

using ModuleCreator = SynthModule* (*)(int32_t typeCode, Patch* patch);

struct ModuleTypeRow {
    int32_t typeCode;
    int32_t iconIndex;
    const char* shortName;
    const char* longName;
    ModuleCreator create;    // makes a module of the kind at (10, 60)
    const KindSheet* sheet;  // its slots, stored settings and dialog
    size_t objectBytes;      // the size of one module of the kind
};

extern const ModuleTypeRow ModuleTypeTable[kModuleTypeCount];

// Short name by type code; "" for a code outside the table.
const char* ModuleShortName(int32_t typeCode);
// The size of one module of the kind (of the stand-in for a code outside
// the table): what a copy of it takes, its run buffers aside.
size_t ModuleObjectBytes(int32_t typeCode);
// Long name by type code; "" for a code outside the table.
const char* ModuleLongName(int32_t typeCode);
// Type code by short name (exact, case-sensitive); -1 when no row matches.
int32_t ModuleTypeByShortName(const char* shortName);

// Creates a module of the kind with this type code at (10, 60) in the
// patch: a kind of the table, or with kUnknownKind a stand-in for a kind
// this build does not know. None for any other code.
SynthModule* CreateModule(int32_t typeCode, Patch* patch);

// Puts another class in place of a kind and answers the creator it replaces
// (none for a code outside the table). Tests stand probe modules in for a kind
// this way, so that instrument copies are made of them too.
ModuleCreator ReplaceModuleCreator(int32_t typeCode, ModuleCreator creator);
