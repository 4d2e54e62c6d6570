/*
 * Keeps the patch document's path and modified mark in step with the view's editor. The mark is
 * the base flag (changes undo can't take back) or an unclean undo stack. Refresh recomputes it and
 * signals only when it flips. Each command first passes SaveModified, then DropSound before the
 * patch is replaced; Open checks the file before touching the current document.
 */
#include "ui/doc/czun_doc.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <string>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "sound/file_access.h"
#include "sound/sound_stream.h"
#include "ui/doc/document_prompts.h"
#include "ui/patch/czun_view.h"
#include "ui/wave/wave_view_pane.h"

CZunDoc::CZunDoc(CZunView* v, WaveViewPane* w, DocumentPrompts* p, QObject* parent)
    : QObject(parent), view(v), wave(w), prompts(p) {
    connect(view, &CZunView::modified, this, [this] {
        // A modified signal sets the base flag, which undo never clears; only SetModified(false)
        // does.
        baseModified = true;
        Refresh();
    });
    connect(view, &CZunView::undoCleanChanged, this, &CZunDoc::Refresh);
}

QString CZunDoc::Name() const { return path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName(); }

void CZunDoc::SetModified(bool on) {
    baseModified = on;
    // Undo that comes back to this state comes back to the file.
    if (!on) view->MarkSaved();
    Refresh();
}

void CZunDoc::Refresh() {
    bool now = baseModified || !view->EditsClean();
    // titleChanged fires only when the mark actually flips.
    if (modified == now) return;
    modified = now;
    emit titleChanged();
}

void CZunDoc::SetPath(const QString& newPath) {
    path = newPath;
    // The session is told the path too; it is empty for an untitled document.
    view->Session()->SetDocumentPath(newPath.toStdString());
    emit titleChanged();
}

void CZunDoc::Fail(const QString& what) {
    ReportError("%s", what.toUtf8().constData());
    prompts->ShowError(what);
}

bool CZunDoc::SaveModified() {
    if (!modified) return true;
    switch (prompts->AskSaveChanges(Name())) {
    case DocumentPrompts::Answer::Save:
        // Save's result is returned, so a cancelled or failed save keeps the current document
        // open.
        return Save();
    case DocumentPrompts::Answer::Discard:
        return true;
    case DocumentPrompts::Answer::Cancel:
        break;
    }
    return false;
}

void CZunDoc::DropSound() {
    PatchSession* editor = view->Session();
    // A run holds the Output module and pulls the patch every slice: it
    // ends before the patch goes.
    editor->AbortSynthCommand();
    editor->CurrentStream()->ResetCount();
    wave->Clear();
}

bool CZunDoc::New() {
    if (!SaveModified()) return false;
    DropSound();
    view->Session()->NewPatch(view->OutputPlace());
    SetPath(QString());
    SetModified(false);
    return true;
}

bool CZunDoc::OpenChosen() {
    if (!SaveModified()) return false;
    QString folder = path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
    QString chosen = prompts->AskOpenPath(folder);
    return !chosen.isEmpty() && Open(chosen);
}

bool CZunDoc::OpenWithPrompt(const QString& file) { return SaveModified() && Open(file); }

bool CZunDoc::Open(const QString& file) {
    std::string text;
    std::string local = QFile::encodeName(file).toStdString();
    // A nonzero cause is a failure, and the current document is still untouched.
    if (int cause = ReadTextFile(local.c_str(), &text)) {
        Fail(QStringLiteral("Can't open %1: %2").arg(file, QString::fromUtf8(FileCauseText(cause))));
        return false;
    }
    // A file that is no patch would come up as a document showing the old
    // patch under its name, and the next Save would overwrite it.
    if (!HasModsLine(text)) {
        Fail(QStringLiteral("Can't open %1: it is not a Zun patch (it has no MODS line)").arg(file));
        return false;
    }
    // The clean state is set before LoadDocument, so a load that marks an older file modified is
    // not wiped out afterwards.
    DropSound();
    SetPath(QFileInfo(file).absoluteFilePath());
    SetModified(false);
    // Loading older files marks the document modified: saving upgrades them.
    LoadReport report = view->Session()->LoadDocument(text);
    if (!report.Clean())
        LogPrint("Load report for %s: %s\n", Name().toUtf8().constData(), DescribeLoadReport(report).c_str());
    emit fileUsed(path);
    return true;
}

bool CZunDoc::Save() { return path.isEmpty() ? SaveAs() : SaveTo(path); }

bool CZunDoc::SaveAs() {
    QString suggested = path.isEmpty() ? QDir::current().filePath(QStringLiteral("Untitled.zun")) : path;
    QString chosen = prompts->AskSavePath(suggested);
    if (chosen.isEmpty()) return false;
    // Example: "song" becomes "song.zun", while "song.syn" is kept as it is.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".zun");
    return SaveTo(chosen);
}

bool CZunDoc::SaveTo(const QString& file) {
    PatchArchive ar = PatchArchive::ForWriting(view->Session());
    view->Session()->RootPatch()->Save(ar);
    const std::string& text = ar.Text();
    QSaveFile out(file);
    // With the fallback off, a target whose temporary file can't be made fails to open instead of
    // being written over directly.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        Fail(QStringLiteral("Can't save %1: %2").arg(file, out.errorString()));
        return false;
    }
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        // The error text is taken before cancelWriting, which discards the temporary file.
        QString why = out.errorString();
        out.cancelWriting();
        Fail(QStringLiteral("Can't save %1: %2").arg(file, why));
        return false;
    }
    if (!out.commit()) {
        Fail(QStringLiteral("Can't save %1: %2").arg(file, out.errorString()));
        return false;
    }
    // The absolute path of the written file becomes the document's, so later Saves go there.
    SetPath(QFileInfo(file).absoluteFilePath());
    SetModified(false);
    emit fileUsed(path);
    return true;
}
