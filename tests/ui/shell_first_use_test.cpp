// What a new user met first in the window: context help that answers one
// click, a new sound shown whole, the patch pane taking a taller window's
// height, the active pane's frame, Esc for help and for a run, the save
// question's keys, and the word that a memory run outgrew what memory keeps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QWhatsThis>

#include "api/document_impl.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "shell_fixture.h"
#include "ui/app/help_pages.h"
#include "ui/app/help_window.h"
#include "ui/doc/patch_document.h"
#include "ui/log/log_pane.h"
#include "ui/patch/patch_view.h"
#include "ui/wave/wave_view_pane.h"

namespace {
// Each test gets a fresh main window in `frame`, built by ShellFixture after the settings store is
// emptied, with the save question answered from `prompts` instead of a dialog.
class FirstUse : public ::testing::Test, public ShellFixture {
protected:
    PatchSession* Session() { return &zun::SessionOf(*frame->Document()->Session()); }
    // The root patch's output module, whose kind and duration the tests set before a run.
    OutModule* Out() { return static_cast<OutModule*>(Session()->RootPatch()->FindOutput()); }
    void SynthesizeToEnd() {
        frame->Action(Command::Synthesize)->trigger();
        // Polls for up to 60 s until the document stops synthesizing. As an ASSERT inside a
        // helper, a timeout fails the test but returns only from this helper.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !frame->Document()->Synthesizing(); }, 60000));
    }
    // A silent sound of `seconds` kept in memory.
    void SilentMemoryRun(double seconds) {
        // With memory output the sound is kept in memory; `duration` is the run's length in
        // seconds.
        Out()->outputKind = OutModule::kMemory;
        Out()->duration = seconds;
        SynthesizeToEnd();
    }
};
}  // namespace

TEST_F(FirstUse, ContextHelpAnswersOneClickAndEnds) {
    frame->show();
    frame->Action(Command::ContextHelp)->trigger();
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    PatchView* view = frame->View();
    // While What's This mode is on, one click on the patch view's viewport answers with the view's
    // help page and ends the mode.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_EQ(frame->Help()->CurrentTopic(), PatchView::kViewTopic);
    // The next click is an ordinary click again: no second page.
    frame->Help()->ShowTopic(kContentsTopic);
    // With the help window set back to the contents page, a second click at the same point must
    // leave it there. That shows the mode ended after the first click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(frame->Help()->CurrentTopic(), kContentsTopic);
}

TEST_F(FirstUse, EscClosesTheHelpWindow) {
    frame->ShowHelp(kContentsTopic);
    ASSERT_TRUE(frame->Help()->isVisible());
    QTest::keyClick(frame->Help(), Qt::Key_Escape);
    EXPECT_FALSE(frame->Help()->isVisible());
}

TEST_F(FirstUse, EscAbortsARunAndIsFreeOtherwise) {
    QAction* abort = frame->Action(Command::AbortSynth);
    EXPECT_TRUE(abort->shortcuts().contains(QKeySequence(Qt::Key_Escape)));
    EXPECT_FALSE(abort->isEnabled());
    // A 600 s run is still going when it is checked right after the trigger, so the test can see
    // Esc's action become enabled.
    Out()->duration = 600;
    frame->Action(Command::Synthesize)->trigger();
    ASSERT_TRUE(frame->Document()->Synthesizing());
    EXPECT_TRUE(abort->isEnabled());
    // The abort takes effect at once: the next lines check without waiting.
    abort->trigger();
    EXPECT_FALSE(frame->Document()->Synthesizing());
    EXPECT_FALSE(abort->isEnabled());
}

TEST_F(FirstUse, TheSaveQuestionsAnswersHaveKeys) {
    std::unique_ptr<QMessageBox> box = SaveChangesBox(nullptr, QStringLiteral("tune.zun"));
    // The '&' marks the letter Qt uses as the mnemonic, so Alt+S and Alt+D answer the question.
    // Cancel only has to exist.
    EXPECT_EQ(box->button(QMessageBox::Save)->text(), QStringLiteral("&Save"));
    EXPECT_EQ(box->button(QMessageBox::Discard)->text(), QStringLiteral("&Discard"));
    EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
}

TEST_F(FirstUse, ANewSoundStartsWhollyShown) {
    SilentMemoryRun(2.0);
    WaveViewPane* wave = frame->WaveView();
    // A range is a fraction of the sound, from 0.0 to 1.0 for all of it; this one is a narrow zoom
    // that the next run must undo.
    wave->SetRange(WaveRange{0.0, 0.0235});
    SynthesizeToEnd();
    EXPECT_EQ(wave->Range().start, 0.0);
    EXPECT_EQ(wave->Range().end, 1.0);
    wave->SetRange(WaveRange{0.5, 0.6});
    frame->Action(Command::New)->trigger();
    // A new document also shows the whole sound: a span of 1.0.
    EXPECT_EQ(wave->Range().end - wave->Range().start, 1.0);
}

TEST_F(FirstUse, ThePatchPaneTakesTheRoomATallerWindowGives) {
    frame->resize(900, 700);
    frame->show();
    QApplication::processEvents();
    const QList<int> before = frame->Splitter()->sizes();
    // The patch pane shows a patch, not a strip of it.
    EXPECT_GE(before[0], 300);
    frame->resize(900, 1000);
    QApplication::processEvents();
    const QList<int> after = frame->Splitter()->sizes();
    // Going from 700 to 1000 pixels tall, all 300 extra pixels go to the first splitter pane, the
    // patch pane, and the other two keep their sizes.
    EXPECT_EQ(after[0] - before[0], 300);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(FirstUse, PaneSizesComeBackWithTheWindow) {
    frame->resize(900, 800);
    frame->show();
    QApplication::processEvents();
    frame->Splitter()->setSizes({350, 150, 200});
    // The sizes are read back rather than taken from the request, because the splitter may adjust
    // the ones it is given.
    const QList<int> kept = frame->Splitter()->sizes();
    frame->close();
    // The second window is made directly, not through the fixture, so the settings are not cleared
    // between the two windows.
    frame = std::make_unique<MainWindow>(&prompts);
    frame->show();
    QApplication::processEvents();
    EXPECT_EQ(frame->Splitter()->sizes(), kept);
}

TEST_F(FirstUse, EveryPaneShowsWhenItIsActive) {
    frame->resize(900, 800);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    // A pane counts as framed when its top-left pixel inside the border, at (1, 1), has the
    // palette's highlight colour.
    auto framed = [&](QWidget* w) { return w->grab().toImage().pixelColor(1, 1) == highlight; };
    QWidget* panes[] = {frame->View()->viewport(), frame->WaveView(), frame->Log()->viewport()};
    const MainWindow::Pane order[] = {MainWindow::Pane::Patch, MainWindow::Pane::Wave, MainWindow::Pane::Log};
    for (int active = 0; active < 3; active++) {
        frame->ActivatePane(order[active]);
        // For each active pane, exactly that pane is framed and the other two are not.
        for (int i = 0; i < 3; i++) EXPECT_EQ(framed(panes[i]), i == active) << "active " << active << ", pane " << i;
    }
}

TEST_F(FirstUse, AMemoryRunLongerThanMemoryKeepsSaysSoOnce) {
    const QString note = QStringLiteral("only its last 20.0 s stay");
    SilentMemoryRun(19.0);
    // A 19 s run stays under the 20 s that memory keeps, so no note appears.
    EXPECT_FALSE(frame->Log()->toPlainText().contains(note));
    SilentMemoryRun(25.0);
    EXPECT_EQ(frame->Log()->toPlainText().count(note), 1);
    // Once for each run that passes it.
    SilentMemoryRun(25.0);
    // The log keeps every earlier line, so after a second long run the count is two, not one.
    EXPECT_EQ(frame->Log()->toPlainText().count(note), 2);
}
