// The live run without JACK: Qt Multimedia's default output, here the
// private PulseAudio server's null sink, whose monitor the test records.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/audio/pulse_server.h"
#include "tests/audio/tone_check.h"
#include "zun/live.h"

namespace {

using namespace std::chrono_literals;

TEST(QtLiveRun, PlaysThePatchThroughTheDefaultOutputWithoutAGap) {
    REQUIRE_SOUND_SERVER();
    PulseServer& server = PulseServer::Instance();
    zun::LiveRun live;
    ASSERT_TRUE(live.LoadFile(std::string(ZUN_EXAMPLES) + "/sine.zun"));
    zun::LiveOptions options;
    options.device = zun::LiveOptions::Device::Qt;
    options.seconds = 1.5;
    options.record = ::testing::TempDir() + "qt_live_record.wav";
    ASSERT_TRUE(server.StartRecording()) << "parec (pulseaudio-utils) records the sink";
    ASSERT_EQ(live.Start(options), "");
    EXPECT_EQ(live.Rate(), PulseServer::kSinkRate);
    EXPECT_NE(live.Device().find("Qt Multimedia"), std::string::npos) << live.Device();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (live.Running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(live.Running()) << "the run ends after the seconds asked for";
    std::this_thread::sleep_for(500ms);  // what the sound service still holds
    const zun::LiveStatus status = live.Status();
    live.Stop();
    std::vector<int16_t> recording = server.StopRecording();

    // sine.zun: 440 Hz at half of full scale, for the second and a half.
    const double amplitude = 0.5 * 32767;
    ToneCheck tone = CheckTone(recording, PulseServer::kSinkRate, int(amplitude / 4));
    ASSERT_TRUE(tone.found) << recording.size() << " samples recorded, all quiet";
    EXPECT_NEAR(tone.seconds, 1.5, 0.02);
    EXPECT_NEAR(tone.frequency, 440.0, 1.0);
    EXPECT_LE(tone.longestQuietMs, 10.0) << "no gap inside the tone";
    EXPECT_EQ(status.xruns, 0);

    // The recording holds what was played, at the device's rate.
    SF_INFO info{};
    SNDFILE* f = sf_open(options.record.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, PulseServer::kSinkRate);
    EXPECT_GE(info.frames, int64_t(1.5 * PulseServer::kSinkRate));
}

}  // namespace
