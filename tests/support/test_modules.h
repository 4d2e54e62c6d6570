// Modules that stand in for real kinds in the tests: a link source whose
// output the test decides, a caller that answers every context query, and
// the first module of a folder's patch.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "engine/patch.h"
#include "engine/synth_module.h"

// A link source. Its output is a function of the sample index of its patch
// time (t × rate, rounded) and of the number of times it was evaluated
// before; it counts its evaluations and keeps the patch time of the last.
class TestSource : public SynthModule {
public:
    using Signal = std::function<double(int sample, int call)>;

    TestSource(Patch* patch, Signal f, int32_t kind = kExp) : SynthModule(kind, patch, 0, 0), signal(std::move(f)) {}
    double Evaluate(SynthModule* from) override {
        caller = from;
        lastTime = PatchTime();
        double rate = patch ? patch->sampleRate : 22050.0;
        return signal(int(lastTime * rate + 0.5), evaluations++);
    }

    Signal signal;
    int evaluations = 0;
    double lastTime = -1.0;
};

// Signals for a TestSource.
inline TestSource::Signal Constant(double v) {
    return [v](int, int) { return v; };
}
inline TestSource::Signal Step() { return Constant(1.0); }
inline TestSource::Signal Impulse() {
    return [](int i, int) { return i == 0 ? 1.0 : 0.0; };
}
// v[i] at sample i, 0 past the end.
inline TestSource::Signal Values(std::vector<double> v) {
    return [v](int i, int) { return (i >= 0 && i < int(v.size())) ? v[i] : 0.0; };
}
// v[k] at the k-th evaluation, whatever the time; the last value repeats.
inline TestSource::Signal PerCall(std::vector<double> v) {
    return [v](int, int k) { return v.empty() ? 0.0 : v[size_t(k) < v.size() ? size_t(k) : v.size() - 1]; };
}

// A caller that answers every context query with recognisable values.
class ContextCaller : public SynthModule {
public:
    explicit ContextCaller(Patch* patch) : SynthModule(kRScore, patch, 0, 0) {}
    double GetPField(int n) override { return 100.0 + n; }
    double GetNoteTime() override { return 0.125; }
    double GetEventIndex() override { return 7.0; }
    double GetKeyAmp() override { return 0.5; }
    double GetKeyNumber() override { return 60.0; }
};

// The first module of a patch inside a folder: answers folder input n with
// n + 0.5 and counts the questions.
class FolderProbe : public SynthModule {
public:
    explicit FolderProbe(Patch* patch) : SynthModule(kOut, patch, 0, 0) {}
    int GetFolderInput(int n, double* value) override {
        questions++;
        *value = n + 0.5;
        return 1;
    }
    int questions = 0;
};
