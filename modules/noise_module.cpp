#include "modules/noise_module.h"

#include <cstdio>
#include <ctime>

#include "engine/patch_archive.h"
#include "engine/runtime.h"

namespace {
// Both settings share the RND line, written and read by hand.
const FieldSpec noiseFields[] = {
    {Member<&NoiseModule::randomize>(), nullptr, "1"},
    {Member<&NoiseModule::seed>(), nullptr, "1"},
};

const SettingSpec noiseSettings[] = {
    IntegerSetting(Member<&NoiseModule::seed>(), "Seed"),
    CheckSetting(Member<&NoiseModule::randomize>(), "Randomize"),
};
const SettingsForm noiseForm = {"Noise Generator", 186, 49, nullptr, nullptr, noiseSettings, CountOf(noiseSettings)};
}  // namespace

// The one slot is the base's "Audio Signal", which the noise does not read.
const KindSheet NoiseModule::sheet = {nullptr, 0, noiseFields, CountOf(noiseFields), nullptr, -1, &noiseForm};

NoiseModule::NoiseModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kNoise, patch, x, y) {
    DeclareKind(sheet);
}

double NoiseModule::Evaluate(SynthModule* from) {
    // Every call advances the generator: two inputs fed by one Noise
    // Generator get different values.
    caller = from;
    state = NextParkMiller(state);
    return state * 4.656612875245797e-10;
}

void NoiseModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    state = randomize ? int32_t(std::time(nullptr)) : seed;
    // A state that is a multiple of the modulus would stay there for ever
    // (0, or 2^31 - 1 for ever after -(2^31 - 1)): it starts from 1.
    if (state == 0 || state == -2147483647) state = 1;
}

void NoiseModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    WriteLine(ar, "RND %d %d\r", randomize ? 1 : 0, seed);
}

void NoiseModule::LoadParams(PatchArchive& ar) {
    char line[kLineBufferSize];
    if (!ReadKeywordLine(ar, "RND", line)) return;
    int on = 1, number = 0;
    std::sscanf(line, "RND %d %d", &on, &number);
    randomize = on > 0 ? 1 : 0;
    seed = number;
}

// The generator is the module's own: no other module draws from it.
int NoiseModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return most;
}

void NoiseModule::RunBlock(double* out, int n) {
    int32_t s = state;
    for (int j = 0; j < n; j++) {
        s = NextParkMiller(s);
        out[j] = s * 4.656612875245797e-10;
    }
    state = s;
}
