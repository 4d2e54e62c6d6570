// The Amplifier: its input times a gain plus an offset, both expressions
// that may read the four control slots by name.
#pragma once
#include "engine/synth_module.h"

class AmpModule : public SynthModule {
public:
    AmpModule(Patch* patch, int16_t x, int16_t y);
    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void LoadParams(PatchArchive& ar) override;

    ExprParam amplify;
    ExprParam offset;

    static const KindSheet sheet;
};
