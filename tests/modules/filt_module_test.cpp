/*
 * Tests the second-order filter, y = a0 x + a1 x1 + a2 x2 + b1 y1 + b2 y2 with the feedback terms
 * added. Parameterised cases each build a SignalRig, set the five coefficient texts, link a source
 * into slot 0 and compare the pulled samples exactly. Other tests drive a coefficient from a
 * control input, read the filter twice in one sample and restart the run.
 */
#include "modules/filt_module.h"

#include <gtest/gtest.h>

#include "tests/modules/signal_rig.h"

namespace {
struct BiquadCase {
    const char* name;
    const char *a0, *a1, *a2, *b1, *b2;
    TestSource::Signal input;
    std::vector<double> expected;
};
// This makes gtest print only the case name for a failing parameter.
void PrintTo(const BiquadCase& c, std::ostream* os) { *os << c.name; }

class FiltResponse : public ::testing::TestWithParam<BiquadCase> {};

TEST_P(FiltResponse, FollowsTheDifferenceEquation) {
    const BiquadCase& c = GetParam();
    SignalRig rig;
    auto* filt = rig.Add<FiltModule>(kFilt);
    filt->SetParamText(filt->a0, c.a0);
    filt->SetParamText(filt->a1, c.a1);
    filt->SetParamText(filt->a2, c.a2);
    filt->SetParamText(filt->b1, c.b1);
    filt->SetParamText(filt->b2, c.b2);
    filt->AddLink(rig.Source(c.input), 0);
    rig.Start();
    // The number of samples pulled comes from the length of the expected list.
    std::vector<double> y = rig.Pull(filt, int(c.expected.size()));
    for (size_t i = 0; i < y.size(); i++) EXPECT_DOUBLE_EQ(y[i], c.expected[i]) << "sample " << i;
}

// Each case's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FiltResponse,
    ::testing::Values(
        // The defaults are a two-point moving average.
        BiquadCase{"DefaultsOnAStep", "0.5", "0.5", "0", "0", "0", Step(), {0.5, 1, 1, 1}},
        // Feedback is added, not subtracted.
        BiquadCase{"FeedbackAdded", "1", "0", "0", "0.5", "0", Impulse(), {1, 0.5, 0.25, 0.125, 0.0625}},
        BiquadCase{"SecondFeedbackTap", "1", "0", "0", "0", "0.5", Impulse(), {1, 0, 0.5, 0, 0.25}},
        BiquadCase{"SecondInputTap", "0", "0", "1", "0", "0", Impulse(), {0, 0, 1, 0, 0}},
        BiquadCase{"AllTaps", "1", "2", "3", "0.5", "-0.25", Values({1, 2}),
                   // y0 = 1; y1 = 2 + 2 + 0.5; y2 = 4 + 3 + 2.25 - 0.25; y3 = 6 + 4.5 - 1.125
                   {1, 4.5, 9, 9.375}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Filt, CoefficientsFollowAControlSignalEverySample) {
    SignalRig rig;
    auto* filt = rig.Add<FiltModule>(kFilt);
    // The control signal arrives in slot 1. With a1 at 0 the output is step × control each sample,
    // and 0 once the control values run out.
    filt->SetParamText(filt->a0, "ctl");
    filt->SetParamText(filt->a1, "0");
    filt->AddLink(rig.Source(Step()), 0);
    filt->AddLink(rig.Source(Values({1, 2, 3})), 1);
    rig.Start();
    EXPECT_EQ(rig.Pull(filt, 4), (std::vector<double>{1, 2, 3, 0}));
}

TEST(Filt, EveryReadIsOneMoreStep) {
    // Two readers in one sample: the first gets step 2i, the second step
    // 2i + 1 of the same history, each fed what the source says then.
    SignalRig rig;
    auto* filt = rig.Add<FiltModule>(kFilt);
    filt->SetParamText(filt->a1, "0");
    filt->SetParamText(filt->b1, "0.5");
    TestSource* source = rig.Source(Values({1, 0, 0}));
    filt->AddLink(source, 0);
    // Two links into out's slot 0 make out read the filter twice per sample.
    rig.out->AddLink(filt, 0);
    rig.out->AddLink(filt, 0);
    rig.Start();
    // y = 0.5 x + 0.5 y1 over the inputs 1, 1, 0, 0, 0, 0:
    // 0.5, 0.75, 0.375, 0.1875, 0.09375, 0.046875.
    EXPECT_DOUBLE_EQ(rig.At(rig.out, 0), 0.5 + 0.75);
    EXPECT_DOUBLE_EQ(rig.At(rig.out, 1), 0.375 + 0.1875);
    EXPECT_DOUBLE_EQ(rig.At(rig.out, 2), 0.09375 + 0.046875);
    // That is three samples times two reads, and each read evaluates the source once.
    EXPECT_EQ(source->evaluations, 6);
}

TEST(Filt, ANewRunStartsFromSilence) {
    SignalRig rig;
    auto* filt = rig.Add<FiltModule>(kFilt);
    filt->AddLink(rig.Source(Step()), 0);
    rig.Start();
    rig.Pull(filt, 5);
    // After five steps of the step input, Start clears the history, so the first sample is again
    // 0.5 × 1 + 0.5 × 0 rather than 1.
    rig.Start();
    EXPECT_DOUBLE_EQ(rig.At(filt, 0), 0.5);
}
}  // namespace
