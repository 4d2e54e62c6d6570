// The 2nd-Order Filter: a biquad whose five coefficients are expressions
// evaluated on every sample, so they can follow control signals.
//   y[n] = a0 x[n] + a1 x[n-1] + a2 x[n-2] + b1 y[n-1] + b2 y[n-2]
// The feedback terms are added: a stable low-pass has negative b values.
#pragma once
#include "engine/synth_module.h"

class FiltModule : public SynthModule {
public:
    FiltModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void LoadParams(PatchArchive& ar) override;

    static const KindSheet sheet;
    ExprParam a0, a1, a2;  // feed-forward coefficients
    ExprParam b1, b2;      // feedback coefficients (added)
    int32_t reserved = 0;  // kept in the file ("FLT" line) and copied, never used

    // Sample history, cleared at the start of a run.
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;
};
