#include "ui/wave/wave_summary.h"

#include <algorithm>

#include "sound/sound_stream.h"

void ReadSamples(SoundStream* stream, int32_t first, int32_t n, std::vector<int16_t>& out) {
    out.assign(size_t(std::max(n, 0)), 0);
    int32_t held = std::min(first + n, stream->count) - first;
    // A stream that holds none reads nothing: a file stream would complain
    // about a file it has not written yet.
    if (held > 0) stream->ReadBlock(first, held, out.data());
}

void WaveSummary::Reset() {
    source = nullptr;
    mins.clear();
    maxs.clear();
}

void WaveSummary::Update(SoundStream* stream) {
    if (stream != source || (stream && int64_t(Blocks()) * kBlock > stream->count)) Reset();
    source = stream;
    if (!stream) return;
    constexpr int32_t kChunkBlocks = 256;
    std::vector<int16_t> samples;
    int32_t complete = stream->count / kBlock;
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
    if (auto* memory = dynamic_cast<MemorySound*>(stream)) {
        int32_t gone = std::min(memory->windowStart / kBlock, Blocks());
        std::fill(mins.begin(), mins.begin() + gone, 0);
        std::fill(maxs.begin(), maxs.begin() + gone, 0);
    }
}
