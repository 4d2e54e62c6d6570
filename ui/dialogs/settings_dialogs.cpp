/*
 * Builds the module's form, shows the settings dialog modally, and on OK passes the dialog's
 * values to the document, whose check decides the result. A failed check is shown as a warning and
 * counts as Cancel. EditModuleSettings goes through a process-wide runner, which replaces the
 * dialog entirely when one is set.
 */
#include "ui/dialogs/settings_dialogs.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

#include "ui/dialogs/settings_dialog.h"
#include "zun/document.h"

namespace {
constexpr int kOk = 1;
constexpr int kCancel = 2;

// A function-local static is built on first call and shared by SetModuleDialogRunner and
// EditModuleSettings.
ModuleDialogRunner& Runner() {
    static ModuleDialogRunner runner;
    return runner;
}
}  // namespace

int RunModuleSettingsDialog(zun::Document& document, zun::Module& m, QWidget* parent) {
    zun::SettingsForm form;
    if (!document.Form(&m, &form)) return kCancel;
    SettingsDialog dialog(form, document.ReadSettings(&m), &document, &m, QString::fromStdString(document.Path()),
                          parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (!ok) {
        // LookChanged is called on Cancel as well as after applying, so the module is redrawn
        // however the dialog closed.
        document.LookChanged(&m);
        return kCancel;
    }
    // The one door for edits marks the document and tells the observers.
    const zun::SettingsCheck check = document.ApplySettings(&m, dialog.Values());
    document.LookChanged(&m);
    if (!check.Passed()) {
        QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), QString::fromStdString(check.message));
        return kCancel;
    }
    return kOk;
}

void SetModuleDialogRunner(ModuleDialogRunner runner) { Runner() = std::move(runner); }

int EditModuleSettings(zun::Document& document, zun::Module& m, QWidget* parent) {
    // An empty runner falls through to the real dialog; a set runner is not given the parent.
    if (Runner()) return Runner()(document, m);
    return RunModuleSettingsDialog(document, m, parent);
}
