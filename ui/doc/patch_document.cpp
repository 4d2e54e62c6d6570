/*
 * Binds one zun::Document session to a file path, an undo stack and the window's prompts. The
 * constructor wires the session's host hooks for run progress and run end, a LivePlay that reads
 * the patch through SaveText, and three timers. synthTimer steps a run one slice at a time,
 * playbackTimer ticks the session's playback, and playheadTimer moves the playhead. The modified
 * mark combines baseModified, which holds changes undo cannot take back, with the undo stack's
 * clean state. New and Open end any run and drop the sound before the patch is replaced. The
 * playback position is worked out from the session's clock, not counted by ticks.
 */
#include "ui/doc/patch_document.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/app/data_folders.h"
#include "ui/doc/document_prompts.h"
#include "ui/doc/live_play.h"
#include "ui/doc/start_guard.h"
#include "ui/patch/patch_undo.h"

namespace {
// Where the memory limit is kept between starts of the program (MiB; 0 or
// none: the default).
const char* const kMemoryLimitKey = "run/memoryLimitMiB";
// The folder of the last patch saved, for an untitled patch's sound files.
const char* const kLastSaveFolderKey = "files/lastSaveFolder";
}  // namespace

PatchDocument::PatchDocument(DocumentPrompts* p, QObject* parent) : QObject(parent), prompts(p), host(this) {
    // The progress hook receives the total number of samples computed so far; the memory note is
    // checked before views hear of the progress.
    host.hooks.progress = [this](int32_t, int32_t total) {
        SayWhenMemoryIsPassed(total);
        emit runProgress(total);
    };
    host.hooks.ended = [this](bool failed, double seconds) {
        // The run is over, so stepping stops here; SynthTick would also stop the timer on its next
        // tick.
        synthTimer->stop();
        char status[64];
        // "%6.2f" pads to six characters: 3.456 s gives "Elapsed:   3.46 secs".
        std::snprintf(status, sizeof status, "Elapsed: %6.2f secs", seconds);
        emit statusText(QString::fromUtf8(status));
        SayWhereTheSoundWent();
        emit runEnded(failed, seconds);
        emit stateChanged();
    };
    synthTimer = new QTimer(this);
    connect(synthTimer, &QTimer::timeout, this, &PatchDocument::SynthTick);
    // The lambda reads `session` only when called, which is in Start or HandOver, after the
    // session below exists.
    live = new LivePlay([this] { return session->SaveText(); }, this);
    connect(live, &LivePlay::logLine, this, &PatchDocument::liveLogLine);
    connect(live, &LivePlay::statusChanged, this, &PatchDocument::liveStatus);
    connect(live, &LivePlay::levelChanged, this, &PatchDocument::liveLevel);
    // When the live run ends, the menus are told through stateChanged.
    connect(live, &LivePlay::stopped, this, &PatchDocument::stateChanged);
    playbackTimer = new QTimer(this);
    connect(playbackTimer, &QTimer::timeout, this, [this] { session->PlaybackTick(); });
    playheadTimer = new QTimer(this);
    connect(playheadTimer, &QTimer::timeout, this, &PatchDocument::PlayheadTick);

    session = std::make_unique<zun::Document>(&host);
    session->SetSliceMs(kSliceMs);
    const int savedLimit = QSettings().value(kMemoryLimitKey, 0).toInt();
    // The setting is in MiB and is shifted into bytes: 512 becomes 512 << 20 = 536870912. A stored
    // value of 0 or less passes 0, meaning the default.
    session->SetMemoryLimit(savedLimit > 0 ? uint64_t(savedLimit) << 20 : 0, "Options > Memory Limit");
    // Created after the session because its constructor registers the start poll with it.
    startGuard = new StartGuard(session.get(), this);
    session->AddObserver(this);
    undo = std::make_unique<PatchUndo>(session.get());
    QUndoStack& stack = undo->Stack();
    // Only a change of clean state can flip the modified mark; index and can-undo changes only
    // refresh the menus.
    connect(&stack, &QUndoStack::cleanChanged, this, &PatchDocument::Refresh);
    connect(&stack, &QUndoStack::indexChanged, this, &PatchDocument::stateChanged);
    connect(&stack, &QUndoStack::canUndoChanged, this, &PatchDocument::stateChanged);
    connect(&stack, &QUndoStack::canRedoChanged, this, &PatchDocument::stateChanged);
    // The playback timer runs for the document's whole life, once a second.
    playbackTimer->start(kPlaybackTimerPeriodMs);
}

PatchDocument::~PatchDocument() {
    // The live run and all timers stop before teardown, so no HandOver, tick or observer call
    // reaches the session as it goes.
    live->Stop();
    session->RemoveObserver(this);
    synthTimer->stop();
    playbackTimer->stop();
    playheadTimer->stop();
    session->StopPlay();
    // The stack's kept modules go before the session they belong to; the
    // window around is half gone by now and hears nothing of it.
    QObject::disconnect(&undo->Stack(), nullptr, this, nullptr);
    undo.reset();
}

QString PatchDocument::Name() const {
    return path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
}

QString PatchDocument::SoundFolder() const {
    if (!path.isEmpty()) return QFileInfo(path).absolutePath();
    const QString last = QSettings().value(kLastSaveFolderKey).toString();
    // The remembered folder is used only if it is still a directory; otherwise the home folder is
    // used.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

QString PatchDocument::SuggestedSoundPath(bool selection) const {
    // completeBaseName drops only the last suffix: "song.v2.zun" suggests "song.v2.wav" or
    // "song.v2-selection.wav".
    const QString base = path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).completeBaseName();
    return QDir(SoundFolder()).filePath(base + (selection ? QStringLiteral("-selection.wav") : QStringLiteral(".wav")));
}

void PatchDocument::SetModified(bool on) {
    baseModified = on;
    // Undo that comes back to this state comes back to the file.
    if (!on) {
        // A mark still waiting from before must not make the newly clean state look modified.
        markPending = false;
        undo->Stack().setClean();
    }
    Refresh();
}

void PatchDocument::Refresh() {
    // Example: baseModified false and the stack away from clean gives true, and titleChanged is
    // emitted only because the value changed.
    bool now = baseModified || !undo->Stack().isClean();
    if (modified == now) return;
    modified = now;
    emit titleChanged();
}

void PatchDocument::MarkedModified() {
    // An edit changes the document too, and the undo stack answers for
    // those; what no edit follows at once is a load's upgrade.
    markPending = true;
    // Deferred to the next pass of the event loop: a PatchChanged in between clears markPending,
    // so only a mark that no edit follows sets baseModified.
    QTimer::singleShot(0, this, [this] {
        if (!markPending) return;
        markPending = false;
        baseModified = true;
        Refresh();
    });
}

void PatchDocument::PatchChanged(const zun::Change& change) {
    // Every change, undo and redo included, reaches the live run.
    live->PatchEdited();
    // A replaced patch that carries the mark is a load that upgrades the file form, so it counts
    // as modified now; any other change leaves the undo stack to answer for it.
    if (change.kind == zun::Change::kPatchReplaced && markPending) {
        baseModified = true;
        Refresh();
    }
    markPending = false;
}

void PatchDocument::SetPath(const QString& newPath) {
    path = newPath;
    session->SetPath(newPath.toStdString());
    emit titleChanged();
}

void PatchDocument::Fail(const QString& what) {
    zun::WriteProgramLog(zun::Severity::Error, "ERROR: " + what.toStdString() + "\n");
    if (prompts) prompts->ShowError(what);
}

bool PatchDocument::SaveModified() {
    if (!modified) return true;
    // With no prompts the answer is Cancel, so a modified document may not be closed.
    switch (prompts ? prompts->AskSaveChanges(Name()) : DocumentPrompts::Answer::Cancel) {
    case DocumentPrompts::Answer::Save:
        return Save();
    case DocumentPrompts::Answer::Discard:
        return true;
    case DocumentPrompts::Answer::Cancel:
        break;
    }
    return false;
}

void PatchDocument::DropSound() {
    // A run holds the Output module and pulls the patch every slice: it
    // ends before the patch goes.
    Abort();
    // Dropped only after Abort has ended any run and playback.
    session->DropSound();
    emit soundDropped();
}

bool PatchDocument::New() {
    if (!SaveModified()) return false;
    DropSound();
    // The view gives the Output module's place; without a view the session's default place is
    // used.
    session->New(outputPlace ? outputPlace() : zun::Document::kOutputPlace);
    SetPath(QString());
    SetModified(false);
    return true;
}

void PatchDocument::PlaceNewPatch() {
    // Only an untouched document is re-placed: no path, not modified, nothing on the undo stack,
    // and only one module.
    if (!path.isEmpty() || modified || undo->Stack().count() > 0 || session->ModuleCount() != 1) return;
    session->New(outputPlace ? outputPlace() : zun::Document::kOutputPlace);
}

bool PatchDocument::OpenChosen() {
    if (!SaveModified() || !prompts) return false;
    QString folder = path.isEmpty() ? OpenStartFolder() : QFileInfo(path).absolutePath();
    QString chosen = prompts->AskOpenPath(folder);
    // An empty choice means the dialog was cancelled, and false is returned.
    return !chosen.isEmpty() && Open(chosen);
}

bool PatchDocument::OpenWithPrompt(const QString& file) { return SaveModified() && Open(file); }

bool PatchDocument::Open(const QString& file) {
    std::string text;
    // encodeName gives the file name in the platform's local encoding for the engine.
    std::string local = QFile::encodeName(file).toStdString();
    if (std::string cause = zun::Document::ReadFile(local, &text); !cause.empty()) {
        Fail(QStringLiteral("Can't open %1: %2").arg(file, QString::fromStdString(cause)));
        return false;
    }
    // A file that is no patch would come up as a document showing the old
    // patch under its name, and the next Save would overwrite it.
    if (!zun::Document::IsPatchText(text)) {
        Fail(QStringLiteral("Can't open %1: it is not a Zun patch (it has no MODS line)").arg(file));
        return false;
    }
    // The old sound goes only after the file has been read and checked, so a failed open leaves
    // the document as it was.
    DropSound();
    SetPath(QFileInfo(file).absoluteFilePath());
    // Cleared before Load, so that the mark an upgrading load makes is what leaves the document
    // modified.
    SetModified(false);
    // Loading older files marks the document modified: saving upgrades them.
    zun::LoadReport report = session->Load(text);
    // Problems in the load report are only logged; the open still succeeds.
    if (!report.Clean())
        zun::WriteProgramLog(zun::Severity::Message, QStringLiteral("Load report for %1: %2\n").arg(Name(), QString::fromStdString(report.Describe())).toStdString());
    emit fileUsed(path);
    return true;
}

bool PatchDocument::Save() { return path.isEmpty() ? SaveAs() : SaveTo(path); }

bool PatchDocument::SaveAs() {
    if (!prompts) return false;
    QString suggested = path.isEmpty() ? QDir(SoundFolder()).filePath(QStringLiteral("Untitled.zun")) : path;
    QString chosen = prompts->AskSavePath(suggested);
    if (chosen.isEmpty()) return false;
    // "song" becomes "song.zun"; "song.txt" keeps its suffix.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".zun");
    return SaveTo(chosen);
}

bool PatchDocument::SaveTo(const QString& file) {
    const std::string text = session->SaveText();
    QSaveFile out(file);
    // Without direct-write fallback, a temporary file that cannot be created makes open fail
    // instead of writing straight into the target.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        Fail(QStringLiteral("Can't save %1: %2").arg(file, out.errorString()));
        return false;
    }
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        QString why = out.errorString();
        // Cancelling discards the partial temporary file; the error text is read before, since
        // cancelling may change it.
        out.cancelWriting();
        Fail(QStringLiteral("Can't save %1: %2").arg(file, why));
        return false;
    }
    // Commit puts the temporary file in place of the target; if it fails, the target is left as it
    // was.
    if (!out.commit()) {
        Fail(QStringLiteral("Can't save %1: %2").arg(file, out.errorString()));
        return false;
    }
    SetPath(QFileInfo(file).absoluteFilePath());
    // Remembered so that untitled patches later put their sounds in this folder.
    QSettings().setValue(kLastSaveFolderKey, QFileInfo(path).absolutePath());
    SetModified(false);
    emit fileUsed(path);
    return true;
}

// --- Runs and the sound ---

int PatchDocument::DefaultMemoryLimitMiB() { return int(zun::Document::DefaultMemoryLimit() >> 20); }

// Bytes shift down to whole MiB, truncating.
int PatchDocument::MemoryLimitMiB() const { return int(session->MemoryLimit() >> 20); }

void PatchDocument::SetMemoryLimitMiB(int mib) {
    session->SetMemoryLimit(mib > 0 ? uint64_t(mib) << 20 : 0, "Options > Memory Limit");
    // A value of 0 or less is stored as 0, which means the default at the next start.
    QSettings().setValue(kMemoryLimitKey, mib > 0 ? mib : 0);
}

void PatchDocument::Synthesize() {
    if (Synthesizing()) return;
    // Playback is stopped first; Abort also ends any live run.
    if (playing) Abort();
    // The memory note is given at most once per run.
    toldMemoryPassed = false;
    // Set before the run, so sound files the user has not placed go to SoundFolder.
    session->SetOutputFolder(QFile::encodeName(SoundFolder()).toStdString());
    // The run rewrites the sound from its first sample.
    emit runStarted();
    session->StartRun();
    // The timer starts only if the run really started; at 1 ms it steps as often as the event loop
    // allows, one slice each time.
    if (Synthesizing()) synthTimer->start(kSynthTimerPeriodMs);
    emit stateChanged();
}

void PatchDocument::SynthTick() {
    // The timer stops itself once the run is over.
    if (!Synthesizing()) {
        synthTimer->stop();
        return;
    }
    session->StepRun();
}

void PatchDocument::SayWhenMemoryIsPassed(int32_t total) {
    const zun::Sound* sound = session->CurrentSound();
    // Only for a sound kept in memory, only once per run, and only when the total exceeds its
    // capacity.
    if (toldMemoryPassed || !sound || !sound->InMemory() || total <= sound->Capacity()) return;
    toldMemoryPassed = true;
    // Example: a capacity of 4800000 samples at 48000 Hz keeps 100.0 s.
    const double kept = sound->Rate() > 0 ? sound->Capacity() / sound->Rate() : 0.0;
    char text[160];
    std::snprintf(text, sizeof text,
                  "The sound is longer than memory keeps: only its last %.1f s stay for the waveform and Play. An "
                  "Output module set to a file keeps all of it.\n",
                  kept);
    zun::WriteProgramLog(zun::Severity::Message, text);
}

void PatchDocument::SayWhereTheSoundWent() {
    const zun::Sound* sound = session->CurrentSound();
    if (!sound) return;
    const std::string file = session->SoundFilePath();
    QString line;
    if (!file.empty()) {
        line = QStringLiteral("The sound went to %1\n").arg(QDir::toNativeSeparators(QFile::decodeName(file.c_str())));
    } else {
        // Memory holds at most Capacity samples: a length of 96000 at 48000 Hz gives "2.00 s".
        const double seconds = sound->Rate() > 0 ? std::min(sound->Length(), sound->Capacity()) / sound->Rate() : 0.0;
        line = QStringLiteral("The sound is kept in memory (%1 s); File > Export Sound writes it to a file\n")
                   .arg(seconds, 0, 'f', 2);
    }
    zun::WriteProgramLog(zun::Severity::Message, line.toStdString());
}

void PatchDocument::Play() { PlayFrom(0); }

void PatchDocument::PlayFrom(int32_t sample) { PlayRange(sample, -1); }

void PatchDocument::PlayRange(int32_t sample, int32_t end) {
    const zun::Sound* sound = session->CurrentSound();
    if (Synthesizing() || !sound) return;
    // The start is clamped into the sound: -5 becomes 0, and a sample past the end becomes the
    // last one (0 for an empty sound).
    sample = std::clamp<int32_t>(sample, 0, std::max(0, sound->Length() - 1));
    // An end of -1, an end at or before the start, or an end at or past the length plays to the
    // end. Example: length 1000, start 100, end 500 gives playEnd 500 and PlayRange.
    playEnd = end > sample && end < sound->Length() ? end : sound->Length();
    if (playEnd < sound->Length())
        session->PlayRange(sample, playEnd);
    else
        session->PlayFrom(sample);
    playStart = sample;
    playStartMs = session->NowMs();
    // An empty sound does not play and starts no playhead timer, but the signals still go out.
    playing = sound->Length() > 0;
    if (playing) playheadTimer->start(kPlayheadPeriodMs);
    emit playbackMoved();
    emit stateChanged();
}

QString PatchDocument::PlayLive() {
    // An untitled document passes an empty path.
    QString why = live->Start(path);
    if (why.isEmpty()) {
        // After the lines of the run's start, which come through the event
        // loop.
        QMetaObject::invokeMethod(
            this, [this, line = live->DeviceLine()] { emit liveLogLine(line, zun::Severity::Message); },
            Qt::QueuedConnection);
    } else {
        why = QStringLiteral("Play Live: %1").arg(why);
        Fail(why);
    }
    emit stateChanged();
    return why;
}

bool PatchDocument::Live() const { return live->Running(); }

void PatchDocument::Abort() {
    // Abort also ends the live run, so one command silences everything.
    live->Stop();
    session->Abort();
    if (playing) {
        playing = false;
        playheadTimer->stop();
        emit playbackMoved();
    }
    emit stateChanged();
}

void PatchDocument::PlayheadTick() {
    // PlayedSamples turns negative once the clock passes the end; this tick is what notices that
    // playback has ended.
    if (PlayedSamples() < 0) {
        playing = false;
        playheadTimer->stop();
        emit stateChanged();
    }
    emit playbackMoved();
}

bool PatchDocument::Synthesizing() const { return session->Running(); }

bool PatchDocument::Playing() const { return PlayedSamples() >= 0; }

bool PatchDocument::HasSound() const { return SoundLength() > 0; }

int32_t PatchDocument::SoundLength() const {
    const zun::Sound* sound = session->CurrentSound();
    return sound ? sound->Length() : 0;
}

double PatchDocument::SoundRate() const {
    const zun::Sound* sound = session->CurrentSound();
    return sound ? sound->Rate() : 0.0;
}

int32_t PatchDocument::PlayedSamples() const {
    if (!playing) return -1;
    const double rate = SoundRate();
    // Example: playStart 0 at 48000 Hz, 500 ms later, gives 24000; playback counts as over from
    // min(playEnd, SoundLength()).
    const int64_t at = playStart + int64_t((session->NowMs() - playStartMs) * rate / 1000.0);
    return at < std::min(playEnd, SoundLength()) ? int32_t(at) : -1;
}

double PatchDocument::PlayingPeak() const {
    const int32_t at = PlayedSamples();
    if (at < 0) return 0.0;
    // The window is a tenth of a second plus one sample, cut short at the sound's start. Example:
    // at 100 at 48000 Hz gives n = min(101, 4801) = 101, so samples 0 to 100 are read.
    const int32_t n = std::min<int32_t>(at + 1, int32_t(SoundRate() / 10) + 1);
    std::vector<int16_t> samples(size_t(std::max(n, 1)));
    session->CurrentSound()->Read(at + 1 - n, n, samples.data());
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak / 32767.0;
}

bool PatchDocument::Listening() const { return session->Listening(); }

void PatchDocument::SetListening(bool on) { session->SetListening(on); }

std::string PatchDocument::ExportSound(const QString& file, zun::Container container, zun::SampleFormat sampleFormat,
                                       int32_t first, int32_t end) {
    return session->ExportSound(QFile::encodeName(file).toStdString(), container, sampleFormat, first, end);
}

// --- Undo ---

QUndoStack& PatchDocument::UndoStack() { return undo->Stack(); }

void PatchDocument::Undo() {
    // Refused with a status line while a run synthesizes; the stack is left untouched.
    if (Synthesizing()) {
        emit statusText(QStringLiteral("The patch cannot be edited while it is being synthesized"));
        return;
    }
    if (undo->Stack().canUndo()) undo->Undo();
}

void PatchDocument::Redo() {
    if (Synthesizing()) {
        emit statusText(QStringLiteral("The patch cannot be edited while it is being synthesized"));
        return;
    }
    if (undo->Stack().canRedo()) undo->Redo();
}

// Begin, End and RollBack group the edits of one gesture into a single undo step, or undo them
// together.
void PatchDocument::BeginEdit() { undo->BeginGroup(); }

void PatchDocument::EndEdit() { undo->EndGroup(); }

void PatchDocument::RollBackEdit() { undo->RollBackGroup(); }
