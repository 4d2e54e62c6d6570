// Expression texts: compiled as an Expression module's setting (whose inputs
// are linked) and as an amplifier's, then run at start and per sample. A
// short code must give what the stack machine gives.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr/expr_compiler.h"
#include "fuzz/fuzz_support.h"

namespace {
// Module order matters: At(0) is the Output, At(1) the Expression mExp2 and At(2) the amplifier
// mAmp3; mExp2's inputs are linked, so texts that read them have sources.
const char* kPatch =
    "MODS 5\r\n"
    "MOD mOut1 out (430 120 462 152)\r\n"
    "IN mExp2 -> sig\r\n"
    "IN mAmp3 -> sig\r\n"
    "OUTPUT 1 1000 0 0 0 x.wav\r\n"
    "MOD mExp2 exp (320 120 352 152)\r\n"
    "IN mOsc4 -> sig\r\n"
    "IN mExp5 -> sig1\r\n"
    "IN mExp5 -> sig15\r\n"
    "EXP 0\r\n"
    "MOD mAmp3 amp (320 220 352 252)\r\n"
    "IN mOsc4 -> sig\r\n"
    "IN mExp5 -> ctl\r\n"
    "AMPS 1\r\n"
    "AMPO 0\r\n"
    "MOD mOsc4 osc (200 60 232 92)\r\n"
    "OSCI 0\r\n"
    "OSCF 440\r\n"
    "OSCA 1\r\n"
    "OSCP 0\r\n"
    "MOD mExp5 exp (200 180 232 212)\r\n"
    "EXP t * 3 - 1\r\n";

// NaN never equals itself, so two NaNs count as the same; 0.0 and -0.0 also match, since == treats
// them as equal.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::Rig& rig = fuzz::FreshRig();
    PatchSession& editor = rig.editor;
    fuzz::Load(editor, kPatch);
    Patch* patch = editor.RootPatch();
    SynthModule* exp = patch->At(1);
    SynthModule* amp = patch->At(2);
    ExprParam* expression = exp->Sheet()->fields[0].member.Expr(*exp);
    ExprParam* amplify = amp->Sheet()->fields[0].member.Expr(*amp);
    // Both kinds' first field must be an expression setting; otherwise the patch no longer fits
    // this target, which aborts.
    if (!expression || !amplify) std::abort();
    exp->SetParamText(*expression, text.c_str());
    amp->SetParamText(*amplify, text.c_str());

    // Only a text that got a short code is compared; the time and the caller are set first so both
    // paths read the same state at t = 0.25.
    if (expression->shortCode) {
        patch->SetTime(0.25);
        exp->caller = patch->At(0);
        const double stacked = editor.Compiler().Run(exp, expression->code);
        const double shortPath = ExprCompiler::RunShort(exp, expression->code);
        if (!Same(stacked, shortPath)) {
            std::fprintf(stderr, "\"%s\": the short path gives %.17g, the stack machine %.17g\n", expression->text,
                         shortPath, stacked);
            std::abort();
        }
    }
    // Whatever the comparison, the patch then runs for 32 samples.
    fuzz::ShortRun(editor, rig.host, 32);
    return 0;
}
