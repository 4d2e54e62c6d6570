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
