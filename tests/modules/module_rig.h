// A root patch of a real patch editor, with a host that records what the
// engine asks of the window, and probe sources whose output the test sets.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/modified_marks.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "tests/support/test_modules.h"
#include "tests/support/test_random.h"

// Counts what marked the document modified (the edits, a load's upgrade).
class RecordingHost : public ModifiedMarks {
public:
    int& modifiedMarks = marks;
};

// The lines a module writes to a patch file.
inline std::string LinesOf(SynthModule* m) {
    PatchArchive ar = PatchArchive::ForWriting();
    m->SaveLines(ar);
    return ar.Text();
}

// Loads a patch of one module (its MOD line and its own lines, CR LF ended)
// into the editor's root patch: that module, or none when the patch did not
// get one module of the kind.
template <class K>
K* LoadOne(PatchSession& editor, int32_t typeCode, const std::string& lines) {
    PatchArchive ar = PatchArchive::ForReading("MODS 1\r\n" + lines, &editor);
    Patch& patch = *editor.RootPatch();
    patch.Load(ar);
    if (patch.Count() != 1 || patch.At(0)->typeCode != typeCode) return nullptr;
    return static_cast<K*>(patch.At(0));
}

class ModuleRig : public ::testing::Test {
protected:
    static constexpr double kRate = 22050.0;

    Patch& Root() { return *editor.RootPatch(); }
    OutModule* Out() { return static_cast<OutModule*>(Root().At(0)); }

    template <class K>
    K* Add(int32_t typeCode) {
        return static_cast<K*>(Root().AddModule(typeCode));
    }
    // A link source that plays back `values`, one per evaluation (the last
    // one repeats).
    TestSource* AddProbe(std::vector<double> values) {
        probes.push_back(std::make_unique<TestSource>(&Root(), PerCall(std::move(values))));
        return probes.back().get();
    }

    // Starts the root patch the way a run does, then pulls samples by hand.
    void Start() { Root().StartAll(Out()); }
    double Pull(SynthModule* m, int i) { return m->EvaluateAt(nullptr, i / kRate); }
    std::vector<double> Render(SynthModule* m, int n) {
        std::vector<double> samples;
        for (int i = 0; i < n; i++) samples.push_back(Pull(m, i));
        return samples;
    }

    std::string SaveText() {
        PatchArchive ar = PatchArchive::ForWriting(&editor);
        Root().Save(ar);
        return ar.Text();
    }
    void LoadText(const std::string& text) {
        PatchArchive ar = PatchArchive::ForReading(text, &editor);
        Root().Load(ar);
    }

    ModuleRig() { editor.AddObserver(&host); }

    RecordingHost host;
    PatchSession editor;
    // SeedRandom and the other draws of the test act on the generator the
    // editor's modules draw from.
    UseTestGenerator draws{editor.Draws().random};
    std::vector<std::unique_ptr<TestSource>> probes;
};
