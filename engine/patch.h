// An ordered container of at most 256 modules and the time they see. The
// root patch, a Folder's sub-patch and each note's instrument copy are all
// patches.
#pragma once
#include <cstdint>
#include <vector>

class SynthModule;
class PatchSession;
class PatchArchive;

// What a load met besides the modules it read. Every problem is also named
// in the log when it is met.
struct LoadReport {
    int modulesRead = 0;        // modules now in the patch from the file
    int modulesKept = 0;        // of those, kinds this build cannot run, kept as read
    int modulesSkipped = 0;     // modules that could not be made (old-form unknown kinds, beyond 256)
    int linksDropped = 0;       // links that would close a cycle or loop, or beyond 32 into one module
    int linesIgnored = 0;       // lines that no module's reader took
    bool noModsLine = false;    // the text has no MODS line: nothing was loaded
    bool stoppedEarly = false;  // the text ended before all announced modules
    bool Clean() const {
        return modulesKept == 0 && modulesSkipped == 0 && linksDropped == 0 && linesIgnored == 0 && !noModsLine &&
               !stoppedEarly;
    }
};

constexpr int kMaxModules = 256;
constexpr int kTimeStackSize = 16;

class Patch {
public:
    explicit Patch(PatchSession* owner);
    ~Patch();
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    // A module of a kind of the table (type codes 0..25), appended; none and
    // "Couldn't allocate module" for any other code or a full patch.
    SynthModule* AddModule(int32_t typeCode);
    // A stand-in for a kind this build does not know, appended.
    SynthModule* AddUnknownKind(const char* shortName);
    // Appends a module made elsewhere (a test's probe); the patch owns it
    // from now on. None, and the module deleted, when the patch is full.
    SynthModule* Adopt(SynthModule* m);
    // Removes one module: unlinks it from every module, ends and deletes it.
    void Remove(SynthModule* m);
    // Takes a module out as Remove does (unlinked, ended, the last module
    // in its place) but hands it over instead of deleting it; none when it
    // is not here. `index` receives the place it had.
    SynthModule* Detach(SynthModule* m, int* index);
    // The inverse of Detach: the module takes the place `index` again and
    // the module standing there goes back to the end. Refused (false) when
    // the patch is full or the index lies beyond the end.
    bool Insert(SynthModule* m, int index);
    // Moves a module to index 0 (the Output module of a loaded patch).
    void MoveToFront(SynthModule* m);
    SynthModule* FindById(int32_t id) const;
    int32_t FindIdByName(const char* name) const;
    int HasName(const char* name) const;
    SynthModule* FindOutput() const;
    SynthModule* ModuleAt(int x, int y) const;

    void SetTime(double t);
    void PushTime(double t);
    void PopTime();

    void StartAll(SynthModule* caller);
    void EndAll();
    int Clear();
    void UnlinkFrom(SynthModule* m);
    void DeleteSelected();
    Patch* CloneForNote(SynthModule* m);
    // The same from the modules NoteCopyModules chose (a caller that
    // counts the copy's bytes first walks the patch once). Copies of one
    // list are alike, so a caller that copies it again and again may keep
    // `linksSound`: true when it comes in, an earlier copy dropped no link
    // and this one is not checked; otherwise set to whether this copy
    // dropped none.
    Patch* CloneForNote(const std::vector<SynthModule*>& copied, bool* linksSound = nullptr);
    // The modules CloneForNote copies for m, and what such a copy takes;
    // what the patch takes, as loaded (the run's memory budget counts them).
    std::vector<SynthModule*> NoteCopyModules(SynthModule* m) const;
    uint64_t NoteCopyBytes(SynthModule* m) const;
    uint64_t Bytes() const;
    static uint64_t CopyBytes(const std::vector<SynthModule*>& modules, bool loaded);
    void ResolveLinks();

    // Patch files.
    LoadReport Load(PatchArchive& ar);
    // Reads one module; non-zero when loading must stop here.
    int LoadModule(PatchArchive& ar, LoadReport* report = nullptr);
    int Save(PatchArchive& ar);

    int Count() const { return moduleCount; }
    // The modules have ended (EndAll) and are not ended again when the
    // patch goes.
    bool modulesEnded = false;
    SynthModule* At(int i) const { return (i >= 0 && i < moduleCount) ? modules[i] : nullptr; }
    int IndexOf(const SynthModule* m) const;
    PatchSession* Owner() const { return owner; }
    int StackDepth() const { return stackDepth; }

    double duration = 2.0;
    double sampleRate = 22050.0;
    PatchSession* const owner;
    double time = 0.0;
    // While samples are computed a block at a time: each sample's time is
    // blockTimes[j] - blockTimeOffset (a note's copy reads the run's times
    // less the note's start).
    const double* blockTimes = nullptr;
    double blockTimeOffset = 0.0;
    // Set while a note's instrument copy is being filled: its modules take
    // their settings, compiled, from the instrument, so no default is set
    // and nothing is compiled.
    bool fillingCopy = false;

private:
    // Appends a created module, or reports why it cannot be.
    SynthModule* Append(SynthModule* m);
    // Removes the module at index i (the last module takes its place).
    void RemoveAt(int i);

    double timeStack[kTimeStackSize] = {};
    int stackDepth = 0;
    int moduleCount = 0;
    // Grows with the patch (a note's copy holds a few modules), up to
    // kMaxModules; entries past moduleCount are none.
    std::vector<SynthModule*> modules;
};

// Opens a patch file by name and loads it into the patch; 1 when no file
// could be opened.
int OpenSpec(Patch* patch, const char* fileName);
// The second half of OpenSpec, for a caller that has found the file itself
// (FindFileToRead): loads the file at `path`; 1 when it cannot be read.
int OpenSpecPath(Patch* patch, const char* path);
