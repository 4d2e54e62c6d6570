// The Threshhold Unit: 1 while its input reaches the cutoff, else 0.
#pragma once
#include "engine/synth_module.h"

class ThreshModule : public SynthModule {
public:
    ThreshModule(Patch* patch, int16_t x, int16_t y);
    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;

    ExprParam cutoff;

    static const KindSheet sheet;
};
