// The engine's side of the settings dialogs: a kind's settings form as
// texts the window can show and edit, the checks the dialog makes on OK with
// their messages, and copying the edited values back into the module.
#pragma once
#include <string>
#include <vector>

#include "engine/kind_sheet.h"

class SynthModule;

// The values of a form and the first check that failed
// (zun/settings_form.h).
using SettingValues = zun::SettingValues;
using SettingsCheck = zun::SettingsCheck;

// The form of a module's kind, or none for a kind without a dialog.
const SettingsForm* FormOf(const SynthModule& m);

// The module's current values, formatted as the dialog shows them (numbers
// with up to 15 significant digits).
SettingValues ReadSettings(SynthModule& m);

// The checks made on OK, in dialog order; the first failure is answered.
SettingsCheck CheckSettings(const SettingsForm& form, const SettingValues& values);

// The check made on OK of one control's value: "" or the message.
std::string CheckSetting(const zun::SettingField& field, const std::string& value);

// Checks the values, and when all pass, copies them into the module in the
// order the kind gives (expression texts through SetParamText, which
// compiles them). Nothing is copied when a check fails.
SettingsCheck ApplySettings(SynthModule& m, const SettingValues& values);
// Copies the values into the module as ApplySettings does, without the
// checks (values the module held before, put back by undo).
void CopySettings(SynthModule& m, const SettingValues& values);

// Whether a text is a whole decimal number the way the dialog reads one,
// and its value.
bool ParseSettingNumber(const std::string& text, double* value);
bool ParseSettingInteger(const std::string& text, int32_t* value);

// A stored file name as the open-style choosers keep it: relative to the
// document's folder when the chosen path lies in or below that folder,
// otherwise the full path. `documentPath` is "" for an untitled document.
std::string NameRelativeToDocument(const std::string& chosenPath, const std::string& documentPath);
