// A root patch with an Output module and a CSound Score wired into it, a
// probe module to stand in as an instrument, and a sample loop that pulls the
// Output module exactly as the synthesis driver does.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_random.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "scores/cscore_module.h"

// What a probe saw when it was evaluated inside a note's copy.
struct ProbeSighting {
    const void* probe;
    double patchTime;
    double noteTime;
    double p[8];  // p0 .. p7
};

// A test instrument: outputs scale × the p-field `pfield` of its caller chain
// (or the note time when `pfield` is negative) and records what it sees.
class ProbeModule : public SynthModule {
public:
    static constexpr int32_t kType = kExp;  // the kind it stands in for

    ProbeModule(Patch* patch) : SynthModule(kType, patch, 10, 60) {}

    double Evaluate(SynthModule* from) override {
        caller = from;
        ProbeSighting seen{this, PatchTime(), GetNoteTime(), {}};
        for (int n = 0; n < 8; n++) seen.p[n] = GetPField(n);
        if (record) sightings.push_back(seen);
        return scale * (pfield < 0 ? GetNoteTime() : GetPField(pfield));
    }
    void StartSynthesis(SynthModule* from) override {
        caller = from;
        startP4 = GetPField(4);
        if (from && from->IsScore()) {
            noteStarts += 1;
            if (abortOnNote && Session()) Session()->AbortSynth();
        }
    }
    void EndSynthesis() override {
        if (logEnd) LogPrint("probe ended (p4 %g)\n", startP4);
    }
    void CopyParams(SynthModule* other) override {
        SynthModule::CopyParams(other);
        auto* from = static_cast<ProbeModule*>(other);
        pfield = from->pfield;
        scale = from->scale;
        abortOnNote = from->abortOnNote;
        logEnd = from->logEnd;
        record = from->record;
    }

    int pfield = 4;
    double scale = 1.0;
    bool abortOnNote = false;
    bool logEnd = false;
    bool record = false;
    double startP4 = 0.0;

    static inline std::vector<ProbeSighting> sightings;
    static inline int noteStarts = 0;
};

// Puts the probe in place of its kind for the life of the object, so that
// instrument copies are probes too.
class ProbeKind {
public:
    ProbeKind() {
        previous = ReplaceModuleCreator(ProbeModule::kType, [](int32_t, Patch* p) -> SynthModule* {
            return new ProbeModule(p);
        });
        ProbeModule::sightings.clear();
        ProbeModule::noteStarts = 0;
    }
    ~ProbeKind() { ReplaceModuleCreator(ProbeModule::kType, previous); }
    ProbeKind(const ProbeKind&) = delete;
    ProbeKind& operator=(const ProbeKind&) = delete;

private:
    ModuleCreator previous = nullptr;
};

// Score texts written to files for the life of the object.
class ScoreFiles {
public:
    ~ScoreFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
    std::string Write(const std::string& text) {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("zun-score-" + std::to_string(getpid()) + "-" + std::to_string(paths.size()) + ".sco"))
                               .string();
        std::ofstream(path, std::ios::binary) << text;
        paths.push_back(path);
        return path;
    }

private:
    std::vector<std::string> paths;
};

struct ScoreRig {
    // documentPath: the document the score's file is looked for beside.
    explicit ScoreRig(const std::string& documentPath = "") {
        editor.SetDocumentPath(documentPath);
        root = editor.RootPatch();
        out = root->At(0);
        score = static_cast<CScoreModule*>(root->AddModule(kCScore));
        out->AddLink(score, 0);
    }

    // A probe in the root patch, linked into the score's instrument slot.
    ProbeModule* AddInstrument(int slot, int pfield = 4, double scale = 1.0) {
        auto* probe = static_cast<ProbeModule*>(root->AddModule(ProbeModule::kType));
        probe->pfield = pfield;
        probe->scale = scale;
        score->AddLink(probe, slot);
        return probe;
    }

    void UseScore(const std::string& text) { score->SetFileName(files.Write(text).c_str()); }

    // Runs the root patch for `count` samples at `rate`, as the driver does:
    // it stops early when the run is no longer going.
    std::vector<double> Render(double rate, int count) {
        std::vector<double> samples;
        allocsBefore = liveAllocCount;
        modulesBefore = liveModuleCount;
        editor.Run().state = PatchSession::Synthesizing;
        root->StartAll(out);
        for (int i = 0; i < count && editor.Run().state == PatchSession::Synthesizing; i++) {
            double t = i / rate;
            editor.Run().time = t;
            samples.push_back(out->EvaluateAt(nullptr, t));
        }
        stateAtEnd = editor.Run().state;
        editor.Run().state = PatchSession::Idle;
        root->EndAll();
        allocsAfter = liveAllocCount;
        modulesAfter = liveModuleCount;
        return samples;
    }

    PatchSession editor;
    UseTestGenerator draws{editor.Draws().random};
    Patch* root = nullptr;
    SynthModule* out = nullptr;
    CScoreModule* score = nullptr;
    ScoreFiles files;
    PatchSession::State stateAtEnd = PatchSession::Idle;
    int32_t allocsBefore = 0, allocsAfter = 0;
    int32_t modulesBefore = 0, modulesAfter = 0;
};
