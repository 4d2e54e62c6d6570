#include "modules/delay_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"

namespace {
const InputSpec delayInputs[] = {
    {"Signal to Delay", "sig", 0, 0, 65535},
    {"Control Signal", "ctl", 65535, 34952, 34952},
    {"Control Signal 1", "ctl1", 65535, 34952, 0},
    {"Control Signal 2", "ctl2", 65535, 34952, 0},
    {"Control Signal 3", "ctl3", 65535, 34952, 0},
};

enum Row { kRowFlags, kRowDelay, kRowA0, kRowA1, kRowCount };
const FieldSpec delayFields[kRowCount] = {
    {Member<&DelayModule::flags>(), "DELF", "1"},
    {Member<&DelayModule::delay>(), "DELd", "0.1"},
    {Member<&DelayModule::a0>(), "DELa0", "1.0"},
    {Member<&DelayModule::a1>(), "DELa1", "0.5"},
};

// "delay" is a plain text: a digits-only field could not take its own
// default, 0.1, nor an expression.
const SettingSpec delaySettings[] = {
    TextSetting(Member<&DelayModule::delay>(), "delay"),
    TextSetting(Member<&DelayModule::a0>(), "a0"),
    TextSetting(Member<&DelayModule::a1>(), "a1"),
    CheckSetting(Member<&DelayModule::flags>(), "Feedback", DelayModule::kFeedback),
};
const SettingsForm delayForm = {"Delay / Effects", 186, 65, nullptr, nullptr, delaySettings, CountOf(delaySettings)};

// A delay that is no number counts as none for that sample.
double Usable(double seconds) { return std::isfinite(seconds) ? seconds : 0.0; }

// Whole samples of a delay: trunc(|seconds × rate|), as a wide integer so a
// delay too long for any line can be told.
int64_t DelayInSamples(double seconds, double rate) {
    double d = std::fabs(seconds * rate);
    return d < 1.0e18 ? int64_t(d) : int64_t(1.0e18);
}

// The line a delay of `samples` asks for: the delay and some room beyond,
// so that a delay that grows a little does not grow the line each time.
// Near the longest line the room shrinks: any delay of up to 2^31-1
// samples gets its line (memory permitting), only a longer one is refused.
int64_t LineFor(int64_t samples) {
    return samples <= INT32_MAX ? std::min<int64_t>(samples + DelayModule::kHeadroom, INT32_MAX) : samples;
}
}  // namespace

const KindSheet DelayModule::sheet = {delayInputs, CountOf(delayInputs), delayFields, kRowCount,
                                      nullptr,     -1,                   &delayForm};

DelayModule::DelayModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kDelay, patch, x, y) {
    DeclareKind(sheet);
}

DelayModule::~DelayModule() { EndSynthesis(); }

bool DelayModule::GrowLine(int64_t size) {
    // A line is counted in 32-bit samples; one that cannot be had stops the
    // run.
    if (size > lineCapacity) {
        const int64_t capacity = std::min<int64_t>(std::max<int64_t>(size, int64_t(lineCapacity) * 2), INT32_MAX);
        if (size <= INT32_MAX) Claim(uint64_t(capacity) * sizeof(double), "samples of delay line", capacity);
        auto* grown = size <= INT32_MAX ? static_cast<double*>(AllocPtr(size_t(capacity) * sizeof(double))) : nullptr;
        if (!grown) {
            ReportError("Can't allocate delay buffer");
            if (PatchSession* editor = Session()) editor->AbortSynth();
            return false;
        }
        if (line) {
            // The values move to the front, each keeping its distance from
            // the write position; only what was ever written needs moving
            // (the rest of the new storage is zero already).
            ForEachSpan(0, Held(), [&](int64_t at, int64_t d, int64_t n) {
                std::memcpy(grown + d, line + at, size_t(n) * sizeof(double));
            });
            DisposePtr(line);
            Unclaim(uint64_t(lineCapacity) * sizeof(double));
        }
        line = grown;
        lineCapacity = int32_t(capacity);
        position = 0;
    }
    // Entries beyond the old line's length hold values it no longer kept
    // (the storage outlives it): they read 0, as a line made that long now
    // would give.
    ForEachSpan(lineSize, std::min<int64_t>(size, Held()), [&](int64_t at, int64_t, int64_t n) {
        std::memset(line + at, 0, size_t(n) * sizeof(double));
    });
    lineSize = int32_t(size);
    return true;
}

int64_t DelayModule::Held() const { return std::min<int64_t>(writes + 1, lineCapacity); }

template <typename Span>
void DelayModule::ForEachSpan(int64_t from, int64_t to, Span span) const {
    for (int64_t d = from; d < to;) {
        const int64_t at = (position + d) % lineCapacity;
        const int64_t n = std::min(to - d, int64_t(lineCapacity) - at);
        span(at, d, n);
        d += n;
    }
}

void DelayModule::StartSynthesis(SynthModule* from) {
    EndSynthesis();
    SynthModule::StartSynthesis(from);
    sampleRate = SampleRate();
    const double seconds = Usable(delay.value);
    const int64_t samples = DelayInSamples(seconds, sampleRate);
    if (!GrowLine(LineFor(samples))) return;
    delaySamples = int32_t(samples);
    lastDelay = seconds;
    position = 0;
}

double DelayModule::Evaluate(SynthModule* from) {
    if (!line) return 0.0;
    const double seconds = Usable(EvalParam(delay, from, true));
    const double gain0 = EvalParam(a0, from, true);
    const double gain1 = EvalParam(a1, from, true);

    if (seconds != lastDelay) {
        const int64_t samples = DelayInSamples(seconds, sampleRate);
        if (samples > lineSize && !GrowLine(LineFor(samples))) return 0.0;
        // The line never shrinks; a shorter delay only reads nearer.
        delaySamples = int32_t(samples);
        lastDelay = seconds;
    }

    const double x = SumInputs(0, from);
    // Written downward, so the entry D above the write position was written
    // D samples ago. D never exceeds the line's size, nor the line its
    // storage, so one wrap is enough.
    // A delay of 0 reads a whole line back, as the line's own length does.
    int64_t read = int64_t(position) + (delaySamples == 0 ? lineSize : delaySamples);
    if (read >= lineCapacity) read -= lineCapacity;
    const double y = line[read] * gain1 + x * gain0;
    line[position] = (flags & kFeedback) ? y : x;
    position = position == 0 ? lineCapacity - 1 : position - 1;
    if (writes < lineCapacity) writes += 1;
    return y;
}

// A delay setting that changes runs sample by sample: its line may have to
// grow at any sample, and a line that cannot grow ends the run at that very
// sample, which a block computed ahead could not take back.
int DelayModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    // Without a line Evaluate pulls nothing.
    if (!line) return most;
    if (!IsKept(delay) || Usable(delay.value) != lastDelay) return 0;
    return PrepareReads({&a0, &a1}, 0, most);
}

void DelayModule::RunBlock(double* out, int n) {
    if (!line) {
        SynthModule::RunBlock(out, n);
        return;
    }
    double g0[kBlockSize], g1[kBlockSize];
    WithParamBlock(a0, g0, n, [&](auto gain0At) {
        WithParamBlock(a1, g1, n, [&](auto gain1At) {
            SumInputsBlock(0, out, n);
            // Sample by sample as Evaluate, so a delay shorter than the
            // block reads what the block wrote a few samples before.
            double* const values = line;
            const int64_t capacity = lineCapacity;
            const int64_t distance = delaySamples == 0 ? lineSize : delaySamples;
            const bool feedback = flags & kFeedback;
            int64_t at = position;
            for (int j = 0; j < n; j++) {
                int64_t read = at + distance;
                if (read >= capacity) read -= capacity;
                const double x = 0.0 + out[j];
                const double y = values[read] * gain1At(j) + x * gain0At(j);
                values[at] = feedback ? y : x;
                at = at == 0 ? capacity - 1 : at - 1;
                out[j] = y;
            }
            position = int32_t(at);
            writes = std::min<int64_t>(writes + n, lineCapacity);
        });
    });
}

void DelayModule::EndSynthesis() {
    if (line) DisposePtr(line);
    Unclaim(claimedBytes);
    line = nullptr;
    lineSize = 0;
    lineCapacity = 0;
    writes = 0;
}

void DelayModule::LoadParams(PatchArchive& ar) {
    const char* next = PeekLine(ar);
    if (next && std::strncmp(next, "DEL ", 4) == 0) {
        // The older form: delay, a gain g shared between the direct and the
        // delayed signal, and the feedback switch on one line.
        char text[kLineBufferSize];
        ReadKeywordLine(ar, "DEL", text);
        double seconds = 0.0, g = 0.0;
        int feedback = 0;
        std::sscanf(text, "DEL %lf %lf %d", &seconds, &g, &feedback);
        SetParamTextf(delay, "%g", seconds);
        SetParamTextf(a0, "%g", 1.0 / (g + 1.0));
        SetParamTextf(a1, "%g", g / (g + 1.0));
        flags = feedback != 0 ? kFeedback : 0;
        return;
    }
    SynthModule::LoadParams(ar);
}
