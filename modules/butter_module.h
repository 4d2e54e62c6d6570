// The Butterworth Filter: a second-order low-pass, high-pass, band-pass or
// band-reject section. Its coefficients follow a frequency and a bandwidth
// expression and are recomputed only when either value changes, so a filter
// with fixed settings costs a handful of multiplications per sample.
#pragma once
#include "engine/synth_module.h"

class ButterModule : public SynthModule {
public:
    enum FilterType : int32_t { kLowPass = 0, kHighPass = 1, kBandPass = 2, kBandReject = 3 };
    // A file may hold a type the dialog does not offer; such a filter is
    // silent.

    ButterModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void LoadParams(PatchArchive& ar) override;

    static const KindSheet sheet;

    ExprParam frequency;  // cut-off or centre frequency, cycles per second
    ExprParam bandwidth;  // cycles per second (band types; 0 silences every type)
    int32_t type = kBandPass;

    // The values the coefficients were last computed for.
    double lastFrequency = -1.0;
    double lastBandwidth = -1.0;
    double angleScale = 0.0;  // pi times the sample period
    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
    double b1 = 0.0, b2 = 0.0;
    double w1 = 0.0, w2 = 0.0;  // direct form II state

private:
    void ComputeCoefficients(double f, double bw);
    double Step(double f, double bw, double x, double& s1, double& s2);
};
