// The Noise Generator: uniform white noise in (0, 1) from a generator of its
// own, seeded at every start from a fixed seed (the same noise every run)
// or from the clock.
#pragma once
#include "engine/synth_module.h"

class NoiseModule : public SynthModule {
public:
    NoiseModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    int32_t randomize = 1;  // seed from the clock at every start
    int32_t seed = 1;       // the seed when randomize is off
    int32_t state = 1;      // the generator, 1 .. 2^31-2 while running

    static const KindSheet sheet;
};
