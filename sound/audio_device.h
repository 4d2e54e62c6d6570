// The sound output playback hands its buffers to. The window supplies a real
// one (audio/qt_audio_device.h); the tests use one that records what it was
// given. Without a device, playback behaves as a machine with no sound output.
#pragma once
#include <cstdint>

class AudioDevice {
public:
    // Called once for every buffer the device has finished with, usually on
    // a thread of the audio service; it must do no more than count.
    using BufferDone = void (*)(void* context);

    virtual ~AudioDevice() = default;

    // Opens the device for mono 16-bit PCM at `rate` samples per second.
    // 0, or a nonzero error code when there is no output or it refuses the
    // rate (the device is then closed).
    virtual int Open(int32_t rate, BufferDone done, void* context) = 0;
    // Queues n samples to play after those already queued. The samples stay
    // the caller's and must stay unchanged until `done` reports them or the
    // device is reset or closed. 0, or a nonzero error code when the buffer
    // is refused (no report will come for it).
    virtual int Write(const int16_t* samples, int32_t n) = 0;
    // Stops at once and forgets every queued buffer. Once it returns, no
    // report for those buffers will come.
    virtual void Reset() = 0;
    // Reset, then release the output.
    virtual void Close() = 0;
};
