// The patch document: the session the window edits and runs (its root
// patch, its sound, its runs one at a time), bound to a file, with the undo
// stack of its edits and the timers that drive a run's slices and feed
// playback. New, Open, Save and Save As, the modified mark, and the
// question to save changes before they would be lost. Saving writes a
// temporary file beside the target and puts it in place only when the
// whole patch was written, so a failed save never costs the file that was
// there.
//
// Every contact of the window with the engine's session goes through here;
// the views draw what it holds and hand their gestures to it.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/host/view_host.h"
#include "zun/document.h"

class QTimer;
class QUndoStack;
class DocumentPrompts;
class PatchUndo;

class StartGuard;
class LivePlay;

class PatchDocument : public QObject, public zun::DocumentObserver {
    Q_OBJECT
public:
    // A slice of a run stays this short, so menus, Abort and window moves
    // answer within a tenth of a second.
    static constexpr int64_t kSliceMs = 40;
    static constexpr int kSynthTimerPeriodMs = 1;
    static constexpr int kPlaybackTimerPeriodMs = 1000;
    // How often the playhead moves while a sound plays.
    static constexpr int kPlayheadPeriodMs = 30;

    // `prompts` answers the document's questions (none: every question is
    // answered Cancel and errors go only to the log).
    explicit PatchDocument(DocumentPrompts* prompts = nullptr, QObject* parent = nullptr);
    ~PatchDocument() override;

    zun::Document* Session() const { return session.get(); }
    // What answers the window's events while a run starts (start_guard.h).
    StartGuard* Guard() const { return startGuard; }
    // The most memory one run may take as it grows, in MiB (0: the
    // default); kept in the settings for the next start of the program.
    int MemoryLimitMiB() const;
    void SetMemoryLimitMiB(int mib);
    // The default in MiB: the smaller of 2048 and half the machine's
    // memory.
    static int DefaultMemoryLimitMiB();
    // Where a new patch puts its Output module; the patch view says.
    void SetOutputPlace(std::function<zun::Point()> place) { outputPlace = std::move(place); }
    // A document not yet touched (new, unsaved, no edits) starts its patch
    // again with the Output module where the view now says.
    void PlaceNewPatch();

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
    // Where sound files go that the user has not placed: a relative Output
    // file name, and the name Export Sound suggests. The patch's folder; for
    // an untitled patch the folder of the last save, or the home folder.
    QString SoundFolder() const;
    // The name Export Sound (or Export Selection) suggests: after the
    // patch, in SoundFolder().
    QString SuggestedSoundPath(bool selection) const;
    bool IsModified() const { return modified; }
    // Off: the file holds the patch as it stands (saved, opened, new); on:
    // it differs beyond what undo can take back.
    void SetModified(bool on);

    // Runs and the sound.
    void Synthesize();
    // Plays the sound from its first sample, or from `sample`, or samples
    // [first, end) only.
    void Play();
    void PlayFrom(int32_t sample);
    void PlayRange(int32_t first, int32_t end);
    // Ends a run, or silences playback.
    void Abort();
    bool Synthesizing() const;
    bool Playing() const;
    bool HasSound() const;
    // Samples of the sound now: what the waveform shows and Play plays.
    int32_t SoundLength() const;
    double SoundRate() const;
    // The sample the listener hears now while the sound plays (counted on
    // the session's clock from the start of playback), or -1 when nothing
    // plays.
    int32_t PlayedSamples() const;
    // The loudest sample of the last tenth of a second played, 0..1; 0
    // when nothing plays.
    double PlayingPeak() const;
    bool Listening() const;
    void SetListening(bool on);
    // Plays the patch live (live_play.h) until Abort: "" or why not. The
    // document stays open to edits, which reach the live run as they come.
    QString PlayLive();
    bool Live() const;
    LivePlay* LivePlayer() const { return live; }

    // Writes the sound to `path` as `container` with `sampleFormat` (or
    // samples [first, end) of it; end -1: to its end): "" or why not.
    std::string ExportSound(const QString& path, zun::Container container, zun::SampleFormat sampleFormat,
                            int32_t first = 0, int32_t end = -1);

    // Undo and Redo of patch edits; refused, with a word why, while a run
    // synthesizes.
    QUndoStack& UndoStack();
    void Undo();
    void Redo();
    // The edits of one gesture make one step of undo (patch_undo.h).
    void BeginEdit();
    void EndEdit();
    void RollBackEdit();

    void PatchChanged(const zun::Change& change) override;
    void MarkedModified() override;

signals:
    // The name or the modified mark changed.
    void titleChanged();
    // A file was opened or saved: it belongs in the recent-file list.
    void fileUsed(const QString& path);
    // A line for the status bar.
    void statusText(const QString& text);
    // A run started: its sound is rewritten from the first sample.
    void runStarted();
    // The run has computed `total` samples of the sound so far.
    void runProgress(int32_t total);
    void runEnded(bool failed, double seconds);
    // The sound went with the patch it belonged to.
    void soundDropped();
    // Playback started or stopped, and while it goes the playhead moved.
    void playbackMoved();
    // What Undo and Redo can do, or what runs, changed.
    void stateChanged();
    // A line of the live run's log, and its status for the status bar
    // ("" once it stopped).
    void liveLogLine(const QString& text, zun::Severity severity);
    void liveStatus(const QString& text);
    // The live output's peak (0..1) for the level meter; 0 once it stops.
    void liveLevel(double peak);

private:
    void SetPath(const QString& newPath);
    // Ends a run and silences playback, and forgets the sound: it belonged
    // to the patch that is going.
    void DropSound();
    void Fail(const QString& what);
    // Modified: changed beyond the undo stack (an older file form that a
    // save upgrades), or the stack away from the state of the file.
    void Refresh();
    void SynthTick();
    void PlayheadTick();
    void SayWhenMemoryIsPassed(int32_t total);
    // One line in the log at the end of a run: the file the sound went to,
    // as an absolute path, or that memory keeps it.
    void SayWhereTheSoundWent();

    DocumentPrompts* prompts;
    ViewHost host;
    std::unique_ptr<zun::Document> session;
    std::unique_ptr<PatchUndo> undo;
    StartGuard* startGuard = nullptr;
    LivePlay* live = nullptr;
    QTimer* synthTimer = nullptr;
    QTimer* playbackTimer = nullptr;
    QTimer* playheadTimer = nullptr;
    std::function<zun::Point()> outputPlace;

    QString path;
    bool baseModified = false;
    bool modified = false;
    // The engine marked the document modified and no edit followed: a load
    // that upgrades an older file form.
    bool markPending = false;
    // Where and when playback started, on the session's clock.
    int32_t playStart = 0;
    int32_t playEnd = 0;  // the sample playback stops before
    int64_t playStartMs = 0;
    bool playing = false;
    // The run passed what the memory sound keeps, and the log said so.
    bool toldMemoryPassed = false;
};
