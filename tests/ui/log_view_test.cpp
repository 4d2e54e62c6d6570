// The log pane: the welcome line, text always added at the end, indentation
// of the first line only, read-only, severities coloured.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "engine/runtime.h"
#include "shell_fixture.h"
#include "ui/log/log_pane.h"
#include <QPushButton>

namespace {
// Each test gets a fresh ShellFixture frame, and Log reaches that frame's log pane, so every test
// starts from the welcome line alone.
class LogView : public ::testing::Test, public ShellFixture {
protected:
    LogPane* Log() { return frame->Log(); }
    // Tests compare the whole plain text, welcome line included, so any stray output would fail
    // them.
    QString Text() { return Log()->toPlainText(); }
};
}  // namespace

TEST_F(LogView, StartsWithTheWelcomeLine) { EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\n")); }

TEST_F(LogView, IndentsTheFirstLineOfAMessageOnly) {
    LogIndent(2);
    LogPrint("first\nsecond\n");
    // Lowering by the same amount puts the level back where it was.
    LogIndent(-2);
    // Two spaces a level.
    EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\n    first\nsecond\n"));
}

TEST_F(LogView, NewTextGoesAtTheEndWhateverIsSelected) {
    QTextCursor c = Log()->textCursor();
    // Anchor 2 to position 5 selects "lco" inside "Welcome"; the appended text must neither
    // replace it nor move it.
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    Log()->setTextCursor(c);
    LogPrint("Starting Synthesis... [%d]\n", 4);
    EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\nStarting Synthesis... [4]\n"));
    EXPECT_EQ(Log()->textCursor().selectedText(), QStringLiteral("lco")) << "the selection stays";
}

TEST_F(LogView, TheUserCannotChangeIt) {
    Log()->setFocus();
    // Typing and Backspace must leave the text as it was, and no undo step may be recorded.
    QTest::keyClicks(Log(), "typed");
    QTest::keyClick(Log(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\n"));
    EXPECT_TRUE(Log()->isReadOnly());
    EXPECT_FALSE(Log()->document()->isUndoAvailable());
}

TEST_F(LogView, ErrorsAndDiagnosticsAreColouredApart) {
    ReportError("Can't open score file");
    DebugMessage("Missing Input");
    LogPrint("plain\n");
    // Block 0 is the welcome line, so the three messages are read as blocks 1 to 3, after
    // FlushLog.
    FlushLog();
    QTextBlock error = Log()->document()->findBlockByNumber(1);
    QTextBlock debug = Log()->document()->findBlockByNumber(2);
    QTextBlock plain = Log()->document()->findBlockByNumber(3);
    ASSERT_EQ(error.text(), QStringLiteral("ERROR: Can't open score file"));
    ASSERT_EQ(debug.text(), QStringLiteral("DEBUG: Missing Input"));
    // Each block's first fragment carries its colour, and all three must differ from one another.
    QColor e = error.begin().fragment().charFormat().foreground().color();
    QColor d = debug.begin().fragment().charFormat().foreground().color();
    QColor p = plain.begin().fragment().charFormat().foreground().color();
    EXPECT_NE(e, p);
    EXPECT_NE(d, p);
    EXPECT_NE(e, d);
}

// While the user reads further up, a new error still comes into view, and
// other new lines raise a marker that goes to the end when clicked.
TEST_F(LogView, NewLinesBelowAreNeverMissed) {
    // The frame is sized and shown so that the 200 lines overflow and the scroll bar gets a range,
    // which the ASSERT_GT checks.
    frame->resize(800, 700);
    frame->show();
    for (int i = 0; i < 200; i++) LogPrint("line %d\n", i);
    FlushLog();
    QScrollBar* bar = Log()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the end it follows";
    EXPECT_FALSE(Log()->NewLinesMarker()->isVisible());

    // At the top, a plain line must leave the scroll position alone and show the marker instead.
    bar->setValue(0);
    LogPrint("a plain line\n");
    FlushLog();
    EXPECT_EQ(bar->value(), 0) << "the reader's place stays";
    EXPECT_TRUE(Log()->NewLinesMarker()->isVisible());
    QTest::mouseClick(Log()->NewLinesMarker(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(Log()->NewLinesMarker()->isVisible());

    // The first four characters are selected while the view is at the top, to check that the
    // scroll an error forces keeps the selection.
    bar->setValue(0);
    QTextCursor c = Log()->textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    Log()->setTextCursor(c);
    ReportError("mOsc2 cannot feed mFilt6");
    FlushLog();
    EXPECT_EQ(bar->value(), bar->maximum()) << "an error scrolls into view";
    EXPECT_EQ(Log()->textCursor().selectedText(), QStringLiteral("Welc")) << "the selection stays";
}
