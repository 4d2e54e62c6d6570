#include "ui/log/log_pane.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/app/pane_frame.h"

namespace {
// Far more than a session writes; beyond it the oldest lines go, so a
// runaway log cannot eat the memory.
constexpr int kMaxLogLines = 100000;
}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only still lets the keyboard select and copy.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaxLogLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document()->setDocumentMargin(4);
    setFocusPolicy(Qt::StrongFocus);

    marker = new QPushButton(QStringLiteral("New lines below \u25BE"), viewport());
    marker->setCursor(Qt::PointingHandCursor);
    marker->setFocusPolicy(Qt::NoFocus);
    marker->setStyleSheet(QStringLiteral("QPushButton { background: #fff4c2; border: 1px solid #c9a227; "
                                         "border-radius: 3px; padding: 2px 8px; }"));
    marker->hide();
    connect(marker, &QPushButton::clicked, this, [this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (AtEnd()) marker->hide();
    });
}

bool LogPane::AtEnd() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

void LogPane::AppendText(const char* text, zun::Severity severity) {
    if (!text || !*text) return;
    QScrollBar* bar = verticalScrollBar();
    const bool following = AtEnd();

    QTextCharFormat format;
    if (severity == zun::Severity::Error)
        format.setForeground(QColor(0xb3, 0x1d, 0x1d));
    else if (severity == zun::Severity::Debug)
        format.setForeground(QColor(0x6b, 0x72, 0x80));
    else
        format.setForeground(palette().color(QPalette::Text));
    // A cursor of its own: the user's selection and caret stay as they are.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(text), format);
    // An error is never left out of sight; other lines wait below a marker
    // while the user reads further up.
    if (following || severity == zun::Severity::Error) {
        bar->setValue(bar->maximum());
        marker->hide();
    } else if (!AtEnd()) {
        PlaceMarker();
        marker->show();
        marker->raise();
    }
}

void LogPane::PlaceMarker() {
    marker->adjustSize();
    const QRect area = viewport()->rect();
    marker->move(area.right() - marker->width() - 8, area.bottom() - marker->height() - 6);
}

void LogPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    PlaceMarker();
}

void LogPane::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    DrawPaneFrame(painter, viewport()->rect(), hasFocus());
}

void LogPane::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void LogPane::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}
