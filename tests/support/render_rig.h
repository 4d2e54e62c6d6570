// Renders a patch text the way the Synthesize command does, into memory, and
// hands back the 16-bit samples the run stored.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/test_random.h"
#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "sound/sound_stream.h"

// The lines of a patch file, joined with the CR LF line ends of the format.
inline std::string PatchText(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines of an Output module (to memory) fed by the module named `source`.
inline std::string OutputLines(const std::string& source) {
    return "MOD mOut1 out (430 120 462 152)\r\nIN " + source + " -> sig\r\nOUTPUT 1 22050 0 0 0 untitled.wav";
}

struct RenderRig {
    RenderRig() : editor(&host) {}

    // Loads `text`, renders `seconds` at `rate` into memory and returns the
    // samples written.
    std::vector<int16_t> Render(const std::string& text, double seconds, double rate) {
        PatchArchive ar = PatchArchive::ForReading(text, &editor);
        editor.RootPatch()->Load(ar);
        auto* out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
        std::vector<int16_t> samples;
        if (!out) return samples;
        out->outputKind = OutModule::kMemory;
        out->duration = seconds;
        out->sampleRate = rate;
        if (editor.StartSynth() != 0) return samples;
        host.RunToEnd(editor);
        MemorySound* memory = editor.Memory();
        for (int32_t i = 0; i < memory->count; i++) samples.push_back(memory->GetSample(i));
        return samples;
    }

    // What a sound stream stores for a signal value: clipped to -1..1, times
    // 32767, truncated toward zero.
    static int16_t Stored(double x) {
        if (x > 1.0) x = 1.0;
        if (x < -1.0) x = -1.0;
        return int16_t(x * 32767.0);
    }

    HeadlessHost host;
    PatchSession editor;
    UseTestGenerator draws{editor.Draws().random};
};
