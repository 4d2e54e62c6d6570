// The file choosers behind the "Change File..." buttons: a QFileDialog set
// up from the kind's chooser data, and the name a chosen path is stored as.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "zun/settings_form.h"

class QFileDialog;
class QWidget;

// Qt's name filters for a filter string of description and pattern-list
// pairs ("Zun Files (*.zun)|*.zun;*.syn|All Files (*.*)|*.*||"): one entry a
// pair, its patterns in the parentheses where Qt reads them
// ("Zun Files (*.zun *.syn)"); "*.*" becomes "*", so names without a dot
// are listed too.
QStringList QtNameFilters(const char* filter);

// Qt's own file dialog with its size and date columns wide enough to read.
void ShowWholeFileColumns(QFileDialog& dialog);

// A chooser as `chooser` describes it (open- or save-style, filters, default
// extension), starting at `currentName`; a relative name is looked for in
// the document's folder.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const zun::FileChooser& chooser, const QString& currentName,
                                            const QString& documentPath);

// The name kept for a chosen path: relative to the document's folder when
// the chooser keeps names so and the path lies in or below that folder,
// otherwise the full path.
QString StoredFileName(const zun::FileChooser& chooser, const QString& chosenPath, const QString& documentPath);

// Runs the chooser modally: the chosen path, or "" when it is cancelled.
QString ChooseFile(QWidget* parent, const zun::FileChooser& chooser, const QString& currentName,
                   const QString& documentPath);
