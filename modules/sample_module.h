// The Sample File: plays a sound file (WAVE, AIFF, FLAC, Ogg, Opus, MP3 and
// the other kinds the sound layer reads) at a speed set by its time scale;
// a file of several channels plays the average of its channels. The file is
// read whole when a run (or a note) starts, so playback touches no file; a
// file that cannot be read whole plays silence. At time scale 1 and the
// file's own rate, run sample i plays file sample i; with "Interpolate"
// set, positions between two samples are interpolated linearly.
#pragma once
#include "engine/synth_module.h"

class SoundFile;

class SampleModule : public SynthModule {
public:
    static constexpr int32_t kInterpolate = 1;  // bit of flags

    SampleModule(Patch* patch, int16_t x, int16_t y);
    ~SampleModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;
    const char* GetLabel() override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    // The file's name and two numbers kept with it; copied together.
    char fileName[256] = {};
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    ExprParam timeScale;  // playback speed factor
    int32_t flags = 0;    // kInterpolate; other bits are kept as read

    // The run's file: its reader, and its samples read at start.
    SoundFile* reader = nullptr;
    int16_t* samples = nullptr;
    int32_t sampleCount = 0;
    double fileRate = 22050.0;

    static const KindSheet sheet;

    // The file position at time t and time scale s, in file samples.
    double Position(double t, double s) const;

private:
    // Sample i of the file as a value; 0 outside the file.
    double SampleAt(int64_t i) const;
    // The value at time t and time scale s.
    double ValueAt(double t, double s) const;
};
