#include "sound/playback.h"

#include <atomic>
#include <cmath>

#include "engine/runtime.h"
#include "sound/audio_device.h"
#include "sound/sound_stream.h"

namespace {
// Changed by the feeding thread (+1, reset) and the device's thread (-1).
std::atomic<int> queuedBuffers{0};

// Everything below belongs to the feeding thread.
AudioDevice* device = nullptr;
bool deviceOpen = false;
double deviceRate = 0.0;  // the stream rate the device was last opened for
// Set when the device could not be opened for this play, so the failure is
// logged once and the rest of the play goes on without sound. Runs in other
// threads that never play still stop playing when they start (StopPlay).
std::atomic<bool> openFailedThisPlay{false};

int16_t* buffers[kPlaybackBufferCount] = {};
bool buffersAllocated = false;
// The next buffer in turn. It moves on only when a buffer is handed to the
// device, so the buffers out at the device are always the ones just before
// it and the next one is free whenever fewer than eight are out.
int nextBuffer = 0;

void BufferDone(void*) { queuedBuffers.fetch_sub(1); }

void AllocateBuffers() {
    buffersAllocated = true;
    bool missing = false;
    for (int16_t*& buffer : buffers) {
        buffer = static_cast<int16_t*>(AllocPtr(size_t(kPlaybackChunk) * sizeof(int16_t)));
        if (!buffer) missing = true;
    }
    if (missing) DebugMessage("Not Enough Memory for Sound Buffers\n");
}

void CloseDevice() {
    if (!deviceOpen) return;
    device->Close();
    deviceOpen = false;
    queuedBuffers.store(0);  // a closed device reports nothing more
}

// Opens the device at the stream's whole-number rate; a rate it refuses is
// reported like a missing device, never resampled behind the user's back.
void OpenDevice(double rate) {
    CloseDevice();
    deviceRate = rate;
    if (openFailedThisPlay) return;
    bool usable = std::isfinite(rate) && rate >= 1.0 && rate <= 2147483647.0;
    if (device && usable && device->Open(int32_t(rate), &BufferDone, nullptr) == 0) {
        deviceOpen = true;
        return;
    }
    LogPrint("Can't open WAVE device\n");
    openFailedThisPlay = true;
}
}  // namespace

AudioDevice* SetAudioDevice(AudioDevice* newDevice) {
    CloseDevice();
    AudioDevice* previous = device;
    device = newDevice;
    return previous;
}

int32_t QueueChunk(SoundStream* stream, int32_t first, int32_t n) {
    if (!buffersAllocated) AllocateBuffers();
    int16_t* buffer = buffers[nextBuffer];
    if (!buffer) {
        // Never handed out, so the chunks after this one can use the others.
        nextBuffer = (nextBuffer + 1) % kPlaybackBufferCount;
        return 0;
    }
    if (int64_t(first) + n >= stream->count) n = stream->count - first;
    if (n <= 0) return 0;
    stream->ReadBlock(first, n, buffer);

    if (!deviceOpen || stream->rate != deviceRate) OpenDevice(stream->rate);
    // Without a device the play goes on silently to its end; the failure to
    // open was logged.
    if (!deviceOpen) return n;

    queuedBuffers.fetch_add(1);
    int error = device->Write(buffer, n);
    if (error != 0) {
        queuedBuffers.fetch_sub(1);
        ReportError("Playback Problem: %d", error);
        return n;
    }
    nextBuffer = (nextBuffer + 1) % kPlaybackBufferCount;
    return n;
}

int QueuedBuffers() { return queuedBuffers.load(); }

void ResetPlayback() {
    if (deviceOpen) device->Reset();
    queuedBuffers.store(0);
    openFailedThisPlay = false;
}
