// The Envelope Generator: attack, decay, sustain and release, each a straight
// line whose length is a fraction of a duration expression. It starts with
// the run, or inside an instrument copy with the note; it has no retrigger.
#pragma once
#include "engine/synth_module.h"

class EnvModule : public SynthModule {
public:
    enum Segment : int32_t { kIdle = 0, kAttack, kDecay, kSustain, kRelease };

    EnvModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    // Segment times are fractions of the duration; the release falls from
    // the sustain level to 0.
    double attackTime = 0.1;
    double decayTime = 0.2;
    double sustainTime = 0.6;
    double releaseTime = 0.1;
    double attackLevel = 1.0;
    double decayLevel = 0.7;
    double sustainLevel = 0.6;
    ExprParam duration;  // seconds, evaluated once at start
    double segmentStart = 0.0;
    double timeScale = 1.0;
    double durationValue = 0.0;
    int32_t segment = kIdle;

    static const KindSheet sheet;

private:
    // The level at patch time t; moves on to the next segment when one has
    // run its time.
    double Level(double t);
};
