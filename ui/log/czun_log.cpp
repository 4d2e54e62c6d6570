#include "ui/log/czun_log.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// Far more than a session writes; beyond it the oldest lines go, so a
// runaway log cannot eat the memory.
constexpr int kMaxLogLines = 100000;
}  // namespace

CZunLog::CZunLog(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only still lets the keyboard select and copy.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaxLogLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document()->setDocumentMargin(4);
    setFocusPolicy(Qt::StrongFocus);
}

void CZunLog::AppendText(const char* text, LogSeverity severity) {
    if (!text || !*text) return;
    QScrollBar* bar = verticalScrollBar();
    bool following = bar->value() == bar->maximum();

    QTextCharFormat format;
    if (severity == LogSeverity::Error)
        format.setForeground(QColor(0xb3, 0x1d, 0x1d));
    else if (severity == LogSeverity::Debug)
        format.setForeground(QColor(0x6b, 0x72, 0x80));
    else
        format.setForeground(palette().color(QPalette::Text));
    // A cursor of its own: the user's selection and caret stay as they are.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(text), format);
    if (following) bar->setValue(bar->maximum());
}
