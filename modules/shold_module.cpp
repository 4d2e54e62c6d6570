#include "modules/shold_module.h"

namespace {
const InputSpec sholdInputs[] = {
    {"Sampled Signal", "sig", 0, 0, 65535},
    {"Trigger Signal", "trig", 65535, 0, 0},
};
}  // namespace

const KindSheet SHoldModule::sheet = {sholdInputs, 2, nullptr, 0};

SHoldModule::SHoldModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kSHold, patch, x, y) {
    DeclareKind(sheet);
}

double SHoldModule::Evaluate(SynthModule* from) {
    // Both inputs are pulled on every call, so their sources keep time
    // whether or not the value is taken.
    double x = SumInputs(0, from);
    double g = SumInputs(1, from);
    if (g >= 0.5) {
        if (!holding) heldValue = x;
        holding = 1;
        return heldValue;
    }
    holding = 0;
    return heldValue;
}

void SHoldModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    // The held value carries over from the previous run; only the edge
    // detection starts afresh.
    holding = 0;
}
