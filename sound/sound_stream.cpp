/*
 * Implements the shared write, copy and playback logic of sound streams, and the in-memory stream
 * that keeps a sliding window of recent samples. Write turns a value into a 16-bit sample with
 * SampleOfValue and passes it to the subclass's WriteSample. While a stream is being listened to,
 * ListenStep starts PlayPump once a whole chunk exists, and Close starts it for whatever remains.
 * PlayPump hands chunks to QueueChunk until QueuedBuffers reaches kPlaybackBufferCount or the end
 * is queued. MemorySound stores samples windowStart..count-1 and moves its window by kWindowStep
 * before it overflows.
 */
#include "sound/sound_stream.h"

#include <cmath>
#include <cstring>

#include "engine/runtime.h"
#include "sound/playback.h"

namespace {
constexpr int32_t kTransferBufferSize = 64000;
constexpr int32_t kTransferChunk = 32000;
}  // namespace

// --- SoundStream ---

int SoundStream::Open(int32_t, double newRate, int listen) {
    SetRate(newRate);
    // Each Open restarts numbering at sample 0. The play position is reset only when listening, so
    // a stream opened without listening leaves any playback state alone.
    count = 0;
    if (listen) {
        listenPending = 1;
        playPosition = 0;
        playEnd = 0;
    }
    return 0;
}

int SoundStream::Close() {
    // Listening queues whole chunks only; the rest of the sound is left to
    // the view timer's next pump. A stream that was not listened to is left
    // alone, or every run would start playing at its end.
    if (listenPending) {
        listenPending = 0;
        // The playPosition < count test keeps a stream whose every sample is already queued from
        // being marked playing again.
        if (!playing && playPosition < count) playing = 1;
    }
    return 0;
}

void SoundStream::SetRate(double newRate) { rate = newRate; }

void SoundStream::ResetCount() { count = 0; }

int SoundStream::Write(double x) {
    int result = WriteSample(SampleOfValue(x));
    if (listenPending) ListenStep();
    return result;
}

int SoundStream::WriteBlock(const double* x, int32_t n) {
    int result = 0;
    for (int32_t j = 0; j < n; j++)
        if (int failed = Write(x[j])) result = failed;
    return result;
}

double SoundStream::ReadValue(int32_t index) { return GetSample(index) * kSampleToValue; }

int SoundStream::CopyFrom(SoundStream* source, int32_t first, int32_t end) {
    if (!source || source == this) {
        DebugMessage("CopyFrom needs another stream");
        return -1;
    }
    int16_t* transfer = static_cast<int16_t*>(AllocPtr(size_t(kTransferBufferSize) * sizeof(int16_t)));
    if (!transfer) {
        ReportError("Can't allocate buffer\n");
        return -1;
    }
    // Bounds are clamped rather than refused. For example, end = -1 becomes source->count, first =
    // -5 becomes 0, and a first past end becomes end, so n is 0 and an empty stream is still
    // opened and closed.
    if (end < 0 || end > source->count) end = source->count;
    first = first < 0 ? 0 : first > end ? end : first;
    const int32_t n = end - first;
    int result = Open(n, source->rate, 0);
    if (result != 0) {
        // The stream reported why; the caller keeps its current stream.
        DisposePtr(transfer);
        return result;
    }
    for (int32_t index = 0; index < n;) {
        int32_t chunk = n - index < kTransferChunk ? n - index : kTransferChunk;
        source->ReadBlock(first + index, chunk, transfer);
        // WriteSample is called directly rather than Write, so copied samples are neither
        // converted again nor listened to. Its results are not checked.
        for (int32_t k = 0; k < chunk; k++) WriteSample(transfer[k]);
        index += chunk;
    }
    DisposePtr(transfer);
    return Close();
}

// --- Playback ---

void SoundStream::StartPlay() {
    playing = 1;
    playPosition = 0;
    playEnd = 0;
    PlayPump();
}

void SoundStream::StopPlay() {
    ResetPlayback();
    playing = 0;
}

void SoundStream::PlayPump() {
    // A playEnd of 0, or one at or past count, means the whole stream. For example, playEnd 0 with
    // count 1000 gives end 1000.
    const int32_t end = playEnd > 0 && playEnd < count ? playEnd : count;
    while (playing) {
        if (QueuedBuffers() >= kPlaybackBufferCount) return;
        int32_t n = QueueChunk(this, playPosition, end - playPosition < kPlaybackChunk ? end - playPosition : kPlaybackChunk);
        if (n <= 0) {
            // Nothing left, or no buffer for the chunk: the position would
            // not move, so stop instead of asking again.
            playing = 0;
            return;
        }
        playPosition += n;
        if (playPosition >= end) playing = 0;
    }
}

void SoundStream::ListenStep() {
    // The sum is taken in 64 bits so that a position near INT32_MAX cannot wrap around. Playback
    // starts only once count covers a full chunk past playPosition.
    if (!playing && count >= int64_t(playPosition) + kPlaybackChunk) playing = 1;
    if (playing) PlayPump();
}

// --- MemorySound ---

MemorySound::MemorySound() {
    buffer = static_cast<int16_t*>(AllocPtr(size_t(kWindowSize) * sizeof(int16_t)));
    // Construction still succeeds without the buffer. Writes then only advance count, and reads
    // give 0.
    if (!buffer) ReportError("Not enough memory for the sound buffer; sound in memory will be silent");
}

MemorySound::~MemorySound() {
    if (buffer) DisposePtr(buffer);
}

int MemorySound::Open(int32_t expected, double newRate, int listen) {
    SoundStream::Open(expected, newRate, listen);
    windowStart = 0;
    // The window is reset with the count, so a reopened stream keeps nothing from its previous
    // run.
    count = 0;
    return 0;
}

int MemorySound::Close() { return SoundStream::Close(); }

int MemorySound::WriteSample(int16_t sample) {
    int32_t d = count - windowStart;
    if (d >= 0 && d < kWindowSize) {
        if (buffer) buffer[d] = sample;
    } else {
        // A sample outside the window is dropped with a report, but count still advances.
        ReportError("Oy!");
    }
    count += 1;
    // The window moves when it is within one step of full. Starting from windowStart 0, this
    // happens when count reaches 439976: the oldest 1024 samples are dropped, windowStart becomes
    // 1024, and the next write lands at offset 438952.
    if (int64_t(count) + kWindowStep >= int64_t(windowStart) + kWindowSize) {
        if (buffer)
            std::memmove(buffer, buffer + kWindowStep, size_t(kWindowSize - kWindowStep) * sizeof(int16_t));
        windowStart += kWindowStep;
    }
    return 0;
}

int16_t MemorySound::GetSample(int32_t index) {
    if (!buffer || index < windowStart || index >= count) return 0;
    // This bound is checked in 64 bits to avoid overflow, and any index not held reads as 0.
    if (int64_t(index) >= int64_t(windowStart) + kWindowSize) return 0;
    return buffer[index - windowStart];
}

int MemorySound::ReadBlock(int32_t first, int32_t n, int16_t* out) {
    for (int32_t k = 0; k < n; k++) {
        int64_t index = int64_t(first) + k;
        // Computing first + k in 64 bits keeps a block that runs past the int32 range from
        // wrapping; those positions read as 0.
        out[k] = index < INT32_MIN || index > INT32_MAX ? 0 : GetSample(int32_t(index));
    }
    return 0;
}
