// The Inverter: the negated sum of its inputs.
#pragma once
#include "engine/synth_module.h"

class InvModule : public SynthModule {
public:
    InvModule(Patch* patch, int16_t x, int16_t y);
    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    static const KindSheet sheet;
};
