/*
 * Tests the envelope module: its level inside each segment for several durations, exact values at
 * segment edges, where the release reaches zero, zero durations and attack times, a restart with
 * each run, its ADSR and ADSRD file lines, and copying. The module keeps its segment as state and
 * moves on only when pulled, so the helper pulls every sample in order rather than jumping to a
 * time. Segment times scale with the duration expression: at duration 2, each level is reached at
 * twice the time it takes at 1.
 */
#include "modules/env_module.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/modules/module_rig.h"

namespace {

class Envelope : public ModuleRig {
protected:
    EnvModule* AddEnv(const char* duration) {
        EnvModule* env = Add<EnvModule>(kEnv);
        env->SetParamText(env->duration, duration);
        return env;
    }
    // Pulls every sample up to time t and answers the one at t.
    double At(EnvModule* env, double t) {
        // The nearest sample index to t is found with lround, and samples 0 through that index are
        // all pulled, since skipping pulls would leave the envelope behind.
        int last = int(std::lround(t * kRate));
        double value = 0.0;
        for (int i = 0; i <= last; i++) value = Pull(env, i);
        return value;
    }
};

// The duration 2 and 0.5 cases are the duration 1 cases with times scaled by 2 and by 0.5. A
// duration of 0 gives silence at any time.
TEST_F(Envelope, SegmentsAreFractionsOfTheDuration) {
    struct {
        const char* duration;
        double t;
        double expected;
    } cases[] = {
        {"1.0", 0.0, 0.0},   {"1.0", 0.05, 0.5},  {"1.0", 0.2, 0.85},  {"1.0", 0.6, 0.65},
        {"1.0", 0.95, 0.3},  {"1.0", 1.01, 0.0},  {"2", 0.0, 0.0},     {"2", 0.1, 0.5},
        {"2", 0.4, 0.85},    {"2", 1.2, 0.65},    {"2", 1.9, 0.3},     {"2", 2.01, 0.0},
        {"0", 0.0, 0.0},     {"0", 0.5, 0.0},     {"0.5", 0.025, 0.5},
    };
    for (const auto& c : cases) {
        EnvModule* env = AddEnv(c.duration);
        Start();
        // Each boundary may start the next segment up to a sample late.
        EXPECT_NEAR(At(env, c.t), c.expected, 1e-3) << "duration " << c.duration << " at " << c.t;
    }
}

TEST_F(Envelope, ExactBoundaryValues) {
    EnvModule* env = AddEnv("1.0");
    Start();
    EXPECT_EQ(env->EvaluateAt(nullptr, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(env->EvaluateAt(nullptr, 0.05), 0.5);
    // The attack ends exactly at 0.1: that sample already shows the decay's
    // start level.
    EXPECT_EQ(env->EvaluateAt(nullptr, 0.1), 1.0);
}

TEST_F(Envelope, ReleaseEndsTwoSamplesPastTheDuration) {
    EnvModule* env = AddEnv("1.0");
    Start();
    std::vector<double> samples = Render(env, 22100);
    int firstZero = -1;
    // The search starts at 1 because sample 0 is already 0.0, the level at the start of the
    // attack.
    for (int i = 1; i < int(samples.size()); i++)
        if (samples[i] == 0.0) {
            firstZero = i;
            break;
        }
    // The envelope reaches 0 two samples after the duration of 1 second, and every later sample
    // must stay 0.
    EXPECT_EQ(firstZero, 22052);
    for (int i = firstZero; i < int(samples.size()); i++) ASSERT_EQ(samples[i], 0.0) << i;
}

TEST_F(Envelope, DurationZeroStaysSilent) {
    EnvModule* env = AddEnv("0");
    Start();
    for (double v : Render(env, 5000)) ASSERT_EQ(v, 0.0);
}

TEST_F(Envelope, AttackTimeZeroStartsAtTheAttackLevel) {
    EnvModule* env = AddEnv("1.0");
    // An attack time of 0 makes the very first sample jump straight to the attack level.
    env->attackTime = 0.0;
    env->attackLevel = 0.8;
    Start();
    EXPECT_EQ(Pull(env, 0), 0.8);
}

TEST_F(Envelope, RestartsWithEachRun) {
    EnvModule* env = AddEnv("0.01");
    // With a duration of 0.01 the attack ends at 0.001, so 1000 samples run well past the release.
    // A second Start must reset the segment, which gives 0.5 again at 0.0005, the middle of the
    // attack.
    Start();
    Render(env, 1000);
    EXPECT_EQ(env->segment, EnvModule::kIdle);
    Start();
    EXPECT_DOUBLE_EQ(env->EvaluateAt(nullptr, 0.0005), 0.5);
}

// The envelope feeds the out module's sig input. Each case appends its lines after this header, so
// a save must reproduce the header unchanged.
const char* const kHead =
    "MODS 2\r\n"
    "MOD mOut1 out (430 120 462 152)\r\n"
    "IN mEnv2 -> sig\r\n"
    "OUTPUT 2 22050 2 0 0 untitled.wav\r\n"
    "MOD mEnv2 env (200 118 232 150)\r\n";

TEST_F(Envelope, FileLines) {
    struct {
        const char* name;
        const char* lines;
        double numbers[7];  // attack time, attack level, decay time, decay level, sustain time, level, release
        const char* duration;
        const char* savedAs;
    } cases[] = {
        {"current form", "ADSR 0.05 0.9 0.25 0.5 0.5 0.4 0.2\r\nADSRD p3 * 0.5\r\n",
         {0.05, 0.9, 0.25, 0.5, 0.5, 0.4, 0.2}, "p3 * 0.5", nullptr},
        {"two numbers leave the rest at 0", "ADSR 0.3 0.9\r\nADSRD 2\r\n", {0.3, 0.9, 0, 0, 0, 0, 0}, "2",
         "ADSR 0.3 0.9 0 0 0 0 0\r\nADSRD 2\r\n"},
        {"a missing number line keeps the duration line", "ADSRD 3\r\n", {0.1, 1, 0.2, 0.7, 0.6, 0.6, 0.1}, "3",
         "ADSR 0.1 1 0.2 0.7 0.6 0.6 0.1\r\nADSRD 3\r\n"},
    };
    for (const auto& c : cases) {
        LoadText(std::string(kHead) + c.lines);
        ASSERT_EQ(Root().Count(), 2) << c.name;
        auto* env = static_cast<EnvModule*>(Root().At(1));
        const double got[7] = {env->attackTime,  env->attackLevel,  env->decayTime,  env->decayLevel,
                               env->sustainTime, env->sustainLevel, env->releaseTime};
        for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], c.numbers[i]) << c.name << " number " << i;
        EXPECT_STREQ(env->duration.text, c.duration) << c.name;
        // A null savedAs means the lines save back as read. Otherwise the saved form is filled
        // out: missing numbers are written as 0, and a missing ADSR line is written with the
        // defaults.
        EXPECT_EQ(SaveText(), std::string(kHead) + (c.savedAs ? c.savedAs : c.lines)) << c.name;
    }
}

TEST_F(Envelope, CopyKeepsSettings) {
    EnvModule* env = AddEnv("p3");
    env->sustainLevel = 0.25;
    EnvModule* copy = Add<EnvModule>(kEnv);
    // Both the plain numbers and the duration's expression text must carry over.
    copy->CopyFrom(env);
    EXPECT_EQ(copy->sustainLevel, 0.25);
    EXPECT_STREQ(copy->duration.text, "p3");
}

}  // namespace
