// The settings dialogs' entry point: once installed, a module's
// EditSettings shows the modal dialog of its kind over `parent` and, on OK,
// applies the values through its patch editor, so the patch view and undo
// hear of the change.
#pragma once

class QWidget;
class SynthModule;

void InstallSettingsDialogs(QWidget* parent);

// The runner InstallSettingsDialogs registers: 1 for OK, 2 for Cancel or a
// kind without a dialog. `context` is the parent window.
int RunModuleSettingsDialog(SynthModule& m, void* context);
