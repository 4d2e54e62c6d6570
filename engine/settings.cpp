/*
 * Turns a module's settings form into texts and back: ReadSettings formats each member a field
 * points at, CheckSetting tests one text against its field's kind and range, and ApplySettings
 * copies the texts in only when every check passes. Values match fields by index, in form order.
 * Radio and list values travel as a choice's index, checks as "1" or "0", numbers through the
 * strict parsers here.
 */
#include "engine/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/runtime.h"
#include "engine/synth_module.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks around it.
std::string Trimmed(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && IsBlank(text[a])) a++;
    while (b > a && IsBlank(text[b - 1])) b--;
    return text.substr(a, b - a);
}

// %.15g gives up to 15 significant digits and no trailing zeros: 0.1 shows as 0.1 and 3.0 as 3.
std::string FormatNumber(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

std::string FormatInteger(long v) { return std::to_string(v); }

// "%1" and "%2" of a message filled in.
std::string Fill(const char* pattern, const std::string& a, const std::string& b = "") {
    std::string out;
    for (const char* p = pattern; *p; p++) {
        // A '%' not followed by 1 or 2 is copied as it is; p++ skips the digit taken.
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += p[1] == '1' ? a : b;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

// -1 when no choice holds the code; ReadSettings then shows -1, which ApplyOne refuses, so the
// value is kept.
int IndexOfCode(const SettingSpec& s, int32_t code) {
    for (int i = 0; i < s.choiceCount; i++)
        if (s.choices[i].code == code) return i;
    return -1;
}

// Copies one checked value into the module.
void ApplyOne(SynthModule& m, const SettingSpec& s, const std::string& value) {
    const MemberRef& ref = s.member;
    switch (s.kind) {
        case SettingSpec::kText:
        case SettingSpec::kFile:
            if (ExprParam* p = ref.Expr(m)) m.SetParamText(*p, value.c_str());
            if (char* t = ref.Text(m)) CopyText(t, ref.textSize, value.c_str());
            return;
        case SettingSpec::kNumber:
        case SettingSpec::kInteger: {
            double v = 0.0;
            // A text that fails to parse writes 0 to a real member, while an int member changes
            // only for a whole integer: "2.5" leaves it as it was.
            ParseSettingNumber(value, &v);
            if (double* r = ref.Real(m)) *r = v;
            if (int32_t* n = ref.Int(m)) {
                int32_t i = 0;
                if (ParseSettingInteger(value, &i)) *n = i;
            }
            return;
        }
        case SettingSpec::kRadio:
        case SettingSpec::kList: {
            // No button set (a code the choices do not hold) keeps the value.
            int32_t index = 0;
            if (!ParseSettingInteger(value, &index) || index < 0 || index >= s.choiceCount) return;
            if (int32_t* n = ref.Int(m)) *n = s.choices[index].code;
            return;
        }
        case SettingSpec::kCheck:
            // Text "1", blanks aside, sets the mask's bits and any other text clears them, keeping
            // other bits: member 5, mask 4, value "0" gives 1.
            if (int32_t* n = ref.Int(m)) *n = Trimmed(value) == "1" ? (*n | s.checkMask) : (*n & ~s.checkMask);
            return;
        case SettingSpec::kStatic:
            return;
    }
}
}  // namespace

// The check of one control; "" when its value passes.
std::string CheckSetting(const zun::SettingField& s, const std::string& value) {
    switch (s.kind) {
        case SettingSpec::kText:
        case SettingSpec::kFile:
            // maxChars counts bytes; zero or less means no limit.
            if (s.maxChars > 0 && value.size() > size_t(s.maxChars))
                return Fill("Please enter no more than %1 characters.", FormatInteger(s.maxChars));
            return "";
        case SettingSpec::kNumber: {
            double v;
            if (!ParseSettingNumber(value, &v)) return "Please enter a number.";
            // Bounds are inclusive and checked only for ranged fields.
            if (s.ranged && (v < s.minValue || v > s.maxValue))
                return Fill("Please enter a number between %1 and %2.", FormatNumber(s.minValue),
                            FormatNumber(s.maxValue));
            return "";
        }
        case SettingSpec::kInteger: {
            int32_t v;
            if (!ParseSettingInteger(value, &v)) return "Please enter an integer.";
            // The bounds are cut toward zero in the message: a bound of 1.5 shows as 1.
            if (s.ranged && (v < s.minValue || v > s.maxValue))
                return Fill("Please enter an integer between %1 and %2.", FormatInteger(long(s.minValue)),
                            FormatInteger(long(s.maxValue)));
            return "";
        }
        case SettingSpec::kRadio:
        case SettingSpec::kList:
        case SettingSpec::kCheck:
        case SettingSpec::kStatic:
            return "";
    }
    return "";
}

bool ParseSettingNumber(const std::string& text, double* value) {
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    // The parse must reach the end of the trimmed text, so "12abc" fails, and so does a value too
    // large for a double.
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
    // Words such as "inf" or "nan" are not numbers a user types.
    for (char c : t)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') return false;
    *value = v;
    return true;
}

bool ParseSettingInteger(const std::string& text, int32_t* value) {
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 10 only: "0x10" and "1.0" fail on their trailing text; values outside int32 fail
    // whether long has 32 bits (ERANGE) or 64 (the bounds).
    long v = std::strtol(t.c_str(), &end, 10);
    if (end != t.c_str() + t.size() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

// None for a module without a sheet, or whose sheet has no form.
const SettingsForm* FormOf(const SynthModule& m) { return m.Sheet() ? m.Sheet()->form : nullptr; }

SettingValues ReadSettings(SynthModule& m) {
    SettingValues values;
    const SettingsForm* form = FormOf(m);
    if (!form) return values;
    for (int i = 0; i < form->settingCount; i++) {
        const SettingSpec& s = form->settings[i];
        const MemberRef& ref = s.member;
        std::string v;
        switch (s.kind) {
            case SettingSpec::kText:
            case SettingSpec::kFile:
                if (ExprParam* p = ref.Expr(m)) v = p->text;
                if (char* t = ref.Text(m)) v = t;
                break;
            case SettingSpec::kNumber:
            case SettingSpec::kInteger:
                // A real member of an integer field shows truncated toward zero: 2.7 shows as 2.
                if (double* r = ref.Real(m)) v = s.kind == SettingSpec::kNumber ? FormatNumber(*r) : FormatInteger(long(*r));
                if (int32_t* n = ref.Int(m)) v = FormatInteger(*n);
                break;
            case SettingSpec::kRadio:
            case SettingSpec::kList:
                if (int32_t* n = ref.Int(m)) v = FormatInteger(IndexOfCode(s, *n));
                break;
            case SettingSpec::kCheck:
                if (int32_t* n = ref.Int(m)) v = (*n & s.checkMask) ? "1" : "0";
                break;
            case SettingSpec::kStatic:
                break;
        }
        values.push_back(v);
    }
    return values;
}

SettingsCheck CheckSettings(const SettingsForm& form, const SettingValues& values) {
    for (int i = 0; i < form.settingCount; i++) {
        // Missing values are checked as empty: a text field passes, a number field fails.
        const std::string& value = i < int(values.size()) ? values[size_t(i)] : std::string();
        std::string message = CheckSetting(form.settings[i], value);
        if (!message.empty()) return SettingsCheck{i, message};
    }
    return SettingsCheck{};
}

SettingsCheck ApplySettings(SynthModule& m, const SettingValues& values) {
    const SettingsForm* form = FormOf(m);
    // A kind without a form passes and nothing is copied.
    if (!form) return SettingsCheck{};
    SettingsCheck check = CheckSettings(*form, values);
    if (check.Passed()) CopySettings(m, values);
    return check;
}

void CopySettings(SynthModule& m, const SettingValues& values) {
    const SettingsForm* form = FormOf(m);
    if (!form) return;
    auto apply = [&](int i) {
        if (i >= 0 && i < form->settingCount && i < int(values.size()))
            ApplyOne(m, form->settings[i], values[size_t(i)]);
    };
    // applyOrder, when given, alone decides which fields are copied and in what order; indexes
    // outside the form or the values are skipped.
    if (form->applyOrder) {
        for (int k = 0; k < form->applyCount; k++) apply(form->applyOrder[k]);
    } else {
        for (int i = 0; i < form->settingCount; i++) apply(i);
    }
}

std::string NameRelativeToDocument(const std::string& chosenPath, const std::string& documentPath) {
    size_t cut = documentPath.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? "" : documentPath.substr(0, cut + 1);
    // The folder keeps its separator and at least two characters must follow it. Example: document
    // /a/p.txt and chosen /a/s/x.aif give s/x.aif.
    if (!folder.empty() && folder.size() < chosenPath.size() - 1 && chosenPath.compare(0, folder.size(), folder) == 0)
        return chosenPath.substr(folder.size());
    return chosenPath;
}
