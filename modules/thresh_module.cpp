/*
 * Outputs 1 where the summed input is at or above the cutoff expression and 0 elsewhere, one
 * sample per Evaluate call or a block at a time through PrepareBlock then RunBlock.
 */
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

int ThreshModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    uint64_t read = 0;
    int n = PrepareParamBlock(cutoff, most, &read);
    // The signal is every link, whatever its slot: one the cutoff reads
    // too would be pulled twice in a sample.
    for (int i = 0; i < linkCount && n > 0; i++) {
        const int key = links[i].key;
        // A key outside 0 to 63 cannot be checked against the 64-bit read mask, so it refuses the
        // block just as a key the cutoff already reads does, and the module runs sample by sample.
        if (key < 0 || key >= 64 || (read & (uint64_t(1) << key))) return 0;
    }
    // n is passed on so the input prepares no more samples than the cutoff allowed.
    if (n > 0) n = PrepareInputBlock(-1, n);
    return n;
}

void ThreshModule::RunBlock(double* out, int n) {
    double c[kBlockSize];
    WithParamBlock(cutoff, c, n, [&](auto cutoffAt) {
        SumInputsBlock(-1, out, n);
        // For cutoff 0.5, inputs 0.5 and 0.49 give 1 and 0.
        for (int j = 0; j < n; j++) out[j] = 0.0 + out[j] >= cutoffAt(j) ? 1.0 : 0.0;
    });
}
