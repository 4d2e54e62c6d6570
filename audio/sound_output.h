// The program's sound output for playback: while one of these lives, a
// document's Play goes to the default audio output through Qt Multimedia.
#pragma once
#include <memory>

class SoundOutput {
public:
    SoundOutput();
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

private:
    struct Device;
    std::unique_ptr<Device> device;
};
