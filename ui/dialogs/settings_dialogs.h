// The settings dialogs' entry point: a module's settings shown in the modal
// dialog of its kind and, on OK, applied through its document, so the patch
// view and undo hear of the change.
#pragma once
#include <functional>

class QWidget;
namespace zun {
class Document;
class Module;
}  // namespace zun

// Runs the dialog of `m` over `parent`: 1 for OK, 2 for Cancel or a kind
// without a dialog.
int RunModuleSettingsDialog(zun::Document& document, zun::Module& m, QWidget* parent);

// What a double-click or Enter on a module runs: the dialog above, unless a
// test put a stand-in here (none: the dialog again).
using ModuleDialogRunner = std::function<int(zun::Document& document, zun::Module& m)>;
void SetModuleDialogRunner(ModuleDialogRunner runner);
int EditModuleSettings(zun::Document& document, zun::Module& m, QWidget* parent);
