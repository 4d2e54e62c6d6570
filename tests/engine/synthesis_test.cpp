/*
 * Runs whole syntheses through a PatchSession on a HeadlessHost and checks what they leave behind:
 * sample counts, the run's log lines, abort and failure states, the memory line, bounded globals
 * and refused settings. DriverRig builds the session, sets duration, rate and kind on the root
 * patch's Output module, links constant TestSource probes into it, and starts and finishes a run.
 * Tests that step slice by slice swap in FakeClock, whose counter is file-wide and never reset.
 * Samples are read back through the session's current stream or its memory sound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "sound/sound_stream.h"
#include "tests/support/log_capture.h"
#include "tests/support/render_rig.h"
#include "tests/support/test_modules.h"

namespace {
// A clock that moves 300 ms at every reading, so each slice stops after 256
// samples.
int64_t fakeNow = 0;
// Returns the advanced value, so any two readings differ by exactly 300; since fakeNow is never
// reset, readings keep growing from one test to the next.
int64_t FakeClock() { return fakeNow += 300; }

struct DriverRig {
    // The kind defaults to memory output, which is what the tests rely on when they read Memory()
    // and CurrentStream() afterwards.
    DriverRig(double duration, double rate, int kind = OutModule::kMemory) : editor(&host) {
        // The cast relies on a fresh session's root patch already holding an Output module.
        out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
        out->duration = duration;
        out->sampleRate = rate;
        out->outputKind = kind;
    }
    // A constant source linked into the Output module.
    TestSource* AddProbe(double value = 0.25) {
        // Every probe goes to input slot 0 of the Output module, so two probes add on the same
        // input.
        probes.push_back(std::make_unique<TestSource>(editor.RootPatch(), Constant(value)));
        out->AddLink(probes.back().get(), 0);
        return probes.back().get();
    }
    bool Go() {
        // StartSynth must return 0 before RunToEnd drives the slices to the finish; Go reports
        // RunToEnd's result.
        EXPECT_EQ(editor.StartSynth(), 0);
        return host.RunToEnd(editor);
    }
    // Before the editor, so they outlive the links to them.
    std::vector<std::unique_ptr<TestSource>> probes;
    // Declared before editor, which is handed its address in the constructor, so the host is built
    // first and destroyed last.
    HeadlessHost host;
    PatchSession editor;
    OutModule* out;
};
}  // namespace

TEST(Synthesis, SampleCountsFollowDurationTimesRate) {
    struct Case {
        double duration, rate;
        int32_t samples;
    } cases[] = {{2.0, 22050.0, 44100}, {0.5, 11025.0, 5512}, {0.0, 22050.0, 0}};
    for (const Case& c : cases) {
        DriverRig run(c.duration, c.rate);
        TestSource* probe = run.AddProbe();
        run.Go();
        EXPECT_EQ(run.editor.CurrentStream()->count, c.samples);
        if (c.samples > 0) {
            // The last sample is stamped with its index over the rate, for example 44099 / 22050,
            // compared exactly.
            EXPECT_EQ(probe->lastTime, (c.samples - 1) / c.rate);
        }
        EXPECT_EQ(run.editor.GetState(), PatchSession::Idle);
        EXPECT_EQ(run.editor.GetState(), PatchSession::Idle);
    }
}

TEST(Synthesis, ADurationOfZeroStillLogsTheRun) {
    LogCapture log;
    DriverRig run(0.0, 22050.0);
    run.Go();
    EXPECT_NE(log.Text().find("Starting Synthesis... ["), std::string::npos);
    EXPECT_NE(log.Text().find("...Ending Synthesis ["), std::string::npos);
    EXPECT_NE(log.Text().find("Elapsed: "), std::string::npos);
}

TEST(Synthesis, AnUnlinkedOutputGivesSilenceAndLinkedOnesAreWritten) {
    DriverRig silent(0.1, 1000.0);
    silent.Go();
    MemorySound* m = silent.editor.Memory();
    // 0.1 s at 1000 Hz gives 100 samples, every one 0 when nothing is linked.
    ASSERT_EQ(m->count, 100);
    for (int i = 0; i < 100; i++) ASSERT_EQ(m->GetSample(i), 0);

    DriverRig two(0.1, 1000.0);
    two.AddProbe(0.25);
    two.AddProbe(0.5);
    two.Go();
    // The two probes sum to 0.75, scaled by 32767 and truncated to 24575.
    EXPECT_EQ(two.editor.Memory()->GetSample(50), int16_t(0.75 * 32767));
}

TEST(Synthesis, AbortBetweenSlicesKeepsTheSamplesSoFar) {
    LogCapture log;
    DriverRig run(10.0, 22050.0);
    run.AddProbe();
    run.editor.clock = &FakeClock;
    ASSERT_EQ(run.editor.StartSynth(), 0);
    // The fake clock moves 300 ms at every read: samples that seem to
    // cost that much are checked one by one, so each slice of 500 ms ends
    // after its second read, one sample in.
    run.editor.StepSynth();
    run.editor.StepSynth();
    // Each of the two slices wrote one sample.
    EXPECT_EQ(run.editor.SampleCounter(), 2);
    // This abort ends the run at once, leaving the state Idle; AbortSynth in the next test only
    // marks it Failed.
    run.editor.AbortSynthCommand();
    EXPECT_EQ(run.editor.GetState(), PatchSession::Idle);
    EXPECT_EQ(run.editor.CurrentStream()->count, 2);
    EXPECT_EQ(run.editor.GetState(), PatchSession::Idle);
    // It says it was aborted, and where, not that it ended.
    EXPECT_NE(log.Text().find("...Synthesis aborted at 0.00 s of 10.00 s ["), std::string::npos) << log.Text();
    // Two samples at 22050 Hz is well under a hundredth of a second, which is why the abort line
    // above reads 0.00 s.
    EXPECT_EQ(log.Text().find("...Ending Synthesis"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Elapsed: "), std::string::npos);
}

TEST(Synthesis, AnErrorDuringARunEndsItAtTheNextSlice) {
    DriverRig run(10.0, 22050.0);
    run.AddProbe();
    run.editor.clock = &FakeClock;
    ASSERT_EQ(run.editor.StartSynth(), 0);
    run.editor.StepSynth();
    // The run is marked Failed but not ended until the host's next slice, which finishes it and
    // keeps the one sample already written.
    run.editor.AbortSynth();
    EXPECT_EQ(run.editor.GetState(), PatchSession::Failed);
    EXPECT_TRUE(run.host.RunToEnd(run.editor));
    EXPECT_EQ(run.editor.GetState(), PatchSession::Idle);
    EXPECT_EQ(run.editor.CurrentStream()->count, 1);
}

TEST(Synthesis, MemoryUsageLineBeforeAndAfter) {
    LogCapture log;
    DriverRig run(0.01, 1000.0);
    run.editor.showMemoryFlag = 1;
    run.Go();
    // The same marker must appear a second time after the first, one line from before the run and
    // one from after.
    size_t first = log.Text().find("-1 (0) [");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.Text().find("-1 (0) [", first + 1), std::string::npos);
}

TEST(Synthesis, GlobalsAreBoundedAndClearedAtStart) {
    DriverRig run(0.0, 22050.0);
    // Indices outside 0 to 255 are dropped on write and read back as 0.
    run.editor.SetGlobal(-1, 5.0);
    run.editor.SetGlobal(256, 5.0);
    EXPECT_EQ(run.editor.GetGlobal(256), 0.0);
    EXPECT_EQ(run.editor.GetGlobal(-1), 0.0);
    run.editor.SetGlobal(255, 5.0);
    EXPECT_EQ(run.editor.GetGlobal(255), 5.0);
    run.Go();
    // Starting the run wipes the value set at index 255.
    EXPECT_EQ(run.editor.GetGlobal(255), 0.0);
}

TEST(Synthesis, NoOutputModuleDoesNothing) {
    LogCapture log;
    HeadlessHost host;
    PatchSession editor(&host);
    editor.RootPatch()->Clear();
    // With no Output module, starting reports success, stays Idle and logs no error.
    EXPECT_EQ(editor.StartSynth(), 0);
    EXPECT_EQ(editor.GetState(), PatchSession::Idle);
    EXPECT_EQ(editor.GetState(), PatchSession::Idle);
    EXPECT_EQ(log.Text().find("ERROR"), std::string::npos);
}

TEST(Synthesis, ImpossibleSettingsAreRefused) {
    struct Case {
        double duration, rate;
    } cases[] = {{-1.0, 22050.0}, {2.0, 0.0}, {1e9, 88200.0}, {NAN, 22050.0}};
    for (const Case& c : cases) {
        LogCapture log;
        DriverRig run(c.duration, c.rate);
        EXPECT_NE(run.editor.StartSynth(), 0);
        EXPECT_EQ(run.editor.GetState(), PatchSession::Idle);
        EXPECT_TRUE(log.Contains("ERROR: Impossible output settings"));
    }
}

TEST(Synthesis, AMissingSourceFloodsTheLogWithOneLineAndACount) {
    // The link into the Output module names a module the patch lacks, so
    // every sample reports it: the log shows it once and counts the rest
    // before the run's closing lines.
    LogCapture log;
    RenderRig rig;
    // mGone2 is not among the patch's modules, so all 22050 samples report it: one line plus 22049
    // repeats.
    std::vector<int16_t> samples = rig.Render(PatchText({"MODS 1", OutputLines("mGone2")}), 1.0, 22050);
    ASSERT_EQ(samples.size(), 22050u);
    const std::string& text = log.Text();
    size_t begin = text.find("Starting Synthesis");
    size_t end = text.find("...Ending Synthesis");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Moves past the Starting line so only what was logged during the run is compared.
    begin = text.find('\n', begin) + 1;
    EXPECT_EQ(text.substr(begin, end - begin), "DEBUG: Missing Input\n... repeated 22049 times\n");
}
