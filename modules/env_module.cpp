#include "modules/env_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/patch_archive.h"
#include "engine/wide_loops.h"

namespace {
// A segment's straight line from level a to level b over its length T, at
// x (time since the segment began, scaled).
auto Line(double a, double b, double T) {
    return [a, b, T](double x) { return a + (b - a) * x / T; };
}

const InputSpec envInputs[] = {
    {"Trigger Signal (unused)", "trig", 65535, 0, 0},
};

// The seven numbers share the ADSR line, written and read by hand; the
// duration has its own line.
enum Row { kRowDuration = 7, kRowCount };
const FieldSpec envFields[kRowCount] = {
    {Member<&EnvModule::attackTime>(), nullptr, "0.1"},
    {Member<&EnvModule::attackLevel>(), nullptr, "1.0"},
    {Member<&EnvModule::decayTime>(), nullptr, "0.2"},
    {Member<&EnvModule::decayLevel>(), nullptr, "0.7"},
    {Member<&EnvModule::sustainTime>(), nullptr, "0.6"},
    {Member<&EnvModule::sustainLevel>(), nullptr, "0.6"},
    {Member<&EnvModule::releaseTime>(), nullptr, "0.1"},
    {Member<&EnvModule::duration>(), "ADSRD", "1.0"},
};

// Rows Attack, Decay, Sustain, Release; columns Time and Level. Every
// number lies in 0..1, a fraction of the duration or a level.
const char* const envColumns[] = {"Time", "Level"};
const SettingSpec envSettings[] = {
    NumberSetting(Member<&EnvModule::attackTime>(), "Attack", 0, 1),
    InColumn(NumberSetting(Member<&EnvModule::attackLevel>(), "", 0, 1), 1),
    NumberSetting(Member<&EnvModule::decayTime>(), "Decay", 0, 1),
    InColumn(NumberSetting(Member<&EnvModule::decayLevel>(), "", 0, 1), 1),
    NumberSetting(Member<&EnvModule::sustainTime>(), "Sustain", 0, 1),
    InColumn(NumberSetting(Member<&EnvModule::sustainLevel>(), "", 0, 1), 1),
    NumberSetting(Member<&EnvModule::releaseTime>(), "Release", 0, 1),
    InColumn(StaticText("(0)"), 1),
    TextSetting(Member<&EnvModule::duration>(), "Duration", 0),
};
// OK sets the duration text, then stores the numbers.
const int32_t envApply[] = {8, 0, 1, 2, 3, 4, 5, 6};
const SettingsForm envForm = {"ADSR Envelope", 186, 119,   nullptr,          envColumns,
                              envSettings,     CountOf(envSettings), envApply, CountOf(envApply)};
}  // namespace

const KindSheet EnvModule::sheet = {envInputs, CountOf(envInputs), envFields, kRowCount, nullptr, -1, &envForm};

EnvModule::EnvModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kEnv, patch, x, y) { DeclareKind(sheet); }

double EnvModule::Evaluate(SynthModule* from) {
    caller = from;
    return Level(PatchTime());
}

inline double EnvModule::Level(double t) {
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
                if (x < decayTime) return Line(attackLevel, decayLevel, decayTime)(x);
                break;
            case kSustain:
                if (x < sustainTime) return Line(decayLevel, sustainLevel, sustainTime)(x);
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

int EnvModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return Clock() ? most : 0;
}

namespace {
// The samples from j on that stay within the current segment (x below its
// length), each `level(x)`: answers the first sample past it.
template <typename Level>
ZUN_WIDE_LOOPS int RunSegment(BlockClock clock, double start, double scale, double length, Level level, double* out, int j,
               int n) {
    // Times increase within a block, and each step of x rounds the same way
    // round (the scale's sign aside), so x lies between its first and last
    // values: when both are within the segment, every sample is, and the
    // loop needs no test (the compiler runs it on several samples at once).
    // A NaN in between needs an infinite start or scale, or an end outside.
    const auto at = [&](int k) { return (clock[k] - start) * scale; };
    if (j < n && std::isfinite(start) && std::isfinite(scale) && at(j) < length && at(n - 1) < length) {
        const double* times = clock.times;
        const double offset = clock.offset;
        double* to = out + j;
        const double* when = times + j;
        EverySample(n - j, [&](int k) ZUN_INLINE_LOOP { to[k] = level(((when[k] - offset) - start) * scale); });
        return n;
    }
    for (; j < n; j++) {
        const double x = (clock[j] - start) * scale;
        if (!(x < length)) break;
        out[j] = level(x);
    }
    return j;
}
}  // namespace

void EnvModule::RunBlock(double* out, int n) {
    const BlockClock clock = Clock();
    int j = 0;
    while (j < n) {
        const double start = segmentStart;
        const double scale = timeScale;
        // Each segment's formula as Level has it, with its levels and length
        // held in registers.
        switch (segment) {
            case kIdle:
                for (; j < n; j++) out[j] = 0.0;
                return;
            case kAttack:
                j = RunSegment(clock, start, scale, attackTime,
                               [a = attackLevel, T = attackTime](double x) { return a * x / T; }, out, j, n);
                break;
            case kDecay:
                j = RunSegment(clock, start, scale, decayTime, Line(attackLevel, decayLevel, decayTime), out, j, n);
                break;
            case kSustain:
                j = RunSegment(clock, start, scale, sustainTime, Line(decayLevel, sustainLevel, sustainTime), out,
                               j, n);
                break;
            case kRelease:
                j = RunSegment(clock, start, scale, releaseTime,
                               [a = sustainLevel, T = releaseTime](double x) { return a - a * x / T; }, out, j, n);
                break;
            default: break;
        }
        // The sample at which a segment ends takes the whole step there.
        if (j < n) {
            out[j] = Level(clock[j]);
            j++;
        }
    }
}

void EnvModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    double d = duration.value;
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
