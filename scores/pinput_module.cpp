#include "scores/pinput_module.h"

namespace {
const FieldSpec pinputFields[] = {
    {Member<&PInputModule::defaultValue>(), "PIDEF", ""},
    {Member<&PInputModule::pfieldNumber>(), "PINN", "1"},
    {Member<&PInputModule::description>(), "PIND", "input value"},
};
const SettingSpec pinputSettings[] = {
    DigitsOnly(IntegerSetting(Member<&PInputModule::pfieldNumber>(), "P# (1-n)", 1, 32)),
    TextSetting(Member<&PInputModule::defaultValue>(), "default"),
    TextSetting(Member<&PInputModule::description>(), "description", kInputDescriptionSize - 1),
};
const SettingsForm pinputForm = {"Parameter Input", 186, 62, nullptr, nullptr, pinputSettings,
                                 CountOf(pinputSettings)};
}  // namespace

const KindSheet PInputModule::sheet = {invalidInput, 1, pinputFields, CountOf(pinputFields), nullptr, -1, &pinputForm};

PInputModule::PInputModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kPInput, patch, x, y) {
    DeclareKind(sheet);
}

double PInputModule::Evaluate(SynthModule* from) {
    caller = from;
    return value;
}

// Its value holds for the whole note: any block.
int PInputModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return most;
}

void PInputModule::RunBlock(double* out, int n) {
    for (int j = 0; j < n; j++) out[j] = value;
}

void PInputModule::StartSynthesis(SynthModule* from) {
    // The base takes the caller and evaluates the default in start mode.
    SynthModule::StartSynthesis(from);
    // Inside a note's instrument copy the caller chain leads to the score
    // whose note is starting.
    if (from && from->IsScore())
        value = from->GetPField(pfieldNumber);
    else
        value = EvalParam(defaultValue, from, true);
}
