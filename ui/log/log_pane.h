// The log pane: a read-only text that the whole program reports into. New
// text always goes at the end, whatever the user has selected or clicked;
// errors and diagnostics are coloured by their severity. While the user
// reads further up, a new error still scrolls into view, and other new
// lines raise a marker at the bottom that says so (a click on it goes to
// the end).
#pragma once
#include <QPlainTextEdit>

#include "zun/log.h"

class QPushButton;

class LogPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPane(QWidget* parent = nullptr);

    // Adds the text at the end; its line feeds break lines. Not an undo step.
    void AppendText(const char* text, zun::Severity severity = zun::Severity::Message);

    // What Edit's commands may do here: the text is read-only, so only Copy,
    // and only with a selection.
    bool CanUndo() const { return false; }
    bool CanCut() const { return false; }
    bool CanCopy() const { return textCursor().hasSelection(); }
    bool CanPaste() const { return false; }

    // The "new lines below" marker, shown while unread lines lie below.
    QPushButton* NewLinesMarker() const { return marker; }
    bool AtEnd() const;

    QSize sizeHint() const override { return QSize(512, 160); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PlaceMarker();
    QPushButton* marker = nullptr;
};
