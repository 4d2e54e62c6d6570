/*
 * Runs the maraca model: StartSynthesis takes the five settings once, derives the bean gain, the
 * resonance coefficients and the shake step, and flags any non-finite result; Step then makes one
 * sample from that state, called by Evaluate per sample or by RunBlock per block. Both take two
 * numbers a sample from the run's shared random generator, so PrepareBlock offers a block only
 * when DrawsAloneInBlocks allows it or the module is flagged. Patch lines follow the MARI marker
 * through the shared marker helpers.
 */
#include "modules/maraca_module.h"

#include <cmath>

#include "engine/synth_run.h"
#include "engine/runtime.h"
#include "modules/marker_lines.h"
#include "modules/shared_draws.h"

namespace {
const InputSpec maracaInputs[] = {
    {"INVALID", "???", 65535, 65535, 65535},
};

// The MARI marker line comes first; it is written and read by hand.
const FieldSpec maracaFields[] = {
    {Member<&MaracaModule::resonanceFrequency>(), "MARRF", "3200"},
    {Member<&MaracaModule::resonancePole>(), "MARRP", "0.96"},
    {Member<&MaracaModule::probability>(), "MARP", "1/16"},
    {Member<&MaracaModule::systemDecay>(), "MARSysD", "0.999"},
    {Member<&MaracaModule::soundDecay>(), "MARSndD", "0.95"},
};

const SettingSpec maracaSettings[] = {
    TextSetting(Member<&MaracaModule::resonanceFrequency>(), "resonance freq"),
    TextSetting(Member<&MaracaModule::resonancePole>(), "resonance pole"),
    TextSetting(Member<&MaracaModule::probability>(), "probability"),
    TextSetting(Member<&MaracaModule::systemDecay>(), "system decay"),
    TextSetting(Member<&MaracaModule::soundDecay>(), "sound decay"),
};
const SettingsForm maracaForm = {"Maraca Simulator", 199, 98, nullptr, nullptr, maracaSettings,
                                 CountOf(maracaSettings)};

constexpr double kTwoPi = 6.283185307179586;
constexpr double kShakesPerSecond = 20.0;
}  // namespace

const KindSheet MaracaModule::sheet = {maracaInputs, CountOf(maracaInputs), maracaFields, CountOf(maracaFields),
                                       nullptr,      -1,                    &maracaForm};

MaracaModule::MaracaModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kMaraca, patch, x, y) {
    DeclareKind(sheet);
}

void MaracaModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    frequencyValue = resonanceFrequency.value;
    poleValue = resonancePole.value;
    probabilityValue = probability.value;
    systemDecayValue = systemDecay.value;
    soundDecayValue = soundDecay.value;

    beanCount = 64;
    // With 64 beans, log 64 / log 4 = 3, and 3 × 0.625 gives 1.875, the field's default.
    gain = std::log(double(beanCount)) / std::log(4.0) * 0.625;
    shakeAngle = shakeEnergy = soundLevel = y1 = y2 = 0.0;

    const double period = SamplePeriod();
    // c0 and c1 put the resonance's two poles at radius poleValue and angle 2π × frequency ×
    // period; with the 0.96 default, c1 is 0.9216.
    c0 = -2.0 * poleValue * std::cos(kTwoPi * frequencyValue * period);
    c1 = poleValue * poleValue;
    // At a 22050 Hz rate a step is 2π × 20 / 22050, about 0.0057 radians, so the one shake takes
    // 1103 samples.
    shakeStep = kTwoPi * kShakesPerSecond * period;

    // A setting (or a rate) that is no finite number would only ever give
    // NaN or infinity: say so once and stay silent for this run.
    errorFlag = !(std::isfinite(period) && period > 0.0 && std::isfinite(c0) && std::isfinite(c1) &&
                  std::isfinite(probabilityValue) && std::isfinite(systemDecayValue) &&
                  std::isfinite(soundDecayValue));
    // The message is logged at each start that finds a bad value; Evaluate and RunBlock then skip
    // Step.
    if (errorFlag) LogPrint("Maraca Error: a setting is not a finite number\n");
}

// One sample of the shaken gourd.
inline double MaracaModule::Step(RandomGenerator& random) {
    // The single shake: one cycle, then the energy only decays.
    if (shakeAngle < kTwoPi) {
        shakeAngle += shakeStep;
        shakeEnergy += 1.0 - std::cos(shakeAngle);
    }
    shakeEnergy *= systemDecayValue;
    // Each sample draws twice, this collision test first, then the noise; a probability of 1/16
    // lets about one sample in sixteen add gain × energy.
    if (random.Uniform() < probabilityValue) soundLevel += gain * shakeEnergy;
    const double input = (2.0 * random.Uniform() - 1.0) * soundLevel;
    const double out = input - c0 * y1 - c1 * y2;
    y2 = y1;
    soundLevel *= soundDecayValue;
    // The first state holds this scaled difference, not the output.
    y1 = (out - y2) * 0.00003125;
    return out;
}

double MaracaModule::Evaluate(SynthModule* from) {
    caller = from;
    // A flagged module returns 0 and draws nothing from the run's generator.
    if (errorFlag) return 0.0;
    return Step(Run().Random());
}

void MaracaModule::SaveLines(PatchArchive& ar) { SaveMarkedLines(*this, ar, "MARI"); }

void MaracaModule::LoadParams(PatchArchive& ar) { LoadMarkedParams(*this, ar, "MARI"); }

int MaracaModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    // A length of 0 is returned when the shared generator's draws cannot be taken alone in a
    // block; a flagged module draws nothing, so its block is always allowed.
    return errorFlag || DrawsAloneInBlocks(*this) ? most : 0;
}

void MaracaModule::RunBlock(double* out, int n) {
    if (errorFlag) {
        // Flagged: the base class's block is used and Step is never reached.
        SynthModule::RunBlock(out, n);
        return;
    }
    // Fetched once: the block's samples draw from the same generator in sample order, as
    // successive Evaluate calls would.
    RandomGenerator& random = Run().Random();
    for (int j = 0; j < n; j++) out[j] = Step(random);
}
