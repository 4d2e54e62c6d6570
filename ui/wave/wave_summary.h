// The lowest and highest sample of every block of 256 samples of a sound, so
// that a view of minutes of sound reads a few hundred thousand figures
// instead of every sample. Built as the sound grows: only blocks that are
// complete are kept, and a new sound starts it afresh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zun {
class Sound;
}

class WaveSummary {
public:
    static constexpr int32_t kBlock = 256;

    // Forgets everything: the next Update reads the sound from its start.
    void Reset();
    // Brings the summary up to the complete blocks of `stream`. Another
    // stream, or one that became shorter, is summarised anew.
    void Update(const zun::Sound* stream);
    int32_t Blocks() const { return int32_t(mins.size()); }
    int16_t Min(int32_t block) const { return mins[size_t(block)]; }
    int16_t Max(int32_t block) const { return maxs[size_t(block)]; }

private:
    const zun::Sound* source = nullptr;
    std::vector<int16_t> mins;
    std::vector<int16_t> maxs;
};

// Samples [first, first + n) of the stream into `out`; samples the stream
// does not hold yet (a run still going) are 0.
void ReadSamples(const zun::Sound* stream, int32_t first, int32_t n, std::vector<int16_t>& out);
