// The Mixer: the mean of everything linked into it, not the sum.
#pragma once
#include "engine/synth_module.h"

class MixModule : public SynthModule {
public:
    MixModule(Patch* patch, int16_t x, int16_t y);
    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    static const KindSheet sheet;
};
