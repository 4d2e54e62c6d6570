// A sound stream of any length that stores nothing: each sample is a
// function of its index and the stream's rate.
#pragma once
#include <cstdint>

#include "sound/sound_stream.h"

class FunctionStream : public SoundStream {
public:
    using Sample = int16_t (*)(int32_t index, double rate);
    explicit FunctionStream(Sample f) : sample(f) {}

    int ReadBlock(int32_t first, int32_t n, int16_t* out) override {
        for (int32_t k = 0; k < n; k++) out[k] = GetSample(first + k);
        return 0;
    }
    int WriteSample(int16_t) override { return 0; }
    int16_t GetSample(int32_t index) override { return sample(index, rate); }

private:
    Sample sample;
};
