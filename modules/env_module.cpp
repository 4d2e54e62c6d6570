#include "modules/env_module.h"

#include <cstdio>
#include <cstring>

#include "engine/patch_archive.h"

namespace {
const InputSpec envInputs[] = {
    {"Trigger Signal (unused)", "trig", 65535, 0, 0},
};

// Rows in patch-file order: the seven numbers of the ADSR line, then the
// duration line.
enum Row { kRowDuration = 7, kRowCount };
const FieldSpec envFields[kRowCount] = {
    {FieldSpec::Real, "ADSR", "0.1", "Attack Time", 0, 1},
    {FieldSpec::Real, "ADSR", "1.0", "Attack Level", 0, 1},
    {FieldSpec::Real, "ADSR", "0.2", "Decay Time", 0, 1},
    {FieldSpec::Real, "ADSR", "0.7", "Decay Level", 0, 1},
    {FieldSpec::Real, "ADSR", "0.6", "Sustain Time", 0, 1},
    {FieldSpec::Real, "ADSR", "0.6", "Sustain Level", 0, 1},
    {FieldSpec::Real, "ADSR", "0.1", "Release Time", 0, 1},
    {FieldSpec::Expr, "ADSRD", "1.0", "Duration"},
};
}  // namespace

const KindSheet EnvModule::sheet = {envInputs, 1, envFields, kRowCount, "ADSR Envelope"};

EnvModule::EnvModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kEnv, patch, x, y) {
    DeclareKind(sheet, {&attackTime, &attackLevel, &decayTime, &decayLevel, &sustainTime, &sustainLevel,
                        &releaseTime, &duration});
}

double EnvModule::Evaluate(SynthModule* from) {
    caller = from;
    double t = PatchTime();
    double x = (t - segmentStart) * timeScale;
    // A segment that has run its time hands over to the next one within the
    // same call, so a segment of time 0 is skipped and the sample at which a
    // segment ends shows the next one's start level.
    while (true) {
        switch (segment) {
            case kIdle: return 0.0;
            case kAttack:
                if (x < attackTime) return attackLevel * x / attackTime;
                break;
            case kDecay:
                if (x < decayTime) return attackLevel + (decayLevel - attackLevel) * x / decayTime;
                break;
            case kSustain:
                if (x < sustainTime) return decayLevel + (sustainLevel - decayLevel) * x / sustainTime;
                break;
            case kRelease:
                if (x < releaseTime) return sustainLevel - sustainLevel * x / releaseTime;
                segment = kIdle;
                return 0.0;
            default: return 0.0;
        }
        segment += 1;
        segmentStart = t;
        x = 0.0;
    }
}

void EnvModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    double d = EvalParam(duration, from, false);
    durationValue = d;
    segmentStart = 0.0;
    if (d != 0.0) {
        segment = kAttack;
        timeScale = 1.0 / d;
    } else {
        timeScale = 1.0;
        segment = kIdle;
    }
}

void EnvModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    WriteLine(ar, "ADSR %g %g %g %g %g %g %g\r", attackTime, attackLevel, decayTime, decayLevel, sustainTime,
              sustainLevel, releaseTime);
    SaveField(ar, kRowDuration);
}

void EnvModule::LoadParams(PatchArchive& ar) {
    // "ADSR" is a prefix of "ADSRD": a file that lacks the number line must
    // not give its duration line to the number reader.
    char line[kLineBufferSize];
    if (NextLineIsKeyword(ar, "ADSR") && ReadKeywordLine(ar, "ADSR", line)) {
        // Numbers the line does not carry are 0.
        attackTime = attackLevel = decayTime = decayLevel = sustainTime = sustainLevel = releaseTime = 0.0;
        std::sscanf(line, "ADSR %lf %lf %lf %lf %lf %lf %lf", &attackTime, &attackLevel, &decayTime, &decayLevel,
                    &sustainTime, &sustainLevel, &releaseTime);
    }
    LoadField(ar, kRowDuration);
}
