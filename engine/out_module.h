// The sink of a patch: the driver pulls every sample from it, and it carries
// the run's duration, sample rate and destination. With nobody above it, it
// answers p-field queries with defaults, so an instrument can be tried out in
// the root patch without a score.
#pragma once
#include "engine/synth_module.h"

class OutModule : public SynthModule {
public:
    enum OutputKind : int32_t { kMemory = 0, kAiff = 1, kWave = 2 };
    // Limits of the Output Settings dialog (and of the renderer's options).
    static constexpr double kMaxDuration = 10000.0;
    static constexpr double kMinRate = 1.0;
    static constexpr double kMaxRate = 88200.0;

    OutModule(Patch* patch, int16_t x, int16_t y);

    double GetPField(int n) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    const char* GetLabel() override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    void SetFileName(const char* name);
    // The MIDIBANKS and MIDIVOICES lines after the OUTPUT line, when the
    // file has them.
    void LoadLiveLines(PatchArchive& ar);

    double duration = 2.0;
    double sampleRate = 22050.0;
    int32_t outputKind = kWave;
    char fileName[256] = "untitled.wav";
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    // The Hammer Bank each MIDI channel plays in a live run, channels 1 to
    // 16 (-1: the channel plays nothing). Saved as a MIDIBANKS line only
    // when some channel differs from bank 0, so other patches keep their
    // bytes.
    static constexpr int kMidiChannels = 16;
    int32_t midiBanks[kMidiChannels] = {};
    // How many keys MIDI may keep sounding at once in a live run, over all
    // banks (0: no limit); past it the key struck longest ago is released.
    // Saved as a MIDIVOICES line only when there is a limit.
    static constexpr int32_t kMaxMidiVoices = 64 * 128;
    int32_t midiVoices = 0;

    static const KindSheet sheet;
};

// Nesting depth of Output modules forwarding one query (sub-patches).
extern thread_local int outForwardDepth;
