/*
 * Checks the plucked-string module against its own formulas at 22050 samples per second: first the
 * loop constants that Design derives from frequency, duration and decay, then sample-for-sample
 * output from a fixed random seed. ExpectedString rebuilds the string on its own: a DC-free noise
 * burst scaled to the amplitude, fed through a weighted two-point average and then a first-order
 * allpass. Other tests pin down the random draws at Start and while the string plays, out-of-table
 * variants, the "Pluck Error" log, the saved PLK lines, and the order in which Start evaluates the
 * parameters.
 */
#include "modules/pluck_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "expr/expr_compiler.h"
#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The loop constants at 22050 samples per second, worked out by hand.
struct DesignCase {
    const char* name;
    double frequency, duration, decay;
    // Period is rate/F, gain is the per-period loss G, plain is the two-point average's response
    // H, stretch is the weight S, and length is the line length N.
    double period, gain, plain, rho, stretch, delta, allpass;
    int32_t length;
};
// Makes gtest name a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

class PluckDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P(PluckDesign, LoopConstants) {
    const DesignCase& c = GetParam();
    PluckModule::Loop loop = PluckModule::Design(c.frequency, c.duration, c.decay, 22050.0);
    EXPECT_NEAR(loop.period, c.period, 1e-4);
    EXPECT_NEAR(loop.gain, c.gain, 1e-6);
    EXPECT_NEAR(loop.plain, c.plain, 1e-6);
    EXPECT_NEAR(loop.rho, c.rho, 1e-5);
    EXPECT_NEAR(loop.stretch, c.stretch, 1e-5);
    EXPECT_EQ(loop.length, c.length);
    EXPECT_NEAR(loop.delta, c.delta, 1e-5);
    EXPECT_NEAR(loop.allpass, c.allpass, 1e-5);
    EXPECT_TRUE(loop.usable);
    EXPECT_TRUE(loop.inRange);
}

// Trace of "defaults": P = 22050/440 = 50.11364; S = 0.21095, so N = 50 gives 50.21 > P and N
// drops to 49. Then delta = 50.11364 - 49.21095 = 0.90269, and the allpass is 0.09731/1.90269 =
// 0.05115.
INSTANTIATE_TEST_SUITE_P(
    At22050, PluckDesign,
    ::testing::Values(
        // G > H: the decay is stretched with the smaller root; N + S > P.
        DesignCase{"defaults", 440, 2, 10, 50.11364, 0.998693, 0.998036, 1.0, 0.21095, 0.90269, 0.05115, 49},
        // G <= H: the loss factor shortens it and S stays 0.5.
        DesignCase{"decay60", 440, 2, 60, 50.11364, 0.992181, 0.998036, 0.99413, 0.5, 0.61364, 0.23944, 49},
        // Decay 0 is 0.00001 dB: G just below 1, stretched hard.
        DesignCase{"decay0", 440, 2, 0, 50.11364, 0.99999999869, 0.998036, 1.0, 0.00000017, 0.11364, 0.79592, 50}),
    [](const auto& info) { return std::string(info.param.name); });

class Pluck : public ModuleRig {
protected:
    // Each test runs with the session in Synthesizing, and TearDown returns it to Idle.
    void SetUp() override { editor.Run().state = PatchSession::Synthesizing; }
    void TearDown() override { editor.Run().state = PatchSession::Idle; }

    // Every parameter is set as expression text, so its value comes from evaluation at Start, not
    // from this call.
    PluckModule* AddPluck(int32_t variant, const char* frequency, const char* duration = "2",
                          const char* decay = "10", const char* amplitude = "1") {
        PluckModule* p = Add<PluckModule>(kPluck);
        p->variant = variant;
        p->SetParamText(p->frequency, frequency);
        p->SetParamText(p->duration, duration);
        p->SetParamText(p->decay, decay);
        p->SetParamText(p->amplitude, amplitude);
        return p;
    }
};

// The string computed from the formulas alone, from the same random state:
// the burst (one draw per entry, DC removed, peak A), then the loop.
std::vector<double> ExpectedString(ExprCompiler& compiler, int variant, double f, double dur, double d, double a,
                                   int samples) {
    const double sr = 22050.0;
    double p = sr / f;
    // G is the per-period gain that loses d dB over dur seconds; H is how much the plain
    // half-and-half average passes at f.
    double g = std::pow(10.0, -d / (20.0 * f * dur));
    double h = std::cos(kPi * f / sr);
    double rho = 1.0, s = 0.5;
    // When G <= H, the even average loses too little, so rho scales it down to G; otherwise the
    // weight S is made uneven to lose less.
    if (g <= h) {
        rho = g / h;
    } else {
        // With w = 2πf/sr and m = 2 - 2cos w, the weighted average's squared gain is 1 - S(1-S)m.
        // Setting it to G² gives m·S² - m·S + (1 - G²) = 0, whose roots are these.
        double m = 2.0 - 2.0 * std::cos(2.0 * kPi * f / sr);
        double r = std::sqrt(m * m - 4.0 * m * (1.0 - g * g));
        double s1 = (m + r) / (2.0 * m);
        // The root in (0, 0.5] is preferred; failing that, the smaller root is used, even if it is
        // negative.
        s = (s1 > 0.0 && s1 <= 0.5) ? s1 : (m - r) / (2.0 * m);
    }
    int n = int(p);
    // The line plus the averager's delay S must not exceed P, leaving delta >= 0 for the allpass
    // to fill.
    if (n + s > p) n -= 1;
    double delta = p - (n + s);
    // The first-order allpass coefficient for a fractional delay delta; for delta = 0.61364 it is
    // 0.23944.
    double c = (1.0 - delta) / (1.0 + delta);

    std::vector<double> line(n);
    for (int i = 0; i < n; i++) {
        // There is one uniform draw per entry whatever the variant, so noise-based variants use up
        // the same random state as variant 0.
        double r = RandomUniform();
        if (variant == 3)
            line[i] = 2.0 * compiler.Noise(2.0 * i / n, 256.0 * r) - 1.0;
        else if (variant >= 4)
            line[i] = 2.0 * compiler.Turb(double(i) * ((variant - 2) / 2 + 1) / n, 256.0 * r) - 1.0;
        else
            line[i] = 2.0 * r - 1.0;
    }
    double mean = 0.0;
    for (double v : line) mean += v;
    mean /= n;
    double peak = 0.0;
    for (double& v : line) {
        v -= mean;
        peak = std::max(peak, std::fabs(v));
    }
    // A negative amplitude flips the burst's sign, and the peak becomes |a|.
    for (double& v : line) v *= a / peak;

    std::vector<double> out;
    double x1 = 0, u1 = 0, y1 = 0;
    int pos = 0;
    for (int k = 0; k < samples; k++) {
        // Past rate × duration samples the output is 0 with no draw; duration 0.01 gives 220.5, so
        // every sample from 221 on is silent.
        if (k >= sr * dur) {
            out.push_back(0.0);
            continue;
        }
        // The emitted sample is the entry before it is overwritten, so the first N outputs are the
        // burst itself.
        double x = line[pos];
        // Variant 2 always subtracts the previous sample's share; variant 1 draws per sample to
        // decide the sign.
        bool flip = variant == 2 || (variant == 1 && RandomUniform() < 0.5);
        double u = rho * ((1.0 - s) * x + (flip ? -s : s) * x1);
        double y = c * (u - y1) + u1;
        y1 = y;
        u1 = u;
        line[pos] = y;
        x1 = x;
        pos = (pos + 1) % n;
        out.push_back(x);
    }
    return out;
}

TEST_F(Pluck, EveryVariantFollowsTheFormulasFromAFixedSeed) {
    // Decay 60 takes the loss-factor branch; the others stretch. The short
    // duration shows the cut to 0 after rate x duration samples.
    struct Case {
        int variant;
        const char* frequency;
        double f, duration, decay, amplitude;
    };
    for (Case c : {Case{0, "440", 440, 2, 10, 1}, Case{1, "440", 440, 2, 10, 0.5}, Case{2, "300", 300, 2, 60, 1},
                   Case{3, "440", 440, 2, 10, 1}, Case{4, "200", 200, 0.01, 10, 0.8}, Case{5, "440", 440, 2, 10, 1},
                   Case{7, "440", 440, 2, 10, 1}, Case{9, "261.6", 261.6, 2, 10, 1}}) {
        SCOPED_TRACE(c.variant);
        PluckModule* p = AddPluck(c.variant, c.frequency, std::to_string(c.duration).c_str(),
                                  std::to_string(c.decay).c_str(), std::to_string(c.amplitude).c_str());
        // The same seed before Start and before ExpectedString gives both the same burst draws.
        // For variant 1 it also gives the same per-sample draws.
        SeedRandom(12345);
        Start();
        std::vector<double> got = Render(p, 400);
        SeedRandom(12345);
        std::vector<double> want = ExpectedString(editor.Compiler(), c.variant, c.f, c.duration, c.decay,
                                                  c.amplitude, 400);
        for (int k = 0; k < 400; k++) ASSERT_NEAR(got[k], want[k], 1e-12) << "sample " << k;
        // Removing the module keeps each case's pluck from lingering into the next.
        Root().Remove(p);
    }
}

TEST_F(Pluck, AVariantOutsideTheTablePlaysAsVariantZero) {
    std::vector<double> plain;
    // Variants 10 and -1 must give exactly variant 0's samples from the same seed.
    for (int variant : {0, 10, -1}) {
        SCOPED_TRACE(variant);
        PluckModule* p = AddPluck(variant, "440");
        SeedRandom(321);
        Start();
        std::vector<double> out = Render(p, 300);
        if (variant == 0) plain = out;
        EXPECT_EQ(out, plain);
        Root().Remove(p);
    }
}

TEST_F(Pluck, BurstHasNoDcAndPeaksAtTheAmplitude) {
    // At 441 Hz, P is exactly 50 and S is about 0.21, so N is 49. Rendering 49 samples reads out
    // the whole burst before any filtered value comes back.
    PluckModule* p = AddPluck(0, "441", "2", "10", "-0.25");
    Start();
    ASSERT_EQ(p->lineLength, 49);
    std::vector<double> burst = Render(p, 49);
    double sum = 0, peak = 0;
    for (double v : burst) {
        sum += v;
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(peak, 0.25);
}

TEST_F(Pluck, OnlyVariantOneDrawsWhileItPlays) {
    // Every variant draws one number per entry at start; variant 1 draws one
    // more on every sample, the others none.
    for (int variant : {0, 1, 2, 3, 8}) {
        SCOPED_TRACE(variant);
        PluckModule* p = AddPluck(variant, "441");
        SeedRandom(777);
        Start();
        // The state after Start must match 777 advanced by lineLength draws, so the burst takes
        // one draw per entry.
        int32_t afterStart = GetRandomSeed();
        SeedRandom(777);
        for (int i = 0; i < p->lineLength; i++) RandomLong();
        EXPECT_EQ(afterStart, GetRandomSeed());

        SeedRandom(99);
        Render(p, 100);
        int32_t afterRun = GetRandomSeed();
        SeedRandom(99);
        for (int i = 0; i < (variant == 1 ? 100 : 0); i++) RandomLong();
        EXPECT_EQ(afterRun, GetRandomSeed());
        Root().Remove(p);
    }
}

TEST_F(Pluck, TwoStartsGiveDifferentBursts) {
    PluckModule* p = AddPluck(0, "440");
    Start();
    std::vector<double> first = Render(p, 49);
    // The second Start draws its burst from the state the first one left, so the two bursts
    // differ.
    Start();
    std::vector<double> second = Render(p, 49);
    EXPECT_NE(first, second);
}

TEST_F(Pluck, EachCallAdvancesTheString) {
    // No cache: asked twice at one time, the string moves on twice.
    PluckModule* p = AddPluck(0, "440");
    Start();
    // Both calls pass the same time, yet each advances the loop and the count.
    double a = p->EvaluateAt(nullptr, 0.0);
    double b = p->EvaluateAt(nullptr, 0.0);
    EXPECT_NE(a, b);
    EXPECT_EQ(p->count, 2);
}

TEST_F(Pluck, ImpossibleStringsLogPluckErrorAndStaySilent) {
    struct Case {
        const char* frequency;
        const char* decay;
        bool silent;
    };
    // At or above the rate, near half of it (a loop of one sample), no
    // frequency at all, a negative one, one whose line would not fit: no
    // line. A negative decay asks for a loop gain above 1, which no weight
    // gives (S < 0): logged, and played anyway.
    for (Case c : {Case{"22050", "10", true}, Case{"30000", "10", true}, Case{"11025.1", "10", true},
                   Case{"0", "10", true}, Case{"-440", "10", true}, Case{"0.000001", "10", true},
                   Case{"440", "-10", false}}) {
        SCOPED_TRACE(c.frequency);
        LogCapture log;
        // The allocation count must return to this value after removal, whether or not a line was
        // made.
        int32_t allocs = liveAllocCount;
        PluckModule* p = AddPluck(0, c.frequency, "2", c.decay);
        Start();
        EXPECT_EQ(log.Text(), "Pluck Error\n");
        std::vector<double> out = Render(p, 200);
        bool silent = true;
        for (double v : out) silent = silent && v == 0.0;
        EXPECT_EQ(silent, c.silent);
        Root().Remove(p);
        EXPECT_EQ(liveAllocCount, allocs);
    }
}

TEST_F(Pluck, DefaultsLogNothing) {
    LogCapture log;
    AddPluck(0, "440");
    Start();
    EXPECT_EQ(log.Text(), "");
}

TEST_F(Pluck, ReadsItsLines) {
    // The second MOD is the pluck, read from index 1. PLKI is the variant, F the frequency, D the
    // duration, A the amplitude and lowercase d the decay; saving must write them back in that
    // order.
    LoadText(
        "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mPluck2 -> sig\r\nOUTPUT 2 22050 0 0 0 x.wav\r\n"
        "MOD mPluck2 pluck (80 60 112 92)\r\nPLKI 4\r\nPLKF cpspch(p5)\r\nPLKD p3\r\nPLKA p4\r\nPLKd 30\r\n");
    auto* p = static_cast<PluckModule*>(Root().At(1));
    ASSERT_EQ(p->typeCode, kPluck);
    EXPECT_EQ(p->variant, 4);
    EXPECT_STREQ(p->frequency.text, "cpspch(p5)");
    EXPECT_STREQ(p->duration.text, "p3");
    EXPECT_STREQ(p->amplitude.text, "p4");
    EXPECT_STREQ(p->decay.text, "30");
    EXPECT_NE(SaveText().find("PLKI 4\r\nPLKF cpspch(p5)\r\nPLKD p3\r\nPLKA p4\r\nPLKd 30\r\n"), std::string::npos);
}

TEST_F(Pluck, StartDrawsFrequencyDurationDecayThenAmplitude) {
    // Each "?" draws one uniform, so the matching values prove the order in which Start evaluates
    // the parameters.
    PluckModule* p = AddPluck(0, "400+?", "1+?", "10+?", "0.5+?");
    SeedRandom(4242);
    Start();
    SeedRandom(4242);
    double f = 400 + RandomUniform(), dur = 1 + RandomUniform(), d = 10 + RandomUniform(),
           a = 0.5 + RandomUniform();
    EXPECT_EQ(p->frequency.value, f);
    EXPECT_EQ(p->duration.value, dur);
    EXPECT_EQ(p->decay.value, d);
    EXPECT_EQ(p->amplitude.value, a);
}

}  // namespace
