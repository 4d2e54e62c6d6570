// The Reverb / Effects module: a comb filter over a circular line of whole
// samples, y = a0·x + a1·(the value D samples back), where the line holds
// the module's own output (feedback on: an echo that repeats and decays) or
// its input (feedback off: a single echo). Delay, a0 and a1 are expressions
// evaluated on every sample; a delay that outgrows the line enlarges it on
// the fly, keeping what it holds.
#pragma once
#include "engine/synth_module.h"

class DelayModule : public SynthModule {
public:
    static constexpr int32_t kFeedback = 1;        // bit of flags
    static constexpr int32_t kHeadroom = 22000;    // samples beyond the delay

    DelayModule(Patch* patch, int16_t x, int16_t y);
    ~DelayModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;
    void LoadParams(PatchArchive& ar) override;

    int32_t flags = kFeedback;  // bits other than feedback are kept as read
    ExprParam delay;            // seconds; its absolute value is used
    ExprParam a0;
    ExprParam a1;

    // The run's state.
    // The line keeps the last lineSize values; the storage under it holds
    // lineCapacity, grown by doubling so that a delay that keeps growing
    // costs time in proportion to its length, not to its square.
    double* line = nullptr;
    int32_t lineSize = 0;
    int32_t lineCapacity = 0;
    int64_t writes = 0;        // values written since the run began, up to lineCapacity
    int32_t position = 0;     // where the next value is written; moves down
    int32_t delaySamples = 0; // D
    double lastDelay = 0.0;   // the delay D was last computed for
    double sampleRate = 22050.0;

    static const KindSheet sheet;

private:
    // Makes the line `size` entries long, the most recent values keeping
    // their distance from the write position and the new entries reading
    // 0. When the new line cannot be
    // had: "Can't allocate delay buffer", the run is stopped, and false with
    // the line unchanged.
    bool GrowLine(int64_t size);
    // How many entries, from the write position up, may hold a value: the
    // others were never written and are zero.
    int64_t Held() const;
    // Calls span(index, distance, count) over the storage entries at
    // distances from..to-1 above the write position, in runs that do not
    // wrap.
    template <typename Span>
    void ForEachSpan(int64_t from, int64_t to, Span span) const;
};
