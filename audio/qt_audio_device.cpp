#include "audio/qt_audio_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <chrono>
#include <cstring>

namespace {
// How often the audio thread tops the sink up while buffers wait. The sink
// holds about a seventh of a second, so this leaves a wide margin.
constexpr auto kFeedPeriod = std::chrono::milliseconds(10);
// How often it looks at the sink's state while nothing waits.
constexpr auto kIdlePeriod = std::chrono::milliseconds(100);
}  // namespace

QtAudioDevice::~QtAudioDevice() {
    if (audioThread.joinable()) {
        Ask(Command::Quit, 0);
        audioThread.join();
    }
}

int QtAudioDevice::Open(int32_t rate, BufferDone newDone, void* context) {
    // Qt runs a thread's event loop only inside an application.
    if (!QCoreApplication::instance()) return kNoApplication;
    if (!audioThread.joinable()) audioThread = std::thread([this] { Run(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = newDone;
        doneContext = context;
    }
    return Ask(Command::Open, rate);
}

int QtAudioDevice::Write(const int16_t* samples, int32_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!open) return kNotOpen;
    if (outputError != 0) return outputError;
    queue.push_back(Pending{reinterpret_cast<const char*>(samples), int64_t(n) * 2, 0});
    fresh = true;
    wake.notify_one();
    return 0;
}

void QtAudioDevice::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    queue.clear();
    generation++;
}

void QtAudioDevice::Close() {
    if (audioThread.joinable()) Ask(Command::Close, 0);
}

int QtAudioDevice::Ask(Command what, int32_t rate) {
    std::unique_lock<std::mutex> lock(mutex);
    command = what;
    commandRate = rate;
    wake.notify_one();
    answered.wait(lock, [this] { return command == Command::None; });
    return commandResult;
}

// The lock is never held while Qt works: the sound service's threads take
// locks of their own inside it.
void QtAudioDevice::Run() {
    // Gives this thread the event dispatcher the sink posts its state to.
    QEventLoop events;
    for (;;) {
        Command what = Command::None;
        int32_t rate = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            what = command;
            rate = commandRate;
        }
        if (what != Command::None) {
            int result = 0;
            if (what == Command::Open)
                result = OpenSink(rate);
            else
                CloseSink();
            std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
            generation++;
            open = what == Command::Open && result == 0;
            outputError = 0;
            commandResult = result;
            command = Command::None;
            answered.notify_all();
            if (what == Command::Quit) return;
        }
        Feed();
        events.processEvents();

        std::unique_lock<std::mutex> lock(mutex);
        auto ready = [this] { return command != Command::None || fresh; };
        if (sink)
            wake.wait_for(lock, queue.empty() ? kIdlePeriod : kFeedPeriod, ready);
        else
            wake.wait(lock, ready);
        fresh = false;
    }
}

int QtAudioDevice::OpenSink(int32_t rate) {
    CloseSink();
    QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) return kNoOutput;
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (rate < 1 || !output.isFormatSupported(format)) return kRateRefused;
    sink = new QAudioSink(output, format);
    sinkInput = sink->start();
    if (!sinkInput || sink->error() != QAudio::NoError) {
        CloseSink();
        return kCannotStart;
    }
    return 0;
}

void QtAudioDevice::CloseSink() {
    if (!sink) return;
    sink->stop();
    delete sink;
    sink = nullptr;
    sinkInput = nullptr;
}

void QtAudioDevice::Feed() {
    if (!sink) return;
    QAudio::Error error = sink->error();
    if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError) {
        // The output is gone (the sound service stopped, say). Everything
        // queued is dropped and reported done, so playback does not wait for
        // it; later buffers are refused.
        std::lock_guard<std::mutex> lock(mutex);
        outputError = kOutputFailed;
        while (!queue.empty()) {
            queue.pop_front();
            done(doneContext);
        }
        return;
    }
    for (;;) {
        int64_t room = sink->bytesFree() & ~int64_t(1);  // whole samples only
        if (room <= 0) return;
        int64_t take = 0;
        uint64_t copied = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty()) return;
            const Pending& front = queue.front();
            take = front.bytes - front.taken;
            if (take > room) take = room;
            if (take > int64_t(sizeof staging)) take = sizeof staging;
            // The caller's buffer is read here, in this file, and nowhere in
            // the libraries below, so the thread checker sees every access.
            std::memcpy(staging, front.data + front.taken, size_t(take));
            copied = generation;
        }
        int64_t written = sinkInput->write(staging, take);
        if (written <= 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        // After a reset the queue holds other buffers; what was written of
        // the old one plays out like the rest the sink holds.
        if (copied != generation) continue;
        Pending& front = queue.front();
        front.taken += written;
        if (front.taken == front.bytes) {
            queue.pop_front();
            done(doneContext);
        }
    }
}
