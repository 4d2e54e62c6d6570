// A main window for a test, with the document's questions answered from a
// script instead of dialogs, and the settings store emptied first.
#pragma once
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <ostream>

#include "ui/app/main_window.h"
#include "ui/doc/document_prompts.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class ScriptedPrompts : public DocumentPrompts {
public:
    Answer AskSaveChanges(const QString& name) override {
        asked << name;
        if (answers.empty()) return Answer::Cancel;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString AskOpenPath(const QString&) override { return openPath; }
    QString AskSavePath(const QString&) override { return savePath; }
    void ShowError(const QString& text) override { errors << text; }

    std::deque<Answer> answers;
    QStringList asked;  // documents the save question was put about
    QString openPath;
    QString savePath;
    QStringList errors;
};

// A copy of an example patch in `folder`: the window writes a patch's
// sound file beside it, which must not be the source tree.
inline QString CopyOfExample(const QString& folder, const char* name) {
    const QString copy = QDir(folder).filePath(QString::fromUtf8(name));
    QFile::remove(copy);
    QFile::copy(QStringLiteral(ZUN_EXAMPLES "/") + QString::fromUtf8(name), copy);
    return copy;
}

struct ShellFixture {
    ShellFixture() {
        QSettings().clear();
        frame = std::make_unique<MainWindow>(&prompts);
    }
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> frame;
};
