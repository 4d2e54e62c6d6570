// Test-only helpers for driving module kinds by hand: a signal source that
// plays a function of the sample index, and a rig holding an editor whose
// root patch the modules live in. Samples are pulled the way the synthesis
// driver pulls them: EvaluateAt(no caller, i / rate) after StartAll.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_editor.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"

// Plays f(sample index) at the time of its patch, and counts how often it is
// asked. It stays outside the patch's module list, so it is never saved.
class FunctionSource : public SynthModule {
public:
    FunctionSource(Patch* patch, std::function<double(int)> f)
        : SynthModule(kOsc, patch, 0, 0), fn(std::move(f)) {}
    double Evaluate(SynthModule* from) override {
        caller = from;
        evaluations++;
        double rate = patch ? patch->sampleRate : 22050.0;
        return fn(int(PatchTime() * rate + 0.5));
    }
    std::function<double(int)> fn;
    int evaluations = 0;
};

inline std::function<double(int)> Step() {
    return [](int) { return 1.0; };
}
inline std::function<double(int)> Impulse() {
    return [](int i) { return i == 0 ? 1.0 : 0.0; };
}
inline std::function<double(int)> Values(std::vector<double> v) {
    return [v](int i) { return (i >= 0 && i < int(v.size())) ? v[i] : 0.0; };
}

class SignalRig {
public:
    // Sources go first so that they outlive the patch's links to them.
    std::vector<std::unique_ptr<FunctionSource>> sources;
    PatchEditor editor{nullptr};
    Patch& patch = *editor.RootPatch();
    SynthModule* out = patch.At(0);

    template <class K>
    K* Add(int32_t typeCode) {
        return static_cast<K*>(patch.AddModule(typeCode));
    }
    FunctionSource* Source(std::function<double(int)> f) {
        sources.push_back(std::make_unique<FunctionSource>(&patch, std::move(f)));
        return sources.back().get();
    }
    void Start() { patch.StartAll(out); }
    double At(SynthModule* m, int i) { return m->EvaluateAt(nullptr, i / patch.sampleRate); }
    std::vector<double> Pull(SynthModule* m, int n) {
        std::vector<double> y;
        for (int i = 0; i < n; i++) y.push_back(At(m, i));
        return y;
    }
};

inline std::string SavePatch(Patch& patch) {
    PatchArchive ar = PatchArchive::ForWriting();
    patch.Save(ar);
    return ar.Text();
}

inline void LoadPatch(Patch& patch, const std::string& text) {
    PatchArchive ar = PatchArchive::ForReading(text);
    patch.Load(ar);
}
