// The log pane: the welcome line, text always added at the end, indentation
// of the first line only, read-only, severities coloured.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "engine/runtime.h"
#include "shell_fixture.h"
#include "ui/log/czun_log.h"

namespace {
class LogView : public ::testing::Test, public ShellFixture {
protected:
    CZunLog* Log() { return frame->LogView(); }
    QString Text() { return Log()->toPlainText(); }
};
}  // namespace

TEST_F(LogView, StartsWithTheWelcomeLine) { EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\n")); }

TEST_F(LogView, IndentsTheFirstLineOfAMessageOnly) {
    LogIndent(2);
    LogPrint("first\nsecond\n");
    LogIndent(-2);
    // Two spaces a level.
    EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\n    first\nsecond\n"));
}

TEST_F(LogView, NewTextGoesAtTheEndWhateverIsSelected) {
    QTextCursor c = Log()->textCursor();
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    Log()->setTextCursor(c);
    LogPrint("Starting Synthesis... [%d]\n", 4);
    EXPECT_EQ(Text(), QStringLiteral("Welcome to Zun\nStarting Synthesis... [4]\n"));
    EXPECT_EQ(Log()->textCursor().selectedText(), QStringLiteral("lco")) << "the selection stays";
}

TEST_F(LogView, TheUserCannotChangeIt) {
    Log()->setFocus();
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
    FlushLog();
    QTextBlock error = Log()->document()->findBlockByNumber(1);
    QTextBlock debug = Log()->document()->findBlockByNumber(2);
    QTextBlock plain = Log()->document()->findBlockByNumber(3);
    ASSERT_EQ(error.text(), QStringLiteral("ERROR: Can't open score file"));
    ASSERT_EQ(debug.text(), QStringLiteral("DEBUG: Missing Input"));
    QColor e = error.begin().fragment().charFormat().foreground().color();
    QColor d = debug.begin().fragment().charFormat().foreground().color();
    QColor p = plain.begin().fragment().charFormat().foreground().color();
    EXPECT_NE(e, p);
    EXPECT_NE(d, p);
    EXPECT_NE(e, d);
}
