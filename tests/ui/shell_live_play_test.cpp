// Synth > Play Live: the document played through a JACK server of the
// test's own, edited while it plays, stopped by Esc.
#ifdef ZUN_HAVE_JACK
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <string>

#include "api/document_impl.h"
#include "engine/patch.h"
#include "engine/module_types.h"
#include "engine/patch_session.h"
#include "engine/settings.h"
#include "shell_fixture.h"
#include "tests/audio/live/jack_server.h"
#include "tests/support/hostile_patches.h"
#include "tests/support/live_test_support.h"
#include "ui/app/level_meter.h"
#include "ui/doc/live_play.h"
#include "ui/doc/patch_document.h"
#include "ui/log/log_pane.h"
#include "ui/patch/patch_view.h"
#include "zun/live.h"

namespace {
class ShellLivePlay : public ::testing::Test, public ShellFixture {
protected:
    PatchDocument* Doc() { return frame->Document(); }
    PatchSession* Session() { return &zun::SessionOf(*frame->View()->Session()); }
    std::string Log() { return frame->Log()->toPlainText().toStdString(); }
    // The status bar's live field, while it shows.
    QString LiveStatus() {
        for (QLabel* label : frame->statusBar()->findChildren<QLabel*>())
            if (!label->isHidden() && label->text().startsWith(QStringLiteral("Live:"))) return label->text();
        return QString();
    }
    // Waits for the edit just made to reach the run.
    int Handed() {
        QTest::qWait(50);
        return Doc()->LivePlayer()->LastUpdate();
    }

    void Open(const std::string& text) {
        const QString path = dir.filePath(QStringLiteral("live.zun"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        file.close();
        ASSERT_TRUE(Doc()->Open(path));
    }

    QTemporaryDir dir;
    JackServer server;
};
}  // namespace

TEST_F(ShellLivePlay, EditsReachTheRunWhileItPlaysAndEscStopsIt) {
    START_JACK_SERVER(server, 48000, 128);
    Open(LiveBankPatch());

    QAction* playLive = frame->Action(Command::PlayLive);
    EXPECT_EQ(playLive->shortcut().toString(), QStringLiteral("F8"));
    playLive->trigger();
    ASSERT_TRUE(Doc()->Live()) << Log();
    EXPECT_TRUE(playLive->isChecked());
    EXPECT_TRUE(frame->Action(Command::AbortSynth)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Log().find("Playing live: JACK") != std::string::npos; }, 2000))
        << Log();
    // Said after the run's own first lines.
    EXPECT_GT(Log().find("Playing live: JACK"), Log().find("Starting Synthesis")) << Log();
    EXPECT_FALSE(LiveStatus().isEmpty());
    EXPECT_TRUE(LiveStatus().contains(QStringLiteral("xruns"))) << LiveStatus().toStdString();

    // A dialog's OK, its undo and its redo: handed over in place.
    SynthModule* bank = Session()->RootPatch()->At(1);
    SettingValues values = ReadSettings(*bank);
    for (std::string& v : values)
        if (v.find("sin(t*2*pi)") != std::string::npos) v = "sin(t*2*pi*1.5)";
    ASSERT_TRUE(Session()->ApplySettings(bank, values).Passed());
    EXPECT_EQ(Handed(), zun::LiveUpdate::InPlace);
    Doc()->Undo();
    EXPECT_EQ(Handed(), zun::LiveUpdate::InPlace);
    Doc()->Redo();
    EXPECT_EQ(Handed(), zun::LiveUpdate::InPlace);

    // A module added: the run starts anew between two periods and plays on.
    ASSERT_TRUE(Session()->AddModuleAt(kOsc, 100, 100).done);
    EXPECT_EQ(Handed(), zun::LiveUpdate::Anew);
    EXPECT_TRUE(Doc()->Live());
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();

    // Esc stops it; the document stays as edited.
    frame->Action(Command::AbortSynth)->trigger();
    EXPECT_FALSE(Doc()->Live());
    EXPECT_FALSE(playLive->isChecked());
    EXPECT_TRUE(LiveStatus().isEmpty());
    EXPECT_EQ(Session()->RootPatch()->Count(), 3);
}

TEST_F(ShellLivePlay, TheLevelMeterShowsTheLiveOutputAndTheLogBothLatencies) {
    START_JACK_SERVER(server, 48000, 128);
    std::string text;
    {
        QFile sine(QStringLiteral(ZUN_EXAMPLES "/sine.zun"));
        ASSERT_TRUE(sine.open(QIODevice::ReadOnly));
        text = sine.readAll().toStdString();
    }
    Open(text);
    LevelMeter* meter = frame->findChild<LevelMeter*>();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->Level(), 0.0);
    frame->Action(Command::PlayLive)->trigger();
    ASSERT_TRUE(Doc()->Live()) << Log();
    // sine.zun: 440 Hz at half scale.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(meter->Level() - 0.5) < 0.01; }, 2000)) << meter->Level();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Log().find("Playing live: JACK") != std::string::npos; }, 2000));
    EXPECT_NE(Log().find("latency: MIDI in to zun:out 128 frames (2.67 ms), key to speaker 384 frames (8.00 ms, as "
                         "JACK reports)"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("MIDI has nothing to play"), std::string::npos) << Log();
    frame->Action(Command::AbortSynth)->trigger();
    EXPECT_EQ(meter->Level(), 0.0);
}

TEST_F(ShellLivePlay, APatchThatCannotKeepUpSaysSoOncePerBurstAndTheWindowGoesOn) {
    START_JACK_SERVER(server, 48000, 128);
    // Two thousand notes of eight oscillators each, all at once: far more
    // than a period's time.
    Open(hostile::ManyNotes(2000, "unused.wav"));
    frame->Action(Command::PlayLive)->trigger();
    ASSERT_TRUE(Doc()->Live()) << Log();
    const std::string line = "The patch cannot keep up";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().find(line) != std::string::npos; }, 10000)) << Log();
    // The window's own events come on time meanwhile.
    QElapsedTimer waited;
    waited.start();
    QTest::qWait(100);
    EXPECT_LT(waited.elapsed(), 1000);
    QTest::qWait(1000);
    const std::string log = Log();
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    frame->Action(Command::AbortSynth)->trigger();
    EXPECT_FALSE(Doc()->Live());
}
#endif
