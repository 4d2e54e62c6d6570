// The example patches of the delay, the noise generator, the function table
// and the sample file: each writes a WAVE file, and the echo is checked
// sample by sample against a computation of its own
// (examples_round_trip_test.cpp saves every example back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "expr/function_tables.h"
#include "modules/wave_tables.h"
#include "sound/sound_file.h"
#include "tests/modules/signal_rig.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/run_command.h"

namespace {

const double kPi = 3.141592653589793;

std::string ReadExample(const std::string& name) {
    std::ifstream in(std::string(ZUN_EXAMPLES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A root patch loaded from an example the way a document is opened, ready
// to be pulled the way the driver pulls it.
struct ExampleRun {
    explicit ExampleRun(const std::string& name) : editor(&host) {
        editor.SetDocumentPath(std::string(ZUN_EXAMPLES) + "/" + name);
        PatchArchive ar = PatchArchive::ForReading(ReadExample(name), &editor);
        patch.Load(ar);
        out = static_cast<OutModule*>(patch.At(0));
        patch.duration = out->duration;
        patch.sampleRate = out->sampleRate;
        editor.Run().secondsPerSample = 1.0 / out->sampleRate;
        patch.StartAll(out);
    }
    ~ExampleRun() { patch.EndAll(); }
    double At(int i) { return out->EvaluateAt(nullptr, i / patch.sampleRate); }
    int Samples() const { return int(patch.duration * patch.sampleRate); }

    HeadlessHost host;
    PatchSession editor;
    Patch& patch = *editor.RootPatch();
    OutModule* out = nullptr;
};

// The trapezoid envelope of the expression language, written out.
double Linen(double t, double rise, double dur, double dec) {
    if (t < 0 || t > dur) return 0.0;
    const double d = std::min(dec, dur);
    if (rise > 0 && t < rise) return t / rise;
    const double s = std::max(dur - d, 0.0);
    if (d > 0 && t >= s) return 1.0 - (t - s) / d;
    return 1.0;
}

TEST(EffectsExamples, WriteWave) {
    for (const char* name : {"echo.zun", "noise-filter.zun", "ftable-wave.zun", "sample-speeds.zun", "tone.zun"}) {
        const std::string text = ReadExample(name);
        ASSERT_FALSE(text.empty()) << name;
        SignalRig rig;
        LoadPatch(rig.patch, text);
        EXPECT_EQ(static_cast<OutModule*>(rig.patch.At(0))->outputKind, OutModule::kWave) << name;
    }
}

// The echo example's two seconds at 22050 per second: the tone, and every
// 0.25 s (5512 samples, truncated) its echo at half the level before.
std::vector<double> EchoExpected() {
    const int n = 44100, delay = 5512;
    std::vector<double> y(n);
    for (int i = 0; i < n; i++) {
        const double t = i / 22050.0;
        const double tone = 0.6 * std::sin(2 * kPi * 440 * t) * Linen(t, 0.005, 0.15, 0.1);
        y[i] = tone + (i >= delay ? 0.5 * y[i - delay] : 0.0);
    }
    return y;
}

TEST(EffectsExamples, EchoRepeatsTheToneEveryQuarterSecondAtHalfTheLevel) {
    ExampleRun run("echo.zun");
    const std::vector<double> expected = EchoExpected();
    ASSERT_EQ(run.Samples(), int(expected.size()));
    for (int i = 0; i < run.Samples(); i++) ASSERT_NEAR(run.At(i), expected[i], 1e-12) << "sample " << i;
}

#ifdef ZUN_RENDER
TEST(EffectsExamples, ZunRenderWritesTheEcho) {
    soundtest::TempFolder folder;
    const std::string wav = folder.File("echo.wav");
    CommandResult r = RunCommand("cd " + Quoted(ZUN_EXAMPLES) + " && " + Quoted(ZUN_RENDER) + " echo.zun -o " +
                                 Quoted(wav) + " --quiet");
    ASSERT_EQ(r.status, 0) << r.output;
    SoundFile file;
    ASSERT_EQ(file.OpenRead(wav.c_str()), 0);
    const std::vector<double> expected = EchoExpected();
    ASSERT_EQ(file.count, int32_t(expected.size()));
    for (int32_t i = 0; i < file.count; i++) {
        // Stored as trunc(y × 32767); a value a hair from a step may land
        // on either side of it.
        const double stored = std::trunc(expected[size_t(i)] * 32767.0);
        ASSERT_NEAR(file.GetSample(i), stored, 1.0) << "sample " << i;
    }
}
#endif

TEST(EffectsExamples, FilteredNoiseIsCentredAndBounded) {
    ExampleRun run("noise-filter.zun");
    double sum = 0.0, peak = 0.0;
    const int n = run.Samples();
    for (int i = 0; i < n; i++) {
        const double y = run.At(i);
        ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
        sum += y;
        peak = std::max(peak, std::fabs(y));
    }
    // The band-pass takes the noise's offset of 0.5 away.
    EXPECT_LT(std::fabs(sum / n), 0.01);
    EXPECT_GT(peak, 0.3);
    EXPECT_LE(peak, 1.0);
}

TEST(EffectsExamples, TheOscillatorReadsTheDrawnWaveform) {
    ASSERT_EQ(InitWaveTables(), 0);
    ExampleRun run("ftable-wave.zun");
    // Table 1 holds the drawn cycle for the whole run.
    ASSERT_EQ(run.editor.Run().tables[1].length, 256);
    EXPECT_NEAR(run.editor.Run().tables[1].entries[64], 0.7, 1e-12);  // a quarter cycle: 0.6 + 0 + 0.1
    double peak = 0.0;
    for (int i = 0; i < run.Samples(); i++) peak = std::max(peak, std::fabs(run.At(i)));
    EXPECT_GT(peak, 0.3);
    EXPECT_LE(peak, 0.5);
}

TEST(EffectsExamples, TheSampleSoundsAtTwoSpeeds) {
    SoundFile tone;
    ASSERT_EQ(tone.OpenRead((std::string(ZUN_EXAMPLES) + "/tone.wav").c_str()), 0);
    ASSERT_EQ(tone.rate, 22050.0);
    ASSERT_GT(tone.count, 10000);
    auto value = [&](int i) { return i < tone.count ? tone.ReadValue(i) : 0.0; };
    ExampleRun run("sample-speeds.zun");
    // The mixer averages the tone as it is and the tone at half speed,
    // interpolated between samples.
    for (int i = 0; i < run.Samples(); i += 7) {
        const int position = i;  // the file sample at time scale 1 and the file's own rate
        const double slow = i % 2 ? 0.5 * value(i / 2) + 0.5 * value(i / 2 + 1) : value(i / 2);
        ASSERT_NEAR(run.At(i), 0.5 * (value(position) + slow), 1e-12) << "sample " << i;
    }
}

}  // namespace
