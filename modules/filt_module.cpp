#include "modules/filt_module.h"

#include "engine/patch_archive.h"
#include "modules/filter_shared.h"

namespace {
const FieldSpec filtFields[] = {
    {Member<&FiltModule::reserved>(), "FLT", "0"},
    {Member<&FiltModule::a0>(), "FLTA0", "0.5"},
    {Member<&FiltModule::a1>(), "FLTA1", "0.5"},
    {Member<&FiltModule::a2>(), "FLTA2", "0"},
    {Member<&FiltModule::b1>(), "FLTB1", "0"},
    {Member<&FiltModule::b2>(), "FLTB2", "0"},
};

// y[n] = a0 * x[n] + a1 * x[n-1] + a2 * x[n-2] + b1 * y[n-1] + b2 * y[n-2]
const SettingSpec filtSettings[] = {
    WithSuffix(TextSetting(Member<&FiltModule::a0>(), "a0"), "* x[n]"),
    WithSuffix(TextSetting(Member<&FiltModule::a1>(), "a1"), "* x[n-1]"),
    WithSuffix(TextSetting(Member<&FiltModule::a2>(), "a2"), "* x[n-2]"),
    WithSuffix(TextSetting(Member<&FiltModule::b1>(), "b1"), "* y[n-1]"),
    WithSuffix(TextSetting(Member<&FiltModule::b2>(), "b2"), "* y[n-2]"),
};
const SettingsForm filtForm = {"2nd-Order Section Filter", 186, 108, "y[n] = ", nullptr, filtSettings,
                               CountOf(filtSettings)};
}  // namespace

const KindSheet FiltModule::sheet = {filterInputs, kFilterInputCount, filtFields, CountOf(filtFields),
                                     nullptr,      -1,                &filtForm};

FiltModule::FiltModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kFilt, patch, x, y) { DeclareKind(sheet); }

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

int FiltModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    // The coefficients and then the signal, as Evaluate pulls them.
    return PrepareReads({&a0, &a1, &a2, &b1, &b2}, 0, most);
}

void FiltModule::RunBlock(double* out, int n) {
    // The recursion runs sample by sample, its history in registers.
    double c0[kBlockSize], c1[kBlockSize], c2[kBlockSize], d1[kBlockSize], d2[kBlockSize];
    WithParamBlock(a0, c0, n, [&](auto a0At) {
        WithParamBlock(a1, c1, n, [&](auto a1At) {
            WithParamBlock(a2, c2, n, [&](auto a2At) {
                WithParamBlock(b1, d1, n, [&](auto b1At) {
                    WithParamBlock(b2, d2, n, [&](auto b2At) {
                        SumInputsBlock(0, out, n);
                        double px1 = x1, px2 = x2, py1 = y1, py2 = y2;
                        for (int j = 0; j < n; j++) {
                            const double x = 0.0 + out[j];
                            const double y = a0At(j) * x + a1At(j) * px1 + a2At(j) * px2 + b1At(j) * py1 +
                                             b2At(j) * py2;
                            px2 = px1;
                            px1 = x;
                            py2 = py1;
                            py1 = y;
                            out[j] = y;
                        }
                        x1 = px1;
                        x2 = px2;
                        y1 = py1;
                        y2 = py2;
                    });
                });
            });
        });
    });
}

void FiltModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    x1 = x2 = y1 = y2 = 0.0;
}

void FiltModule::LoadParams(PatchArchive& ar) {
    // "FLT" is a prefix of the coefficient keywords: a file without the FLT
    // line keeps the reserved number and still reads its a0.
    if (NextLineIsKeyword(ar, "FLT")) LoadField(ar, 0);
    for (int i = 1; i < sheet.fieldCount; i++) LoadField(ar, i);
}
