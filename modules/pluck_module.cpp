#include "modules/pluck_module.h"

#include <cmath>

#include "engine/synth_run.h"
#include "engine/runtime.h"
#include "expr/expr_compiler.h"
#include "modules/shared_draws.h"

namespace {
const InputSpec pluckInputs[] = {
    {"INVALID", "???", 65535, 65535, 65535},
};

const FieldSpec pluckFields[] = {
    {Member<&PluckModule::variant>(), "PLKI", "0"},
    {Member<&PluckModule::frequency>(), "PLKF", "440"},
    {Member<&PluckModule::duration>(), "PLKD", "2"},
    {Member<&PluckModule::amplitude>(), "PLKA", "1"},
    {Member<&PluckModule::decay>(), "PLKd", "10"},
};

// The decay is needed before the amplitude: "?" in both draws in this order.
const MemberRef pluckStart[] = {
    Member<&PluckModule::frequency>(),
    Member<&PluckModule::duration>(),
    Member<&PluckModule::decay>(),
    Member<&PluckModule::amplitude>(),
};

enum Setting { kSetFreq, kSetDuration, kSetAmplitude, kSetDecay, kSetVariant };
const SettingSpec pluckSettings[] = {
    TextSetting(Member<&PluckModule::frequency>(), "freq"),
    TextSetting(Member<&PluckModule::duration>(), "duration"),
    TextSetting(Member<&PluckModule::amplitude>(), "amplitude"),
    TextSetting(Member<&PluckModule::decay>(), "decay (dB)"),
    DigitsOnly(IntegerSetting(Member<&PluckModule::variant>(), "variant", 0, 9)),
};
// OK stores the variant, then sets the texts.
const int32_t pluckApply[] = {kSetVariant, kSetFreq, kSetDuration, kSetAmplitude, kSetDecay};
const SettingsForm pluckForm = {"Plucked Sound Generator", 186, 102, nullptr, nullptr, pluckSettings,
                                CountOf(pluckSettings), pluckApply, CountOf(pluckApply)};

constexpr double kPi = 3.14159265358979323846;
}  // namespace

const KindSheet PluckModule::sheet = {pluckInputs, CountOf(pluckInputs), pluckFields, CountOf(pluckFields),
                                      pluckStart,  CountOf(pluckStart),  &pluckForm};

PluckModule::PluckModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kPluck, patch, x, y) {
    DeclareKind(sheet);
}

PluckModule::~PluckModule() { ReleaseLine(); }

PluckModule::Loop PluckModule::Design(double f, double dur, double d, double rate) {
    Loop loop;
    if (d == 0.0) d = 0.00001;
    loop.period = rate / f;
    loop.gain = std::pow(10.0, -d / (20.0 * f * dur));
    loop.plain = std::cos(kPi * f / rate);
    if (loop.gain <= loop.plain) {
        // The plain average would ring too long: lose the rest per period.
        loop.rho = loop.gain / loop.plain;
    } else {
        // It would die too soon: weight the average towards the previous
        // sample, the root of M S^2 - M S + (1 - G^2) = 0 that lies in (0, 0.5].
        double m = 2.0 - 2.0 * std::cos(2.0 * kPi * f / rate);
        double r = std::sqrt(m * m - 4.0 * m * (1.0 - loop.gain * loop.gain));
        double s1 = (m + r) / (2.0 * m);
        double s2 = (m - r) / (2.0 * m);
        loop.stretch = (s1 > 0.0 && s1 <= 0.5) ? s1 : s2;
    }
    // A line of 2^31 samples or more, or of no length (a frequency of 0 or
    // less), cannot be made; one of fewer than two samples (a frequency
    // close to half the rate or above) cannot loop.
    if (!(loop.period >= 0.0 && loop.period < 2147483647.0)) return loop;
    loop.length = int32_t(loop.period);
    if (loop.length + loop.stretch > loop.period) loop.length -= 1;
    loop.delta = loop.period - (loop.length + loop.stretch);
    loop.allpass = (1.0 - loop.delta) / (1.0 + loop.delta);
    loop.inRange = loop.stretch > 0.0 && loop.stretch <= 0.5 && loop.rho >= 0.0 && loop.rho <= 1.0 &&
                   std::fabs(loop.allpass) < 1.0;
    // A loop constant that is no number at all would fill the output with
    // NaN; such a string stays silent.
    loop.usable = loop.length >= 2 && std::isfinite(loop.rho) && std::isfinite(loop.stretch) &&
                  std::isfinite(loop.allpass);
    return loop;
}

void PluckModule::StartSynthesis(SynthModule* from) {
    ReleaseLine();
    SynthModule::StartSynthesis(from);
    double rate = 1.0 / SamplePeriod();
    double seconds = duration.value;
    Loop loop = Design(frequency.value, seconds, decay.value, rate);

    rho = loop.rho;
    stretch = loop.stretch;
    oneMinusStretch = 1.0 - loop.stretch;
    allpass = loop.allpass;
    lineLength = loop.length;
    lengthInSamples = rate * seconds;
    x1 = u1 = y1 = 0.0;
    count = 0;
    position = 0;
    errorFlag = 0;

    if (loop.usable) {
        Claim(sizeof(double) * uint64_t(lineLength), "samples of string", lineLength);
        line = static_cast<double*>(AllocPtr(sizeof(double) * size_t(lineLength)));
    }
    if (!loop.inRange || !line) LogPrint("Pluck Error\n");
    if (!line) {
        // Nothing to play: the loop would read outside any line.
        errorFlag = 1;
        lineLength = 0;
        return;
    }
    FillBurst(amplitude.value);
}

void PluckModule::FillBurst(double peak) {
    const int32_t n = lineLength;
    // One draw per entry, before the noise function is called.
    if (variant == 3) {
        for (int32_t i = 0; i < n; i++) {
            double r = Run().Random().Uniform();
            line[i] = 2.0 * Compiler().Noise(2.0 * i / n, 256.0 * r) - 1.0;
        }
    } else if (variant >= 4 && variant <= 9) {
        const int32_t s = (variant - 2) / 2 + 1;
        for (int32_t i = 0; i < n; i++) {
            double r = Run().Random().Uniform();
            line[i] = 2.0 * Compiler().Turb(double(i) * s / n, 256.0 * r) - 1.0;
        }
    } else {
        for (int32_t i = 0; i < n; i++) line[i] = 2.0 * Run().Random().Uniform() - 1.0;
    }

    // No DC, and a peak of |A|.
    double sum = 0.0;
    for (int32_t i = 0; i < n; i++) sum += line[i];
    const double mean = sum / n;
    double largest = 0.0;
    for (int32_t i = 0; i < n; i++) {
        line[i] -= mean;
        if (std::fabs(line[i]) > largest) largest = std::fabs(line[i]);
    }
    // A burst without a peak (all entries equal) leaves the string at rest.
    const double scale = largest > 0.0 ? peak / largest : 0.0;
    for (int32_t i = 0; i < n; i++) line[i] = largest > 0.0 ? line[i] * scale : 0.0;
}

namespace {
// The loop's constants and state, as locals the compiler keeps in
// registers while a block runs.
struct PluckLoop {
    double* line;
    int32_t length;
    double keep, stretch, rho, allpass;
    double x1, u1, y1;
    int32_t at;

    // One step: the sample leaving the line; `minus` picks the averaging
    // that subtracts the previous sample.
    double Step(bool minus) {
        const double x = line[at];
        const double average = minus ? keep * x - stretch * x1 : keep * x + stretch * x1;
        const double u = rho * average;
        const double y = allpass * (u - y1) + u1;
        y1 = y;
        u1 = u;
        line[at] = y;
        x1 = x;
        if (++at >= length) at = 0;
        return x;
    }
};
}  // namespace

double PluckModule::Evaluate(SynthModule* from) {
    caller = from;
    if (errorFlag || !line || count >= lengthInSamples) return 0.0;
    count += 1;
    PluckLoop loop{line, lineLength, oneMinusStretch, stretch, rho, allpass, x1, u1, y1, position};
    const double x = loop.Step(variant == 2 || (variant == 1 && Run().Random().Uniform() < 0.5));
    x1 = loop.x1;
    u1 = loop.u1;
    y1 = loop.y1;
    position = loop.at;
    return x;
}

void PluckModule::EndSynthesis() { ReleaseLine(); }

void PluckModule::ReleaseLine() {
    if (!line) return;
    DisposePtr(line);
    Unclaim(claimedBytes);
    line = nullptr;
}

int PluckModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    // Variant 1 draws on every sample it sounds.
    const bool draws = variant == 1 && !errorFlag && line && count < lengthInSamples;
    return draws && !DrawsAloneInBlocks(*this) ? 0 : most;
}

void PluckModule::RunBlock(double* out, int n) {
    int j = 0;
    if (!errorFlag && line) {
        PluckLoop loop{line, lineLength, oneMinusStretch, stretch, rho, allpass, x1, u1, y1, position};
        // The samples left to sound, at most n.
        int sounding = 0;
        while (sounding < n && double(int64_t(count) + sounding) < lengthInSamples) sounding++;
        if (variant == 1) {
            RandomGenerator& random = Run().Random();
            for (; j < sounding; j++) out[j] = loop.Step(random.Uniform() < 0.5);
        } else if (variant == 2) {
            for (; j < sounding; j++) out[j] = loop.Step(true);
        } else {
            for (; j < sounding; j++) out[j] = loop.Step(false);
        }
        count += sounding;
        x1 = loop.x1;
        u1 = loop.u1;
        y1 = loop.y1;
        position = loop.at;
    }
    for (; j < n; j++) out[j] = 0.0;
}
