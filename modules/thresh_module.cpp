#include "modules/thresh_module.h"

namespace {
const InputSpec threshInputs[] = {
    {"Signal for Threshhold", "sig", 0, 0, 65535},
};
const FieldSpec threshFields[] = {
    {Member<&ThreshModule::cutoff>(), "THR", "0.5"},
};
const SettingSpec threshSettings[] = {
    TextSetting(Member<&ThreshModule::cutoff>(), "Cutoff"),
};
const SettingsForm threshForm = {"Threshhold Unit", 186, 47, nullptr, nullptr, threshSettings,
                                 CountOf(threshSettings)};
}  // namespace

const KindSheet ThreshModule::sheet = {threshInputs, CountOf(threshInputs), threshFields, CountOf(threshFields),
                                       nullptr,      -1,                    &threshForm};

ThreshModule::ThreshModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kThresh, patch, x, y) {
    DeclareKind(sheet);
}

double ThreshModule::Evaluate(SynthModule* from) {
    double c = EvalParam(cutoff, from, true);
    double x = SumInputs(-1, from);
    // A NaN on either side compares false and gives 0.
    return x >= c ? 1.0 : 0.0;
}
