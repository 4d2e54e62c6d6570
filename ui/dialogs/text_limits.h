// What can be typed into a settings field: at most so many characters, and
// only the digits 0-9 where the field holds an unsigned whole number.
#pragma once
#include <QPlainTextEdit>
#include <QValidator>

class QLineEdit;

// Characters of a text as the engine counts them: bytes of its UTF-8 form,
// so the typing limit and the check on OK always agree.
int EngineLength(const QString& text);

// A validator for a one-line field. It refuses an edit that makes the text
// longer than `maxChars` (0: no limit), yet a text that was already longer
// (placed there by other means) can still be shortened, and when
// `digitsOnly` it refuses every character but 0-9.
class TypingLimit : public QValidator {
    Q_OBJECT
public:
    TypingLimit(QLineEdit* edit, int maxChars, bool digitsOnly);
    State validate(QString& input, int& pos) const override;

private:
    int maxChars;
    bool digitsOnly;
    int knownLength = 0;  // length of the text the field holds now
};

// The tall field of a long expression. The text wraps; it is still one line
// of the patch file, so Return goes to the dialog (OK) instead of into the
// text, pasted line breaks become spaces, Tab moves on, and typing stops at
// `maxChars` (0: no limit).
class ExpressionTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    ExpressionTextEdit(int maxChars, QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The part of `text` that fits in place of the selection.
    QString Fitting(const QString& text) const;
    int maxChars;
};
