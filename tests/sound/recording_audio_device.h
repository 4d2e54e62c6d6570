// A sound device for the tests: it keeps a copy of every buffer it is given
// and reports a buffer done only when the test says so. It can be told to
// refuse to open (always, or at some rates) or to refuse buffers.
#pragma once
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "sound/audio_device.h"

class RecordingAudioDevice : public AudioDevice {
public:
    struct Chunk {
        int32_t rate = 0;  // the rate the device was open at
        const int16_t* buffer = nullptr;
        std::vector<int16_t> samples;
    };

    int Open(int32_t rate, BufferDone newDone, void* newContext) override {
        openRates.push_back(rate);
        if (refuseOpen || refusedRates.count(rate)) return 2;
        open = true;
        openRate = rate;
        done = newDone;
        context = newContext;
        return 0;
    }
    int Write(const int16_t* samples, int32_t n) override {
        if (!open) return 5;
        if (writeError != 0) return writeError;
        chunks.push_back(Chunk{openRate, samples, std::vector<int16_t>(samples, samples + n)});
        outstanding.push_back(samples);
        return 0;
    }
    void Reset() override {
        resets += 1;
        outstanding.clear();
    }
    void Close() override {
        outstanding.clear();
        closes += 1;
        open = false;
    }

    // Reports the oldest n outstanding buffers done.
    void Complete(int n = 1) {
        for (; n > 0 && !outstanding.empty(); n--) {
            outstanding.pop_front();
            done(context);
        }
    }
    void CompleteAll() { Complete(int(outstanding.size())); }

    std::vector<int32_t> ChunkSizes() const {
        std::vector<int32_t> sizes;
        for (const Chunk& c : chunks) sizes.push_back(int32_t(c.samples.size()));
        return sizes;
    }

    // What the test sets.
    bool refuseOpen = false;
    std::set<int32_t> refusedRates;
    int writeError = 0;

    // What the device saw.
    std::vector<int32_t> openRates;  // every Open, refused or not
    std::vector<Chunk> chunks;
    std::deque<const int16_t*> outstanding;
    int resets = 0;
    int closes = 0;
    bool open = false;
    int32_t openRate = 0;

private:
    BufferDone done = nullptr;
    void* context = nullptr;
};
