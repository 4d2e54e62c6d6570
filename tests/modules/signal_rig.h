// Test-only helpers for driving module kinds by hand: a rig holding an
// editor whose root patch the modules live in, with sources that play a
// function of the sample index. Samples are pulled the way the synthesis
// driver pulls them: EvaluateAt(no caller, i / rate) after StartAll.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_random.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "tests/support/test_modules.h"

class SignalRig {
public:
    // Sources go first so that they outlive the patch's links to them.
    std::vector<std::unique_ptr<TestSource>> sources;
    PatchSession editor{nullptr};
    UseTestGenerator draws{editor.Draws().random};
    Patch& patch = *editor.RootPatch();
    SynthModule* out = patch.At(0);

    template <class K>
    K* Add(int32_t typeCode) {
        return static_cast<K*>(patch.AddModule(typeCode));
    }
    // A source outside the patch's module list, so it is never saved.
    TestSource* Source(TestSource::Signal f) {
        sources.push_back(std::make_unique<TestSource>(&patch, std::move(f), kOsc));
        return sources.back().get();
    }
    // A source playing f(sample index).
    TestSource* Source(std::function<double(int)> f) {
        return Source([f](int i, int) { return f(i); });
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
