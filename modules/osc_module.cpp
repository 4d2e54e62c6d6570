#include "modules/osc_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_editor.h"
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
    {FieldSpec::Int, "OSCI", "0", "Waveform", 0, 5},
    {FieldSpec::Expr, "OSCF", "440", "Freq"},
    {FieldSpec::Expr, "OSCA", "1", "Ampl"},
    {FieldSpec::Expr, "OSCP", "0", "Phase"},
    {FieldSpec::Expr, "WEXP", "", "Expression"},
};
}  // namespace

const KindSheet OscModule::sheet = {oscInputs, 4, oscFields, kRowCount, "Oscillator Settings"};

const OscModule::WaveformChoice OscModule::waveformChoices[6] = {
    {"Sine", kSine},         {"Square", kSquare},     {"BL Square", kBLSquare},
    {"Sawtooth", kSawtooth}, {"Triangle", kTriangle}, {"Expression", kExpression},
};

OscModule::OscModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kOsc, patch, x, y) {
    DeclareKind(sheet, {&waveform, &frequency, &amplitude, &startPhase, &waveExpr});
}

double OscModule::Evaluate(SynthModule* from) {
    // One oscillator feeding several inputs is computed once per sample, and
    // its phase advances once.
    double t = PatchTime();
    if (t == lastTime) return lastOutput;
    lastTime = t;

    double f = EvalParam(frequency, from, true);
    phase += f * samplePeriod;
    // Only a phase of a whole cycle or more has anything to drop; the test
    // spares the common case a call.
    if (phase >= 1.0 || phase <= -1.0) phase -= std::trunc(phase);

    double w;
    switch (waveform) {
        case kSine: w = sineTable ? sineTable[WaveTableIndex(phase)] : 0.0; break;
        case kSawtooth: w = 2.0 * phase - 1.0; break;
        case kSquare: w = phase < 0.5 ? 1.0 : -1.0; break;
        case kTriangle: w = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
        case kBLSquare: w = blSquareTable ? blSquareTable[WaveTableIndex(phase)] : 0.0; break;
        case kExpression:
            // Inside the waveform expression t is the phase, not the time.
            patch->PushTime(phase);
            w = EvalParam(waveExpr, from, true);
            patch->PopTime();
            break;
        default: w = phase; break;
    }

    double a = EvalParam(amplitude, from, true);
    lastOutput = a * w;
    return lastOutput;
}

void OscModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    double x = EvalParam(startPhase, from, false);
    phase = x - std::trunc(x);
    // Primes the values of parameters that are computed only at start.
    EvalParam(frequency, from, false);
    EvalParam(amplitude, from, false);
    EvalParam(waveExpr, from, false);
    lastTime = -1.0;
    lastOutput = -1.0;

    samplePeriod = SamplePeriod();

    // A run always builds the tables first; a table waveform started any
    // other way builds them here, and a run that cannot have them stops.
    if ((waveform == kSine || waveform == kBLSquare) && InitWaveTables() != 0)
        if (PatchEditor* editor = Editor()) editor->AbortSynth();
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
