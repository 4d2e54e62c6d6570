/*
 * Negates the summed input, one sample through Evaluate or a whole block through PrepareBlock and
 * RunBlock.
 */
#include "modules/inv_module.h"

namespace {
const InputSpec invInputs[] = {
    {"Signal to Invert", "sig", 0, 0, 65535},
};
}  // namespace

const KindSheet InvModule::sheet = {invInputs, 1, nullptr, 0};

InvModule::InvModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kInv, patch, x, y) { DeclareKind(sheet); }

double InvModule::Evaluate(SynthModule* from) { return -SumInputs(-1, from); }

int InvModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return PrepareInputBlock(-1, most);
}

void InvModule::RunBlock(double* out, int n) {
    SumInputsBlock(-1, out, n);
    // Adding 0.0 first makes any zero come out as -0.0, whatever its sign in the sum.
    for (int j = 0; j < n; j++) out[j] = -(0.0 + out[j]);
}
