// A filter keeps no output per sample time: every read of it is one more
// step of its difference equation. These patches read a filter in the ways
// that show it, and the test steps its own copy of the equation the same
// number of times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/render_rig.h"

namespace {
// y[n] = a0 x[n] + a1 x[n-1] + b1 y[n-1], one step per read.
struct Biquad {
    double a0, a1, b1;
    double x1 = 0.0, y1 = 0.0;
    double Step(double x) {
        double y = a0 * x + a1 * x1 + b1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// The keyword lines of a 2nd-Order Filter with these coefficients.
std::string FiltLines(const char* a0, const char* a1, const char* b1) {
    return std::string("FLT 0\r\nFLTA0 ") + a0 + "\r\nFLTA1 " + a1 + "\r\nFLTA2 0\r\nFLTB1 " + b1 + "\r\nFLTB2 0";
}

// The first `count` samples of the patch at 22050 samples per second.
std::vector<int16_t> RenderFirst(int count, std::initializer_list<std::string> lines) {
    RenderRig rig;
    return rig.Render(PatchText(lines), count / 22050.0, 22050);
}

TEST(FilterReads, TwoLinksIntoTheOutputStepTheFilterTwicePerSample) {
    // The impulse is an expression of the time, so both reads of sample 0
    // see its 1.
    std::vector<int16_t> got = RenderFirst(5, {
        "MODS 3",
        "MOD mOut1 out (430 120 462 152)",
        "IN mFilt2 -> sig",
        "IN mFilt2 -> sig",
        "OUTPUT 1 22050 0 0 0 untitled.wav",
        "MOD mFilt2 filt (300 120 332 152)",
        "IN mExp3 -> sig",
        FiltLines("0.1", "0", "0.5"),
        "MOD mExp3 exp (170 120 202 152)",
        "EXP t == 0",
    });
    ASSERT_EQ(got.size(), 5u);
    Biquad filter{0.1, 0.0, 0.5};
    for (int i = 0; i < 5; i++) {
        double x = i == 0 ? 1.0 : 0.0;
        double first = filter.Step(x);
        double second = filter.Step(x);
        EXPECT_EQ(got[i], RenderRig::Stored(first + second)) << "sample " << i;
    }
    // The figures of a by-hand check: 0.25, 0.1125, ... of full scale.
    EXPECT_EQ(got[0], 8191);
    EXPECT_EQ(got[1], 3686);
}

TEST(FilterReads, AReadWhileAnExpressionStartsIsAStepToo) {
    // The Expression module after the filter evaluates its text once when
    // the run starts, at time 0: the filter (a moving average) takes the
    // impulse then, and again at the first sample.
    std::vector<int16_t> got = RenderFirst(3, {
        "MODS 4",
        OutputLines("mExp3"),
        "MOD mFilt2 filt (300 120 332 152)",
        "IN mExp4 -> sig",
        FiltLines("0.5", "0.5", "0"),
        "MOD mExp3 exp (360 120 392 152)",
        "IN mFilt2 -> sig",
        "EXP sig",
        "MOD mExp4 exp (170 120 202 152)",
        "EXP t == 0",
    });
    ASSERT_EQ(got.size(), 3u);
    Biquad filter{0.5, 0.5, 0.0};
    filter.Step(1.0);  // the start pass, at time 0
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(got[i], RenderRig::Stored(filter.Step(i == 0 ? 1.0 : 0.0))) << "sample " << i;
    EXPECT_EQ(got[0], 32767);
    EXPECT_EQ(got[1], 16383);
}

TEST(FilterReads, AReadUnderAPushedTimeStillSteps) {
    // The oscillator's waveform expression reads the filter through "am"
    // while the patch time is the oscillator's phase, 0 for a frequency of
    // 0, at every sample. The filter must still move on.
    std::vector<int16_t> got = RenderFirst(6, {
        "MODS 4",
        OutputLines("mOsc2"),
        "MOD mOsc2 osc (300 120 332 152)",
        "IN mFilt3 -> am",
        "OSCI 5",
        "OSCF 0",
        "OSCA 1",
        "OSCP 0",
        "WEXP am",
        "MOD mFilt3 filt (170 120 202 152)",
        "IN mExp4 -> sig",
        FiltLines("0.5", "0", "0.5"),
        "MOD mExp4 exp (40 120 72 152)",
        "EXP 0.5 + 0.5",
    });
    ASSERT_EQ(got.size(), 6u);
    // The oscillator's start pass reads the filter too, but the filter starts
    // after it (it comes later in the patch) and clears that step.
    Biquad filter{0.5, 0.0, 0.5};
    for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], RenderRig::Stored(filter.Step(1.0))) << "sample " << i;
    EXPECT_NE(got[0], got[5]);
}
}  // namespace
