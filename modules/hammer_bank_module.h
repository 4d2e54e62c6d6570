// The Hammer Bank: 128 keys, each with its own envelope (a linear attack, an
// exponential decay while undamped, a 20 ms linear release once damped) and
// either a waveform expression or its own copy of the instrument linked into
// "i1". It sounds the sum of its keys. Hammer Actuators strike its keys by
// bank number through their run's registry, so they need no link.
#pragma once
#include <cstdint>

#include "engine/synth_run.h"
#include "engine/synth_module.h"

class Patch;

constexpr int kHammerKeyCount = 128;

// One key.
struct HammerVoice {
    Patch* instrument;      // the key's own instrument copy, or none
    double amplitude;       // envelope value; sounds while above 0 or attacking
    double decayFactor;     // per sample
    double frequency;
    double amplitudeScale;
    double undamp;          // of the last strike; damped when undamp + sustain = 0
    double phase;           // cycles, for the waveform expression
    double attackTime;      // seconds
    double peak;            // amplitude scale x velocity of the last strike
    double attackIncrement;
    double releaseDecrement;
    int32_t attackCount;
    int32_t attackLength;
    int32_t releaseCount;
    int32_t releaseLength;
    int32_t attacking;
    int32_t releasing;
};

// The four control slots of both hammer kinds, which their expressions read
// by name.
extern const InputSpec hammerControlInputs[4];

// How a strike climbs from where its key stands.
enum class StrikeClimb {
    // A Hammer Actuator's: the new note's attack (its peak over the attack
    // length less one, a step a sample) is added to the key's level, so
    // strikes of a key that still sounds add up.
    Adding,
    // A keyboard's: from the key's level to the new note's peak in the
    // attack's time, never above it, however often the key is struck.
    ToPeak,
};

// Strikes (undamp > 0) or damps (undamp <= 0) a key of a bank running in
// `run`. A strike ends a release under way: the key sounds its new note
// whole. An unknown bank or a key outside 0..127 is ignored.
void StrikeHammer(SynthRun& run, int32_t bank, int32_t key, double velocity, double undamp,
                  StrikeClimb climb = StrikeClimb::Adding);
// Releases a key at once (its 20 ms release from where it stands, undamp
// 0), whatever the bank's sustain expression says: a keyboard's note-off in
// a live run. An unknown bank, a key outside 0..127 or a silent key is left
// as it is.
void ReleaseHammer(SynthRun& run, int32_t bank, int32_t key);
// Starts a key's release from its present amplitude.
void BeginRelease(HammerVoice& v);

class HammerBankModule : public SynthModule {
public:
    HammerBankModule(Patch* patch, int16_t x, int16_t y);
    ~HammerBankModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    double GetPField(int n) override;
    double GetKeyAmp() override;
    double GetKeyNumber() override;
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    ExprParam bankNumber;
    ExprParam keyFrequency;
    ExprParam keyAmplitude;
    ExprParam keyAttack;
    ExprParam keyDecay;
    ExprParam sustain;
    ExprParam waveform;
    int32_t bankNumberValue = 0;
    HammerVoice* voices = nullptr;
    double currentKey = 0.0;
    double currentAmplitude = 0.0;
    HammerVoice* currentVoice = nullptr;
    double lastTime = -1.0;
    double lastOutput = -1.0;
    double samplePeriod = 1.0 / 22050.0;
    // The module that asked for this bank's value: p-fields other than
    // 4, 5 and 6 go on to it, also while the bank's own waveform expression
    // (which sees the bank as its caller) runs.
    SynthModule* outerCaller = nullptr;

    static const KindSheet sheet;

private:
    void ReleaseVoices();
    // The waveform's values at the key's phases ph[0..n), the key being
    // currentVoice: what Evaluate computes for it sample by sample.
    void WaveformBlock(const double* ph, double* out, int n);
    // Whether the sustain is kept through the prepared block, and the keys
    // sounding at its start, in key order.
    bool sustainKept = true;
    int soundingCount = 0;
    uint8_t soundingKeys[kHammerKeyCount] = {};
    // The list holds from the last block on while no sample was pulled and
    // the run's strike count is still strikesSeen.
    bool soundingKnown = false;
    uint64_t strikesSeen = 0;
};
