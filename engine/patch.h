// An ordered container of at most 256 modules and the time they see. The
// root patch, a Folder's sub-patch and each note's instrument copy are all
// patches.
#pragma once
#include <cstdint>

class SynthModule;
class PatchEditor;
class PatchArchive;

constexpr int kMaxModules = 256;
constexpr int kTimeStackSize = 16;

class Patch {
public:
    explicit Patch(PatchEditor* owner);
    ~Patch();
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    SynthModule* AddModule(int32_t typeCode);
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
    void ResolveLinks();

    // Patch files.
    int Load(PatchArchive& ar);
    // Reads one module; non-zero when loading must stop here.
    int LoadModule(PatchArchive& ar);
    int Save(PatchArchive& ar);

    int Count() const { return moduleCount; }
    SynthModule* At(int i) const { return (i >= 0 && i < moduleCount) ? modules[i] : nullptr; }
    PatchEditor* Owner() const { return owner; }

    // Fields, in the order of the data sheet.
    double timeStack[kTimeStackSize] = {};
    int stackDepth = 0;
    int moduleCount = 0;
    double duration = 2.0;
    double sampleRate = 22050.0;
    SynthModule* modules[kMaxModules] = {};
    PatchEditor* const owner;
    double time = 0.0;
    // Set while a note's instrument copy is being filled: its modules take
    // their settings, compiled, from the instrument, so nothing is compiled.
    bool fillingCopy = false;

private:
    // Removes the module at index i (the last module takes its place).
    void RemoveAt(int i);
};

// Opens a patch file by name and loads it into the patch; 1 when no file
// could be opened.
int OpenSpec(Patch* patch, const char* fileName);
