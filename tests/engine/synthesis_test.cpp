#include <gtest/gtest.h>

#include <cmath>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_editor.h"
#include "engine/synth_module.h"
#include "sound/sound_stream.h"
#include "tests/support/log_capture.h"

namespace {
// Outputs a constant and remembers the last patch time it was asked at.
class Probe : public SynthModule {
public:
    explicit Probe(Patch* p, double v = 0.25) : SynthModule(kExp, p, 10, 60), value(v) {}
    double Evaluate(SynthModule* from) override {
        caller = from;
        lastTime = PatchTime();
        evaluations++;
        return value;
    }
    double value;
    double lastTime = -1.0;
    long evaluations = 0;
};

// A clock that moves 300 ms at every reading, so each slice stops after 256
// samples.
int64_t fakeNow = 0;
int64_t FakeClock() { return fakeNow += 300; }

struct SynthRun {
    SynthRun(double duration, double rate, int kind = OutModule::kMemory) : editor(&host) {
        out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
        out->duration = duration;
        out->sampleRate = rate;
        out->outputKind = kind;
    }
    Probe* AddProbe(double value = 0.25) {
        Patch* root = editor.RootPatch();
        auto* probe = new Probe(root, value);
        root->Adopt(probe);
        out->AddLink(probe, 0);
        return probe;
    }
    bool Go() {
        EXPECT_EQ(editor.StartSynth(), 0);
        return host.RunToEnd(editor);
    }
    HeadlessHost host;
    PatchEditor editor;
    OutModule* out;
};
}  // namespace

TEST(Synthesis, SampleCountsFollowDurationTimesRate) {
    struct Case {
        double duration, rate;
        int32_t samples;
    } cases[] = {{2.0, 22050.0, 44100}, {0.5, 11025.0, 5512}, {0.0, 22050.0, 0}};
    for (const Case& c : cases) {
        SynthRun run(c.duration, c.rate);
        Probe* probe = run.AddProbe();
        run.Go();
        EXPECT_EQ(run.editor.CurrentStream()->count, c.samples);
        if (c.samples > 0) {
            EXPECT_EQ(probe->lastTime, (c.samples - 1) / c.rate);
        }
        EXPECT_EQ(run.editor.GetState(), PatchEditor::Idle);
        EXPECT_FALSE(run.host.timerRunning);
    }
}

TEST(Synthesis, ADurationOfZeroStillLogsTheRun) {
    LogCapture log;
    SynthRun run(0.0, 22050.0);
    run.Go();
    EXPECT_NE(log.Text().find("Starting Synthesis... ["), std::string::npos);
    EXPECT_NE(log.Text().find("...Ending Synthesis ["), std::string::npos);
    EXPECT_NE(log.Text().find("Elapsed: "), std::string::npos);
}

TEST(Synthesis, AnUnlinkedOutputGivesSilenceAndLinkedOnesAreWritten) {
    SynthRun silent(0.1, 1000.0);
    silent.Go();
    MemorySound* m = silent.editor.Memory();
    ASSERT_EQ(m->count, 100);
    for (int i = 0; i < 100; i++) ASSERT_EQ(m->GetSample(i), 0);

    SynthRun two(0.1, 1000.0);
    two.AddProbe(0.25);
    two.AddProbe(0.5);
    two.Go();
    EXPECT_EQ(two.editor.Memory()->GetSample(50), int16_t(0.75 * 32767));
}

TEST(Synthesis, AbortBetweenSlicesKeepsTheSamplesSoFar) {
    LogCapture log;
    SynthRun run(10.0, 22050.0);
    run.AddProbe();
    run.editor.clock = &FakeClock;
    ASSERT_EQ(run.editor.StartSynth(), 0);
    run.editor.StepSynth();
    run.editor.StepSynth();
    EXPECT_EQ(run.editor.SampleCounter(), 512);
    run.editor.AbortSynthCommand();
    EXPECT_EQ(run.editor.GetState(), PatchEditor::Idle);
    EXPECT_EQ(run.editor.CurrentStream()->count, 512);
    EXPECT_FALSE(run.host.timerRunning);
    EXPECT_NE(log.Text().find("...Ending Synthesis ["), std::string::npos);
    EXPECT_NE(log.Text().find("Elapsed: "), std::string::npos);
}

TEST(Synthesis, AnErrorDuringARunEndsItAtTheNextSlice) {
    SynthRun run(10.0, 22050.0);
    run.AddProbe();
    run.editor.clock = &FakeClock;
    ASSERT_EQ(run.editor.StartSynth(), 0);
    run.editor.StepSynth();
    run.editor.AbortSynth();
    EXPECT_EQ(run.editor.GetState(), PatchEditor::Failed);
    EXPECT_TRUE(run.host.RunToEnd(run.editor));
    EXPECT_EQ(run.editor.GetState(), PatchEditor::Idle);
    EXPECT_EQ(run.editor.CurrentStream()->count, 256);
}

TEST(Synthesis, MemoryUsageLineBeforeAndAfter) {
    LogCapture log;
    SynthRun run(0.01, 1000.0);
    run.editor.showMemoryFlag = 1;
    run.Go();
    size_t first = log.Text().find("-1 (0) [");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.Text().find("-1 (0) [", first + 1), std::string::npos);
}

TEST(Synthesis, GlobalsAreBoundedAndClearedAtStart) {
    SynthRun run(0.0, 22050.0);
    run.editor.SetGlobal(-1, 5.0);
    run.editor.SetGlobal(256, 5.0);
    EXPECT_EQ(run.editor.GetGlobal(256), 0.0);
    EXPECT_EQ(run.editor.GetGlobal(-1), 0.0);
    run.editor.SetGlobal(255, 5.0);
    EXPECT_EQ(run.editor.GetGlobal(255), 5.0);
    run.Go();
    EXPECT_EQ(run.editor.GetGlobal(255), 0.0);
}

TEST(Synthesis, NoOutputModuleDoesNothing) {
    LogCapture log;
    HeadlessHost host;
    PatchEditor editor(&host);
    editor.RootPatch()->Clear();
    EXPECT_EQ(editor.StartSynth(), 0);
    EXPECT_EQ(editor.GetState(), PatchEditor::Idle);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(log.Text().find("ERROR"), std::string::npos);
}

TEST(Synthesis, ImpossibleSettingsAreRefused) {
    struct Case {
        double duration, rate;
    } cases[] = {{-1.0, 22050.0}, {2.0, 0.0}, {1e9, 88200.0}, {NAN, 22050.0}};
    for (const Case& c : cases) {
        LogCapture log;
        SynthRun run(c.duration, c.rate);
        EXPECT_NE(run.editor.StartSynth(), 0);
        EXPECT_EQ(run.editor.GetState(), PatchEditor::Idle);
        EXPECT_TRUE(log.Contains("ERROR: Impossible output settings"));
    }
}
