// A sound held in memory by a test: the samples it is given, at a rate.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "sound/sound_stream.h"

class ArraySound : public SoundStream {
public:
    explicit ArraySound(std::vector<int16_t> s, double r = 22050.0) : samples(std::move(s)) {
        count = int32_t(samples.size());
        rate = r;
    }
    int ReadBlock(int32_t first, int32_t n, int16_t* out) override {
        for (int32_t k = 0; k < n; k++) out[k] = GetSample(first + k);
        return 0;
    }
    int WriteSample(int16_t) override { return 0; }
    int16_t GetSample(int32_t i) override { return i >= 0 && i < count ? samples[size_t(i)] : 0; }
    std::vector<int16_t> samples;
};
