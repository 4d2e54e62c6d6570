/*
 * Gives the Global Variable Assignment its kind and behaviour. Each read evaluates a
 * variable-number expression and a value expression, stores the value into the run's global table
 * and outputs 0. The icon shows the description as its label and the variable's text as a badge.
 */
#include "modules/gassign_module.h"

#include "engine/synth_run.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "modules/exp_module.h"

namespace {
const FieldSpec gassignFields[] = {
    {Member<&GAssignModule::variable>(), "GASSN", "0"},
    {Member<&GAssignModule::value>(), "GASSV", "sig"},
    {Member<&GAssignModule::description>(), "GASSD", "var"},
};
const SettingSpec gassignSettings[] = {
    DigitsOnly(TextSetting(Member<&GAssignModule::variable>(), "G# (0-n)")),
    TextSetting(Member<&GAssignModule::value>(), "value"),
    // The description holds 63 characters; the dialog refuses more.
    TextSetting(Member<&GAssignModule::description>(), "description", GAssignModule::kDescriptionSize - 1),
};
// OK sets the value first, then the variable number.
const int32_t gassignApply[] = {1, 0, 2};
const SettingsForm gassignForm = {"Global Variable Assignment", 186, 62, nullptr, nullptr, gassignSettings,
                                  CountOf(gassignSettings), gassignApply, CountOf(gassignApply)};
}  // namespace

// Only the first four of the Expression module's slots are used: sig through sig3.
const KindSheet GAssignModule::sheet = {ExpModule::signalInputs, 4, gassignFields, CountOf(gassignFields),
                                        nullptr, -1, &gassignForm};

GAssignModule::GAssignModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kGAssign, patch, x, y) {
    DeclareKind(sheet);
}

double GAssignModule::Evaluate(SynthModule* from) {
    caller = from;
    // The number is evaluated before the value, so any effects of the two expressions happen in
    // that order.
    double n = EvalParam(variable, from, true);
    double v = EvalParam(value, from, true);
    // Truncated toward zero: 3.9 is variable 3 and -0.5 variable 0. Numbers
    // outside the table (NaN included) store nothing.
    if (n > -1.0 && n < double(kGlobalCount)) Run().globals[int(n)] = v;
    // The output is always 0, so the module has an effect only through what it stores.
    return 0.0;
}

const char* GAssignModule::GetLabel() { return description; }

int GAssignModule::GetBadge(char* text, int* x, int* y) {
    // Each out-pointer may be null, and only the ones given are filled; the text is copied with
    // kExprTextSize as its bound.
    if (text) CopyText(text, kExprTextSize, variable.text);
    if (x) *x = iconRect.left + 20;
    if (y) *y = iconRect.top + 21;
    return 1;
}
