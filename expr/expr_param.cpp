// The module operations on expression parameters.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_editor.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"

ExprCompiler& SynthModule::Compiler() const {
    if (PatchEditor* editor = Editor()) return editor->Compiler();
    // Patches without an editor (tests, tools) share one compiler.
    static ExprCompiler shared;
    return shared;
}

void SynthModule::ClearParam(ExprParam& p) {
    p.text[0] = 0;
    p.code[0] = 0;
    p.flags = 0;
    p.value = 0.0;
    p.shortCode = false;
}

int SynthModule::SetParamText(ExprParam& p, const char* text) { return SetParamTextAs(p, text, ParamLabel(p)); }

int SynthModule::SetParamTextAs(ExprParam& p, const char* text, const char* what) {
    size_t n = 0;
    if (text)
        while (n < kExprTextSize - 1 && text[n] && text[n] != '\r' && text[n] != '\n') n++;
    if (n) std::memmove(p.text, text, n);
    p.text[n] = 0;
    int result = CompileParam(p);
    if (result != 0) {
        // The setting keeps its text and is 0 until the text is mended; say
        // so once, here, rather than let a sound fall silent unexplained.
        const char* reason = Compiler().FailureReason();
        if (!reason) reason = "it cannot be compiled";
        if (what && what[0])
            LogPrint("%s %s: %s; the setting is 0\n", name, what, reason);
        else
            LogPrint("%s: %s; the setting is 0\n", name, reason);
    }
    return result;
}

const char* SynthModule::ParamLabel(const ExprParam& p) const {
    if (!sheet) return nullptr;
    // The dialog's label, when the setting has one.
    auto& self = const_cast<SynthModule&>(*this);
    if (const SettingsForm* form = sheet->form)
        for (int i = 0; i < form->settingCount; i++)
            if (form->settings[i].member.Expr(self) == &p && form->settings[i].label[0]) return form->settings[i].label;
    return nullptr;
}

int SynthModule::SetParamTextf(ExprParam& p, const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return SetParamText(p, buffer);
}

void SynthModule::ReadParamLine(PatchArchive& ar, const char* keyword, ExprParam& p) {
    char line[kLineBufferSize];
    if (!ReadKeywordLine(ar, keyword, line)) return;
    const char* rest = line + std::strlen(keyword);
    if (*rest) rest++;  // the one separator character after the keyword
    SetParamTextAs(p, rest, keyword);
}

int SynthModule::CompileParam(ExprParam& p) {
    if (patch && patch->fillingCopy) {
        // A default about to be replaced by the instrument's compiled setting.
        p.code[0] = 0;
        p.flags = 0;
        p.value = 0.0;
        p.shortCode = false;
        return 0;
    }
    int result = Compiler().Compile(this, p.text, p.code, &p.flags);
    p.shortCode = result == 0 && ExprCompiler::IsShort(p.code);
    if (result == 0 && (p.flags & kExprConstant))
        p.value = Compiler().Run(this, p.code);
    else
        p.value = 0.0;
    return result;
}


double SynthModule::RunParam(ExprParam& p) {
    p.value = p.shortCode ? ExprCompiler::RunShort(this, p.code) : Compiler().Run(this, p.code);
    return p.value;
}

void SynthModule::CopyParam(const ExprParam& from, ExprParam& to) { std::memcpy(&to, &from, sizeof to); }
