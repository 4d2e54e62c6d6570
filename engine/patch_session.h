// A session: the document being edited (its root patch, the edits through
// one door with their observers and refusals, the expression compiler, its
// sound) and the runs computed from it, one at a time (SynthRun).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/run_listener.h"
#include "engine/runtime.h"
#include "engine/synth_run.h"
#include "engine/settings.h"
#include "zun/document.h"

class Patch;
struct LoadReport;
class SynthModule;
class ExprCompiler;
class SoundStream;
class MemorySound;
class SoundFile;

// Changes as observers hear of them, the keeper of deleted modules and
// what an edit did (zun/document.h): views redraw from changes, undo
// records them and keeps deleted modules to put them back.
using PatchChange = zun::Change;
using PatchObserver = zun::DocumentObserver;
using ModuleKeeper = zun::ModuleKeeper;
using EditResult = zun::EditResult;

class PatchSession {
public:
    using State = SynthRun::State;
    static constexpr State Idle = SynthRun::Idle;
    static constexpr State Synthesizing = SynthRun::Synthesizing;
    static constexpr State Failed = SynthRun::Failed;

    // `listener` (may be none) hears how each run goes.
    explicit PatchSession(RunListener* listener = nullptr);
    ~PatchSession();
    PatchSession(const PatchSession&) = delete;
    PatchSession& operator=(const PatchSession&) = delete;

    // Where a new patch's Output module stands unless the window says.
    static constexpr ZPoint kOutputPlace = zun::Document::kOutputPlace;
    // A new patch holding only the Output module, its icon at `outputAt`.
    void NewPatch(ZPoint outputAt = kOutputPlace);

    // The document's file, or "" when it has none; files a patch names are
    // looked for next to it.
    void SetDocumentPath(std::string path) { documentPath = std::move(path); }
    const char* DocumentPath() const { return documentPath.c_str(); }
    // The folder a relative Output file name is written in; "" (the
    // default): the working folder.
    void SetOutputFolder(std::string folder) { outputFolder = std::move(folder); }
    const std::string& OutputFolder() const { return outputFolder; }
    // Tells the observers that the document changed outside an edit.
    void MarkModified();
    // Tells the observers that a module's look changed.
    void ModuleLookChanged(SynthModule* m);

    // Editing the root patch. Every change goes through these: they refuse
    // what would break the patch (with the reason), mark the document
    // modified and tell the observers. Nothing can be edited while a run
    // synthesizes.
    EditResult AddModuleAt(int32_t typeCode, int x, int y, SynthModule** added = nullptr);
    EditResult MoveModule(SynthModule* m, int x, int y);
    // Deletes the modules (not the Output module) with every link from them.
    EditResult DeleteModules(const std::vector<SynthModule*>& modules);
    EditResult DeleteSelected();
    // `at` (when not -1) is the index the new link takes; the link that held
    // it moves to the end. That is the inverse of RemoveLink, which undo
    // needs to put a link back in its place.
    EditResult AddLink(SynthModule* destination, SynthModule* source, int slot, int at = -1);
    EditResult RemoveLink(SynthModule* destination, int link);
    // A link taken up and dropped on another module: it feeds the same slot
    // of the new destination.
    EditResult RerouteLink(SynthModule* destination, int link, SynthModule* newDestination);
    EditResult SetLinkSlot(SynthModule* destination, int link, int slot);
    // The values of a settings dialog (see ReadSettings); a failed check is
    // answered with its message and changes nothing.
    SettingsCheck ApplySettings(SynthModule* m, const SettingValues& values);
    // Puts back values the module had before (undo and redo): applied
    // without the dialog's checks, since a value read from a file may lie
    // outside what the dialog accepts.
    EditResult RestoreSettings(SynthModule* m, const SettingValues& values);
    // Puts a module that DeleteModules handed to the keeper back at the place
    // it had; its own input links come with it.
    EditResult RestoreModule(std::unique_ptr<SynthModule> module, int index);
    void SetModuleKeeper(ModuleKeeper* k) { keeper = k; }
    // Replaces the root patch by the patch text; the observers hear of it.
    LoadReport LoadDocument(const std::string& text);
    // Why a link from source into destination is refused, or "" when it is
    // allowed.
    std::string LinkRefusalReason(const SynthModule* destination, const SynthModule* source, int slot) const;

    void AddObserver(PatchObserver* observer);
    void RemoveObserver(PatchObserver* observer);

    // Runs. StartSynth begins a new run of the root patch (0, or non-zero
    // when it cannot); the caller then calls StepSynth, one slice at a
    // time, until the state is Idle again (HeadlessHost::RunToEnd does
    // it in a loop). EndSynth ends the run at once; AbortSynth (an error
    // met while computing) makes the next step end it as failed.
    int StartSynth();
    void StepSynth();
    // Computes the next samples of the run, at most n, into out (they go to
    // the stream as well) and answers how many; ends the run after its last
    // sample. For a caller that takes the run block by block.
    int32_t ComputeInto(double* out, int32_t n);
    void EndSynth();
    void AbortSynth();
    void ChooseStream(int outputKind, const char* fileName);
    const char* MemoryUsage();

    // g0..g255 of the current run.
    void SetGlobal(int n, double value);
    double GetGlobal(int n) const;

    // The current run: the one under way, or the last one, or (before any
    // run) an empty one that modules started by hand register with. Each
    // StartSynth begins a new run.
    SynthRun& Run() const { return *run; }
    // What the session's runs share: the generator they draw from.
    SessionDraws& Draws() { return draws; }
    // The session's log: loads and edits write to it, and every run's log
    // forwards to it. It forwards to the program's log unless it is given a
    // sink of its own.
    RunLog& Log() { return log; }

    // Commands routed here by the window.
    void Synthesize();
    void AbortSynthCommand();
    void Play();
    void PlaybackTimer();

    RunListener& Listener() const { return *listener; }
    ExprCompiler& Compiler() const { return *compiler; }
    Patch* RootPatch() const { return rootPatch.get(); }
    SoundStream* CurrentStream() const { return currentStream; }
    MemorySound* Memory() const { return memoryStream.get(); }
    SoundFile* File() const { return fileStream.get(); }
    State GetState() const { return run->state; }
    int32_t TotalSamples() const { return run->totalSamples; }
    int32_t SampleCounter() const { return run->sampleCounter; }

private:
    // Made before the patches and gone after them: modules reach the run
    // until they are deleted.
    SessionDraws draws;
    RunLog log;
    std::unique_ptr<SynthRun> run;
    bool starting = false;

public:
    // Modules alive in this session's patches; the run's first and last
    // log lines show it.
    int32_t moduleCount = 0;
    RunListener* listener;
    std::unique_ptr<ExprCompiler> compiler;
    std::unique_ptr<Patch> rootPatch;
    // The session's sound: the last run's samples, in memory or in the
    // Output module's file, which the waveform shows and Play plays. Each
    // run writes into the current stream.
    std::unique_ptr<MemorySound> memoryStream;
    std::unique_ptr<SoundFile> fileStream;
    SoundStream* currentStream = nullptr;
    int32_t currentIsFile = 0;

    // How the session's runs go; each run takes them at its start.
    // The millisecond clock the run's slices and elapsed time are read from.
    int64_t (*clock)() = &ClockMs;
    // The longest slice of a run. A window that must answer within a tenth
    // of a second shortens it; the samples do not depend on it.
    int64_t sliceMs = 500;
    // Play the samples while they are computed.
    int32_t listenFlag = 0;
    // Log the memory figures at a run's start and end.
    int32_t showMemoryFlag = 0;
    long freeMemoryFigure = -1;
    long secondMemoryFigure = 0;
    // Runs every patch through the plain pull model alone, without the work
    // done once per note or per run ahead of the samples. The samples are
    // the same either way; this is the reference the tests hold the fast
    // path to. Set from the environment variable ZUN_REFERENCE (any value
    // but "0") when the session is made, or by `zun-render --reference`.
    bool referenceFlag = false;
    // The memory each run may take as it grows (run_memory.h), and how the
    // user changes it, named when a run reaches it.
    uint64_t memoryLimit = DefaultMemoryLimit();
    const char* memoryLimitSource = "--memory-limit";
    // Asks the run under way to stop as soon as it can, in its start as
    // well as between samples; any thread may call it. The next run clears
    // it.
    void RequestStop() { stopRequest.store(true, std::memory_order_relaxed); }
    std::atomic<bool> stopRequest{false};
    // Called now and then (at most every 50 ms) while a run starts, which
    // may take long (millions of notes, banks of banks): a window answers
    // its events there. Abort then asks the run to stop; nothing else may
    // touch the session until the start returns.
    void (*startPoll)(void*) = nullptr;
    void* startPollContext = nullptr;
    // A run's start is under way (StartSynth has not returned).
    bool Starting() const { return starting; }
    // A live run: the scores that start with the run make every note's
    // instrument copy then (within a bound), so that a note starting on the
    // audio thread takes one ready-made.
    bool prepareNoteCopies = false;
    // Where the tests read a run's samples as computed, before the stream
    // stores them as 16-bit values: sample i goes to sampleTap[i] while i
    // is below sampleTapSize.
    double* sampleTap = nullptr;
    int32_t sampleTapSize = 0;

private:
    // Refusal of any edit while a run synthesizes; "" when editing is open.
    std::string Locked() const;
    bool InRoot(const SynthModule* m) const;
    // Tells the observers of a change; every edit changes the document, so
    // they mark it modified.
    void Notify(const PatchChange& change);
    // Runs part of a run; when the system refuses memory the run ends as
    // failed instead of the program.
    template <typename Work>
    void Guarded(Work work);
    template <typename Tell>
    void TellObservers(Tell tell);

    std::string documentPath;
    std::string outputFolder;
    char memoryUsageText[96] = {};
    std::vector<PatchObserver*> observers;
    ModuleKeeper* keeper = nullptr;
};
