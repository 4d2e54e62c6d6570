// The example piece: a patch whose instrument (oscillator, envelope and
// amplifier reading p3, p4 and p5) is played by a CSound Score from the
// score file next to it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "modules/wave_tables.h"
#include "tests/support/log_capture.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double Peak(const std::vector<double>& samples, double rate, double from, double to) {
    double peak = 0.0;
    for (int i = int(from * rate); i < int(to * rate) && i < int(samples.size()); i++)
        peak = std::fmax(peak, std::fabs(samples[i]));
    return peak;
}

TEST(ScorePiece, PlaysItsScore) {
    ASSERT_EQ(InitWaveTables(), 0);
    const std::string patchPath = std::string(ZUN_EXAMPLES) + "/score-piece.zun";
    std::string text = ReadFile(patchPath);
    ASSERT_FALSE(text.empty());

    HeadlessHost host;
    PatchSession editor(&host);
    editor.SetDocumentPath(patchPath);  // the score is found next to the patch
    Patch& patch = *editor.RootPatch();
    PatchArchive in = PatchArchive::ForReading(text, &editor);
    patch.Load(in);

    auto* output = static_cast<OutModule*>(patch.FindOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->duration, 10.0);
    const double rate = output->sampleRate;
    const int total = int(output->duration * rate);

    LogCapture log;
    int32_t allocs = liveAllocCount;
    editor.Run().state = PatchSession::Synthesizing;
    patch.StartAll(output);
    std::vector<double> samples;
    for (int i = 0; i < total && editor.Run().state == PatchSession::Synthesizing; i++) {
        editor.Run().time = i / rate;
        samples.push_back(output->EvaluateAt(nullptr, i / rate));
    }
    EXPECT_EQ(editor.Run().state, PatchSession::Synthesizing);
    editor.Run().state = PatchSession::Idle;
    patch.EndAll();
    EXPECT_EQ(liveAllocCount, allocs);
    EXPECT_FALSE(log.Contains("ERROR")) << log.Text();
    EXPECT_FALSE(log.Contains("non-existent")) << log.Text();
    ASSERT_EQ(int(samples.size()), total);

    for (double x : samples) ASSERT_LE(std::fabs(x), 1.0);
    // First section: the arpeggio, a rest, the chord.
    EXPECT_GT(Peak(samples, rate, 0.0, 3.0), 0.3);
    EXPECT_EQ(Peak(samples, rate, 3.0, 3.5), 0.0) << "no note sounds between 3 and 3.5 seconds";
    EXPECT_GT(Peak(samples, rate, 3.5, 6.0), 0.3);
    // Second section, from 6 seconds at twice the speed: its notes end at 10.
    EXPECT_GT(Peak(samples, rate, 6.0, 8.0), 0.3);
    EXPECT_GT(Peak(samples, rate, 9.0, 10.0), 0.2);

    // The first note's pitch: middle C, counted by rising zero crossings
    // while its envelope is open.
    int crossings = 0;
    for (int i = int(0.1 * rate); i < int(0.4 * rate); i++)
        if (samples[i - 1] < 0.0 && samples[i] >= 0.0) crossings++;
    EXPECT_NEAR(crossings / 0.3, 261.63, 5.0);
}

}  // namespace
