#include "ui/dialogs/settings_dialogs.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

#include "engine/patch_session.h"
#include "engine/settings.h"
#include "engine/synth_module.h"
#include "ui/dialogs/settings_dialog.h"

namespace {
constexpr int kOk = 1;
constexpr int kCancel = 2;
}  // namespace

int RunModuleSettingsDialog(SynthModule& m, void* context) {
    const SettingsForm* form = FormOf(m);
    if (!form) return kCancel;
    QWidget* parent = static_cast<QWidget*>(context);
    PatchSession* editor = m.Session();
    const QString documentPath = QString::fromUtf8(editor ? editor->DocumentPath() : "");

    SettingsDialog dialog(*form, ReadSettings(m), &m, documentPath, parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (!ok) {
        if (editor) editor->ModuleLookChanged(&m);
        return kCancel;
    }
    // The one door for edits marks the document and tells the observers;
    // a module outside an editor's patch is set directly.
    const SettingValues values = dialog.Values();
    const SettingsCheck check = editor ? editor->ApplySettings(&m, values) : ApplySettings(m, values);
    if (editor) editor->ModuleLookChanged(&m);
    if (!check.Passed()) {
        QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), QString::fromStdString(check.message));
        return kCancel;
    }
    return kOk;
}

void InstallSettingsDialogs(QWidget* parent) { SetSettingsDialogRunner(&RunModuleSettingsDialog, parent); }
