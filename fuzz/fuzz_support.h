// What the fuzz targets share: a file per process for inputs that the engine
// reads from disk, a patch editor loaded from a text, and a short run into
// memory.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"

namespace fuzz {

// The scratch file of this process, removed when the process ends.
class ScratchFile {
public:
    explicit ScratchFile(const char* suffix) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zun-fuzz-" + std::to_string(getpid()) + suffix;
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    std::string path;
};

// Writes the input to the scratch file, rewritten for every input.
inline std::string WriteScratch(const char* suffix, const uint8_t* data, size_t size) {
    static ScratchFile scratch(suffix);
    std::ofstream(scratch.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return scratch.path;
}

// A patch editor kept for the whole process and given a new patch for every
// input: building an editor allocates its whole memory sound buffer, which
// costs more than most inputs do.
struct Rig {
    HeadlessHost host;
    PatchSession editor{&host};
};

inline Rig& FreshRig(int which = 0) {
    static Rig rigs[2];
    Rig& rig = rigs[which];
    rig.editor.NewPatch();
    return rig;
}

inline void Load(PatchSession& editor, const std::string& text) {
    PatchArchive ar = PatchArchive::ForReading(text, &editor);
    editor.RootPatch()->Load(ar);
}

inline std::string Save(PatchSession& editor) {
    PatchArchive ar = PatchArchive::ForWriting(&editor);
    editor.RootPatch()->Save(ar);
    return ar.Text();
}

// How many link paths lead into m, up to `limit`. Every sample pulls each
// module once per path (stateless kinds recompute), so a ladder of mixers
// costs a number of pulls that doubles with every rung or two.
inline double PathsInto(const SynthModule* m, std::unordered_map<const SynthModule*, double>& known, double limit) {
    auto found = known.find(m);
    if (found != known.end()) return found->second;
    double paths = 1.0;
    for (int i = 0; i < m->linkCount && paths < limit; i++)
        if (m->links[i].source) paths += PathsInto(m->links[i].source, known, limit);
    known[m] = paths;
    return paths;
}

// Renders at most `samples` samples of the editor's root patch into memory,
// at the patch's own rate when it is one the Output module takes. A patch
// whose pulls per sample go into the millions is not rendered: that cost is
// the pull model's, not a fault to find. Every module of the patch counts,
// linked to the Output module or not: each starts, and its start evaluates
// its texts, which may pull what feeds it.
inline void ShortRun(PatchSession& editor, HeadlessHost& host, int samples) {
    Patch* root = editor.RootPatch();
    auto* out = static_cast<OutModule*>(root->FindOutput());
    if (!out) return;
    constexpr double kMostPulls = 1e5;
    std::unordered_map<const SynthModule*, double> known;
    double pulls = 0.0;
    for (int i = 0; i < root->Count() && pulls < kMostPulls; i++) pulls += PathsInto(root->At(i), known, kMostPulls);
    if (pulls >= kMostPulls) return;
    out->outputKind = OutModule::kMemory;
    if (!(out->sampleRate >= OutModule::kMinRate && out->sampleRate <= OutModule::kMaxRate)) out->sampleRate = 22050.0;
    out->duration = samples / out->sampleRate;
    if (editor.StartSynth() == 0) host.RunToEnd(editor);
}

}  // namespace fuzz
