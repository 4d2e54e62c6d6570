// Sound streams: numbered sequences of 16-bit mono samples with a rate.
// Synthesis writes them one double at a time; the waveform view, playback and
// the Sample File module read samples back by index. MemorySound keeps the
// most recent samples in memory; SoundFile (sound_file.h) keeps them on disk.
#pragma once
#include <cstdint>

#include "zun/document.h"

// What one 16-bit sample is worth as a signal value: 1 / 32767.
constexpr double kSampleToValue = 0.00003051850947599719;

// The 16-bit sample of a value: clamped to -1..1, scaled by 32767 and
// truncated toward zero, so full scale is -32767..32767; NaN (an
// expression's 0/0) is 0 rather than an arbitrary sample. Written without
// branches, so a block of them converts in vector steps.
inline int16_t SampleOfValue(double x) {
    x = x > 1.0 ? 1.0 : x;
    x = x < -1.0 ? -1.0 : x;
    x = x == x ? x : 0.0;
    return int16_t(int32_t(x * 32767.0));
}

class SoundStream : public zun::Sound {
public:
    SoundStream() = default;
    virtual ~SoundStream() = default;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Slots, in this order.
    // n consecutive samples from `first` into out[0..n-1].
    virtual int ReadBlock(int32_t first, int32_t n, int16_t* out) = 0;
    virtual int WriteSample(int16_t sample) = 0;
    // One sample; 0 for indexes the stream does not hold.
    virtual int16_t GetSample(int32_t index) = 0;
    // Prepares the stream for writing; with `listen` set, the samples are
    // played while they are written. `expected` is passed along by the
    // driver but neither kind needs it.
    virtual int Open(int32_t expected, double rate, int listen);
    // Completes the stream; a listened stream leaves its last, partial
    // chunk to the next PlayPump.
    virtual int Close();
    virtual void SetRate(double newRate);
    virtual void ResetCount();

    // Clamps x to -1..1, scales by 32767 and truncates toward zero, so full
    // scale is -32767..32767. Returns WriteSample's result. A file of
    // 24-bit or float samples keeps the value itself as well.
    virtual int Write(double x);
    // Write for n values in turn; answers the last failure, or 0. A file
    // converts and stores a block in one pass.
    virtual int WriteBlock(const double* x, int32_t n);
    // GetSample as a value, sample / 32767.
    double ReadValue(int32_t index);
    // Opens this stream and copies every sample of `source` into it (or
    // samples [first, end) of it), 32,000 samples at a time. 0 on success;
    // -1 when the transfer buffer cannot be had, or this stream's Open
    // result when it cannot be opened.
    int CopyFrom(SoundStream* source, int32_t first = 0, int32_t end = -1);

    // Playback (sound/playback.h). StartPlay plays from the first sample;
    // StopPlay silences the device; PlayPump hands chunks to the device
    // until it holds eight or the stream is all queued; ListenStep, run
    // after each write while listening, queues every chunk as soon as it is
    // complete.
    void StartPlay();
    void StopPlay();
    void PlayPump();
    void ListenStep();

    int32_t count = 0;
    double rate = 22050.0;
    // Chunks of this stream are being handed to the sound device.
    int32_t playing = 0;
    // Opened with listening on and not closed yet.
    int32_t listenPending = 0;
    // The next sample playback hands to the device, and the sample it stops
    // before (0: the end of the stream).
    int32_t playPosition = 0;
    int32_t playEnd = 0;
};

// Keeps the most recent 441,000 samples (20 seconds at 22,050 per second).
class MemorySound : public SoundStream {
public:
    static constexpr int32_t kWindowSize = 441000;
    // The window moves by this many samples when it is nearly full, so the
    // cost of moving it is spread over that many writes.
    static constexpr int32_t kWindowStep = 1024;

    MemorySound();
    ~MemorySound() override;

    int ReadBlock(int32_t first, int32_t n, int16_t* out) override;
    int WriteSample(int16_t sample) override;
    int16_t GetSample(int32_t index) override;
    int Open(int32_t expected, double rate, int listen) override;
    int Close() override;

    // Index of the oldest sample still held.
    int32_t windowStart = 0;
    // Samples windowStart .. count-1, oldest first. None when the buffer
    // could not be allocated: the stream then counts what is written but
    // keeps nothing, and every read gives 0.
    int16_t* buffer = nullptr;
};
