// Hearing where you are: the playhead follows the samples played (on the
// session's clock), a Shift+click or a double-click plays from that point,
// the level meter shows the peak while playing, and a ruler of seconds runs
// under the graph.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <cmath>

#include "api/document_impl.h"
#include "engine/module_types.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "shell_fixture.h"
#include "sound/sound_stream.h"
#include "ui/app/level_meter.h"
#include "ui/doc/patch_document.h"
#include "ui/log/log_pane.h"
#include "ui/wave/wave_colours.h"
#include "ui/wave/wave_view_pane.h"

namespace {
int64_t fakeNow = 0;
int64_t FakeClock() { return fakeNow; }

class Playhead : public ::testing::Test, public ShellFixture {
protected:
    PatchDocument* Doc() { return frame->Document(); }
    WaveViewPane* Wave() { return frame->WaveView(); }
    // Two seconds of a 440 Hz sine at 22,050 samples per second, in memory.
    void MakeSound() {
        PatchSession* s = &zun::SessionOf(*Doc()->Session());
        auto* out = static_cast<OutModule*>(s->RootPatch()->FindOutput());
        out->outputKind = OutModule::kMemory;
        out->duration = 2.0;
        SynthModule* osc = nullptr;
        ASSERT_TRUE(s->AddModuleAt(kOsc, 100, 150, &osc));
        ASSERT_TRUE(s->AddLink(out, osc, 0));
        frame->Action(Command::Synthesize)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Doc()->Synthesizing(); }, 60000));
        ASSERT_EQ(Doc()->SoundLength(), 44100) << frame->Log()->toPlainText().toStdString();
        fakeNow = 1000;
        s->clock = &FakeClock;
    }
    // Lets the playhead's timer turn.
    void Tick() { QTest::qWait(3 * PatchDocument::kPlayheadPeriodMs); }
    void TearDown() override { zun::SessionOf(*Doc()->Session()).clock = &ClockMs; }
};
}  // namespace

TEST_F(Playhead, FollowsThePlayedSampleCount) {
    frame->resize(900, 800);
    frame->show();
    MakeSound();
    EXPECT_EQ(Wave()->Playhead(), -1);
    frame->Action(Command::Play)->trigger();
    EXPECT_TRUE(frame->Action(Command::AbortSynth)->isEnabled());
    for (int ms : {0, 250, 500, 1500}) {
        fakeNow = 1000 + ms;
        Tick();
        const int32_t played = int32_t(ms * 22050 / 1000);
        EXPECT_EQ(Doc()->PlayedSamples(), played) << ms;
        EXPECT_EQ(Wave()->Playhead(), played) << ms;
        const QRect graph = Wave()->GraphRect();
        EXPECT_EQ(Wave()->ColumnOfSample(played), graph.left() + int(int64_t(played) * graph.width() / 44100)) << ms;
        // The meter shows the loudest sample of the last tenth of a second.
        const double peak = Doc()->PlayingPeak();
        EXPECT_GT(peak, 0.05) << ms;
        EXPECT_EQ(frame->Meter()->Level(), peak) << ms;
        EXPECT_GT(frame->Meter()->Fill(), 0.0) << ms;
    }
    // Past the end the playhead goes and Esc is free again.
    fakeNow = 1000 + 2500;
    Tick();
    EXPECT_EQ(Wave()->Playhead(), -1);
    EXPECT_FALSE(Doc()->Playing());
    EXPECT_FALSE(frame->Action(Command::AbortSynth)->isEnabled());
    EXPECT_EQ(frame->Meter()->Level(), 0.0);
}

TEST_F(Playhead, AbortTakesItAway) {
    frame->show();
    MakeSound();
    frame->Action(Command::Play)->trigger();
    fakeNow += 300;
    Tick();
    ASSERT_GT(Wave()->Playhead(), 0);
    frame->Action(Command::AbortSynth)->trigger();
    EXPECT_EQ(Wave()->Playhead(), -1);
}

TEST_F(Playhead, AClickWithShiftOrADoubleClickPlaysFromThere) {
    frame->resize(900, 800);
    frame->show();
    MakeSound();
    const WaveRange whole = Wave()->Range();
    const QRect graph = Wave()->GraphRect();
    const int x = graph.left() + graph.width() / 4;
    const int32_t there = Wave()->SampleAtColumn(x);
    EXPECT_NEAR(there, 44100 / 4, 44100 / graph.width() + 1);

    QTest::mouseClick(Wave(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 30));
    EXPECT_EQ(Doc()->PlayedSamples(), there);
    EXPECT_EQ(Wave()->Range().start, whole.start) << "a play-click does not zoom";
    EXPECT_EQ(Wave()->Range().end, whole.end);
    fakeNow += 100;
    Tick();
    EXPECT_EQ(Wave()->Playhead(), there + 2205);

    frame->Action(Command::AbortSynth)->trigger();
    QTest::mouseDClick(Wave(), Qt::LeftButton, {}, QPoint(x, 30));
    EXPECT_EQ(Doc()->PlayedSamples(), there);
    EXPECT_EQ(Wave()->Range().start, whole.start) << "the double-click's first click does not zoom either";
    EXPECT_EQ(Wave()->Range().end, whole.end);
}

TEST_F(Playhead, ARulerOfSecondsRunsUnderTheGraph) {
    frame->resize(900, 800);
    frame->show();
    MakeSound();
    QImage image(400, 120, QImage::Format_RGB32);
    Wave()->Render(image);
    // The ruler's ground and its ticks lie in its band, under the graph
    // right of the axis.
    const WaveColours colours = WaveColours::From(Wave()->palette());
    const int band = image.height() - WaveViewPane::kRulerHeight;
    EXPECT_EQ(image.pixel(399, band + WaveViewPane::kRulerHeight - 2), colours.margin | 0xff000000u);
    int ticks = 0;
    for (int x = WaveViewPane::kAxisWidth; x < image.width(); x++)
        if (image.pixel(x, band + 2) == (colours.tick | 0xff000000u)) ticks++;
    // 2 s across 360 pixels: a tick every 0.5 s, about 80 pixels apart.
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 5);
}

TEST_F(Playhead, PlayPlaysTheSelectedRangeOnly) {
    frame->resize(900, 800);
    frame->show();
    MakeSound();
    Wave()->SetSelection(11025, 22050);
    frame->Action(Command::Play)->trigger();
    EXPECT_EQ(Doc()->PlayedSamples(), 11025);
    fakeNow += 400;
    Tick();
    EXPECT_EQ(Wave()->Playhead(), 11025 + 8820);
    // At the selection's end playback is over.
    fakeNow += 200;
    Tick();
    EXPECT_EQ(Wave()->Playhead(), -1);
    EXPECT_FALSE(Doc()->Playing());
    // The library queued the range only: the device was fed up to its end.
    EXPECT_FALSE(zun::SessionOf(*Doc()->Session()).CurrentStream()->playing);
    EXPECT_EQ(zun::SessionOf(*Doc()->Session()).CurrentStream()->playPosition, 22050);
}
