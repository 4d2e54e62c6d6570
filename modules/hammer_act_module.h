// The Hammer Actuator: strikes or damps one key of a Hammer Bank, found by
// bank number, when its trigger becomes positive. It sounds nothing (its
// output is 0), so it is linked into the path the Output module pulls,
// usually inside an instrument that a score plays.
#pragma once
#include "engine/synth_module.h"

class HammerActModule : public SynthModule {
public:
    HammerActModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    ExprParam bank;
    ExprParam key;
    ExprParam trigger;
    ExprParam velocity;
    ExprParam undamp;
    int32_t bankValue = 0;
    int32_t triggered = 0;

    static const KindSheet sheet;
};
