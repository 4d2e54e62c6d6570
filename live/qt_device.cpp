// The live run without a JACK server: Qt Multimedia's default output, fed
// from a thread of its own one period at a time, with MIDI from the ALSA
// sequencer. The sink is given the smallest buffer that played without
// gaps here (four periods of 256 frames); a period is computed only when
// the sink has room for it, so the run is at most one period ahead of what
// the sink holds.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "live/alsa_midi_input.h"
#include "live/live_device.h"
#include "engine/live_engine.h"
#include "engine/midi_intake.h"

namespace {

// The feeding thread asks for the realtime scheduling JACK's threads get,
// where the user may have it (an audio group's rtprio limit), so a busy
// window or a build beside it does not make the sink run dry; without
// that right it runs as any thread does.
constexpr int kRealtimePriority = 20;

bool AskRealtime() {
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

constexpr int kPeriod = 256;
constexpr int kPeriodsBuffered = 4;
// Room for a period's MIDI, as much as an input's ring holds.
constexpr int kMaxMessages = 4096;

class QtDevice : public LiveDevice {
public:
    ~QtDevice() override { Close(); }

    std::string Open(const zun::LiveOptions& options) override {
        if (!QCoreApplication::instance()) return "the program made no Qt application";
        device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return "the system has no sound output";
        format = device.preferredFormat();
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
        if (format.sampleRate() <= 0 || !device.isFormatSupported(format))
            return "the default sound output takes no mono format";
        rate = format.sampleRate();
        midi.Open(options.clientName, options.midiConnect);
        return "";
    }

    std::string Start(LiveEngine& e) override {
        engine = &e;
        std::atomic<int> started{0};
        std::string why;
        thread = std::thread([&] { Run(&started, &why); });
        while (started.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (started.load() < 0) {
            thread.join();
            return why;
        }
        return "";
    }

    void Close() override {
        quit = true;
        if (thread.joinable()) thread.join();
    }

    std::string Name() const override {
        return "Qt Multimedia: " + device.description().toStdString() +
               (realtime ? " (fed at realtime priority)" : " (fed at normal priority: no realtime rights)");
    }
    double Rate() const override { return rate; }
    int Period() const override { return kPeriod; }
    // A message waits for the period being computed, as with JACK; then
    // the period waits behind what the sink holds.
    int LatencyFrames() const override { return kPeriod; }
    int OutputLatencyFrames() const override { return sinkFrames.load(); }
    std::string OutputLatencyBasis() const override {
        return "the sink's buffer of " + std::to_string(sinkFrames.load()) + " frames; the sound server adds its own";
    }
    std::string MidiLine() const override { return midi.Line(); }
    std::string OutputName() const override { return "the output"; }
    int64_t Xruns() const override { return xruns.load(); }
    int64_t MidiDropped() const override { return intake.Dropped() + midi.Dropped(); }
    bool Gone() const override { return gone.load(); }

private:
    void Run(std::atomic<int>* started, std::string* why) {
        realtime = AskRealtime();
        QEventLoop events;
        const int bytesPerFrame = format.bytesPerFrame();
        QAudioSink sink(device, format);
        sink.setBufferSize(qsizetype(kPeriod) * kPeriodsBuffered * bytesPerFrame);
        QIODevice* input = sink.start();
        if (!input || sink.error() != QAudio::NoError) {
            *why = "the default sound output could not be started";
            started->store(-1);
            return;
        }
        // What the sink took, which may not be what it was asked for.
        sinkFrames = int(sink.bufferSize() / bytesPerFrame);
        started->store(1);
        std::vector<float> samples(kPeriod);
        std::vector<int16_t> shorts(kPeriod);
        const qsizetype periodBytes = qsizetype(kPeriod) * bytesPerFrame;
        const qsizetype bufferBytes = sink.bufferSize();
        const auto periodTime = std::chrono::duration<double>(kPeriod / rate);
        // Bytes written since the sink last ran dry; playing once they
        // filled its buffer.
        qsizetype filled = 0;
        bool playing = false;
        while (!quit.load()) {
            events.processEvents();
            const QAudio::Error error = sink.error();
            if (error == QAudio::OpenError || error == QAudio::FatalError) {
                gone = true;
                break;
            }
            if (sink.bytesFree() < periodBytes) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                continue;
            }
            intake.Clear();
            midi.Take(intake);
            const MidiMessage* messages = intake.Finish(0);
            const auto computing = std::chrono::steady_clock::now();
            engine->Process(samples.data(), kPeriod, messages, intake.Count());
            // A period that took longer than it lasts: the sink runs dry
            // whatever we do, and a realtime thread that never sleeps would
            // take a processor from everything else.
            if (std::chrono::steady_clock::now() - computing > periodTime) std::this_thread::sleep_for(periodTime / 4);
            const char* bytes = reinterpret_cast<const char*>(samples.data());
            if (format.sampleFormat() == QAudioFormat::Int16) {
                for (int j = 0; j < kPeriod; j++) shorts[size_t(j)] = int16_t(samples[size_t(j)] * 32767.0f);
                bytes = reinterpret_cast<const char*>(shorts.data());
            }
            // The sink does not say when it ran dry: its buffer all free
            // when a period is ready for it, once we had filled it, is an
            // underrun (counted once: the period refills it).
            if (playing && sink.bytesFree() >= bufferBytes) {
                xruns.fetch_add(1);
                playing = false;
                filled = 0;
            }
            qsizetype written = 0;
            while (written < periodBytes && !quit.load()) {
                const qint64 n = input->write(bytes + written, periodBytes - written);
                if (n < 0) break;
                written += n;
                if (written < periodBytes) {
                    events.processEvents();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            filled += written;
            playing = filled >= bufferBytes - periodBytes;
        }
        sink.stop();
    }

    QAudioDevice device;
    QAudioFormat format;
    double rate = 0.0;
    AlsaMidiInput midi;
    MidiIntake intake{kMaxMessages};
    LiveEngine* engine = nullptr;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::atomic<bool> gone{false};
    std::atomic<int64_t> xruns{0};
    std::atomic<int> sinkFrames{-1};
    std::atomic<bool> realtime{false};
};

}  // namespace

std::unique_ptr<LiveDevice> MakeQtDevice() { return std::make_unique<QtDevice>(); }
