/*
 * Turns the engine's description of a chooser into a QFileDialog. The pipe-separated filter string
 * becomes Qt name filters, and a starting name is resolved against the document's folder. The
 * chosen path comes back with native separators and is stored relative to the document when the
 * chooser asks for that.
 */
#include "ui/dialogs/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QRegularExpression>

#include "zun/settings_form.h"

// The string splits on '|' into description, patterns, description and so on. For "A
// (*.a)|*.a;*.b||" the parts are "A (*.a)", "*.a;*.b", "" and "", and the empty third part ends
// the loop, giving "A (*.a *.b)". A null filter gives no filters at all.
QStringList QtNameFilters(const char* filter) {
    QStringList parts = QString::fromUtf8(filter ? filter : "").split(QLatin1Char('|'));
    QStringList filters;
    // A description with no pattern part after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (description.isEmpty()) break;  // the closing "||"
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString pattern = p.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
            if (!pattern.isEmpty()) patterns << pattern;
        }
        // The description's own "(*.aif; *.aiff)" gives way to the patterns.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)$")));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

namespace {
// An unsaved document has no path, and so no folder to start in.
QString DocumentFolder(const QString& documentPath) {
    if (documentPath.isEmpty()) return QString();
    return QFileInfo(documentPath).absolutePath();
}
}  // namespace

void ShowWholeFileColumns(QFileDialog& dialog) {
    // Qt's own dialog (where no desktop dialog is at hand) starts with its
    // detail columns too narrow for "34.5 KiB" or a date; they take the
    // width their contents need, and the name column the rest.
    dialog.resize(dialog.size().expandedTo(QSize(760, 460)));
    for (QTreeView* tree : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const zun::FileChooser& chooser, const QString& currentName,
                                            const QString& documentPath) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    ShowWholeFileColumns(*dialog);
    dialog->setAcceptMode(chooser.saveStyle ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist yet may be given; the folder must exist.
    dialog->setFileMode(QFileDialog::AnyFile);
    // No question is asked before an existing file is given back.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setNameFilters(QtNameFilters(chooser.filter));
    if (chooser.defaultExtension && *chooser.defaultExtension)
        dialog->setDefaultSuffix(QString::fromUtf8(chooser.defaultExtension));
    QString start = currentName;
    QString folder = DocumentFolder(documentPath);
    // A relative name such as "take.wav" is looked for in the document's folder; an absolute name,
    // or any name under an unsaved document, is kept as typed.
    if (!start.isEmpty() && QFileInfo(start).isRelative() && !folder.isEmpty())
        start = QDir(folder).filePath(start);
    if (start.isEmpty()) {
        if (!folder.isEmpty()) dialog->setDirectory(folder);
    } else {
        QFileInfo info(start);
        // The folder is set only when it exists, but the name is selected in either case.
        if (info.absoluteDir().exists()) dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
    return dialog;
}

QString StoredFileName(const zun::FileChooser& chooser, const QString& chosenPath, const QString& documentPath) {
    // A chooser that keeps full paths gets the chosen path back unchanged.
    if (!chooser.relativeToDocument) return chosenPath;
    return QString::fromStdString(zun::NameRelativeToDocument(chosenPath.toStdString(), documentPath.toStdString()));
}

QString ChooseFile(QWidget* parent, const zun::FileChooser& chooser, const QString& currentName,
                   const QString& documentPath) {
    std::unique_ptr<QFileDialog> dialog = MakeFileDialog(parent, chooser, currentName, documentPath);
    if (dialog->exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog->selectedFiles();
    // Cancelling gives ""; otherwise the first selected path comes back with the platform's
    // separators.
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}
