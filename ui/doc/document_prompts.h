// The questions the document puts to the user: save changes first, which
// file to open or save to, and what went wrong. The window asks with dialogs;
// tests answer from a script.
#pragma once
#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

// The question to save changes before they are lost: Save, Discard, Cancel.
std::unique_ptr<QMessageBox> SaveChangesBox(QWidget* parent, const QString& documentName);

class DocumentPrompts {
public:
    enum class Answer { Save, Discard, Cancel };
    virtual ~DocumentPrompts() = default;
    virtual Answer AskSaveChanges(const QString& documentName) = 0;
    // "" when the user cancels.
    virtual QString AskOpenPath(const QString& folder) = 0;
    virtual QString AskSavePath(const QString& suggestedPath) = 0;
    virtual void ShowError(const QString& text) = 0;
};

class DialogPrompts : public DocumentPrompts {
public:
    explicit DialogPrompts(QWidget* parent) : parent(parent) {}
    Answer AskSaveChanges(const QString& documentName) override;
    QString AskOpenPath(const QString& folder) override;
    QString AskSavePath(const QString& suggestedPath) override;
    void ShowError(const QString& text) override;

private:
    QWidget* parent;
};
