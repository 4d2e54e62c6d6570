// The Smoother: the mean of this input and the previous one. The previous
// input survives from one run to the next.
#pragma once
#include "engine/synth_module.h"

class SmoothModule : public SynthModule {
public:
    SmoothModule(Patch* patch, int16_t x, int16_t y);
    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;

    double previousInput = 0.0;

    static const KindSheet sheet;
};
