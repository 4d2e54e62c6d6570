// Placeholder: the sound layer replaces this file.
#pragma once
#include <cstdint>
class SoundStream {
public:
    virtual ~SoundStream() = default;
    int32_t count = 0;
    double rate = 22050.0;
};
class MemorySound : public SoundStream {};
