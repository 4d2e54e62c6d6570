// A private PulseAudio server for the tests that play through the real sound
// device: its own runtime folder and socket, one null sink as the default
// output, anonymous access. The process's PULSE_SERVER points at it, so Qt
// and the recorder find it and nothing else. It also records the null sink's
// monitor with parec, to hear what was played.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class PulseServer {
public:
    static constexpr int kSinkRate = 44100;

    ~PulseServer() { Stop(); }

    // Starts the server once per process; "" when it runs, otherwise why it
    // could not start. Must come before Qt first looks for audio devices.
    const std::string& Start();
    void Stop();

    // Records the sink as mono 16-bit samples at kSinkRate until
    // StopRecording. False when the recorder did not start.
    bool StartRecording();
    std::vector<int16_t> StopRecording();

    // The one server of this test process.
    static PulseServer& Instance();

private:
    bool started = false;
    std::string failure;
    std::string folder;
    pid_t server = -1;
    pid_t recorder = -1;
};

// Skips the running test, saying why, when the server cannot run here; fails
// it instead where ZUN_REQUIRE_AUDIO is set (CI installs what it needs).
#define REQUIRE_SOUND_SERVER()                                                        \
    do {                                                                              \
        const std::string& why = PulseServer::Instance().Start();                     \
        if (!why.empty()) {                                                           \
            if (std::getenv("ZUN_REQUIRE_AUDIO")) FAIL() << "No PulseAudio server: " << why; \
            GTEST_SKIP() << "No PulseAudio server to play through (" << why               \
                         << "); scripts/install-deps installs pulseaudio";                \
        }                                                                             \
    } while (0)
