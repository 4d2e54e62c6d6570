// The log pane: a read-only text that the whole program reports into. New
// text always goes at the end, whatever the user has selected or clicked;
// errors and diagnostics are coloured by their severity.
#pragma once
#include <QPlainTextEdit>

#include "engine/runtime.h"

class CZunLog : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CZunLog(QWidget* parent = nullptr);

    // Adds the text at the end; its line feeds break lines. Not an undo step.
    void AppendText(const char* text, LogSeverity severity = LogSeverity::Message);

    // What Edit's commands may do here: the text is read-only, so only Copy,
    // and only with a selection.
    bool CanUndo() const { return false; }
    bool CanCut() const { return false; }
    bool CanCopy() const { return textCursor().hasSelection(); }
    bool CanPaste() const { return false; }

    QSize sizeHint() const override { return QSize(512, 500); }
};
