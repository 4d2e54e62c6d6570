// The process-wide playback queue: chunks of a sound stream are copied into a
// ring of eight buffers and handed to the sound device, which plays them one
// after another and reports each one done from a thread of its own. Feeding
// happens on the user-interface thread only; the count of buffers out at the
// device is the one thing the two threads share.
#pragma once
#include <cstdint>

class AudioDevice;
class SoundStream;

constexpr int kPlaybackBufferCount = 8;
// 4 seconds at 22,050 samples per second: each chunk outlasts the one-second
// timer that tops the queue up.
constexpr int32_t kPlaybackChunk = 88200;

// Makes `device` the sound output (none: no output, every play logs that the
// device cannot be opened). A device that was open is closed first. Returns
// the previous device; the caller owns both, and takes a device out again
// before destroying it.
AudioDevice* SetAudioDevice(AudioDevice* device);

// Copies up to n samples of `stream` from `first` into the next buffer and
// hands them to the device, opening it at the stream's rate when needed.
// Returns the samples taken: 0 when the stream holds none there or the
// buffer is missing.
int32_t QueueChunk(SoundStream* stream, int32_t first, int32_t n);

// Buffers handed to the device and not yet reported done.
int QueuedBuffers();

// Silences the device at once and forgets everything queued. The next play
// tries a device that could not be opened again.
void ResetPlayback();
