/*
 * Tests the maraca module against a reference shake computed in this file from the same random
 * state. They also check that the shake angle stops advancing after 1103 samples and that each
 * evaluation takes two random draws with no caching. Further checks cover a setting that is not a
 * finite number, which gives silence and one log line, and patch lines that load with or without
 * the MARI marker. Each test adds its module through the rig, calls Start, then pulls samples by
 * hand. Where outputs are compared, the generator is seeded before rendering and again before the
 * reference, so both read one sequence of draws.
 */
#include "modules/maraca_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/runtime.h"
#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

class Maraca : public ModuleRig {
protected:
    // Sets all five settings as expression text, the form a patch file or the editor gives them,
    // so the module's own expression reader parses them; the decays default to 0.999 and 0.95.
    MaracaModule* AddMaraca(const char* frequency, const char* pole, const char* probability,
                            const char* systemDecay = "0.999", const char* soundDecay = "0.95") {
        MaracaModule* m = Add<MaracaModule>(kMaraca);
        m->SetParamText(m->resonanceFrequency, frequency);
        m->SetParamText(m->resonancePole, pole);
        m->SetParamText(m->probability, probability);
        m->SetParamText(m->systemDecay, systemDecay);
        m->SetParamText(m->soundDecay, soundDecay);
        return m;
    }
};

// The shake computed from the formulas alone, from the same random state.
std::vector<double> ExpectedShake(double f, double pole, double probability, double systemDecay,
                                  double soundDecay, int samples) {
    // One sample period at the 22050 Hz rate the rig renders at.
    const double twoPi = 6.283185307179586, period = 1.0 / 22050.0;
    // Coefficients of the two-pole resonator from pole radius and frequency; with pole 0 both are
    // 0, so y equals the input, which is the pole0 case.
    const double c0 = -2.0 * pole * std::cos(twoPi * f * period), c1 = pole * pole;
    double angle = 0, energy = 0, level = 0, y1 = 0, y2 = 0;
    std::vector<double> out;
    for (int k = 0; k < samples; k++) {
        // The angle steps 2π·20/22050 per sample and stops once it reaches 2π, after 1103 steps;
        // each step adds 1 − cos(angle), between 0 and 2, to the energy.
        if (angle < twoPi) {
            angle += twoPi * 20.0 * period;
            energy += 1.0 - std::cos(angle);
        }
        // The energy keeps decaying on every sample, including after the angle has stopped.
        energy *= systemDecay;
        // The collision draw comes first and is made on every sample, whatever the probability;
        // the noise draw comes second. The module must draw in this order for the exact comparison
        // to hold.
        if (RandomUniform() < probability) level += 1.875 * energy;
        double input = (2.0 * RandomUniform() - 1.0) * level;
        double y = input - c0 * y1 - c1 * y2;
        // y2 takes the old y1 before y1 is replaced, so the next line subtracts the previous
        // feedback value rather than the new one.
        y2 = y1;
        // The level decays only after it has scaled this sample's noise.
        level *= soundDecay;
        y1 = (y - y2) * 0.00003125;
        // The sample returned is y; the scaled difference kept in y1 is never output.
        out.push_back(y);
    }
    return out;
}

TEST_F(Maraca, FollowsTheFormulasFromAFixedSeed) {
    struct Case {
        const char* name;
        double f, pole, probability, systemDecay, soundDecay;
    };
    // Defaults; pole 0 (the output is the scaled noise); a collision on
    // every sample; none at all (silence).
    for (Case c : {Case{"defaults", 3200, 0.96, 1.0 / 16, 0.999, 0.95}, Case{"pole0", 3200, 0, 1.0 / 16, 0.999, 0.95},
                   Case{"always", 1000, 0.9, 1, 0.998, 0.9}, Case{"never", 3200, 0.96, 0, 0.999, 0.95}}) {
        SCOPED_TRACE(c.name);
        // "%.17g" gives enough digits for the text to name the same double as the literal, up to
        // the reader's last digit.
        char text[5][32];
        double values[5] = {c.f, c.pole, c.probability, c.systemDecay, c.soundDecay};
        for (int i = 0; i < 5; i++) std::snprintf(text[i], sizeof text[i], "%.17g", values[i]);
        MaracaModule* m = AddMaraca(text[0], text[1], text[2], text[3], text[4]);
        SeedRandom(2024);
        Start();
        std::vector<double> got = Render(m, 3000);
        // The settings as the expression reader took them (its last digit
        // may differ from the literal's).
        const double taken[5] = {m->frequencyValue, m->poleValue, m->probabilityValue, m->systemDecayValue,
                                 m->soundDecayValue};
        // The relative tolerance of 1e-12 lets the reader's parse differ in the last digit only.
        for (int i = 0; i < 5; i++) ASSERT_NEAR(taken[i], values[i], 1e-12 * std::fabs(values[i]));
        // Reseeding before the reference makes it consume the same draws that Render just
        // consumed.
        SeedRandom(2024);
        std::vector<double> want = ExpectedShake(taken[0], taken[1], taken[2], taken[3], taken[4], 3000);
        // The comparison is exact, so the module must do the same operations in the same order as
        // ExpectedShake.
        for (int k = 0; k < 3000; k++) ASSERT_EQ(got[k], want[k]) << "sample " << k;
        if (c.probability == 0) {
            for (double v : got) ASSERT_EQ(v, 0.0);
        }
        // Removes this case's module before the next case adds its own.
        Root().Remove(m);
    }
}

TEST_F(Maraca, TheShakeLastsItsFirst1103Samples) {
    // 22050 / 20 = 1102.5 samples a cycle: indexes 0 ... 1102 advance the
    // angle, later ones leave it (and compute no cosine).
    const double twoPi = 6.283185307179586;
    MaracaModule* m = Add<MaracaModule>(kMaraca);
    Start();
    // After indexes 0 to 1101 the angle is 1102 steps of 2π/1102.5, still just under 2π.
    for (int i = 0; i < 1102; i++) Pull(m, i);
    const double before = m->shakeAngle;
    EXPECT_LT(before, twoPi);
    // Index 1102 is the 1103rd step: 1103/1102.5 of 2π, so the angle passes 2π here.
    Pull(m, 1102);
    const double after = m->shakeAngle;
    EXPECT_GT(after, before);
    EXPECT_GE(after, twoPi);
    // Once at or past 2π the angle no longer changes.
    Pull(m, 1103);
    EXPECT_EQ(m->shakeAngle, after);
}

TEST_F(Maraca, EachCallDrawsTwoNumbers) {
    // No cache: asked twice at one time, it runs twice.
    MaracaModule* m = Add<MaracaModule>(kMaraca);
    Start();
    SeedRandom(5);
    // Both calls are at time 0.0; the seed after them equals the seed after four RandomLong draws,
    // so each call draws twice.
    m->EvaluateAt(nullptr, 0.0);
    m->EvaluateAt(nullptr, 0.0);
    int32_t after = GetRandomSeed();
    SeedRandom(5);
    for (int i = 0; i < 4; i++) RandomLong();
    EXPECT_EQ(after, GetRandomSeed());
}

TEST_F(Maraca, SettingsThatAreNoNumberAreReportedAndSilent) {
    // Division by zero, the square root of a negative and the log of zero each give a value that
    // is not finite.
    for (const char* bad : {"1/0", "sqrt(-1)", "log(0)"}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        MaracaModule* m = AddMaraca("3200", "0.96", "1/16", bad);
        Start();
        std::vector<double> out = Render(m, 2000);
        for (double v : out) ASSERT_EQ(v, 0.0);
        // Exactly one line over 2000 samples: the error is reported once for the run, not once for
        // each sample.
        EXPECT_EQ(log.Text(), "Maraca Error: a setting is not a finite number\n");
        Root().Remove(m);
    }
}

TEST_F(Maraca, ReadsItsLinesWithOrWithoutTheMarker) {
    for (const char* marker : {"MARI\r\n", ""}) {
        LoadText(std::string("MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mMaraca2 -> sig\r\n"
                             "OUTPUT 2 22050 0 0 0 x.wav\r\nMOD mMaraca2 maraca (80 60 112 92)\r\n") +
                 marker + "MARRF 2000\r\nMARRP 0.9\r\nMARP 0.5\r\nMARSysD 0.99\r\nMARSndD 0.8\r\n");
        // Index 1 because the out module is the patch's first module.
        auto* m = static_cast<MaracaModule*>(Root().At(1));
        ASSERT_EQ(m->typeCode, kMaraca);
        EXPECT_STREQ(m->resonanceFrequency.text, "2000");
        EXPECT_STREQ(m->resonancePole.text, "0.9");
        EXPECT_STREQ(m->probability.text, "0.5");
        EXPECT_STREQ(m->systemDecay.text, "0.99");
        EXPECT_STREQ(m->soundDecay.text, "0.8");
        // The save writes the MARI marker whether or not the loaded file had one.
        EXPECT_NE(SaveText().find("MARI\r\nMARRF 2000\r\nMARRP 0.9\r\nMARP 0.5\r\nMARSysD 0.99\r\nMARSndD 0.8\r\n"),
                  std::string::npos);
    }
}

}  // namespace
