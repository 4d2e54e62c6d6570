#include "modules/thresh_module.h"

namespace {
const InputSpec threshInputs[] = {
    {"Signal for Threshhold", "sig", 0, 0, 65535},
};
const FieldSpec threshFields[] = {
    {FieldSpec::Expr, "THR", "0.5", "Cutoff"},
};
}  // namespace

const KindSheet ThreshModule::sheet = {threshInputs, 1, threshFields, 1, "Threshhold Unit"};

ThreshModule::ThreshModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kThresh, patch, x, y) {
    DeclareKind(sheet, {&cutoff});
}

double ThreshModule::Evaluate(SynthModule* from) {
    double c = EvalParam(cutoff, from, true);
    double x = SumInputs(-1, from);
    // A NaN on either side compares false and gives 0.
    return x >= c ? 1.0 : 0.0;
}

void ThreshModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    EvalParam(cutoff, from, false);
}
