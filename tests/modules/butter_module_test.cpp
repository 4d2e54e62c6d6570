#include "modules/butter_module.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/signal_rig.h"

namespace {
constexpr double kPi = 3.141592653589793;

ButterModule* MakeButter(SignalRig& rig, int32_t type, const char* frequency, const char* bandwidth) {
    auto* butter = rig.Add<ButterModule>(kButter);
    butter->type = type;
    butter->SetParamText(butter->frequency, frequency);
    butter->SetParamText(butter->bandwidth, bandwidth);
    return butter;
}

TEST(Butter, LowPassAtAQuarterOfTheRate) {
    // At rate / 4 the tangent is 1: c = 1, and the feedback tap b1 vanishes.
    SignalRig rig;
    auto* butter = MakeButter(rig, ButterModule::kLowPass, "22050/4", "100");
    butter->AddLink(rig.Source(Impulse()), 0);
    rig.Start();
    rig.At(butter, 0);
    const double a0 = 1.0 / (2.0 + std::sqrt(2.0));
    EXPECT_NEAR(butter->a0, a0, 1e-15);
    EXPECT_NEAR(butter->a1, 2 * a0, 1e-15);
    EXPECT_NEAR(butter->a2, a0, 1e-15);
    EXPECT_NEAR(butter->b1, 0.0, 1e-15);
    EXPECT_NEAR(butter->b2, (2.0 - std::sqrt(2.0)) * a0, 1e-15);
}

// Gain of the filter for a sine of the probe frequency, measured on the
// steady state (0 Hz and the Nyquist frequency are probed with a constant
// and an alternating signal).
struct GainCase {
    const char* name;
    int32_t type;
    const char* frequency;
    const char* bandwidth;
    double probe;
    double gain;
};
void PrintTo(const GainCase& c, std::ostream* os) { *os << c.name; }

class ButterGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(ButterGain, PassesAndStopsWhereItsTypeSays) {
    const GainCase& c = GetParam();
    SignalRig rig;
    const double rate = rig.patch.sampleRate;
    auto* butter = MakeButter(rig, c.type, c.frequency, c.bandwidth);
    butter->AddLink(rig.Source([&](int i) { return std::cos(2 * kPi * c.probe * i / rate); }), 0);
    rig.Start();
    double peak = 0.0;
    for (int i = 0; i < 20000; i++) {
        double y = rig.At(butter, i);
        if (i >= 18000) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, c.gain, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, ButterGain,
                         ::testing::Values(GainCase{"LowPassAtDC", 0, "1000", "100", 0, 1},
                                           GainCase{"LowPassAtNyquist", 0, "1000", "100", 11025, 0},
                                           GainCase{"LowPassAtCutOff", 0, "1000", "100", 1000, std::sqrt(0.5)},
                                           GainCase{"HighPassAtDC", 1, "1000", "100", 0, 0},
                                           GainCase{"HighPassAtNyquist", 1, "1000", "100", 11025, 1},
                                           GainCase{"BandPassAtCentre", 2, "2000", "200", 2000, 1},
                                           GainCase{"BandPassAtDC", 2, "2000", "200", 0, 0},
                                           GainCase{"BandRejectAtCentre", 3, "2000", "200", 2000, 0},
                                           GainCase{"BandRejectAtDC", 3, "2000", "200", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SilentCase {
    const char* name;
    int32_t type;
    const char* bandwidth;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class ButterSilent : public ::testing::TestWithParam<SilentCase> {};

TEST_P(ButterSilent, OutputsZeroThroughout) {
    const SilentCase& c = GetParam();
    SignalRig rig;
    auto* butter = MakeButter(rig, c.type, "1000", c.bandwidth);
    butter->AddLink(rig.Source([](int i) { return i % 3 == 0 ? 1.0 : -0.5; }), 0);
    rig.Start();
    for (int i = 0; i < 200; i++) ASSERT_EQ(rig.At(butter, i), 0.0) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ButterSilent,
                         ::testing::Values(
                             // A bandwidth of exactly 0 silences every type,
                             // even those that do not otherwise use it.
                             SilentCase{"LowPassBandZero", 0, "0"}, SilentCase{"HighPassBandZero", 1, "0"},
                             SilentCase{"BandPassBandZero", 2, "0"}, SilentCase{"BandRejectBandZero", 3, "0"},
                             // Types the dialog does not offer (hand-edited
                             // files) give silence.
                             SilentCase{"TypeFour", 4, "100"}, SilentCase{"TypeSix", 6, "100"},
                             SilentCase{"TypeMinusOne", -1, "100"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Butter, BandwidthZeroKeepsTheStateMovingWithZeros) {
    // When the bandwidth comes back, the filter starts from a state that has
    // been fed zeros, not from the state it had when it went silent.
    SignalRig rig;
    auto* butter = MakeButter(rig, ButterModule::kLowPass, "1000", "ctl");
    butter->AddLink(rig.Source(Step()), 0);
    butter->AddLink(rig.Source([](int i) { return i < 5 ? 100.0 : (i < 7 ? 0.0 : 100.0); }), 1);
    rig.Start();
    rig.Pull(butter, 5);
    EXPECT_EQ(rig.At(butter, 5), 0.0);
    EXPECT_EQ(rig.At(butter, 6), 0.0);
    EXPECT_EQ(butter->w1, 0.0);
    EXPECT_EQ(butter->w2, 0.0);
    EXPECT_DOUBLE_EQ(rig.At(butter, 7), butter->a0);  // a fresh step response
}

struct RecomputeCase {
    const char* name;
    std::vector<double> bandwidths;  // by sample
    bool recomputed;                 // on the third sample
};
void PrintTo(const RecomputeCase& c, std::ostream* os) { *os << c.name; }

class ButterRecompute : public ::testing::TestWithParam<RecomputeCase> {};

TEST_P(ButterRecompute, OnlyWhenFrequencyOrBandwidthChanges) {
    // The low-pass ignores the bandwidth in its formula, but a new bandwidth
    // still recomputes it. A spoiled coefficient shows whether it did.
    const RecomputeCase& c = GetParam();
    SignalRig rig;
    auto* butter = MakeButter(rig, ButterModule::kLowPass, "1000", "ctl");
    butter->AddLink(rig.Source(Step()), 0);
    butter->AddLink(rig.Source(Values(c.bandwidths)), 1);
    rig.Start();
    rig.Pull(butter, 2);
    const double a0 = butter->a0;
    butter->a0 = 99.0;
    rig.At(butter, 2);
    EXPECT_EQ(butter->a0, c.recomputed ? a0 : 99.0);
    EXPECT_EQ(butter->lastBandwidth, c.bandwidths[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ButterRecompute,
                         ::testing::Values(RecomputeCase{"SameBandwidth", {100, 100, 100}, false},
                                           RecomputeCase{"NewBandwidth", {100, 100, 120}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Butter, TheFirstSampleComputesCoefficients) {
    SignalRig rig;
    auto* butter = MakeButter(rig, ButterModule::kBandPass, "1000", "100");
    butter->AddLink(rig.Source(Impulse()), 0);
    rig.Start();
    EXPECT_EQ(butter->lastFrequency, -1.0);
    EXPECT_EQ(butter->a0, 0.0);
    double y = rig.At(butter, 0);
    EXPECT_EQ(butter->lastFrequency, 1000.0);
    EXPECT_GT(butter->a0, 0.0);
    EXPECT_DOUBLE_EQ(y, butter->a0);
}

TEST(Butter, EveryReadIsOneMoreStep) {
    // Two readers in one sample take two steps of one state: sample i of the
    // pair is steps 2i and 2i + 1 of a filter read once per sample with
    // every input value given twice.
    SignalRig rig;
    auto* butter = MakeButter(rig, ButterModule::kLowPass, "1000", "100");
    butter->AddLink(rig.Source(Values({1, 1, 0, 0, 0, 0, 0, 0})), 0);
    rig.Start();
    std::vector<double> steps = rig.Pull(butter, 8);

    SignalRig pair;
    auto* read = MakeButter(pair, ButterModule::kLowPass, "1000", "100");
    read->AddLink(pair.Source(Impulse()), 0);
    pair.out->AddLink(read, 0);
    pair.out->AddLink(read, 0);
    pair.Start();
    for (int i = 0; i < 4; i++)
        EXPECT_DOUBLE_EQ(pair.At(pair.out, i), steps[2 * i] + steps[2 * i + 1]) << "sample " << i;
}
}  // namespace
