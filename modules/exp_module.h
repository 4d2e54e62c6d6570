// The Expression module: its output is the value of one expression on every
// sample. With sixteen input slots that the expression reads by short name
// it serves as a free-form mixer, waveshaper or control generator.
#pragma once
#include "engine/synth_module.h"

class ExpModule : public SynthModule {
public:
    ExpModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    const char* GetLabel() override;

    // "sig", "sig1" .. "sig15": the slots of the Expression module; the
    // Global Variable Assignment has the first four.
    static constexpr int kSignalInputCount = 16;
    static const InputSpec signalInputs[kSignalInputCount];

    static const KindSheet sheet;

    ExprParam expression;
};
