// The menus, the toolbar and the command table's enable and check rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <vector>

#include "engine/patch_session.h"
#include "shell_fixture.h"
#include "ui/log/czun_log.h"
#include "ui/patch/czun_view.h"
#include "ui/wave/wave_view_pane.h"

namespace {
struct ExpectedMenu {
    const char* title;
    std::vector<const char*> items;  // "-" for a separator
};

// The menu bar as the user sees it; Synthesize and Play carry the keys the
// window adds for them.
const std::vector<ExpectedMenu> kMenus = {
    {"&File",
     {"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "&Export Sound...", "-", "&Print...\tCtrl+P",
      "Print Pre&view", "P&rint Setup...", "-", "Recent File", "-", "E&xit"}},
    {"&Edit", {"&Undo\tCtrl+Z", "&Redo\tCtrl+Shift+Z", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}},
    {"&View", {"&Toolbar", "&Status Bar", "S&plit"}},
    {"&Synth", {"&Synthesize\tF5", "&Play\tF7", "&Abort Synth"}},
    {"&Options", {"Show &Graph", "Show &Memory Usage", "&Listen during Synth"}},
    {"&Help", {"&Help Topics", "-", "&About Zun..."}},
};

QStringList Texts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return texts;
}

class ShellCommands : public ::testing::Test, public ShellFixture {
protected:
    bool Enabled(Command id) { return frame->Action(id)->isEnabled(); }
    bool Checked(Command id) { return frame->Action(id)->isChecked(); }
};
}  // namespace

TEST_F(ShellCommands, MenuBarHasTheMenusItemsAndKeyTexts) {
    QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), int(kMenus.size()));
    for (size_t i = 0; i < kMenus.size(); i++) {
        SCOPED_TRACE(kMenus[i].title);
        EXPECT_EQ(menus[int(i)]->text(), QString::fromUtf8(kMenus[i].title));
        QStringList expected;
        for (const char* item : kMenus[i].items) expected << QString::fromUtf8(item);
        EXPECT_EQ(Texts(menus[int(i)]->menu()), expected);
    }
}

TEST_F(ShellCommands, SynthesizeAndPlayKeysClashWithNoOtherCommand) {
    QKeySequence synth = frame->Action(Command::Synthesize)->shortcut();
    QKeySequence play = frame->Action(Command::Play)->shortcut();
    EXPECT_EQ(synth, QKeySequence(Qt::Key_F5));
    EXPECT_EQ(play, QKeySequence(Qt::Key_F7));
    for (QAction* a : frame->actions()) {
        if (a == frame->Action(Command::Synthesize) || a == frame->Action(Command::Play)) continue;
        for (const QKeySequence& k : a->shortcuts()) {
            EXPECT_NE(k, synth) << a->text().toStdString();
            EXPECT_NE(k, play) << a->text().toStdString();
        }
    }
}

TEST_F(ShellCommands, ToolbarButtonsInOrderWithTipsAndPrompts) {
    struct Button {
        const char* tip;
        const char* prompt;
    };
    const std::vector<Button> expected = {
        {"New", "Create a new document"},
        {"Open", "Open an existing document"},
        {"Save", "Save the active document"},
        {"|", ""},
        {"Synthesize", "Synthesize the sound"},
        {"Playback", "Playback the sound"},
        {"Abort", "Abort synthesis or playback"},
        {"|", ""},
        {"Zoom In", "Zoom in to the Graph"},
        {"Zoom Out", "Zoom Out from the Graph"},
        {"Zoom Fully Out", "Zoom Out all the way"},
        {"|", ""},
        {"Graph with Dots", "Graph using dots (faster)"},
        {"Graph with Lines", "Graph using lines (slower)"},
    };
    QList<QAction*> buttons = frame->ToolBar()->actions();
    ASSERT_EQ(buttons.size(), int(expected.size()));
    int withIcons = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        QAction* a = buttons[int(i)];
        if (std::string(expected[i].tip) == "|") {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(expected[i].tip)) << i;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(expected[i].prompt)) << i;
        withIcons += !a->icon().isNull();
    }
    EXPECT_EQ(withIcons, 11);
}

TEST_F(ShellCommands, StatusBarIsIdleWithHelpText) {
    EXPECT_EQ(frame->StatusMessage(), QStringLiteral("For Help, press F1"));
    frame->PatchView()->SetStatusText("Elapsed:   0.10 secs");
    EXPECT_EQ(frame->StatusMessage(), QStringLiteral("Elapsed:   0.10 secs"));
}

TEST_F(ShellCommands, PatchViewCommandsOnlyWhileItIsActive) {
    const Command patchOnly[] = {Command::Print, Command::PrintPreview, Command::ShowGraph,
                                 Command::ListenDuringSynth};
    const Command always[] = {Command::New,        Command::Open,     Command::Save,   Command::Synthesize,
                              Command::Play,       Command::AbortSynth, Command::ZoomIn, Command::ZoomFullyOut,
                              Command::GraphLines, Command::About};
    for (auto pane : {CMainFrame::Pane::Patch, CMainFrame::Pane::Wave, CMainFrame::Pane::Log}) {
        frame->ActivatePane(pane);
        SCOPED_TRACE(int(pane));
        for (Command c : patchOnly) EXPECT_EQ(Enabled(c), pane == CMainFrame::Pane::Patch) << int(c);
        for (Command c : always) EXPECT_TRUE(Enabled(c)) << int(c);
        EXPECT_FALSE(Enabled(Command::ShowMemoryUsage));
    }
}

TEST_F(ShellCommands, EditCommandsOnlyForTheLogAndItsSelection) {
    const Command edit[] = {Command::Undo, Command::Redo, Command::Cut, Command::Copy, Command::Paste};
    frame->ActivatePane(CMainFrame::Pane::Log);
    for (Command c : edit) EXPECT_FALSE(Enabled(c)) << "nothing selected " << int(c);

    frame->LogView()->selectAll();
    EXPECT_TRUE(Enabled(Command::Copy));
    EXPECT_FALSE(Enabled(Command::Undo));  // a read-only text has nothing to undo,
    EXPECT_FALSE(Enabled(Command::Cut));   // to cut
    EXPECT_FALSE(Enabled(Command::Paste)); // or to paste into

    frame->Run(Command::Copy);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Welcome to Zun")));

    for (auto pane : {CMainFrame::Pane::Patch, CMainFrame::Pane::Wave}) {
        frame->ActivatePane(pane);
        for (Command c : edit) EXPECT_FALSE(Enabled(c)) << int(pane) << " " << int(c);
    }
}

TEST_F(ShellCommands, ZoomAndGraphPairsAreCheckedByTheViewsModes) {
    WaveViewPane* wave = frame->WaveView();
    EXPECT_TRUE(Checked(Command::ZoomIn));
    EXPECT_FALSE(Checked(Command::ZoomOut));
    EXPECT_TRUE(Checked(Command::GraphDots));
    EXPECT_FALSE(Checked(Command::GraphLines));

    frame->Run(Command::ZoomOut);
    EXPECT_EQ(wave->GetClickMode(), WaveViewPane::ClickMode::ZoomOut);
    EXPECT_FALSE(Checked(Command::ZoomIn));
    EXPECT_TRUE(Checked(Command::ZoomOut));

    // Choosing a mode does not move the graph.
    EXPECT_EQ(wave->Range().start, 0.0);
    EXPECT_EQ(wave->Range().end, 1.0);

    frame->Run(Command::ZoomFullyOut);
    EXPECT_TRUE(Checked(Command::ZoomIn));
    EXPECT_FALSE(Checked(Command::ZoomOut));

    // Clicking a checked button again keeps it checked.
    frame->Action(Command::ZoomIn)->trigger();
    EXPECT_TRUE(Checked(Command::ZoomIn));

    frame->Run(Command::GraphLines);
    EXPECT_FALSE(Checked(Command::GraphDots));
    EXPECT_TRUE(Checked(Command::GraphLines));
    frame->Action(Command::GraphDots)->trigger();
    EXPECT_TRUE(Checked(Command::GraphDots));
    EXPECT_FALSE(Checked(Command::GraphLines));
}

TEST_F(ShellCommands, OptionsToggleTheEditorsFlags) {
    PatchSession* editor = frame->PatchView()->Session();
    frame->ActivatePane(CMainFrame::Pane::Patch);
    EXPECT_TRUE(Checked(Command::ShowGraph));
    EXPECT_FALSE(Checked(Command::ListenDuringSynth));
    frame->Action(Command::ShowGraph)->trigger();
    frame->Action(Command::ListenDuringSynth)->trigger();
    EXPECT_FALSE(frame->PatchView()->showGraph);
    EXPECT_EQ(editor->listenFlag, 1);
    EXPECT_FALSE(Checked(Command::ShowGraph));
    EXPECT_TRUE(Checked(Command::ListenDuringSynth));

    // From another pane the commands are not taken.
    frame->ActivatePane(CMainFrame::Pane::Log);
    frame->Run(Command::ListenDuringSynth);
    EXPECT_EQ(editor->listenFlag, 1);
}

TEST_F(ShellCommands, ToolbarAndStatusBarAreCheckedWhileShown) {
    EXPECT_TRUE(Checked(Command::ToggleToolbar));
    EXPECT_TRUE(Checked(Command::ToggleStatusBar));
    frame->Run(Command::ToggleToolbar);
    frame->Run(Command::ToggleStatusBar);
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_FALSE(Checked(Command::ToggleToolbar));
    EXPECT_FALSE(Checked(Command::ToggleStatusBar));
    frame->Run(Command::ToggleToolbar);
    EXPECT_FALSE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(Checked(Command::ToggleToolbar));
}

TEST_F(ShellCommands, NextAndPreviousPaneGoRound) {
    frame->ActivatePane(CMainFrame::Pane::Patch);
    frame->Run(Command::NextPane);
    EXPECT_EQ(frame->ActivePane(), CMainFrame::Pane::Wave);
    frame->Run(Command::NextPane);
    EXPECT_EQ(frame->ActivePane(), CMainFrame::Pane::Log);
    frame->Run(Command::NextPane);
    EXPECT_EQ(frame->ActivePane(), CMainFrame::Pane::Patch);
    frame->Run(Command::PreviousPane);
    EXPECT_EQ(frame->ActivePane(), CMainFrame::Pane::Log);
}

TEST_F(ShellCommands, AbortWithNothingRunningChangesNothing) {
    QString log = frame->LogView()->toPlainText();
    frame->Run(Command::AbortSynth);
    EXPECT_EQ(frame->LogView()->toPlainText(), log);
    EXPECT_EQ(frame->PatchView()->Session()->GetState(), PatchSession::Idle);
}
