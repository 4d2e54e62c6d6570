// The sound device on Qt Multimedia, played through a private PulseAudio
// server whose null sink is recorded to hear what came out.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "audio/qt_audio_device.h"
#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "sound/playback.h"
#include "sound/sound_stream.h"
#include "tests/audio/pulse_server.h"
#include "tests/audio/tone_check.h"
#include "tests/sound/function_stream.h"
#include "tests/support/log_capture.h"

namespace {

using namespace std::chrono_literals;

// Makes a device the sound output for one test.
class InstalledDevice {
public:
    explicit InstalledDevice(AudioDevice* device) {
        previous = SetAudioDevice(device);
        ResetPlayback();
    }
    ~InstalledDevice() {
        ResetPlayback();
        SetAudioDevice(previous);
    }
    InstalledDevice(const InstalledDevice&) = delete;
    InstalledDevice& operator=(const InstalledDevice&) = delete;

private:
    AudioDevice* previous = nullptr;
};

// The sine example rendered into memory for `seconds` at `rate`.
class RenderedSine {
public:
    RenderedSine(double seconds, double rate, int listen = 0) : editor(&host) {
        EXPECT_EQ(LoadPatchFile(editor.RootPatch(), ZUN_EXAMPLES "/sine.zun"), 0);
        auto* out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
        out->outputKind = OutModule::kMemory;
        out->duration = seconds;
        out->sampleRate = rate;
        editor.listenFlag = listen;
        editor.Synthesize();
        host.RunToEnd(editor);
    }
    // Runs the editor's playback timer until everything is played, or gives up
    // after `limit`. Whether it all went.
    bool PlayOut(std::chrono::milliseconds period, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (editor.CurrentStream()->playing || QueuedBuffers() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(period);
            editor.PlaybackTimer();
        }
        return true;
    }
    HeadlessHost host;
    PatchSession editor;
};

TEST(QtAudioDevice, PlaysARenderedSineThatTheOutputSounds) {
    REQUIRE_SOUND_SERVER();
    LogCapture log;
    QtAudioDevice device;
    InstalledDevice installed(&device);
    RenderedSine sine(1.0, PulseServer::kSinkRate);
    ASSERT_EQ(sine.editor.CurrentStream()->count, PulseServer::kSinkRate);

    PulseServer& server = PulseServer::Instance();
    ASSERT_TRUE(server.StartRecording()) << "parec (pulseaudio-utils) records the sink";
    sine.editor.Play();
    ASSERT_TRUE(sine.PlayOut(1000ms, 20s)) << "the device reports every buffer done";
    std::this_thread::sleep_for(600ms);  // what the sound service still holds
    std::vector<int16_t> recording = server.StopRecording();
    EXPECT_EQ(log.Text().find("Can't open WAVE device"), std::string::npos) << log.Text();

    // The example's oscillator: 440 Hz at half of full scale.
    double amplitude = 0.5 * 32767;
    ToneCheck tone = CheckTone(recording, PulseServer::kSinkRate, int(amplitude / 4));
    ASSERT_TRUE(tone.found) << recording.size() << " samples recorded, all quiet";
    EXPECT_NEAR(tone.seconds, 1.0, 0.01);
    EXPECT_NEAR(tone.frequency, 440.0, 1.0);
    EXPECT_NEAR(20 * std::log10(tone.rms / (amplitude / std::sqrt(2.0))), 0.0, 0.5) << "level in dB";
    EXPECT_LE(tone.longestQuietMs, 10.0) << "no gap inside the tone";
}

// Passes a QtAudioDevice's reports on, noting the threads they come from.
class WatchedDevice : public AudioDevice {
public:
    int Open(int32_t rate, BufferDone newDone, void* newContext) override {
        done = newDone;
        context = newContext;
        return device.Open(rate, &WatchedDevice::Done, this);
    }
    int Write(const int16_t* samples, int32_t n) override {
        {
            // Not held while the device works: it reports with its own lock held.
            std::lock_guard<std::mutex> lock(mutex);
            written++;
        }
        return device.Write(samples, n);
    }
    void Reset() override { device.Reset(); }
    void Close() override { device.Close(); }

    std::mutex mutex;
    std::set<std::thread::id> reportThreads;
    int reports = 0;
    int written = 0;

private:
    static void Done(void* self) {
        auto* watched = static_cast<WatchedDevice*>(self);
        {
            std::lock_guard<std::mutex> lock(watched->mutex);
            watched->reportThreads.insert(std::this_thread::get_id());
            watched->reports++;
        }
        watched->done(watched->context);
    }
    QtAudioDevice device;
    BufferDone done = nullptr;
    void* context = nullptr;
};

TEST(QtAudioDevice, ReportsBuffersDoneFromItsOwnThreadWhileTheQueueIsFedAndRefilled) {
    REQUIRE_SOUND_SERVER();
    LogCapture log;
    WatchedDevice device;
    InstalledDevice installed(&device);
    // A quarter of a second per chunk, so eleven chunks (more than the
    // queue holds) play in under three seconds.
    FunctionStream stream(
        [](int32_t index, double rate) { return int16_t(8000 * std::sin(index * 2 * M_PI * 440 / rate)); });
    stream.rate = 4.0 * kPlaybackChunk;
    stream.count = 10 * kPlaybackChunk + 5000;

    stream.StopPlay();
    stream.StartPlay();
    EXPECT_EQ(log.Text(), "");
    auto end = std::chrono::steady_clock::now() + 30s;
    while ((stream.playing || QueuedBuffers() > 0) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        stream.PlayPump();
    }
    EXPECT_EQ(stream.playing, 0);
    EXPECT_EQ(QueuedBuffers(), 0);
    std::lock_guard<std::mutex> lock(device.mutex);
    EXPECT_EQ(device.written, 11);
    EXPECT_EQ(device.reports, 11);
    EXPECT_EQ(device.reportThreads.count(std::this_thread::get_id()), 0u) << "reports come from the audio thread";
}

TEST(QtAudioDevice, ARateTheOutputRefusesIsNotResampled) {
    REQUIRE_SOUND_SERVER();
    QtAudioDevice device;
    auto ignore = [](void*) {};
    EXPECT_EQ(device.Open(0, ignore, nullptr), QtAudioDevice::kRateRefused);
    EXPECT_EQ(device.Open(50000000, ignore, nullptr), QtAudioDevice::kRateRefused);
    int16_t samples[4] = {};
    EXPECT_EQ(device.Write(samples, 4), QtAudioDevice::kNotOpen);
    EXPECT_EQ(device.Open(22050, ignore, nullptr), 0) << "the device opens again at a rate it takes";
    EXPECT_EQ(device.Write(samples, 4), 0);
    device.Close();
}

// Runs in a fresh process (re-executed for this test alone) whose Qt has not
// looked for a sound service yet, and finds none.
void ListenWithoutASoundServiceAndExit() {
    setenv("PULSE_SERVER", "unix:/nonexistent/zun-no-server", 1);
    LogCapture log;
    QtAudioDevice device;
    InstalledDevice installed(&device);
    int32_t errors = ProgramLog().ErrorCount();
    RenderedSine sine(9.0, 22050.0, 1);
    bool ended = sine.PlayOut(0ms, 5s);
    std::string text = log.Text();
    size_t first = text.find("Can't open WAVE device\n");
    if (first == std::string::npos || text.find("Can't open WAVE device", first + 1) != std::string::npos) std::exit(1);
    if (ProgramLog().ErrorCount() + sine.editor.Run().log.ErrorCount() != errors) std::exit(2);
    if (!ended || sine.editor.CurrentStream()->count != 9 * 22050) std::exit(3);
    std::exit(0);
}

TEST(QtAudioDeviceDeathTest, WithoutASoundServiceListeningOnlyLogsThatTheDeviceCannotOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ListenWithoutASoundServiceAndExit(), testing::ExitedWithCode(0), "");
}

}  // namespace
