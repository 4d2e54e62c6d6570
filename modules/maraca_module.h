// The maraca: a stochastic model of a shaken gourd full of beans. One shake
// of 20 cycles per second pumps energy in, the energy decays, random bean
// collisions turn part of it into a sound level, the level scales white
// noise, and a two-pole resonance stands for the gourd. Every run, or every
// note of an instrument copy, is one shake.
#pragma once
#include "engine/synth_module.h"

class RandomGenerator;

class MaracaModule : public SynthModule {
public:
    MaracaModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    ExprParam resonanceFrequency;
    ExprParam resonancePole;
    ExprParam probability;
    ExprParam systemDecay;
    ExprParam soundDecay;

    // The five values, taken once at start.
    double frequencyValue = 0.0;
    double poleValue = 0.0;
    double probabilityValue = 0.0;
    double systemDecayValue = 0.0;
    double soundDecayValue = 0.0;
    int32_t beanCount = 64;
    double gain = 1.875;
    double shakeAngle = 0.0;
    double shakeEnergy = 0.0;
    double soundLevel = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double shakeStep = 0.0;  // radians the shake advances per sample
    int32_t errorFlag = 0;   // a setting that is no number: silent

    static const KindSheet sheet;

private:
    double Step(RandomGenerator& random);
};
