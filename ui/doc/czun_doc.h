// The patch document: the root patch of the patch view's editor, bound to a
// file. New, Open, Save and Save As, the modified mark, and the question to
// save changes before they would be lost. Saving writes a temporary file
// beside the target and puts it in place only when the whole patch was
// written, so a failed save never costs the file that was there.
#pragma once
#include <QObject>
#include <QString>

class CZunView;
class WaveViewPane;
class DocumentPrompts;

class CZunDoc : public QObject {
    Q_OBJECT
public:
    CZunDoc(CZunView* view, WaveViewPane* wave, DocumentPrompts* prompts, QObject* parent = nullptr);

    // The user's commands: each asks to save changes first where they would
    // be lost, and answers whether it went through.
    bool New();
    bool OpenChosen();
    bool OpenWithPrompt(const QString& path);
    bool Save();
    bool SaveAs();
    // Whether the document may be closed: unchanged, saved, or the changes
    // given up. False when the user cancelled or the save failed.
    bool SaveModified();

    // Opens a patch file without asking about the current one.
    bool Open(const QString& path);
    bool SaveTo(const QString& path);

    QString Path() const { return path; }
    // The file's name, or "Untitled".
    QString Name() const;
    bool IsModified() const { return modified; }
    // Off: the file holds the patch as it stands (saved, opened, new); on:
    // it differs beyond what undo can take back.
    void SetModified(bool on);

signals:
    // The name or the modified mark changed.
    void titleChanged();
    // A file was opened or saved: it belongs in the recent-file list.
    void fileUsed(const QString& path);

private:
    void SetPath(const QString& newPath);
    // Ends a run and silences playback, and forgets the sound: it belonged
    // to the patch that is going.
    void DropSound();
    void Fail(const QString& what);

    CZunView* view;
    WaveViewPane* wave;
    DocumentPrompts* prompts;
    // Modified: changed beyond the undo stack (an older file form that a
    // save upgrades), or the stack away from the state of the file.
    void Refresh();

    QString path;
    bool baseModified = false;
    bool modified = false;
};
