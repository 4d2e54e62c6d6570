// The plucked string: a delay line of N samples filled with a noise burst,
// a two-point weighted average in the loop (its weight stretches the decay),
// a loss factor (shortens it) and a first-order all-pass that tunes the loop
// to the exact pitch. Everything is worked out when a run or a note starts;
// a sample then costs a few multiplications and one delay-line access.
#pragma once
#include "engine/synth_module.h"

class PluckModule : public SynthModule {
public:
    PluckModule(Patch* patch, int16_t x, int16_t y);
    ~PluckModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;

    // The loop constants for a frequency, duration and decay at a sampling
    // rate, before the delay line is made.
    struct Loop {
        double period = 0.0;  // P, samples per cycle
        double gain = 0.0;    // G, wanted loop gain per period
        double plain = 0.0;   // H, gain of the plain two-point average
        double rho = 1.0;     // loss factor
        double stretch = 0.5; // S
        double delta = 0.0;   // fractional delay the all-pass supplies
        double allpass = 0.0; // C
        int32_t length = 0;   // N
        bool usable = false;  // a line of at least two samples can be made
        bool inRange = false; // S, rho and C are where the loop is stable
    };
    static Loop Design(double frequency, double duration, double decayDb, double rate);

    int32_t variant = 0;
    ExprParam frequency;
    ExprParam duration;
    ExprParam amplitude;
    ExprParam decay;

    double lengthInSamples = 0.0;
    double rho = 1.0;
    double stretch = 0.5;
    double oneMinusStretch = 0.5;
    double allpass = 0.0;
    double x1 = 0.0;
    double u1 = 0.0;
    double y1 = 0.0;
    int32_t lineLength = 0;
    int32_t count = 0;
    double* line = nullptr;
    int32_t position = 0;
    int32_t errorFlag = 0;

    static const KindSheet sheet;

private:
    void FillBurst(double peak);
    void ReleaseLine();
};
