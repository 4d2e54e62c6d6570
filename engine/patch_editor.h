// The object behind the patch view: it owns the root patch, the expression
// compiler, the two sound streams, the global variables and the state of a
// synthesis run.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/editor_host.h"
#include "engine/runtime.h"

class Patch;
class SynthModule;
class ExprCompiler;
class SoundStream;
class MemorySound;
class SoundFile;

constexpr int kGlobalCount = 256;

class PatchEditor {
public:
    enum State : int32_t { Idle = 0, Synthesizing = 1, Failed = 3 };

    explicit PatchEditor(EditorHost* host);
    ~PatchEditor();
    PatchEditor(const PatchEditor&) = delete;
    PatchEditor& operator=(const PatchEditor&) = delete;

    void NewPatch();
    int StartSynth();
    void StepSynth();
    void EndSynth();
    void AbortSynth();
    void ChooseStream(int outputKind, const char* fileName);
    const char* MemoryUsage();

    void SetGlobal(int n, double value);
    double GetGlobal(int n) const;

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
    // The millisecond clock the run's slices and elapsed time are read from.
    int64_t (*clock)() = &ClockMs;
    int64_t startClock = 0;
    int64_t lastProgressClock = 0;
    int32_t listenFlag = 0;
    int32_t showMemoryFlag = 0;
    int32_t showGraphFlag = 1;
    long freeMemoryFigure = -1;
    long secondMemoryFigure = 0;
    double globals[kGlobalCount] = {};

private:
    char memoryUsageText[96] = {};
};
