// A module kind's data sheet: its input slots, the settings it stores in
// patch files, and the settings its dialog shows. One declaration, many
// readers: construction sets the defaults from it, copying, saving and
// loading walk its file rows, the start of a run evaluates its expression
// rows, and the window builds the settings dialog from its setting rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "expr/expr_param.h"
#include "zun/settings_form.h"

class SynthModule;

// One input slot: its long name, short name and link colour (16-bit
// components).
struct InputSpec {
    const char* longName;
    const char* shortName;
    int32_t red, green, blue;
};

// Where a setting lives in a module: a member of the kind's class, named by a
// pointer to member so the compiler checks every row (see Member below).
struct MemberRef {
    enum Type : uint8_t { kNone, kExpr, kInt, kReal, kText };
    Type type = kNone;
    uint16_t textSize = 0;  // bytes of a text member, terminator included
    void* (*address)(SynthModule&) = nullptr;

    ExprParam* Expr(SynthModule& m) const { return type == kExpr ? static_cast<ExprParam*>(address(m)) : nullptr; }
    int32_t* Int(SynthModule& m) const { return type == kInt ? static_cast<int32_t*>(address(m)) : nullptr; }
    double* Real(SynthModule& m) const { return type == kReal ? static_cast<double*>(address(m)) : nullptr; }
    char* Text(SynthModule& m) const { return type == kText ? static_cast<char*>(address(m)) : nullptr; }
};

namespace kind_sheet_detail {
template <class T>
struct MemberTraits;
template <class K, class T>
struct MemberTraits<T K::*> {
    using Kind = K;
    using Type = T;
};
template <auto member>
void* AddressOf(SynthModule& m) {
    using K = typename MemberTraits<decltype(member)>::Kind;
    return &(static_cast<K&>(m).*member);
}
template <auto member, size_t index>
void* AddressOfElement(SynthModule& m) {
    using K = typename MemberTraits<decltype(member)>::Kind;
    return &(static_cast<K&>(m).*member)[index];
}
template <class T>
inline constexpr bool kUnsupported = false;
}  // namespace kind_sheet_detail

// Member<&OscModule::frequency>(): a reference to that member of any
// oscillator. ExprParam, int32_t, double and char[N] members are supported.
template <auto member>
constexpr MemberRef Member() {
    using T = typename kind_sheet_detail::MemberTraits<decltype(member)>::Type;
    MemberRef r;
    r.address = &kind_sheet_detail::AddressOf<member>;
    if constexpr (std::is_same_v<T, ExprParam>) {
        r.type = MemberRef::kExpr;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        r.type = MemberRef::kInt;
    } else if constexpr (std::is_same_v<T, double>) {
        r.type = MemberRef::kReal;
    } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) {
        static_assert(std::extent_v<T> <= 65535, "text members hold at most 65535 bytes");
        r.type = MemberRef::kText;
        r.textSize = uint16_t(std::extent_v<T>);
    } else {
        static_assert(kind_sheet_detail::kUnsupported<T>, "a setting is an ExprParam, int32_t, double or char[N]");
    }
    return r;
}

// Element<&OutModule::midiBanks, 3>(): element 3 of an int32_t array member,
// a setting of its own.
template <auto member, size_t index>
constexpr MemberRef Element() {
    using T = typename kind_sheet_detail::MemberTraits<decltype(member)>::Type;
    static_assert(std::is_same_v<std::remove_extent_t<T>, int32_t> && index < std::extent_v<T>,
                  "an element of an int32_t array member");
    MemberRef r;
    r.type = MemberRef::kInt;
    r.address = &kind_sheet_detail::AddressOfElement<member, index>;
    return r;
}

// One keyword line of a patch file and the member it stores. Expressions
// are written "KEY text", numbers "KEY %d" or "KEY %g", texts "KEY text"
// (kept whole with their spaces). The default is the text a new module
// starts with, compiled for expressions and parsed for numbers.
struct FieldSpec {
    MemberRef member;
    const char* keyword;
    const char* defaultText;
};

// The choices and file choosers of a form, and its controls: the form as
// the window sees it (zun/settings_form.h), each control bound here to the
// member it edits.
using Choice = zun::Choice;
using FileChooser = zun::FileChooser;
struct SettingSpec : zun::SettingField {
    MemberRef member;
};

// Builders for setting rows, so each row of a kind's table reads as what it is.
constexpr SettingSpec TextSetting(MemberRef m, const char* label, int32_t maxChars = 256) {
    SettingSpec s;
    s.kind = SettingSpec::kText;
    s.member = m;
    s.label = label;
    s.maxChars = maxChars;
    s.expression = m.type == MemberRef::kExpr;
    return s;
}
constexpr SettingSpec NumberSetting(MemberRef m, const char* label, double minValue, double maxValue) {
    SettingSpec s;
    s.kind = SettingSpec::kNumber;
    s.member = m;
    s.label = label;
    s.ranged = true;
    s.minValue = minValue;
    s.maxValue = maxValue;
    return s;
}
constexpr SettingSpec IntegerSetting(MemberRef m, const char* label) {
    SettingSpec s;
    s.kind = SettingSpec::kInteger;
    s.member = m;
    s.label = label;
    return s;
}
constexpr SettingSpec IntegerSetting(MemberRef m, const char* label, int32_t minValue, int32_t maxValue) {
    SettingSpec s = IntegerSetting(m, label);
    s.ranged = true;
    s.minValue = minValue;
    s.maxValue = maxValue;
    return s;
}
template <size_t N>
constexpr SettingSpec RadioSetting(MemberRef m, const char* group, const Choice (&choices)[N]) {
    SettingSpec s;
    s.kind = SettingSpec::kRadio;
    s.member = m;
    s.label = group;
    s.group = group;
    s.choices = choices;
    s.choiceCount = int32_t(N);
    return s;
}
template <size_t N>
constexpr SettingSpec ListSetting(MemberRef m, const char* label, const Choice (&choices)[N]) {
    SettingSpec s = RadioSetting(m, label, choices);
    s.kind = SettingSpec::kList;
    s.group = nullptr;
    return s;
}
constexpr SettingSpec CheckSetting(MemberRef m, const char* label, int32_t mask = 1) {
    SettingSpec s;
    s.kind = SettingSpec::kCheck;
    s.member = m;
    s.label = label;
    s.checkMask = mask;
    return s;
}
constexpr SettingSpec FileSetting(MemberRef m, const char* label, const FileChooser& chooser,
                                  int32_t maxChars = 256) {
    SettingSpec s = TextSetting(m, label, maxChars);
    s.kind = SettingSpec::kFile;
    s.chooser = &chooser;
    return s;
}
constexpr SettingSpec StaticText(const char* text) {
    SettingSpec s;
    s.kind = SettingSpec::kStatic;
    s.label = text;
    return s;
}
constexpr SettingSpec DigitsOnly(SettingSpec s) {
    s.digitsOnly = true;
    return s;
}
constexpr SettingSpec InGroup(SettingSpec s, const char* group) {
    s.group = group;
    return s;
}
constexpr SettingSpec WithSuffix(SettingSpec s, const char* suffix) {
    s.suffix = suffix;
    return s;
}
constexpr SettingSpec InColumn(SettingSpec s, int32_t column, int32_t row = -1) {
    s.column = column;
    s.row = row;
    return s;
}
constexpr SettingSpec MultiLine(SettingSpec s) {
    s.multiLine = true;
    return s;
}

// The settings dialog of a kind: its layout (the library's), the controls
// in dialog order, and the order in which OK copies them into the module
// (none: dialog order).
struct SettingsForm : zun::FormLayout {
    const SettingSpec* settings = nullptr;
    int32_t settingCount = 0;
    const int32_t* applyOrder = nullptr;  // indexes into settings
    int32_t applyCount = 0;
};

// The whole data sheet.
struct KindSheet {
    const InputSpec* inputs = nullptr;
    int32_t inputCount = 0;
    const FieldSpec* fields = nullptr;
    int32_t fieldCount = 0;
    // The expression members evaluated in start mode when a run (or a note)
    // starts, in the order the kind evaluates them, since the random draws
    // of "?" depend on it. None: every expression row, in row order.
    const MemberRef* startOrder = nullptr;
    int32_t startCount = -1;
    // The settings dialog; none for kinds without one.
    const SettingsForm* form = nullptr;
};

// Array sizes for the sheet's rows.
template <class T, size_t N>
constexpr int32_t CountOf(const T (&)[N]) {
    return int32_t(N);
}
