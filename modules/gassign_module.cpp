#include "modules/gassign_module.h"

#include "engine/patch_editor.h"
#include "engine/runtime.h"
#include "modules/exp_module.h"

namespace {
const FieldSpec gassignFields[] = {
    {FieldSpec::Expr, "GASSN", "0", "G# (0-n)"},
    {FieldSpec::Expr, "GASSV", "sig", "value"},
    {FieldSpec::Text, "GASSD", "var", "description"},
};
}  // namespace

const KindSheet GAssignModule::sheet = {ExpModule::signalInputs, 4, gassignFields, 3};

GAssignModule::GAssignModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kGAssign, patch, x, y) {
    DeclareKind(sheet, {&variable, &value, description});
}

double GAssignModule::Evaluate(SynthModule* from) {
    caller = from;
    double n = EvalParam(variable, from, true);
    double v = EvalParam(value, from, true);
    // Truncated toward zero: 3.9 is variable 3 and -0.5 variable 0. Numbers
    // outside the table (NaN included) store nothing.
    PatchEditor* editor = Editor();
    if (editor && n > -1.0 && n < double(kGlobalCount)) editor->SetGlobal(int(n), v);
    return 0.0;
}

void GAssignModule::StartSynthesis(SynthModule* from) {
    caller = from;
    EvalParam(variable, from, false);
    EvalParam(value, from, false);
}

const char* GAssignModule::GetLabel() { return description; }

int GAssignModule::GetBadge(char* text, int* x, int* y) {
    if (text) CopyText(text, kExprTextSize, variable.text);
    if (x) *x = iconRect.left + 20;
    if (y) *y = iconRect.top + 21;
    return 1;
}
