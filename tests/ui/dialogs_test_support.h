// What the settings dialog tests share: a patch editor holding one module
// of a kind, a control found by its label, and a watcher that acts on the
// next modal window (the dialog EditSettings runs, or a message box).
#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/module_types.h"
#include "engine/opaque_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/settings.h"
#include "engine/synth_module.h"
#include "api/document_impl.h"
#include "ui/dialogs/settings_dialogs.h"
#include "zun/document.h"

namespace dialogs_test {

// One module of a kind in the root patch of its own editor; `built` is
// false while the kind's class does not exist yet in this build.
struct OneModule {
    explicit OneModule(int32_t code) : editor(zun::SessionOf(doc)) {
        // A new patch has its Output module already; it takes no second one.
        SynthModule* added = editor.RootPatch()->FindOutput();
        if (code != kOut) editor.AddModuleAt(code, 40, 40, &added);
        module = added;
        built = module && !IsOpaque(module);
    }
    const SettingsForm* Form() const { return module ? FormOf(*module) : nullptr; }
    std::string Saved() const {
        PatchArchive ar = PatchArchive::ForWriting();
        module->SaveLines(ar);
        return ar.Text();
    }
    // The form as the window sees it, and the module's settings dialog run
    // as a double-click runs it.
    zun::SettingsForm PublicForm() const {
        zun::SettingsForm form;
        zun::KindForm(module->typeCode, &form);
        return form;
    }
    int Edit() { return EditModuleSettings(doc, *module, nullptr); }
    zun::Document doc;
    PatchSession& editor;
    SynthModule* module = nullptr;
    bool built = false;
};

// The index of the control with this label; "" finds the first control
// without one. -1 when none matches.
inline int ControlIndex(const SettingsForm& form, const char* label) {
    for (int i = 0; i < form.settingCount; i++)
        if (form.settings[i].kind != SettingSpec::kStatic && std::strcmp(form.settings[i].label, label) == 0) return i;
    return -1;
}
inline int ControlIndex(const zun::SettingsForm& form, const char* label) {
    for (size_t i = 0; i < form.fields.size(); i++)
        if (form.fields[i].kind != zun::SettingField::kStatic && std::strcmp(form.fields[i].label, label) == 0)
            return int(i);
    return -1;
}

// Calls `act` once with each new modal window while it lives; counts them.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act(std::move(act)) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A window met before carries a mark (a new one may reuse its address).
            if (!w || !w->isVisible() || w->property("dialogs_test_seen").toBool()) return;
            w->setProperty("dialogs_test_seen", true);
            seen++;
            this->act(w);
        });
        timer.start();
    }
    int seen = 0;

private:
    std::function<void(QWidget*)> act;
    QTimer timer;
};

// A watcher that reads and closes every message box.
struct MessageCatcher {
    MessageCatcher()
        : watcher([this](QWidget* w) {
              if (auto* box = qobject_cast<QMessageBox*>(w)) {
                  text = box->text();
                  box->done(QMessageBox::Ok);
              }
          }) {}
    QString text;
    ModalWatcher watcher;
};

}  // namespace dialogs_test
