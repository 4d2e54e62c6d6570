// The module operations on expression parameters.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_block.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"

ExprCompiler& SynthModule::Compiler() const {
    if (PatchSession* editor = Session()) return editor->Compiler();
    // Patches without an editor (tests, tools) share one compiler per thread.
    thread_local ExprCompiler shared;
    return shared;
}

const uint8_t kEmptyExprCode[16] = {};

void ExprParam::StoreText(const char* typed, size_t n) {
    if (n == 0) {
        textStore.reset();
        text = "";
        return;
    }
    std::shared_ptr<char[]> block(new char[n + 1]);
    std::memcpy(block.get(), typed, n);
    block[n] = 0;
    text = block.get();
    textStore = std::move(block);
}

size_t ExprCodeLength(const uint8_t* code) {
    const uint8_t* pc = code;
    while (pc[0] != kTagEnd) pc += ExprItemSize(pc);
    return size_t(pc - code) + 1;
}

void ExprParam::StoreCode(const uint8_t* compiled, size_t length) {
    if (length <= 1) {
        ClearCode();
        return;
    }
    // Zeros past the end byte, so no reader that looks one item ahead leaves
    // the block.
    const size_t padded = length + sizeof kEmptyExprCode;
    std::shared_ptr<uint8_t[]> block(new uint8_t[padded]());
    std::memcpy(block.get(), compiled, length);
    code = block.get();
    codeStore = std::move(block);
}

void SynthModule::ClearParam(ExprParam& p) {
    p.StoreText("", 0);
    p.ClearCode();
    p.flags = 0;
    p.value = 0.0;
    p.shortCode = false;
    p.blockCode = false;
    p.runConstant = false;
}

int SynthModule::SetParamText(ExprParam& p, const char* text) { return SetParamTextAs(p, text, ParamLabel(p)); }

int SynthModule::SetParamTextAs(ExprParam& p, const char* text, const char* what) {
    size_t n = 0;
    if (text)
        while (n < kExprTextSize - 1 && text[n] && text[n] != '\r' && text[n] != '\n') n++;
    p.StoreText(text, n);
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
        p.ClearCode();
        p.flags = 0;
        p.value = 0.0;
        p.shortCode = false;
        p.blockCode = false;
        p.runConstant = false;
        return 0;
    }
    uint8_t compiled[kExprCodeSize];
    int result = Compiler().Compile(this, p.text, compiled, &p.flags);
    p.StoreCode(compiled, ExprCodeLength(compiled));
    p.shortCode = result == 0 && ExprCompiler::IsShort(p.code);
    p.blockCode = result == 0 && ExprBlockPure(p.code);
    p.runConstant = result == 0 && (p.flags & kExprConstant) && Compiler().ReadsRunValues();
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

void SynthModule::CopyParam(const ExprParam& from, ExprParam& to) { to = from; }

namespace {
// Whether an item gives the same value whenever it is run: a constant, e, pi
// or 2 pi, or an operator other than the table look-ups (a table of the same
// number may be started by another note while this one sounds).
bool Unchanging(const uint8_t* item) {
    switch (item[0]) {
        case kTagValue:
            return item[1] == kValueConstant || item[1] == 'e' || item[1] == kVarPi || item[1] == kVarTwoPi;
        case kTagOp: return item[1] < kOpFTab || item[1] > kOpFTabIP;
        default: return false;
    }
}
}  // namespace

bool SynthModule::BindNoteFields(ExprParam& p, SynthModule* note) {
    bool readsField = false;
    for (const uint8_t* pc = p.code; pc[0] != kTagEnd; pc += ExprItemSize(pc))
        if (pc[0] == kTagPField && pc[1] >= 1) readsField = true;
    if (!readsField) return false;

    // Each p-field item of two bytes grows into a constant of ten.
    uint8_t bound[kExprCodeSize + 8 * kExprCodeSize / kShortItemSize];
    uint8_t* out = bound;
    bool unchanging = true;
    for (const uint8_t* pc = p.code; pc[0] != kTagEnd; pc += ExprItemSize(pc)) {
        if (pc[0] == kTagPField && pc[1] >= 1) {
            WriteCodeConstant(out, note->GetPField(pc[1]));
            out += kConstantItemSize;
            continue;
        }
        unchanging = unchanging && Unchanging(pc);
        const size_t size = size_t(ExprItemSize(pc));
        std::memcpy(out, pc, size);
        out += size;
    }
    *out++ = kTagEnd;
    p.StoreCode(bound, size_t(out - bound));
    p.shortCode = ExprCompiler::IsShort(p.code);
    p.blockCode = ExprBlockPure(p.code);
    if (unchanging) {
        // Nothing left that changes within the note, nor anything that
        // draws or logs: one run gives every later value.
        p.value = Compiler().Run(this, p.code);
        p.flags |= kExprConstant;
    }
    return true;
}
