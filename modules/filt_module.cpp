#include "modules/filt_module.h"

#include "engine/patch_archive.h"
#include "modules/filter_shared.h"

namespace {
const FieldSpec filtFields[] = {
    {FieldSpec::Int, "FLT", "0", nullptr},
    {FieldSpec::Expr, "FLTA0", "0.5", "a0"},
    {FieldSpec::Expr, "FLTA1", "0.5", "a1"},
    {FieldSpec::Expr, "FLTA2", "0", "a2"},
    {FieldSpec::Expr, "FLTB1", "0", "b1"},
    {FieldSpec::Expr, "FLTB2", "0", "b2"},
};
}  // namespace

const KindSheet FiltModule::sheet = {filterInputs, kFilterInputCount, filtFields, 6};
const char* const FiltModule::coefficientFactors[5] = {"* x[n]", "* x[n-1]", "* x[n-2]", "* y[n-1]", "* y[n-2]"};

FiltModule::FiltModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kFilt, patch, x, y) {
    DeclareKind(sheet, {&reserved, &a0, &a1, &a2, &b1, &b2});
}

double FiltModule::Evaluate(SynthModule* from) {
    // No output cache: every read is one more step of the filter, so a
    // filter feeding two inputs advances twice per sample.
    caller = from;
    double c0 = EvalParam(a0, from, true);
    double c1 = EvalParam(a1, from, true);
    double c2 = EvalParam(a2, from, true);
    double d1 = EvalParam(b1, from, true);
    double d2 = EvalParam(b2, from, true);
    double x = SumInputs(0, from);
    double y = c0 * x + c1 * x1 + c2 * x2 + d1 * y1 + d2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void FiltModule::StartSynthesis(SynthModule* from) {
    caller = from;
    EvalParam(a0, from, false);
    EvalParam(a1, from, false);
    EvalParam(a2, from, false);
    EvalParam(b1, from, false);
    EvalParam(b2, from, false);
    x1 = x2 = y1 = y2 = 0.0;
}

void FiltModule::LoadParams(PatchArchive& ar) {
    // "FLT" is a prefix of the coefficient keywords: a file without the FLT
    // line keeps the reserved number and still reads its a0.
    if (NextLineIsKeyword(ar, "FLT")) LoadField(ar, 0);
    for (int i = 1; i < sheet.fieldCount; i++) LoadField(ar, i);
}
