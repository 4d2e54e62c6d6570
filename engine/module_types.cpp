/*
 * Holds the one table of module kinds, indexed by type code, and answers names, object sizes and
 * new modules from it. CreateModule looks for a per-code override in `replaced` before using the
 * row's own creator. ReplaceModuleCreator can therefore swap a kind's class for every later
 * creation, including the modules Patch::CloneForNote adds to note copies. A compile-time check
 * rejects a table whose rows are out of type-code order or lack names. Codes outside
 * 0..kModuleTypeCount-1 give empty names, no module, and the size of an OpaqueModule. The one
 * exception is kUnknownKind, which still yields an OpaqueModule.
 */
#include "engine/module_types.h"

#include <cstring>

#include "engine/opaque_module.h"
#include "engine/out_module.h"
#include "modules/amp_module.h"
#include "modules/butter_module.h"
#include "modules/delay_module.h"
#include "modules/env_module.h"
#include "modules/exp_module.h"
#include "modules/ftable_module.h"
#include "modules/filt_module.h"
#include "modules/gassign_module.h"
#include "modules/hammer_act_module.h"
#include "modules/hammer_bank_module.h"
#include "modules/inv_module.h"
#include "modules/maraca_module.h"
#include "modules/mix_module.h"
#include "modules/noise_module.h"
#include "modules/osc_module.h"
#include "modules/pluck_module.h"
#include "modules/sample_module.h"
#include "modules/shold_module.h"
#include "modules/smooth_module.h"
#include "modules/thresh_module.h"
#include "scores/cscore_module.h"
#include "scores/finput_module.h"
#include "scores/folder_module.h"
#include "scores/pinput_module.h"
#include "scores/rscore_module.h"

namespace {
// The type code argument goes unused, and every kind made here starts at (10, 60).
template <class K>
SynthModule* Create(int32_t, Patch* patch) {
    return new K(patch, 10, 60);
}
}  // namespace

// Being constexpr, the rows are constant-initialized, so TableIsWhole can read them at compile
// time. The second column is the icon index, which does not follow the type code: Mixer is type 3
// but icon 11.
extern constexpr ModuleTypeRow ModuleTypeTable[kModuleTypeCount] = {
    {kOut, 0, "out", "Output", Create<OutModule>, &OutModule::sheet, sizeof(OutModule)},
    {kOsc, 1, "osc", "Oscillator", Create<OscModule>, &OscModule::sheet, sizeof(OscModule)},
    {kEnv, 3, "env", "Envelope Generator", Create<EnvModule>, &EnvModule::sheet, sizeof(EnvModule)},
    {kMix, 11, "mix", "Mixer", Create<MixModule>, &MixModule::sheet, sizeof(MixModule)},
    {kFilt, 10, "filt", "2nd-Order Filter", Create<FiltModule>, &FiltModule::sheet, sizeof(FiltModule)},
    {kButter, 25, "butter", "Butterworth Filter", Create<ButterModule>, &ButterModule::sheet, sizeof(ButterModule)},
    {kSmooth, 8, "smooth", "Smoother", Create<SmoothModule>, &SmoothModule::sheet, sizeof(SmoothModule)},
    {kNoise, 5, "noise", "Noise Generator", Create<NoiseModule>, &NoiseModule::sheet, sizeof(NoiseModule)},
    {kDelay, 9, "delay", "Reverb / Effects", Create<DelayModule>, &DelayModule::sheet, sizeof(DelayModule)},
    {kThresh, 6, "thresh", "Threshhold Unit", Create<ThreshModule>, &ThreshModule::sheet, sizeof(ThreshModule)},
    {kSHold, 7, "shold", "Sample and Hold", Create<SHoldModule>, &SHoldModule::sheet, sizeof(SHoldModule)},
    {kAmp, 2, "amp", "Amplifier", Create<AmpModule>, &AmpModule::sheet, sizeof(AmpModule)},
    {kInv, 4, "inv", "Inverter", Create<InvModule>, &InvModule::sheet, sizeof(InvModule)},
    {kExp, 17, "exp", "Expression", Create<ExpModule>, &ExpModule::sheet, sizeof(ExpModule)},
    {kFolder, 15, "folder", "Folder", Create<FolderModule>, &FolderModule::sheet, sizeof(FolderModule)},
    {kRScore, 14, "rscore", "Random Score", Create<RScoreModule>, &RScoreModule::sheet, sizeof(RScoreModule)},
    {kCScore, 16, "cscore", "CSound Score", Create<CScoreModule>, &CScoreModule::sheet, sizeof(CScoreModule)},
    {kFInput, 18, "finput", "Folder Input", Create<FInputModule>, &FInputModule::sheet, sizeof(FInputModule)},
    {kPInput, 19, "pinput", "Score Parameter", Create<PInputModule>, &PInputModule::sheet, sizeof(PInputModule)},
    {kFTable, 20, "ftable", "Function Table", Create<FTableModule>, &FTableModule::sheet, sizeof(FTableModule)},
    {kSample, 22, "sample", "Sample File", Create<SampleModule>, &SampleModule::sheet, sizeof(SampleModule)},
    {kPluck, 21, "pluck", "Karplus/Strong Plucked String Sound", Create<PluckModule>, &PluckModule::sheet, sizeof(PluckModule)},
    {kMaraca, 23, "maraca", "Olvane's Maraca Simulation", Create<MaracaModule>, &MaracaModule::sheet, sizeof(MaracaModule)},
    {kHammerBank, 26, "hammerbank", "Hammer Bank", Create<HammerBankModule>, &HammerBankModule::sheet, sizeof(HammerBankModule)},
    {kHammerAct, 27, "hammeract", "Hammer Actuator", Create<HammerActModule>, &HammerActModule::sheet, sizeof(HammerActModule)},
    {kGAssign, 28, "gassign", "Global Variable Assignment", Create<GAssignModule>, &GAssignModule::sheet, sizeof(GAssignModule)},
};

namespace {
// Every row in its place, with its names: a row left out or put in the
// wrong place does not compile. (Creators and sheets are checked by the
// kinds test: a compiler instrumenting for sanitizers does not fold the
// address of a function or of an object of another file into a constant.)
constexpr bool TableIsWhole() {
    // Row i must carry type code i, which is what lets every lookup below index the table directly
    // instead of searching it.
    for (int32_t i = 0; i < kModuleTypeCount; i++) {
        const ModuleTypeRow& row = ModuleTypeTable[i];
        if (row.typeCode != i || !row.shortName || !row.shortName[0] || !row.longName)
            return false;
    }
    return true;
}
static_assert(TableIsWhole(), "every type code needs its row, in type-code order");

// A null entry falls back to the row's creator, so this zero-initialized array starts with every
// kind on its table class.
ModuleCreator replaced[kModuleTypeCount] = {};
}  // namespace

const char* ModuleShortName(int32_t typeCode) {
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return "";
    return ModuleTypeTable[typeCode].shortName;
}

// It reads the row, not the creator in use, so a module made by a replaced creator is still
// measured as its table class by Patch::CopyBytes.
size_t ModuleObjectBytes(int32_t typeCode) {
    // A kind this build does not know is kept as a small stand-in.
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return sizeof(OpaqueModule);
    return ModuleTypeTable[typeCode].objectBytes;
}

const char* ModuleLongName(int32_t typeCode) {
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return "";
    return ModuleTypeTable[typeCode].longName;
}

// This is a linear scan over all rows. strcmp never meets a null row name, because the
// static_assert requires every shortName to be set. A null argument answers -1, as no match does.
int32_t ModuleTypeByShortName(const char* shortName) {
    if (!shortName) return -1;
    for (int32_t i = 0; i < kModuleTypeCount; i++)
        if (std::strcmp(ModuleTypeTable[i].shortName, shortName) == 0) return i;
    return -1;
}

SynthModule* CreateModule(int32_t typeCode, Patch* patch) {
    // kUnknownKind is negative, so it must be tested before the range check, which would otherwise
    // refuse it.
    if (typeCode == kUnknownKind) return new OpaqueModule(kUnknownKind, patch, 10, 60);
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return nullptr;
    ModuleCreator create = replaced[typeCode] ? replaced[typeCode] : ModuleTypeTable[typeCode].create;
    return create(typeCode, patch);
}

ModuleCreator ReplaceModuleCreator(int32_t typeCode, ModuleCreator creator) {
    // A null creator or an out-of-range code answers null and leaves every override as it was.
    if (typeCode < 0 || typeCode >= kModuleTypeCount || !creator) return nullptr;
    ModuleCreator previous = replaced[typeCode] ? replaced[typeCode] : ModuleTypeTable[typeCode].create;
    // Passing a row's own creator clears the override instead of storing it, so handing back the
    // answer of an earlier call restores the table. Example: replacing kOsc with a probe answers
    // Create<OscModule>; passing Create<OscModule> back sets replaced[kOsc] to null.
    replaced[typeCode] = creator == ModuleTypeTable[typeCode].create ? nullptr : creator;
    return previous;
}
