// The example patches of the filters and the global variables open and
// play (examples_round_trip_test.cpp saves every example back).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/support/test_random.h"
#include "engine/out_module.h"
#include "tests/modules/signal_rig.h"

namespace {
std::string ReadExample(const char* name) {
    std::ifstream in(std::string(ZUN_EXAMPLES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the driver does before it starts the root patch.
void PrepareRun(SignalRig& rig) {
    auto* out = static_cast<OutModule*>(rig.patch.At(0));
    rig.patch.duration = out->duration;
    rig.patch.sampleRate = out->sampleRate;
    rig.editor.Run().secondsPerSample = 1.0 / out->sampleRate;
    rig.out = out;
    rig.Start();
}

TEST(ExamplePatches, LoadAsFourModulesWritingWave) {
    for (const char* name : {"filter-sweep.zun", "global-variable.zun"}) {
        const std::string text = ReadExample(name);
        ASSERT_FALSE(text.empty()) << name;
        SignalRig rig;
        LoadPatch(rig.patch, text);
        EXPECT_EQ(rig.patch.Count(), 4) << name;
        EXPECT_EQ(rig.patch.At(0)->typeCode, kOut) << name;
        EXPECT_EQ(static_cast<OutModule*>(rig.patch.At(0))->outputKind, OutModule::kWave) << name;
    }
}

TEST(ExamplePatches, GlobalVariableCarriesTheTremoloLevel) {
    // The level is computed by one Expression module, passed through g1 and
    // read by the tone; the assignment is pulled first, so the tone sees the
    // level of the same sample.
    SignalRig rig;
    LoadPatch(rig.patch, ReadExample("global-variable.zun"));
    PrepareRun(rig);
    const double pi = 3.141592653589793;
    const double rate = 22050.0;
    for (int i = 0; i < 22050; i++) {
        const double t = i / rate;
        const double level = 0.5 + 0.4 * std::sin(2 * pi * 3 * t);
        const double expected = level * std::sin(2 * pi * 440 * t);
        ASSERT_NEAR(rig.At(rig.out, i), expected, 1e-12) << "sample " << i;
    }
    EXPECT_NEAR(rig.editor.GetGlobal(1), 0.5 + 0.4 * std::sin(2 * pi * 3 * 22049 / rate), 1e-12);
}

TEST(ExamplePatches, FilterSweepMakesBandLimitedNoise) {
    // How much band-limited noise moves from one sample to the next, against
    // its energy, tells where its band lies: a sine of angular frequency w
    // gives 2 (1 - cos w). The sweep starts near 100 Hz and ends near 4 kHz.
    SignalRig rig;
    SeedRandom(1);
    LoadPatch(rig.patch, ReadExample("filter-sweep.zun"));
    PrepareRun(rig);
    const int total = int(rig.patch.duration * rig.patch.sampleRate);
    double energy = 0.0, change = 0.0, previous = 0.0;
    double startRatio = 0.0;
    for (int i = 0; i < total; i++) {
        double y = rig.At(rig.out, i);
        ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
        energy += y * y;
        change += (y - previous) * (y - previous);
        previous = y;
        if (i == 4410) {
            startRatio = change / energy;
            energy = change = 0.0;
        }
        if (i == total - 4410) energy = change = 0.0;
    }
    const double endRatio = change / energy;
    const double pi = 3.141592653589793;
    EXPECT_LT(startRatio, 0.1);
    EXPECT_NEAR(endRatio, 2 * (1 - std::cos(2 * pi * 3900 / 22050.0)), 0.2);
}
}  // namespace
