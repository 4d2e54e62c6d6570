#include "ui/app/data_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// The folder's place under share/zun of an installed prefix, and in the
// source tree.
const char* InstalledName(DataFolder which) { return which == DataFolder::Help ? "help" : "examples"; }
const char* SourceName(DataFolder which) { return which == DataFolder::Help ? "docs" : "examples"; }

bool IsFolder(const QString& path) { return QFileInfo(path).isDir(); }
}  // namespace

QString FindDataFolder(DataFolder which, const QString& programDir) {
    // PREFIX/bin/zun finds PREFIX/share/zun/NAME, so a package and a
    // `cmake --install --prefix P` both work without a path built in.
    const QString installed =
        QDir::cleanPath(programDir + QStringLiteral("/../share/zun/") + QLatin1String(InstalledName(which)));
    if (IsFolder(installed)) return installed;
#ifdef ZUN_SOURCE_DIR
    const QString source = QDir::cleanPath(QStringLiteral(ZUN_SOURCE_DIR "/") + QLatin1String(SourceName(which)));
    if (IsFolder(source)) return source;
#endif
    return QString();
}

QString DataFolderPath(DataFolder which) {
    return FindDataFolder(which, QCoreApplication::applicationDirPath());
}

QString OpenStartFolder() {
    const QString working = QDir::currentPath();
    if (QDir(working) != QDir::home()) return working;
    const QString examples = DataFolderPath(DataFolder::Examples);
    return examples.isEmpty() ? working : examples;
}
