// The object behind the patch view: it owns the root patch, the expression
// compiler, the two sound streams, the global variables and the state of a
// synthesis run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/editor_host.h"
#include "engine/runtime.h"
#include "engine/synth_run.h"
#include "engine/settings.h"

class Patch;
struct LoadReport;
class SynthModule;
class ExprCompiler;
class SoundStream;
class MemorySound;
class SoundFile;

// One change to the root patch, as observers hear of it: views redraw from
// it, undo records it.
struct PatchChange {
    enum Kind : int32_t {
        kModuleAdded,     // module: the new module; index: its place in the patch
        kModuleMoved,     // module: the moved module; from: where its icon's top-left stood
        kModuleDeleted,   // module: the module, about to be deleted; index: its place
        kLinkAdded,       // module: the destination; link: the new link's index
        kLinkRemoved,     // module: the destination; link: the index it had; source: the link's source; slot: its slot
        kLinkReslotted,   // module: the destination; link: its index; slot: the slot it fed before
        kSettingsApplied, // module: the module whose settings changed; before: the values it had
        kPatchReplaced,   // a new or loaded patch replaced the root patch
    };
    Kind kind;
    SynthModule* module = nullptr;
    int link = -1;
    SynthModule* source = nullptr;
    int slot = -1;
    int index = -1;
    ZPoint from{};
    const SettingValues* before = nullptr;
};

// Undo puts deleted modules back exactly as they were, so it keeps them: a
// keeper set on the editor is handed every module that DeleteModules takes
// out, with the place it had, instead of the module being destroyed.
class ModuleKeeper {
public:
    virtual ~ModuleKeeper() = default;
    virtual void Keep(std::unique_ptr<SynthModule> module, int index) = 0;
};

class PatchObserver {
public:
    virtual ~PatchObserver() = default;
    virtual void PatchChanged(const PatchChange& change) = 0;
};

// What an edit did: done, or refused with the reason in words.
struct EditResult {
    bool done = false;
    std::string reason;
    explicit operator bool() const { return done; }
};

class PatchEditor {
public:
    enum State : int32_t { Idle = 0, Synthesizing = 1, Failed = 3 };

    explicit PatchEditor(EditorHost* host);
    ~PatchEditor();
    PatchEditor(const PatchEditor&) = delete;
    PatchEditor& operator=(const PatchEditor&) = delete;

    void NewPatch();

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
    int StartSynth();
    void StepSynth();
    // Computes and writes the next samples of the run as one block, when
    // the patch allows it; answers how many (0: the next sample is to be
    // pulled on its own).
    int32_t StepBlock();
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

    // Commands routed here by the view.
    void Synthesize();
    void AbortSynthCommand();
    void Play();
    void PlaybackTimer();

    EditorHost& Host() const { return *host; }
    ExprCompiler& Compiler() const { return *compiler; }
    Patch* RootPatch() const { return rootPatch.get(); }
    SoundStream* CurrentStream() const { return currentStream; }
    MemorySound* Memory() const { return memoryStream.get(); }
    SoundFile* File() const { return fileStream.get(); }
    State GetState() const { return state; }
    int32_t TotalSamples() const { return totalSamples; }
    int32_t SampleCounter() const { return sampleCounter; }

private:
    // Made before the patches and gone after them: modules reach the run
    // until they are deleted.
    SessionDraws draws;
    RunLog log;
    std::unique_ptr<SynthRun> run;

public:
    // Modules alive in this session's patches; the run's first and last
    // log lines show it.
    int32_t moduleCount = 0;
    // Members that belong to synthesis.
    EditorHost* host;
    std::unique_ptr<ExprCompiler> compiler;
    std::unique_ptr<Patch> rootPatch;
    std::unique_ptr<MemorySound> memoryStream;
    std::unique_ptr<SoundFile> fileStream;
    SoundStream* currentStream = nullptr;
    int32_t currentIsFile = 0;
    State state = Idle;
    SynthModule* outputModule = nullptr;
    double time = 0.0;
    double secondsPerSample = 0.0;
    int32_t totalSamples = 0;
    int32_t sampleCounter = 0;
    // After a block could not be made, samples are pulled one by one up to
    // here before blocks are tried again.
    int32_t blockRetryAt = 0;
    // How many samples of the run were computed a block at a time.
    int32_t blockSampleCount = 0;
    // The millisecond clock the run's slices and elapsed time are read from.
    int64_t (*clock)() = &ClockMs;
    int64_t startClock = 0;
    int64_t lastProgressClock = 0;
    // The longest slice of a run and the period of the timer that starts
    // each one. A window that must answer within a tenth of a second
    // shortens both; the samples do not depend on them.
    int64_t sliceMs = 500;
    int synthTimerPeriodMs = 510;
    int32_t listenFlag = 0;
    int32_t showMemoryFlag = 0;
    int32_t showGraphFlag = 1;
    long freeMemoryFigure = -1;
    long secondMemoryFigure = 0;
    // Runs every patch through the plain pull model alone, without the work
    // done once per note or per run ahead of the samples. The samples are
    // the same either way; this is the reference the tests hold the fast
    // path to. Set from the environment variable ZUN_REFERENCE (any value
    // but "0") when the editor is made, or by `zun-render --reference`.
    bool referenceFlag = false;
    // Where the tests read a run's samples as computed, before the stream
    // stores them as 16-bit values: sample i goes to sampleTap[i] while i
    // is below sampleTapSize.
    double* sampleTap = nullptr;
    int32_t sampleTapSize = 0;

private:
    // Computes samples until `end`, or until the slice that began at
    // sliceStart (-1: no slice) is used up.
    void ComputeUntil(int32_t end, int64_t sliceStart);
    // Hands one computed sample to the tap, the caller's buffer and the
    // stream.
    void Deliver(double x);
    // Refusal of any edit while a run synthesizes; "" when editing is open.
    std::string Locked() const;
    bool InRoot(const SynthModule* m) const;
    void Changed(const PatchChange& change);

    // Where ComputeInto puts the samples; the end blocks may reach.
    double* deliverTo = nullptr;
    int32_t computeEnd = 0;
    char memoryUsageText[96] = {};
    std::vector<PatchObserver*> observers;
    ModuleKeeper* keeper = nullptr;
};
