// Sample and Hold: takes its input once at each rise of the trigger to 0.5
// or more and holds it until the next rise.
#pragma once
#include "engine/synth_module.h"

class SHoldModule : public SynthModule {
public:
    SHoldModule(Patch* patch, int16_t x, int16_t y);
    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;

    int32_t holding = 0;
    double heldValue = 0.0;  // what a new unit gives before its first trigger

    static const KindSheet sheet;
};
