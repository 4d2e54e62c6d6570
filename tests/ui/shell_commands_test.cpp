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

#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "shell_fixture.h"
#include "ui/log/log_pane.h"
#include "ui/patch/patch_view.h"
#include "ui/wave/wave_view_pane.h"

namespace {
// Collects a menu's visible items in order, with each separator as "-", so they can be compared as
// a list with the table's entries; hidden actions are skipped and so never count against the
// table.
QStringList Texts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return texts;
}

// Reads the enabled and checked state from the QAction the frame holds for a command, so the menu,
// the toolbar and the keys all share the state being checked.
class ShellCommands : public ::testing::Test, public ShellFixture {
protected:
    bool Enabled(Command id) { return frame->Action(id)->isEnabled(); }
    bool Checked(Command id) { return frame->Action(id)->isChecked(); }
};
}  // namespace

// The menu bar is built from the menu table: every menu, item, separator
// and key text as the table has them, and each item's key text names the
// command's first key.
TEST_F(ShellCommands, MenuBarHasTheMenusItemsAndKeyTexts) {
    // The menu bar must hold exactly as many menus as the table, and index i walks both in step,
    // so a menu placed out of table order fails on its title.
    QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), int(MenuTable().size()));
    for (size_t i = 0; i < MenuTable().size(); i++) {
        const MenuSpec& spec = MenuTable()[i];
        SCOPED_TRACE(spec.title);
        EXPECT_EQ(menus[int(i)]->text(), QString::fromUtf8(spec.title));
        QStringList expected;
        for (const MenuItemSpec& item : spec.items) {
            // A table item whose id is Command::None stands for a separator; it becomes "-" to
            // match what Texts produces.
            expected << (item.id == Command::None ? QStringLiteral("-") : QString::fromUtf8(item.text));
            const QString text = QString::fromUtf8(item.text);
            // Only item texts with a tab carry key text: the part after the tab is parsed as a
            // QKeySequence and compared with the command's first key, so two spellings of the same
            // key still match.
            if (!text.contains(QLatin1Char('\t'))) continue;
            // These asserts stop the test before front() could be called on a missing command or
            // an empty key list.
            ASSERT_NE(FindCommand(item.id), nullptr);
            ASSERT_FALSE(FindCommand(item.id)->keys.empty()) << item.text;
            EXPECT_EQ(QKeySequence(text.section(QLatin1Char('\t'), 1)),
                      QKeySequence(QString::fromUtf8(FindCommand(item.id)->keys.front())))
                << item.text;
        }
        EXPECT_EQ(Texts(menus[int(i)]->menu()), expected);
    }
}

TEST_F(ShellCommands, SynthesizeAndPlayKeysClashWithNoOtherCommand) {
    QKeySequence synth = frame->Action(Command::Synthesize)->shortcut();
    QKeySequence play = frame->Action(Command::Play)->shortcut();
    EXPECT_EQ(synth, QKeySequence(Qt::Key_F5));
    EXPECT_EQ(play, QKeySequence(Qt::Key_F7));
    // Walks every action the frame owns, not just those in menus. Any other action holding F5 or
    // F7 among its shortcuts would make that key ambiguous.
    for (QAction* a : frame->actions()) {
        if (a == frame->Action(Command::Synthesize) || a == frame->Action(Command::Play)) continue;
        for (const QKeySequence& k : a->shortcuts()) {
            EXPECT_NE(k, synth) << a->text().toStdString();
            EXPECT_NE(k, play) << a->text().toStdString();
        }
    }
}

TEST_F(ShellCommands, ToolbarButtonsInOrderWithTipsAndPrompts) {
    // The toolbar follows ToolbarTable one for one, with Command::None entries as separators.
    QList<QAction*> buttons = frame->ToolBar()->actions();
    ASSERT_EQ(buttons.size(), int(ToolbarTable().size()));
    int withIcons = 0;
    for (size_t i = 0; i < ToolbarTable().size(); i++) {
        QAction* a = buttons[int(i)];
        const Command id = ToolbarTable()[i];
        if (id == Command::None) {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        // A button must be the very QAction of its command, so its enabled and checked state
        // cannot drift from the menu item's.
        EXPECT_EQ(a, frame->Action(id)) << i;
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(FindCommand(id)->tip)) << i;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(FindCommand(id)->prompt)) << i;
        EXPECT_FALSE(a->toolTip().isEmpty()) << i;
        // Counts only the non-separator buttons that have an icon; the count is compared with the
        // expected number below.
        withIcons += !a->icon().isNull();
    }
    // Every button has its picture.
    EXPECT_EQ(withIcons, 11);
}

TEST_F(ShellCommands, StatusBarIsIdleWithHelpText) {
    EXPECT_EQ(frame->StatusMessage(), QStringLiteral("For Help, press F1"));
    // Text set through the patch view replaces the help prompt in the status bar.
    frame->View()->SetStatusText("Elapsed:   0.10 secs");
    EXPECT_EQ(frame->StatusMessage(), QStringLiteral("Elapsed:   0.10 secs"));
}

TEST_F(ShellCommands, PatchViewCommandsOnlyWhileItIsActive) {
    const Command patchOnly[] = {Command::Print, Command::PrintPreview, Command::ShowGraph,
                                 Command::ListenDuringSynth};
    const Command always[] = {Command::New,          Command::Open,       Command::Save,
                              Command::Synthesize,   Command::Play,       Command::ZoomIn,
                              Command::ZoomFullyOut, Command::GraphLines, Command::About,
                              Command::PatchZoomIn,  Command::Spectrogram};
    // Each pane is tried in turn. A patch-only command must be enabled exactly when Patch is the
    // active pane, and each command in the always list must be enabled in every pane.
    for (auto pane : {MainWindow::Pane::Patch, MainWindow::Pane::Wave, MainWindow::Pane::Log}) {
        frame->ActivatePane(pane);
        SCOPED_TRACE(int(pane));
        for (Command c : patchOnly) EXPECT_EQ(Enabled(c), pane == MainWindow::Pane::Patch) << int(c);
        for (Command c : always) EXPECT_TRUE(Enabled(c)) << int(c);
        EXPECT_FALSE(Enabled(Command::ShowMemoryUsage));
        // Nothing runs or plays: Abort, and its Esc, are free.
        EXPECT_FALSE(Enabled(Command::AbortSynth));
    }
}

TEST_F(ShellCommands, EditCommandsOnlyForTheLogAndItsSelection) {
    const Command edit[] = {Command::Undo, Command::Redo, Command::Cut, Command::Copy, Command::Paste};
    frame->ActivatePane(MainWindow::Pane::Log);
    // With the Log active and nothing selected, all five edit commands are disabled.
    for (Command c : edit) EXPECT_FALSE(Enabled(c)) << "nothing selected " << int(c);

    // Selecting the whole log enables Copy and nothing else.
    frame->Log()->selectAll();
    EXPECT_TRUE(Enabled(Command::Copy));
    EXPECT_FALSE(Enabled(Command::Undo));  // a read-only text has nothing to undo,
    EXPECT_FALSE(Enabled(Command::Cut));   // to cut
    EXPECT_FALSE(Enabled(Command::Paste)); // or to paste into

    // Copy puts the selected log text on the system clipboard, and the log starts with the welcome
    // line.
    frame->Action(Command::Copy)->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Welcome to Zun")));

    // The log's selection is still there, yet in the Patch and Wave panes every edit command stays
    // disabled.
    for (auto pane : {MainWindow::Pane::Patch, MainWindow::Pane::Wave}) {
        frame->ActivatePane(pane);
        for (Command c : edit) EXPECT_FALSE(Enabled(c)) << int(pane) << " " << int(c);
    }
}

TEST_F(ShellCommands, ZoomAndGraphPairsAreCheckedByTheViewsModes) {
    WaveViewPane* wave = frame->WaveView();
    // At start ZoomIn and GraphDots are checked. Each pair acts as an exclusive choice, so
    // checking one clears the other.
    EXPECT_TRUE(Checked(Command::ZoomIn));
    EXPECT_FALSE(Checked(Command::ZoomOut));
    EXPECT_TRUE(Checked(Command::GraphDots));
    EXPECT_FALSE(Checked(Command::GraphLines));

    // ZoomOut sets the wave view's click mode and moves the check from ZoomIn.
    frame->Action(Command::ZoomOut)->trigger();
    EXPECT_EQ(wave->GetClickMode(), WaveViewPane::ClickMode::ZoomOut);
    EXPECT_FALSE(Checked(Command::ZoomIn));
    EXPECT_TRUE(Checked(Command::ZoomOut));

    // Choosing a mode does not move the graph.
    EXPECT_EQ(wave->Range().start, 0.0);
    EXPECT_EQ(wave->Range().end, 1.0);

    // ZoomFullyOut also puts the check back on ZoomIn.
    frame->Action(Command::ZoomFullyOut)->trigger();
    EXPECT_TRUE(Checked(Command::ZoomIn));
    EXPECT_FALSE(Checked(Command::ZoomOut));

    // Clicking a checked button again keeps it checked.
    frame->Action(Command::ZoomIn)->trigger();
    EXPECT_TRUE(Checked(Command::ZoomIn));

    frame->Action(Command::GraphLines)->trigger();
    EXPECT_FALSE(Checked(Command::GraphDots));
    EXPECT_TRUE(Checked(Command::GraphLines));
    frame->Action(Command::GraphDots)->trigger();
    EXPECT_TRUE(Checked(Command::GraphDots));
    EXPECT_FALSE(Checked(Command::GraphLines));
}

TEST_F(ShellCommands, OptionsToggleTheEditorsFlags) {
    // The PatchSession behind the patch view; the ListenDuringSynth toggle turns its listenFlag
    // from 0 to 1.
    PatchSession* editor = &zun::SessionOf(*frame->View()->Session());
    frame->ActivatePane(MainWindow::Pane::Patch);
    EXPECT_TRUE(Checked(Command::ShowGraph));
    EXPECT_FALSE(Checked(Command::ListenDuringSynth));
    // Both toggles are triggered while the Patch pane is active, where they are enabled.
    frame->Action(Command::ShowGraph)->trigger();
    frame->Action(Command::ListenDuringSynth)->trigger();
    EXPECT_FALSE(frame->ShowsGraph());
    EXPECT_EQ(editor->listenFlag, 1);
    EXPECT_FALSE(Checked(Command::ShowGraph));
    EXPECT_TRUE(Checked(Command::ListenDuringSynth));

    // From another pane the commands are not taken.
    frame->ActivatePane(MainWindow::Pane::Log);
    // QAction::trigger does nothing on a disabled action, so this also confirms ListenDuringSynth
    // is disabled outside the Patch pane.
    frame->Action(Command::ListenDuringSynth)->trigger();
    EXPECT_EQ(editor->listenFlag, 1);
}

TEST_F(ShellCommands, ToolbarAndStatusBarAreCheckedWhileShown) {
    EXPECT_TRUE(Checked(Command::ToggleToolbar));
    EXPECT_TRUE(Checked(Command::ToggleStatusBar));
    // Each toggle hides its bar, and its check state follows whether the bar is shown.
    frame->Action(Command::ToggleToolbar)->trigger();
    frame->Action(Command::ToggleStatusBar)->trigger();
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_FALSE(Checked(Command::ToggleToolbar));
    EXPECT_FALSE(Checked(Command::ToggleStatusBar));
    // A second trigger shows the toolbar again and checks it.
    frame->Action(Command::ToggleToolbar)->trigger();
    EXPECT_FALSE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(Checked(Command::ToggleToolbar));
}

TEST_F(ShellCommands, NextAndPreviousPaneGoRound) {
    // The panes cycle Patch, Wave, Log and wrap around in both directions.
    frame->ActivatePane(MainWindow::Pane::Patch);
    frame->Action(Command::NextPane)->trigger();
    EXPECT_EQ(frame->ActivePane(), MainWindow::Pane::Wave);
    frame->Action(Command::NextPane)->trigger();
    EXPECT_EQ(frame->ActivePane(), MainWindow::Pane::Log);
    frame->Action(Command::NextPane)->trigger();
    EXPECT_EQ(frame->ActivePane(), MainWindow::Pane::Patch);
    frame->Action(Command::PreviousPane)->trigger();
    EXPECT_EQ(frame->ActivePane(), MainWindow::Pane::Log);
}

TEST_F(ShellCommands, AbortWithNothingRunningChangesNothing) {
    // The log text is kept before the abort; with nothing running, the abort must add no line and
    // leave the session Idle.
    QString log = frame->Log()->toPlainText();
    frame->Action(Command::AbortSynth)->trigger();
    EXPECT_EQ(frame->Log()->toPlainText(), log);
    EXPECT_EQ(zun::SessionOf(*frame->View()->Session()).GetState(), PatchSession::Idle);
}
