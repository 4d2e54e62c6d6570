// The Reverb / Effects module: its impulse responses, a delay that changes
// during a run, its patch-file lines (the older DEL form too) and a delay
// too long for any line.
#include "modules/delay_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

class Delay : public ModuleRig {
protected:
    // A delay fed by a unit impulse at the first sample.
    DelayModule* AddDelay(const char* seconds, int32_t flags, const char* a0 = "1.0", const char* a1 = "0.5") {
        DelayModule* d = Add<DelayModule>(kDelay);
        d->SetParamText(d->delay, seconds);
        d->SetParamText(d->a0, a0);
        d->SetParamText(d->a1, a1);
        d->flags = flags;
        d->AddLink(AddProbe({1.0, 0.0}), 0);
        return d;
    }
};

struct ImpulseCase {
    const char* name;
    const char* seconds;
    int32_t flags;
    int samples;                      // how long to listen
    std::map<int, double> nonZero;    // every other sample is 0
};

TEST_F(Delay, ImpulseResponses) {
    // At 22050 samples per second 0.1 s is 2205 samples; a delay of 0 reads
    // what was written a whole line (22000 samples) earlier.
    const ImpulseCase cases[] = {
        {"FeedbackOn", "0.1", 1, 9000, {{0, 1.0}, {2205, 0.5}, {4410, 0.25}, {6615, 0.125}, {8820, 0.0625}}},
        {"FeedbackOff", "0.1", 0, 9000, {{0, 1.0}, {2205, 0.5}}},
        {"NegativeDelay", "-0.1", 1, 9000, {{0, 1.0}, {2205, 0.5}, {4410, 0.25}, {6615, 0.125}, {8820, 0.0625}}},
        {"ZeroWithFeedback", "0", 1, 44001, {{0, 1.0}, {22000, 0.5}, {44000, 0.25}}},
        {"ZeroWithoutFeedback", "0", 0, 44001, {{0, 1.0}, {22000, 0.5}}},
        {"NotANumberCountsAsZero", "sqrt(-1)", 1, 22001, {{0, 1.0}, {22000, 0.5}}},
        // Other bits of the flags are kept and do not matter to the sound.
        {"OtherFlagBits", "0.1", 0x100, 4411, {{0, 1.0}, {2205, 0.5}}},
    };
    for (const ImpulseCase& c : cases) {
        SCOPED_TRACE(c.name);
        DelayModule* d = AddDelay(c.seconds, c.flags);
        Start();
        std::vector<double> y = Render(d, c.samples);
        for (int i = 0; i < c.samples; i++) {
            auto it = c.nonZero.find(i);
            ASSERT_EQ(y[i], it == c.nonZero.end() ? 0.0 : it->second) << "sample " << i;
        }
        Root().EndAll();
    }
}

TEST_F(Delay, StartSizesTheLineForTheDelayPlusHeadroom) {
    DelayModule* d = AddDelay("0.1", 1);
    Start();
    EXPECT_EQ(d->delaySamples, 2205);
    EXPECT_EQ(d->lineSize, 24205);
    Root().EndAll();
    EXPECT_EQ(d->line, nullptr);
    EXPECT_EQ(d->lineSize, 0);
}

TEST_F(Delay, RaisingTheDelayDuringARunKeepsTheEcho) {
    // Echoes every 0.1 s until half a second; from then on the delay is 2 s
    // (44100 samples), and what the line held comes back 2 s later.
    DelayModule* d = AddDelay("cond(t < 0.5, 0.1, 2)", 1);
    Start();
    const int n = 100000;
    std::vector<double> y = Render(d, n);
    EXPECT_EQ(d->lineSize, 44100 + 22000);  // enlarged once, for 2 s

    // y[i] = x[i] + 0.5 y[i - D(i)], D(i) the delay in samples at sample i.
    std::vector<double> expected(n, 0.0);
    for (int i = 0; i < n; i++) {
        const int delay = i < 11025 ? 2205 : 44100;
        expected[i] = (i == 0 ? 1.0 : 0.0) + (i >= delay ? 0.5 * expected[i - delay] : 0.0);
    }
    for (int i = 0; i < n; i++) ASSERT_EQ(y[i], expected[i]) << "sample " << i;
    EXPECT_EQ(y[44100], 0.5);
    EXPECT_EQ(y[44100 + 2205], 0.25);
    EXPECT_EQ(y[88200], 0.25);
}

TEST_F(Delay, GainsAndInputFollowTheirExpressions) {
    // y[n] = a0 x[n] + a1 y[n - 3] with a ramp input and gains read from a
    // control input.
    DelayModule* d = Add<DelayModule>(kDelay);
    d->SetParamText(d->delay, "3 / r");
    d->SetParamText(d->a0, "ctl");
    d->SetParamText(d->a1, "-0.75");
    d->AddLink(AddProbe({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0);
    d->AddLink(AddProbe({0.5}), 1);
    Start();
    std::vector<double> y = Render(d, 10);
    std::vector<double> expected(10);
    for (int i = 0; i < 10; i++) expected[i] = 0.5 * (i + 1) + (i >= 3 ? -0.75 * expected[i - 3] : 0.0);
    for (int i = 0; i < 10; i++) EXPECT_DOUBLE_EQ(y[i], expected[i]) << "sample " << i;
}

TEST_F(Delay, EveryCallAdvancesTheLine) {
    // No cache per patch time: a delay asked twice at one time has moved on
    // by two samples.
    DelayModule* d = AddDelay("2 / r", 0);
    Start();
    EXPECT_EQ(d->EvaluateAt(nullptr, 0.0), 1.0);
    EXPECT_EQ(d->EvaluateAt(nullptr, 0.0), 0.0);
    EXPECT_EQ(d->EvaluateAt(nullptr, 0.0), 0.5);
}

class DelayTooLong : public Delay {
protected:
    // A delay that asks for more than 2^31 - 1 samples after `goodSamples`
    // samples stops the run; its output is 0 from then on, and the line it
    // had is kept, never written past.
    void Check(const char* seconds, int goodSamples, int32_t lineKept) {
        LogCapture log;
        editor.Run().state = PatchSession::Synthesizing;
        DelayModule* d = AddDelay(seconds, 1);
        Start();
        std::vector<double> y = Render(d, 30);
        EXPECT_TRUE(log.Contains("ERROR: Can't allocate delay buffer")) << log.Text();
        EXPECT_EQ(editor.GetState(), PatchSession::Failed);
        for (int i = 0; i < 30; i++) EXPECT_EQ(y[i], i == 0 && goodSamples > 0 ? 1.0 : 0.0) << "sample " << i;
        EXPECT_EQ(d->lineSize, lineKept);
        Root().EndAll();
    }
};

TEST_F(DelayTooLong, AtStart) { Check("100000", 0, 0); }  // 2.2e9 samples
TEST_F(DelayTooLong, DuringTheRun) { Check("cond(t < 0.001, 0.1, 100000)", 23, 24205); }

TEST_F(Delay, PatchLines) {
    EXPECT_EQ(LinesOf(Add<DelayModule>(kDelay)),
              "MOD mDelay2 delay (10 60 42 92)\r\nDELF 1\r\nDELd 0.1\r\nDELa0 1.0\r\nDELa1 0.5\r\n");

    struct {
        const char* name;
        const char* lines;
        const char* delay;
        const char* a0;
        const char* a1;
        int32_t flags;
    } cases[] = {
        {"Current", "DELF 0\r\nDELd 0.25 * ctl\r\nDELa0 0.7\r\nDELa1 -0.3\r\n", "0.25 * ctl", "0.7", "-0.3", 0},
        {"OtherFlagBitsKept", "DELF 6\r\nDELd 1\r\nDELa0 1\r\nDELa1 1\r\n", "1", "1", "1", 6},
        {"FlagsWithoutNumber", "DELF\r\nDELd 2\r\n", "2", "1.0", "0.5", 1},
        {"WithoutFlagsLine", "DELd 0.3\r\nDELa1 0.2\r\n", "0.3", "1.0", "0.2", 1},
        {"Older", "DEL 0.2 1 1\r\n", "0.2", "0.5", "0.5", 1},
        {"OlderWithoutFeedback", "DEL 0.05 3 0\r\n", "0.05", "0.25", "0.75", 0},
        {"OlderWithMissingNumbers", "DEL 0.2\r\n", "0.2", "1", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host2;
        PatchSession editor2;
        editor2.AddObserver(&host2);
        auto* back =
            LoadOne<DelayModule>(editor2, kDelay, std::string("MOD mDelay1 delay (0 0 32 32)\r\n") + c.lines);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->delay.text, c.delay);
        EXPECT_STREQ(back->a0.text, c.a0);
        EXPECT_STREQ(back->a1.text, c.a1);
        EXPECT_EQ(back->flags, c.flags);
        // Reading the older line is no change to the document.
        EXPECT_EQ(host2.modifiedMarks, 0);
    }
}

}  // namespace
