#include "ui/wave/wave_summary.h"

#include <algorithm>

#include "zun/document.h"

void ReadSamples(const zun::Sound* stream, int32_t first, int32_t n, std::vector<int16_t>& out) {
    out.assign(size_t(std::max(n, 0)), 0);
    int32_t held = std::min(first + n, stream->Length()) - first;
    // A stream that holds none reads nothing: a file stream would complain
    // about a file it has not written yet.
    if (held > 0) stream->Read(first, held, out.data());
}

void WaveSummary::Reset() {
    source = nullptr;
    mins.clear();
    maxs.clear();
}

void WaveSummary::Update(const zun::Sound* stream) {
    if (stream != source || (stream && int64_t(Blocks()) * kBlock > stream->Length())) Reset();
    source = stream;
    if (!stream) return;
    constexpr int32_t kChunkBlocks = 256;
    std::vector<int16_t> samples;
    int32_t complete = stream->Length() / kBlock;
    while (Blocks() < complete) {
        int32_t blocks = std::min(kChunkBlocks, complete - Blocks());
        ReadSamples(stream, Blocks() * kBlock, blocks * kBlock, samples);
        for (int32_t b = 0; b < blocks; b++) {
            auto [lo, hi] = std::minmax_element(samples.begin() + b * kBlock, samples.begin() + (b + 1) * kBlock);
            mins.push_back(*lo);
            maxs.push_back(*hi);
        }
    }
    // The memory sound keeps only its latest samples and reads the older
    // ones as 0; the summary shows what playing it would give.
    if (stream->InMemory()) {
        int32_t gone = std::min(stream->FirstKept() / kBlock, Blocks());
        std::fill(mins.begin(), mins.begin() + gone, 0);
        std::fill(maxs.begin(), maxs.begin() + gone, 0);
    }
}
