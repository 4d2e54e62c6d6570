/*
 * Outputs the mean of each input and the one before it, one sample per Evaluate call or a block at
 * a time through PrepareBlock then RunBlock. Both paths share previousInput, so a block continues
 * where single samples stopped: from previousInput 0, inputs 1 then 3 give 0.5 then 2.
 */
#include "modules/smooth_module.h"

namespace {
const InputSpec smoothInputs[] = {
    {"Signal to Smooth", "sig", 0, 0, 65535},
};
}  // namespace

const KindSheet SmoothModule::sheet = {smoothInputs, 1, nullptr, 0};

SmoothModule::SmoothModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kSmooth, patch, x, y) {
    DeclareKind(sheet);
}

double SmoothModule::Evaluate(SynthModule* from) {
    double x = SumInputs(-1, from);
    double y = (x + previousInput) * 0.5;
    previousInput = x;
    return y;
}

int SmoothModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return PrepareInputBlock(-1, most);
}

void SmoothModule::RunBlock(double* out, int n) {
    SumInputsBlock(-1, out, n);
    double previous = previousInput;
    for (int j = 0; j < n; j++) {
        const double x = 0.0 + out[j];
        out[j] = (x + previous) * 0.5;
        previous = x;
    }
    previousInput = previous;
}
