// A patch to edit, for a program with a window of its own: its modules with
// their places, links and settings, every edit through one door with its
// refusals and observers, and runs computed in short slices while the
// window reads the sound as it comes.
//
//     zun::Document doc;
//     doc.New();
//     zun::Module* osc = nullptr;
//     doc.AddModule(zun::KindByShortName("osc"), {120, 130}, &osc);
//     doc.AddLink(doc.OutputModule(), osc, 0);
//     doc.StartRun();
//     while (doc.Running()) doc.StepRun();   // one slice at a time
//     const zun::Sound* sound = doc.CurrentSound();
//
// A document is used from one thread at a time (the window's), except
// RequestStop, which any thread may call. Modules are handles: they stay
// valid while they are in the document's patch or kept for undo (see
// ModuleKeeper), and a document never hands out one of another.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zun/geometry.h"
#include "zun/log.h"
#include "zun/settings_form.h"
#include "zun/zun.h"

namespace zun {

// An input slot of a module kind: its names and the colour of the links
// into it (8-bit components).
struct Slot {
    const char* longName = "";
    const char* shortName = "";
    int red = 0, green = 0, blue = 0;
};

// A module of a document's patch. Only the document makes and destroys
// modules; a program holds pointers to them.
class Module {
public:
    int Kind() const;  // the kind's code, 0 .. KindCount() - 1 (see below)
    int Id() const;    // unique among the modules of the program
    // The icon, 32 by 32, and whether it is selected (drawn framed).
    Rect Icon() const;
    // The icon with its label under it: what the module covers drawn.
    Rect Extent() const;
    bool Selected() const;
    // The text drawn under the icon (its label), or none.
    const char* Label() const;
    // A number drawn on or beside the icon (a score's instrument, a
    // table's number) and where its text starts; false for none.
    bool Badge(std::string* text, Point* at) const;
    // The module as messages name it: the kind's name, with the label or
    // place when there are several ("Amplifier 2").
    std::string ShownName() const;
    // Input slots.
    int SlotCount() const;
    // A slot of the module; `valid` false for a slot it does not have.
    Slot SlotAt(int slot, bool* valid = nullptr) const;
    // Incoming links, in order: the module each comes from and the slot it
    // feeds.
    int LinkCount() const;
    Module* LinkSource(int link) const;
    int LinkSlot(int link) const;
    // Where link lines meet the icon: the end of a link from `source` on
    // this module's edge, the start of its link into `destination`, and the
    // start of a line drawn from it toward a point.
    Point InputEnd(const Module* source) const;
    Point OutputStart(const Module* destination) const;
    Point StartToward(Point p) const;

protected:
    Module() = default;
    ~Module() = default;
    Module(const Module&) = default;
    Module& operator=(const Module&) = default;
};

// The kinds of module, by code: the palette's order.
int KindCount();
const char* KindShortName(int kind);  // "osc"; "" outside the range
const char* KindLongName(int kind);   // "Oscillator"
int KindByShortName(const std::string& shortName);  // -1 for none
// The icon the kind is drawn with (an index into the program's pictures).
int KindIcon(int kind);
// The kind's input slots, and whether it computes anything (kinds this
// build keeps but cannot run have neither slots nor settings).
std::vector<Slot> KindSlots(int kind);
bool KindComputes(int kind);
// The kind's settings form; false for a kind without settings (a
// double-click opens nothing).
bool KindForm(int kind, SettingsForm* form);
bool KindHasSettings(int kind);
// The code of the Output module's kind.
int OutputKind();

// One change to a document's patch, as observers hear of it.
struct Change {
    enum Kind : int32_t {
        kModuleAdded,     // module: the new module; index: its place in the patch
        kModuleMoved,     // module: the moved module; from: where its icon's top-left stood
        kModuleDeleted,   // module: the module, about to be deleted; index: its place
        kLinkAdded,       // module: the destination; link: the new link's index
        kLinkRemoved,     // module: the destination; link: the index it had; source: the link's source; slot: its slot
        kLinkReslotted,   // module: the destination; link: its index; slot: the slot it fed before
        kSettingsApplied, // module: the module whose settings changed; before: the values it had
        kPatchReplaced,   // a new or loaded patch replaced the whole patch
    };
    Kind kind;
    Module* module = nullptr;
    int link = -1;
    Module* source = nullptr;
    int slot = -1;
    int index = -1;
    Point from{};
    const SettingValues* before = nullptr;
};

class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    virtual void PatchChanged(const Change& change) = 0;
    // The document changed without an edit (a load upgraded an older form).
    virtual void MarkedModified() {}
    // A module's look changed (selected or deselected, a dialog closed).
    virtual void ModuleLookChanged(Module* /*module*/) {}
};

// A module taken out of the patch and kept, so that undo can put the very
// same module back: it owns the module until then.
class KeptModule {
public:
    KeptModule() = default;
    explicit KeptModule(Module* owned) : module(owned) {}
    ~KeptModule();
    KeptModule(KeptModule&& o) noexcept : module(o.module) { o.module = nullptr; }
    KeptModule& operator=(KeptModule&& o) noexcept;
    KeptModule(const KeptModule&) = delete;
    KeptModule& operator=(const KeptModule&) = delete;
    Module* get() const { return module; }
    Module* release() {
        Module* m = module;
        module = nullptr;
        return m;
    }
    explicit operator bool() const { return module != nullptr; }

private:
    Module* module = nullptr;
};

// Handed every module that a delete takes out, with the place it had,
// instead of the module being destroyed.
class ModuleKeeper {
public:
    virtual ~ModuleKeeper() = default;
    virtual void Keep(KeptModule module, int index) = 0;
};

// What an edit did: done, or refused with the reason in words.
struct EditResult {
    bool done = false;
    std::string reason;
    explicit operator bool() const { return done; }
};

// What a run tells whoever started it, besides its log lines.
class RunListener {
public:
    virtual ~RunListener() = default;
    // Now and then while the run computes (about once a second), and once
    // at its end: samples done of the run's total.
    virtual void RunProgress(int32_t /*done*/, int32_t /*total*/) {}
    // The run ended: finished, aborted, or failed (an error stopped it);
    // after `seconds` of computing.
    virtual void RunEnded(bool /*failed*/, double /*seconds*/) {}
};

// The document's sound: the samples of the last run, or of the one under
// way, as 16-bit values, in memory or in the Output module's file.
class Sound {
public:
    int32_t Length() const;  // samples so far
    double Rate() const;
    // Copies samples [first, first + n) into `out`; samples before
    // FirstKept() read as 0. Answers the samples read.
    int32_t Read(int32_t first, int32_t n, int16_t* out) const;
    // A sound in memory keeps only its latest Capacity() samples.
    int32_t FirstKept() const;
    int32_t Capacity() const;
    bool InMemory() const;

protected:
    Sound() = default;
    ~Sound() = default;
    Sound(const Sound&) = default;
    Sound& operator=(const Sound&) = default;
};

// How an exported sound file is kept.
enum class Container { Wave, Aiff, Flac, Ogg, Opus };

// One thing a text computes that its author rarely means (the language
// takes it without complaint, so it is told, not refused).
struct ExpressionWarning {
    int offset = -1;    // the character it is about, counted from 0 (-1: none)
    std::string words;  // one sentence: "the ( at character 7 is never closed"
};

// What compiling an expression text aside found: whether it compiles (and
// if not, why and where), whether it is longer than a setting keeps, what
// it computes that its author may not mean, and what it really computes.
struct ExpressionCheck {
    bool compiles = true;
    std::string reason;  // why not, in words
    int offset = 0;      // where, counted from 0
    bool cut = false;    // longer than a setting keeps
    int keptChars = 0;   // what it keeps
    std::vector<ExpressionWarning> warnings;
    // The text as it is computed, written out ("0.2" for `0.1 + (0.2`),
    // and its value when it is a constant.
    std::string computes;
    bool constant = false;
    double value = 0.0;
};

class Document {
public:
    // `listener` (may be none) hears how each run goes.
    explicit Document(RunListener* listener = nullptr);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // --- The patch ---
    // A new patch holding only the Output module, its icon at `outputAt`
    // (by default right of the middle of a 560 by 300 pane).
    static constexpr Point kOutputPlace{480, 150};
    void New(Point outputAt = kOutputPlace);
    // Replaces the patch by a patch text (see IsPatchText); observers hear
    // kPatchReplaced. Reading older files marks the document modified
    // (MarkedModified): saving upgrades them.
    LoadReport Load(const std::string& text);
    // The patch as a patch file holds it.
    std::string SaveText() const;
    // Reads a file whole: "" or why not ("no such file", ...).
    static std::string ReadFile(const std::string& path, std::string* text);
    // Whether a text is a patch at all (it has a MODS line).
    static bool IsPatchText(const std::string& text);
    // The document's file, or "": files the patch names are looked for
    // next to it.
    void SetPath(const std::string& path);
    std::string Path() const;
    // The folder a relative Output file name is written in ("": the
    // working folder, as zun-render has it). A window sets the patch's.
    void SetOutputFolder(const std::string& folder);
    std::string OutputFolder() const;

    int ModuleCount() const;
    Module* ModuleAt(int index) const;
    int IndexOf(const Module* m) const;  // -1 when not in the patch
    // The module whose icon lies under a point (the topmost), or none.
    Module* ModuleUnder(Point p) const;
    Module* OutputModule() const;

    // --- Edits: each refuses what would break the patch (with the reason),
    // marks the document modified and tells the observers. Nothing can be
    // edited while a run computes. ---
    EditResult AddModule(int kind, Point at, Module** added = nullptr);
    EditResult MoveModule(Module* m, Point to);
    // Deletes the modules (never the Output module) with every link from
    // them.
    EditResult DeleteModules(const std::vector<Module*>& modules);
    // `at` (when not -1) is the index the new link takes; the link there
    // moves to the end (what undo needs to put a removed link back).
    EditResult AddLink(Module* destination, Module* source, int slot, int at = -1);
    EditResult RemoveLink(Module* destination, int link);
    // A link taken up and dropped on another module: it feeds the same slot.
    EditResult RerouteLink(Module* destination, int link, Module* newDestination);
    EditResult SetLinkSlot(Module* destination, int link, int slot);
    // Why a link from source into destination's slot is refused, or "".
    std::string LinkRefusal(const Module* destination, const Module* source, int slot) const;
    // Selection is the look of a module, not an edit.
    void Select(Module* m, bool on);
    void DeselectAll();
    Module* FirstSelected() const;

    // Settings: the form of the module's kind (false: it has none), its
    // values now, and the edited values applied after the form's checks
    // (the first failure answered, nothing changed).
    bool Form(const Module* m, SettingsForm* form) const;
    SettingValues ReadSettings(Module* m) const;
    SettingsCheck ApplySettings(Module* m, const SettingValues& values);
    // Values the module had before, put back by undo and redo without the
    // form's checks (a value read from a file may lie outside them).
    EditResult RestoreSettings(Module* m, const SettingValues& values);
    // An expression text for one of the module's settings, compiled aside:
    // what is wrong with it.
    ExpressionCheck CheckExpression(Module* m, const std::string& text) const;

    // Undo: a keeper receives deleted modules; RestoreModule puts one back
    // at its place, its own links with it.
    void SetModuleKeeper(ModuleKeeper* keeper);
    EditResult RestoreModule(KeptModule module, int index);

    void AddObserver(DocumentObserver* observer);
    void RemoveObserver(DocumentObserver* observer);
    // Tells the observers the document changed outside an edit, or that a
    // module's look changed.
    void MarkModified();
    void LookChanged(Module* m);

    // --- Runs ---
    // Starts a run of the patch (false when it cannot: the log says why);
    // then StepRun computes one slice at a time until Running() is false.
    bool StartRun();
    void StepRun();
    bool Running() const;
    // A run's start is under way (StartRun has not returned).
    bool Starting() const;
    // Ends the run under way (as aborted) and stops playback.
    void Abort();
    // Asks the run to stop as soon as it can, also while it starts; safe
    // from any thread.
    void RequestStop();
    // Called now and then (at most every 50 ms) while a run starts, which
    // may take long: a window answers its events there.
    void SetStartPoll(void (*poll)(void*), void* context);
    int32_t RunLength() const;  // samples of the run
    int32_t RunDone() const;    // samples computed so far
    // The longest slice of a run; the samples do not depend on it.
    void SetSliceMs(int64_t ms);
    // The millisecond clock the slices, the run's time and playback are
    // read on.
    void SetClock(int64_t (*clock)());
    int64_t NowMs() const;
    // Play the samples while they are computed.
    void SetListening(bool on);
    bool Listening() const;
    // The most memory one run may take as it grows, and how the user
    // changes it (named when a run reaches it).
    void SetMemoryLimit(uint64_t bytes, const std::string& howToChange);
    uint64_t MemoryLimit() const;
    static uint64_t DefaultMemoryLimit();

    // --- The sound ---
    // None before any run.
    const Sound* CurrentSound() const;
    // The file the sound of the last run (or the one under way) went to, as
    // an absolute path; "" when it is kept in memory or there was no run.
    std::string SoundFilePath() const;
    // Forgets the sound (it belonged to a patch that is going).
    void DropSound();
    // Plays the sound from `sample` through the program's sound output,
    // and keeps feeding it while PlaybackTick is called (about once a
    // second); StopPlay silences it.
    void PlayFrom(int32_t sample);
    // Plays samples [first, end) only.
    void PlayRange(int32_t first, int32_t end);
    void StopPlay();
    void PlaybackTick();
    // Writes the sound to `path`, or samples [first, end) of it (end -1:
    // to its end): "" or why not.
    std::string ExportSound(const std::string& path, Container container, SampleFormat format, int32_t first = 0,
                            int32_t end = -1);

    // --- The log ---
    // The document's lines go to `handler` when one is set, otherwise to
    // the program's log (SetProgramLog).
    void SetLogHandler(std::function<void(const LogLine&)> handler);
    // Writes text to the document's log as it stands (a line ends with its
    // line feed; an error reads "ERROR: ..." by custom).
    void Log(Severity severity, const std::string& text);

    // The engine's own session, for the library's tests.
    struct Impl;
    Impl& Internals() const { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

// The program's log: where lines go that no document or session takes.
// Without a sink they are dropped. WriteProgramLog writes text as it stands
// to the log of the work under way in this thread (a run's, a document's
// load), or else to the program's.
using LogSinkFunction = void (*)(Severity severity, const char* text, void* context);
void SetProgramLog(LogSinkFunction sink, void* context);
void WriteProgramLog(Severity severity, const std::string& text);

}  // namespace zun
