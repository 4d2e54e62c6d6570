/*
 * Limits what goes into settings fields and counts length in UTF-8 bytes. TypingLimit judges each
 * line-edit change against the length the field held before it, so a text set too long by the
 * program can still shrink. ExpressionTextEdit turns line breaks into spaces and trims typed keys
 * and pasted text to what fits in place of the selection.
 */
#include "ui/dialogs/text_limits.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTextCursor>

int EngineLength(const QString& text) { return int(text.toUtf8().size()); }

TypingLimit::TypingLimit(QLineEdit* edit, int maxChars, bool digitsOnly)
    : QValidator(edit), maxChars(maxChars), digitsOnly(digitsOnly) {
    // Texts set by the program are not validated; the length they leave is
    // what an edit is compared with.
    knownLength = EngineLength(edit->text());
    // Every textChanged, from typing or from setText, updates knownLength, so validate always
    // compares against the text held before the edit.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { knownLength = EngineLength(text); });
}

QValidator::State TypingLimit::validate(QString& input, int& /*pos*/) const {
    if (digitsOnly)
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    int length = EngineLength(input);
    // Example with maxChars 10 and a text set to 14 bytes: deleting one character gives 13, which
    // is not above 14, so it is Acceptable; typing one gives 15, which is Invalid.
    if (maxChars > 0 && length > maxChars && length > knownLength) return Invalid;
    return Acceptable;
}

ExpressionTextEdit::ExpressionTextEdit(int maxChars, QWidget* parent) : QPlainTextEdit(parent), maxChars(maxChars) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString ExpressionTextEdit::Fitting(const QString& text) const {
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    flat.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    if (maxChars <= 0) return flat;
    // The selection's length is added back because the insert replaces it. Example: maxChars 8 and
    // 6 bytes held with 2 selected gives room 4, so pasting "abcdef" becomes "abcd".
    int room = maxChars - EngineLength(toPlainText()) + EngineLength(textCursor().selectedText());
    while (!flat.isEmpty() && EngineLength(flat) > room) flat.chop(1);
    return flat;
}

void ExpressionTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();  // the dialog's default button takes it
        return;
    }
    const QString typed = event->text();
    // Only printable keys without Ctrl or Alt are measured; shortcuts and editing keys go straight
    // to the base class.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QString fits = Fitting(typed);
        if (fits.isEmpty()) return;  // full: the key is refused
        // A partly fitting key inserts its part directly; a key that fits whole takes the normal
        // path.
        if (fits != typed) {
            textCursor().insertText(fits);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ExpressionTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    textCursor().insertText(Fitting(source->text()));
    ensureCursorVisible();
}
