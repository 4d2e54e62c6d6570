#include "modules/osc_module.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/wide_loops.h"
#include "modules/wave_tables.h"

namespace {
const InputSpec oscInputs[] = {
    {"Amplitude Modulation", "am", 0, 0, 65535},
    {"Frequency Modulation", "fm", 0, 65535, 0},
    {"FM Gain", "fmgain", 65535, 34952, 0},
    {"AM Gain", "amgain", 0, 34952, 65535},
};

// Rows in patch-file line order.
enum Row { kRowWaveform, kRowFrequency, kRowAmplitude, kRowPhase, kRowWaveExpr, kRowCount };
const FieldSpec oscFields[kRowCount] = {
    {Member<&OscModule::waveform>(), "OSCI", "0"},
    {Member<&OscModule::frequency>(), "OSCF", "440"},
    {Member<&OscModule::amplitude>(), "OSCA", "1"},
    {Member<&OscModule::startPhase>(), "OSCP", "0"},
    {Member<&OscModule::waveExpr>(), "WEXP", ""},
};

// The start phase is needed at once; the others are primed after it.
const MemberRef oscStart[] = {
    Member<&OscModule::startPhase>(),
    Member<&OscModule::frequency>(),
    Member<&OscModule::amplitude>(),
    Member<&OscModule::waveExpr>(),
};

// The "Waveform" group in button order; each button stores the code of the
// shape it names.
const Choice waveformChoices[] = {
    {"Sine", OscModule::kSine},         {"Square", OscModule::kSquare},     {"BL Square", OscModule::kBLSquare},
    {"Sawtooth", OscModule::kSawtooth}, {"Triangle", OscModule::kTriangle}, {"Expression", OscModule::kExpression},
};

enum Setting { kSetFreq, kSetAmpl, kSetPhase, kSetWaveform, kSetWaveExpr };
const SettingSpec oscSettings[] = {
    TextSetting(Member<&OscModule::frequency>(), "Freq"),
    TextSetting(Member<&OscModule::amplitude>(), "Ampl"),
    TextSetting(Member<&OscModule::startPhase>(), "Phase"),
    RadioSetting(Member<&OscModule::waveform>(), "Waveform", waveformChoices),
    MultiLine(InGroup(TextSetting(Member<&OscModule::waveExpr>(), "", 512), "Waveform")),
};
// OK stores the waveform, then sets the texts.
const int32_t oscApply[] = {kSetWaveform, kSetFreq, kSetAmpl, kSetPhase, kSetWaveExpr};

const SettingsForm oscForm = {"Oscillator Settings", 186, 149, nullptr, nullptr, oscSettings, CountOf(oscSettings),
                              oscApply, CountOf(oscApply)};
}  // namespace

const KindSheet OscModule::sheet = {oscInputs, CountOf(oscInputs), oscFields, kRowCount,
                                    oscStart,  CountOf(oscStart),  &oscForm};

OscModule::OscModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kOsc, patch, x, y) { DeclareKind(sheet); }

namespace {
// The phase less its whole cycles. Only a phase of a whole cycle or more has
// anything to drop; the test spares the common case a call.
inline double Wrapped(double phase) { return std::fabs(phase) >= 1.0 ? phase - std::trunc(phase) : phase; }
}  // namespace

// The phase step and the waveform of one new sample.
inline double OscModule::Step(double f, SynthModule* from) {
    phase = Wrapped(phase + f * samplePeriod);

    // The sine is tested first: it is the default and by far the commonest.
    if (waveform == kSine) [[likely]]
        return sineTable ? sineTable[WaveTableIndex(phase)] : 0.0;
    return OtherWave(from);
}

double OscModule::Evaluate(SynthModule* from) {
    // One oscillator feeding several inputs is computed once per sample, and
    // its phase advances once.
    double t = PatchTime();
    if (t == lastTime) return lastOutput;
    lastTime = t;

    double f = EvalParam(frequency, from, true);
    double w = Step(f, from);
    double a = EvalParam(amplitude, from, true);
    lastOutput = a * w;
    return lastOutput;
}

[[gnu::noinline]] double OscModule::OtherWave(SynthModule* from) {
    switch (waveform) {
        case kSawtooth: return 2.0 * phase - 1.0;
        case kSquare: return phase < 0.5 ? 1.0 : -1.0;
        case kTriangle: return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        case kBLSquare: return blSquareTable ? blSquareTable[WaveTableIndex(phase)] : 0.0;
        case kExpression: {
            // Inside the waveform expression t is the phase, not the time.
            patch->PushTime(phase);
            const double w = EvalParam(waveExpr, from, true);
            patch->PopTime();
            return w;
        }
        default: return phase;
    }
}

int OscModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    // The expression waveform pushes the phase as the time of its text.
    const BlockClock clock = Clock();
    if (waveform == kExpression || !clock) return 0;
    // A sample at the time last computed gives the kept output and reads no
    // input: the block ends before it (times increase, so one can be in it
    // only when the last time lies within the block's).
    int n = most;
    if (lastTime >= clock[0] && lastTime <= clock[n - 1]) {
        int j = 0;
        while (j < n && clock[j] != lastTime) j++;
        if (j == 0) return 0;
        n = j;
    }
    return PrepareReads({&frequency, &amplitude}, -1, n);
}

namespace {
// One sample of the sine oscillator's block: Step for the sine, with the
// phase, the period and the table held in registers.
[[gnu::always_inline]] inline double SineStep(double& phase, double step, const double* table) {
    static_assert((kWaveTableSize & (kWaveTableSize - 1)) == 0, "the table size must be a power of two");
    phase += step;
    // A phase in [0, 1), the common case, needs no wrap, and its index is
    // exact (the size is a power of two): WaveTableIndex's answer. Its bits,
    // read as an unsigned number, are those below 1.0's (-0.0 and NaN have
    // larger ones and take the long way, which gives -0.0 index 0 as well):
    // one comparison instead of two.
    int64_t index;
    if (std::bit_cast<uint64_t>(phase) < std::bit_cast<uint64_t>(1.0)) [[likely]] {
        index = int64_t(phase * kWaveTableSize);
    } else {
        phase = Wrapped(phase);
        index = WaveTableIndex(phase);
    }
    return table[index];
}

// The sine oscillator's block. `frequency(j)` and `amplitude(j)` are the
// settings' values at sample j.
template <typename Frequency, typename Amplitude>
double SineBlock(double phase, double period, const double* table, Frequency frequency, Amplitude amplitude,
                 double* out, int n) {
    for (int j = 0; j < n; j++) {
        const double w = SineStep(phase, frequency(j) * period, table);
        out[j] = amplitude(j) * w;
    }
    return phase;
}

// How many of the next steps of `step` from `phase` surely stay below 1.0,
// so that none needs the wrap: each sum below 1 rounds by less than 2^-53,
// so m steps reach at most phase + m * (step + 2^-52); the margin of 2^-30
// and the one step less cover the rounding of this estimate. 0 for a phase
// outside [0, 1) or a step that is negative, infinite or NaN.
inline int StepsBelowOne(double phase, double step, int most) {
    if (!(phase >= 0.0 && phase < 1.0 && step >= 0.0 && step < 1.0)) return 0;
    const double steps = (1.0 - 0x1p-30 - phase) / (step + 0x1p-52) - 1.0;
    return steps >= most ? most : steps >= 1.0 ? int(steps) : 0;
}

// An amplitude kept at 1: the table's values as they are (each is finite, so
// 1 * value is that value, bit for bit).
struct UnitAmplitude {};
inline double Scaled(UnitAmplitude, int, double w) { return w; }
template <typename Amplitude>
inline double Scaled(Amplitude amplitude, int j, double w) {
    return amplitude(j) * w;
}

// SineBlock at a kept frequency: the steps the phase surely takes without a
// wrap run in a loop without its test (the same sums and indexes); the
// steps near a wrap are taken one by one, up to the one that wraps. (Built
// for AVX too: its three-operand forms spare a copy per sample.)
template <typename Amplitude>
ZUN_WIDE_LOOPS double SineBlockSteady(double phase, double step, const double* table, Amplitude amplitude, double* out, int n) {
    int j = 0;
    while (j < n) {
        const int end = j + StepsBelowOne(phase, step, n - j);
        auto next = [&](int k) ZUN_INLINE_LOOP {
            phase += step;
            out[k] = Scaled(amplitude, k, table[int64_t(phase * kWaveTableSize)]);
        };
        InFours(j, end, next);
        j = end;
        while (j < n) {
            const double before = phase;
            out[j] = Scaled(amplitude, j, SineStep(phase, step, table));
            j++;
            if (phase < before) break;
        }
    }
    return phase;
}
}  // namespace

void OscModule::RunBlock(double* out, int n) {
    // Both settings' blocks come first: what they read is pulled no matter
    // in which order.
    double f[kBlockSize];
    double a[kBlockSize];
    WithParamBlock(frequency, f, n, [&](auto frequencyAt) {
        WithParamBlock(amplitude, a, n, [&](auto amplitudeAt) {
            if (waveform == kSine && sineTable) {
                const double step = frequency.value * samplePeriod;
                if (IsKept(frequency) && IsKept(amplitude) && amplitude.value == 1.0)
                    phase = SineBlockSteady(phase, step, sineTable, UnitAmplitude{}, out, n);
                else if (IsKept(frequency))
                    phase = SineBlockSteady(phase, step, sineTable, amplitudeAt, out, n);
                else
                    phase = SineBlock(phase, samplePeriod, sineTable, frequencyAt, amplitudeAt, out, n);
                return;
            }
            for (int j = 0; j < n; j++) {
                const double w = Step(frequencyAt(j), caller);
                out[j] = amplitudeAt(j) * w;
            }
        });
    });
    lastTime = Clock()[n - 1];
    lastOutput = out[n - 1];
}

void OscModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    phase = startPhase.value - std::trunc(startPhase.value);
    lastTime = -1.0;
    lastOutput = -1.0;

    samplePeriod = SamplePeriod();

    // A run always builds the tables first; a table waveform started any
    // other way builds them here, and a run that cannot have them stops.
    if ((waveform == kSine || waveform == kBLSquare) && InitWaveTables() != 0)
        if (PatchSession* editor = Session()) editor->AbortSynth();
}

void OscModule::CopyParams(SynthModule* other) {
    SynthModule::CopyParams(other);
    if (other->typeCode == kOsc) phase = static_cast<OscModule*>(other)->phase;
}

void OscModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    SaveField(ar, kRowWaveform);
    SaveField(ar, kRowFrequency);
    SaveField(ar, kRowAmplitude);
    SaveField(ar, kRowPhase);
    if (waveform == kExpression) SaveField(ar, kRowWaveExpr);
}

void OscModule::LoadParams(PatchArchive& ar) {
    // The waveform line is found by its first three letters, so a damaged
    // file whose OSCI line is missing must not give the next line away.
    const char* next = PeekLine(ar);
    bool sibling = next && (std::strncmp(next, "OSCF", 4) == 0 || std::strncmp(next, "OSCA", 4) == 0 ||
                            std::strncmp(next, "OSCP", 4) == 0);
    char line[kLineBufferSize];
    if (!sibling && ReadKeywordLine(ar, "OSC", line)) {
        int code = 0;
        waveform = std::sscanf(line, "OSCI %d", &code) == 1 ? code : 0;
    }
    LoadField(ar, kRowFrequency);
    LoadField(ar, kRowAmplitude);
    LoadField(ar, kRowPhase);
    if (waveform == kExpression) LoadField(ar, kRowWaveExpr);
}
