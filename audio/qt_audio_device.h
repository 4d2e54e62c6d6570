// The sound device on Qt Multimedia: a QAudioSink on the system's default
// output, fed from a thread of its own. Buffers written from the
// user-interface thread wait in a queue; the audio thread hands them to the
// sink as it makes room and reports each one done, from that thread, once
// the sink has taken all of it. A QCoreApplication must exist while the
// device is open.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "sound/audio_device.h"

class QAudioSink;
class QIODevice;

class QtAudioDevice : public AudioDevice {
public:
    // Error codes of Open and Write.
    static constexpr int kNoApplication = 1;  // no QCoreApplication to run the sink
    static constexpr int kNoOutput = 2;       // the system has no sound output
    static constexpr int kRateRefused = 3;    // the output does not take the rate
    static constexpr int kCannotStart = 4;    // the output would not start
    static constexpr int kNotOpen = 5;
    static constexpr int kOutputFailed = 6;  // the output stopped working while open

    QtAudioDevice() = default;
    ~QtAudioDevice() override;
    QtAudioDevice(const QtAudioDevice&) = delete;
    QtAudioDevice& operator=(const QtAudioDevice&) = delete;

    int Open(int32_t rate, BufferDone done, void* context) override;
    int Write(const int16_t* samples, int32_t n) override;
    // Forgets the queue at once; what the sound service already holds, a
    // small fraction of a second, still plays out.
    void Reset() override;
    void Close() override;

private:
    enum class Command { None, Open, Close, Quit };
    struct Pending {
        const char* data;
        int64_t bytes;
        int64_t taken;
    };

    // Runs a command on the audio thread and waits for its result.
    int Ask(Command what, int32_t rate);
    // The audio thread and what it does with the lock held.
    void Run();
    int OpenSink(int32_t rate);
    void CloseSink();
    void Feed();

    std::thread audioThread;
    std::mutex mutex;
    std::condition_variable wake;      // tells the audio thread there is work
    std::condition_variable answered;  // tells the caller a command is done

    // Shared by the two threads, under `mutex`.
    Command command = Command::None;
    int32_t commandRate = 0;
    int commandResult = 0;
    bool open = false;
    int outputError = 0;
    std::deque<Pending> queue;
    bool fresh = false;        // a buffer came since the audio thread last looked
    uint64_t generation = 0;   // counts resets, so a write in flight can tell
    BufferDone done = nullptr;
    void* doneContext = nullptr;

    // The audio thread's own.
    QAudioSink* sink = nullptr;
    QIODevice* sinkInput = nullptr;
    char staging[16384];
};
