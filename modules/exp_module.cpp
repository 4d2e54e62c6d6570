/*
 * Gives the Expression module its kind: sixteen signal slots, one field saved under the EXP
 * keyword and a dialog with one multi-line text box. Each read, one by one or a block at a time,
 * returns the current value of that single expression. The same slot table is shared with other
 * kinds through its public name.
 */
#include "modules/exp_module.h"

// Slot k (k >= 1) is coloured 4369*k, 4369*k, 65535 - 4369*k: from blue
// toward yellow as the number grows.
const InputSpec ExpModule::signalInputs[kSignalInputCount] = {
    {"Default Signal", "sig", 0, 0, 65535},
    {"Alt Signal #1", "sig1", 4369, 4369, 61166},
    {"Alt Signal #2", "sig2", 8738, 8738, 56797},
    {"Alt Signal #3", "sig3", 13107, 13107, 52428},
    {"Alt Signal #4", "sig4", 17476, 17476, 48059},
    {"Alt Signal #5", "sig5", 21845, 21845, 43690},
    {"Alt Signal #6", "sig6", 26214, 26214, 39321},
    {"Alt Signal #7", "sig7", 30583, 30583, 34952},
    {"Alt Signal #8", "sig8", 34952, 34952, 30583},
    {"Alt Signal #9", "sig9", 39321, 39321, 26214},
    {"Alt Signal #10", "sig10", 43690, 43690, 21845},
    {"Alt Signal #11", "sig11", 48059, 48059, 17476},
    {"Alt Signal #12", "sig12", 52428, 52428, 13107},
    {"Alt Signal #13", "sig13", 56797, 56797, 8738},
    {"Alt Signal #14", "sig14", 61166, 61166, 4369},
    {"Alt Signal #15", "sig15", 65535, 65535, 0},
};

namespace {
// The default is empty text, but the constructor clears the field afterwards.
const FieldSpec expFields[] = {
    {Member<&ExpModule::expression>(), "EXP", ""},
};
// The dialog's one field carries no label.
const SettingSpec expSettings[] = {
    MultiLine(TextSetting(Member<&ExpModule::expression>(), "", 512)),
};
const SettingsForm expForm = {"Expression", 186, 58, nullptr, nullptr, expSettings, CountOf(expSettings)};
}  // namespace

// All sixteen slots are offered, with the single field and the form.
const KindSheet ExpModule::sheet = {signalInputs, kSignalInputCount, expFields, CountOf(expFields),
                                    nullptr,      -1,                &expForm};

ExpModule::ExpModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kExp, patch, x, y) {
    DeclareKind(sheet);
    // A new module holds no expression at all, not a compiled empty text.
    ClearParam(expression);
}

double ExpModule::Evaluate(SynthModule* from) {
    caller = from;
    // The caller is recorded before the expression runs, and the expression's value is returned
    // unchanged as the module's output.
    return EvalParam(expression, from, true);
}

// The icon's label is the expression text itself.
const char* ExpModule::GetLabel() { return expression.text; }

int ExpModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    // Only the expression is prepared, with -1 in place of an input index: Evaluate sums no slot
    // itself, and the slots are reached only through the expression.
    return PrepareReads({&expression}, -1, most);
}

// The block is the expression's block, written straight into out.
void ExpModule::RunBlock(double* out, int n) { ParamBlock(expression, out, n); }
