/*
 * Asks the user with Qt dialogs parented to the given window. It offers a Save/Discard/Cancel box,
 * an open dialog limited to existing files with patch filters, a save dialog that supplies the
 * .zun suffix, and a warning box for errors. A dismissed dialog yields Cancel or "".
 */
#include "ui/doc/document_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/dialogs/file_chooser.h"

namespace {
// Filters are separated by ";;"; the first is selected when the dialog opens.
const char* kPatchFilter = "Zun Files (*.zun);;Older Patch Files (*.syn);;All Files (*)";
}

// The caller owns the returned box; AskSaveChanges runs it modally and then lets it go.
std::unique_ptr<QMessageBox> SaveChangesBox(QWidget* parent, const QString& documentName) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Zun"),
                                             QStringLiteral("Save changes to %1?").arg(documentName),
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Save);
    // Each answer has a key: Alt+S, Alt+D, and Esc for Cancel.
    box->button(QMessageBox::Save)->setText(QStringLiteral("&Save"));
    box->button(QMessageBox::Discard)->setText(QStringLiteral("&Discard"));
    return box;
}

DocumentPrompts::Answer DialogPrompts::AskSaveChanges(const QString& documentName) {
    std::unique_ptr<QMessageBox> box = SaveChangesBox(parent, documentName);
    // Any other result, such as Esc, the Cancel button or closing the box, counts as Cancel.
    switch (box->exec()) {
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    default:
        return Answer::Cancel;
    }
}

QString DialogPrompts::AskOpenPath(const QString& folder) {
    QFileDialog dialog(parent, QStringLiteral("Open"), folder, QString::fromUtf8(kPatchFilter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    ShowWholeFileColumns(dialog);
    // An accepted dialog with no selected file is treated the same as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

QString DialogPrompts::AskSavePath(const QString& suggestedPath) {
    QFileDialog dialog(parent, QStringLiteral("Save As"), suggestedPath, QStringLiteral("Zun Files (*.zun)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds "zun" only to a name without a suffix; SaveAs adds it again for prompts that
    // don't.
    dialog.setDefaultSuffix(QStringLiteral("zun"));
    ShowWholeFileColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

void DialogPrompts::ShowError(const QString& text) { QMessageBox::warning(parent, QStringLiteral("Zun"), text); }
