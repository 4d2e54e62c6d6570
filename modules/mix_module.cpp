/*
 * Averages its links: Evaluate and RunBlock sum the input slot's links and divide by their count,
 * and both treat zero links apart.
 */
#include "modules/mix_module.h"

#include "engine/wide_loops.h"

namespace {
const InputSpec mixInputs[] = {
    {"Signal to Mix", "sig", 0, 0, 65535},
};
}  // namespace

const KindSheet MixModule::sheet = {mixInputs, 1, nullptr, 0};

MixModule::MixModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kMix, patch, x, y) { DeclareKind(sheet); }

double MixModule::Evaluate(SynthModule* from) {
    caller = from;
    int n = CountLinks(-1);
    // No links gives 0 rather than a division by zero.
    if (n == 0) return 0.0;
    // With one link the quotient is that link's value exactly.
    return SumInputs(-1, from) / n;
}

int MixModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return PrepareInputBlock(-1, most);
}

namespace {
ZUN_WIDE_LOOPS void Divided(double* out, int count, int n) {
    // Adding 0.0 turns a -0.0 sum into +0.0 before the division by the positive count.
    for (int j = 0; j < n; j++) out[j] = (0.0 + out[j]) / count;
}
}  // namespace

void MixModule::RunBlock(double* out, int n) {
    const int count = CountLinks(-1);
    // With no links the base class's block is used and no input is summed.
    if (count == 0) {
        SynthModule::RunBlock(out, n);
        return;
    }
    SumInputsBlock(-1, out, n);
    Divided(out, count, n);
}
