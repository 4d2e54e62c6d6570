#include "modules/hammer_act_module.h"

#include "expr/builtins.h"
#include "modules/hammer_bank_module.h"
#include "modules/marker_lines.h"

namespace {
const InputSpec actInputs[] = {
    {"Default Signal", "sig", 0, 0, 65535},
    {"Alt Signal #1", "sig1", 4369, 4369, 61166},
    {"Alt Signal #2", "sig2", 8738, 8738, 56797},
    {"Alt Signal #3", "sig3", 13107, 13107, 52428},
    hammerControlInputs[0], hammerControlInputs[1], hammerControlInputs[2], hammerControlInputs[3],
};

// The HAMA marker line comes first; it is written and read by hand.
const FieldSpec actFields[] = {
    {Member<&HammerActModule::bank>(), "HAMAN", "0"},
    {Member<&HammerActModule::key>(), "HAMAK", "p5"},
    {Member<&HammerActModule::trigger>(), "HAMAT", "1"},
    {Member<&HammerActModule::velocity>(), "HAMAV", "p4/128"},
    {Member<&HammerActModule::undamp>(), "HAMAU", "1"},
};

const SettingSpec actSettings[] = {
    TextSetting(Member<&HammerActModule::bank>(), "bank#"),
    TextSetting(Member<&HammerActModule::key>(), "key#"),
    TextSetting(Member<&HammerActModule::trigger>(), "trigger"),
    TextSetting(Member<&HammerActModule::velocity>(), "velocity"),
    TextSetting(Member<&HammerActModule::undamp>(), "undamp"),
};
const SettingsForm actForm = {"Hammered Instrument Actuator", 173, 103, nullptr, nullptr, actSettings,
                              CountOf(actSettings)};
}  // namespace

const KindSheet HammerActModule::sheet = {actInputs, CountOf(actInputs), actFields, CountOf(actFields),
                                          nullptr,   -1,                 &actForm};

HammerActModule::HammerActModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kHammerAct, patch, x, y) {
    DeclareKind(sheet);
}

void HammerActModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    bankValue = zun_builtins::ToInt32(bank.value);
    triggered = 0;
}

double HammerActModule::Evaluate(SynthModule* from) {
    caller = from;
    // Strikes on a rise of the trigger only.
    if (EvalParam(trigger, from, true) > 0.0) {
        if (!triggered) {
            const int32_t k = zun_builtins::ToInt32(EvalParam(key, from, true));
            const double v = EvalParam(velocity, from, true);
            const double u = EvalParam(undamp, from, true);
            StrikeHammer(Run(), bankValue, k, v, u);
        }
        triggered = 1;
    } else {
        triggered = 0;
    }
    return 0.0;
}

// Blocks while nothing can strike: a trigger kept for the run or the note
// rises at most once, at the first sample, which is pulled on its own so
// that the strike lands at the point of the sample the pull model gives it
// (a bank pulled before this module hears it at the next sample, one pulled
// after at this one).
int HammerActModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    if (!IsKept(trigger)) return 0;
    if (trigger.value > 0.0 && !triggered) return 0;
    return most;
}

void HammerActModule::RunBlock(double* out, int n) {
    triggered = trigger.value > 0.0 ? 1 : 0;
    for (int j = 0; j < n; j++) out[j] = 0.0;
}

void HammerActModule::SaveLines(PatchArchive& ar) { SaveMarkedLines(*this, ar, "HAMA"); }

void HammerActModule::LoadParams(PatchArchive& ar) { LoadMarkedParams(*this, ar, "HAMA"); }
