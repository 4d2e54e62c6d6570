/*
 * The Amplifier's output is the summed signal times the amplify expression plus the offset
 * expression. Evaluate gives one sample on demand, while PrepareBlock and RunBlock compute a block
 * with the two expressions read per sample. LoadParams accepts either the older one-line form or
 * the two keyword fields.
 */
#include "modules/amp_module.h"

#include <cstdio>
#include <cstring>

#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/wide_loops.h"

namespace {
const InputSpec ampInputs[] = {
    {"Signal to Amplify", "sig", 0, 0, 65535},
    {"Control Signal", "ctl", 65535, 34952, 34952},
    {"Control Signal 1", "ctl1", 65535, 34952, 0},
    {"Control Signal 2", "ctl2", 65535, 34952, 0},
    {"Control Signal 3", "ctl3", 65535, 34952, 0},
};

enum Row { kRowAmplify, kRowOffset, kRowCount };
// Indexed by Row, so LoadField(ar, kRowAmplify) reads the AMPS line; the defaults 1.0 and 0.0 pass
// the signal unchanged.
const FieldSpec ampFields[kRowCount] = {
    {Member<&AmpModule::amplify>(), "AMPS", "1.0"},
    {Member<&AmpModule::offset>(), "AMPO", "0.0"},
};

const SettingSpec ampSettings[] = {
    TextSetting(Member<&AmpModule::amplify>(), "Amplify"),
    TextSetting(Member<&AmpModule::offset>(), "Offset"),
};
const SettingsForm ampForm = {"Amplifier", 186, 49, nullptr, nullptr, ampSettings, CountOf(ampSettings)};
}  // namespace

const KindSheet AmpModule::sheet = {ampInputs, CountOf(ampInputs), ampFields, kRowCount, nullptr, -1, &ampForm};

AmpModule::AmpModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kAmp, patch, x, y) { DeclareKind(sheet); }

// For example, amplify 2, offset 0.5 and a signal of 0.3 give 0.3 × 2 + 0.5 = 1.1.
double AmpModule::Evaluate(SynthModule* from) {
    double a = EvalParam(amplify, from, true);
    double b = EvalParam(offset, from, true);
    double x = SumInputs(0, from);
    return x * a + b;
}

int AmpModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return PrepareReads({&amplify, &offset}, 0, most);
}

namespace {
// The amplifier's sample loop over the signal's block in `out`.
template <typename Amplify, typename Offset>
ZUN_WIDE_LOOPS void Amplified(double* out, Amplify amplifyAt, Offset offsetAt, int n) {
    // Adding 0.0 turns a negative zero in the signal into a positive one.
    EverySample(n, [&](int j) ZUN_INLINE_LOOP { out[j] = (0.0 + out[j]) * amplifyAt(j) + offsetAt(j); });
}
}  // namespace

void AmpModule::RunBlock(double* out, int n) {
    double a[kBlockSize], b[kBlockSize];
    WithParamBlock(amplify, a, n, [&](auto amplifyAt) {
        WithParamBlock(offset, b, n, [&](auto offsetAt) {
            // The signal is summed into out first, then scaled in place by Amplified.
            SumInputsBlock(0, out, n);
            Amplified(out, amplifyAt, offsetAt, n);
        });
    });
}

void AmpModule::LoadParams(PatchArchive& ar) {
    const char* next = PeekLine(ar);
    // The trailing space tells the older line apart from the AMPS and AMPO keywords.
    if (next && std::strncmp(next, "AMP ", 4) == 0) {
        // The older form carries both settings as plain numbers on one line.
        char line[kLineBufferSize];
        ReadKeywordLine(ar, "AMP", line);
        double gain = 1.0, shift = 0.0;
        // A number missing from the line leaves its default, 1.0 or 0.0.
        std::sscanf(line, "AMP %lf %lf", &gain, &shift);
        SetParamTextf(amplify, "%lg", gain);
        SetParamTextf(offset, "%lg", shift);
        if (PatchSession* editor = Session()) editor->MarkModified();
        return;
    }
    LoadField(ar, kRowAmplify);
    LoadField(ar, kRowOffset);
}
