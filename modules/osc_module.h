// The Oscillator: a phase that advances by frequency × sample period on every
// new sample time, mapped through one of six waveforms. Frequency, amplitude
// and start phase are expressions, so modulation is written into them; the
// four input slots exist only so that those expressions can name them.
#pragma once
#include "engine/synth_module.h"

class OscModule : public SynthModule {
public:
    enum Waveform : int32_t { kSine = 0, kSawtooth, kSquare, kTriangle, kBLSquare, kExpression };

    OscModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void CopyParams(SynthModule* other) override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    int32_t waveform = kSine;
    ExprParam waveExpr;   // used only by the expression waveform
    ExprParam frequency;
    ExprParam amplitude;
    ExprParam startPhase;
    double phase = 0.0;        // cycles, in (-1, 1)
    double lastTime = -1.0;    // patch time of the last computed sample
    double lastOutput = -1.0;
    double samplePeriod = 1.0 / 22050.0;  // taken from the run at start

    static const KindSheet sheet;

private:
    // The waveforms other than the sine, kept out of the per-sample path of
    // the commonest one.
    double OtherWave(SynthModule* from);
    // Advances the phase by one sample at frequency f: the waveform's value.
    double Step(double f, SynthModule* from);
};
