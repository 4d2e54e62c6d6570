// Where the window finds what it ships with: the help pages and the example
// patches. An installed program finds them in share/zun beside its bin
// folder (wherever the prefix is); a program in a build folder finds them in
// the source tree it was built from.
#pragma once
#include <QString>

enum class DataFolder { Help, Examples };

// The folder, looked for beside programDir (the folder of the running
// program: QCoreApplication::applicationDirPath()), then in the source
// tree. Empty when neither holds it.
QString FindDataFolder(DataFolder which, const QString& programDir);
// The same for the running program.
QString DataFolderPath(DataFolder which);
// Where File > Open starts for a new document: the working folder, or the
// examples when that is the home folder (as when Zun is started from the
// desktop's menu) and they are found.
QString OpenStartFolder();
