// The four most recently opened or saved patch files, newest first, kept in
// the settings store between sessions.
#pragma once
#include <QString>
#include <QStringList>

class RecentFiles {
public:
    static constexpr int kMaxFiles = 4;

    // Reads the list from the settings store.
    RecentFiles();
    const QStringList& Files() const { return files; }
    // Puts the file first (once) and drops what falls off the end.
    void Add(const QString& path);
    void Remove(const QString& path);

private:
    void Store() const;
    QStringList files;
};
