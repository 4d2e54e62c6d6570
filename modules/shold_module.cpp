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

int SHoldModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    uint64_t read = 0;
    int n = PrepareSlotRead(0, most, &read);
    if (n > 0) n = PrepareSlotRead(1, n, &read);
    return n;
}

void SHoldModule::RunBlock(double* out, int n) {
    double trigger[kBlockSize];
    SumInputsBlock(0, out, n);
    SumInputsBlock(1, trigger, n);
    double held = heldValue;
    bool high = holding;
    for (int j = 0; j < n; j++) {
        if (0.0 + trigger[j] >= 0.5) {
            if (!high) held = 0.0 + out[j];
            high = true;
        } else {
            high = false;
        }
        out[j] = held;
    }
    heldValue = held;
    holding = high ? 1 : 0;
}
