#include "ui/doc/document_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
const char* kPatchFilter = "Zun Files (*.zun);;Older Patch Files (*.syn);;All Files (*)";
}

DocumentPrompts::Answer DialogPrompts::AskSaveChanges(const QString& documentName) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zun"),
                    QStringLiteral("Save changes to %1?").arg(documentName),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    default:
        return Answer::Cancel;
    }
}

QString DialogPrompts::AskOpenPath(const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), folder, QString::fromUtf8(kPatchFilter));
}

QString DialogPrompts::AskSavePath(const QString& suggestedPath) {
    QFileDialog dialog(parent, QStringLiteral("Save As"), suggestedPath, QStringLiteral("Zun Files (*.zun)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("zun"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

void DialogPrompts::ShowError(const QString& text) { QMessageBox::warning(parent, QStringLiteral("Zun"), text); }
