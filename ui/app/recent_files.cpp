/*
 * Keeps up to kMaxFiles paths in the "Recent File List" settings group under the keys File1, File2
 * and so on. The list is read once at construction and written back whole after each change.
 */
#include "ui/app/recent_files.h"

#include <QSettings>

namespace {
const char* kGroup = "Recent File List";
QString Key(int i) { return QStringLiteral("File%1").arg(i + 1); }
}  // namespace

RecentFiles::RecentFiles() {
    QSettings settings;
    settings.beginGroup(kGroup);
    for (int i = 0; i < kMaxFiles; i++) {
        QString path = settings.value(Key(i)).toString();
        // Empty entries and repeats are skipped, so gaps in the stored keys close up.
        if (!path.isEmpty() && !files.contains(path)) files.append(path);
    }
}

void RecentFiles::Add(const QString& path) {
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxFiles) files.removeLast();
    Store();
}

void RecentFiles::Remove(const QString& path) {
    files.removeAll(path);
    Store();
}

void RecentFiles::Store() const {
    QSettings settings;
    settings.beginGroup(kGroup);
    // Keys past the list's end are removed, so a shorter list leaves no stale entries behind.
    for (int i = 0; i < kMaxFiles; i++) {
        if (i < files.size())
            settings.setValue(Key(i), files[i]);
        else
            settings.remove(Key(i));
    }
}
