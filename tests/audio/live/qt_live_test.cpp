// The live run without JACK: Qt Multimedia's default output, here the
// private PulseAudio server's null sink, whose monitor the test records.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/audio/pulse_server.h"
#include "tests/audio/tone_check.h"
#include "tests/support/hostile_patches.h"
#include "zun/live.h"

namespace {

using namespace std::chrono_literals;

// The program's own thread kept busy, as a window's is by a large redraw:
// the run never waits for it.
void KeepBusyFor(std::chrono::milliseconds ms) {
    const auto until = std::chrono::steady_clock::now() + ms;
    volatile double x = 0.0;
    while (std::chrono::steady_clock::now() < until)
        for (int j = 0; j < 1000; j++) x = x + j;
}

TEST(QtLiveRun, PlaysThePatchThroughTheDefaultOutputWithoutAGapWhileTheProgramIsBusy) {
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
    while (live.Running() && std::chrono::steady_clock::now() < until) KeepBusyFor(100ms);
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

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

// zun-live without JACK, on a machine without an ALSA sequencer: the sound
// service shows it as Zun, and MIDI gets one line of ours, never the MIDI
// library's or the ALSA library's own text; a patch with no Hammer Bank
// says MIDI has nothing to play.
TEST(ZunLiveWithoutJack, SaysInItsOwnWordsWhatMidiCanDoAndIsNamedZun) {
    REQUIRE_SOUND_SERVER();
    const std::string log = ::testing::TempDir() + "zun_live_qt.txt";
    const std::string command = std::string("JACK_DEFAULT_SERVER=zunnone ") + ZUN_LIVE + " " + ZUN_EXAMPLES +
                                "/sine.zun --seconds 2 > " + log + " 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string clients;
    for (int i = 0; i < 40 && clients.find("\"Zun\"") == std::string::npos; i++) {
        std::this_thread::sleep_for(100ms);
        clients = Output("pactl list clients 2>&1");
    }
    EXPECT_NE(clients.find("application.name = \"Zun\""), std::string::npos) << clients;
    std::this_thread::sleep_for(2500ms);
    const std::string printed = Output("cat " + log);
    EXPECT_NE(printed.find("Played"), std::string::npos) << printed;
    EXPECT_NE(printed.find("MIDI has nothing to play: the patch has no Hammer Bank"), std::string::npos) << printed;
    for (const char* raw : {"MidiInAlsa", "RtMidi", "ALSA lib", "snd_seq"})
        EXPECT_EQ(printed.find(raw), std::string::npos) << printed;
    // One line about MIDI input, whatever this machine has.
    size_t lines = 0;
    for (size_t at = printed.find("\nMIDI"); at != std::string::npos; at = printed.find("\nMIDI", at + 1))
        if (printed.compare(at + 1, 18, "MIDI has nothing t") != 0) lines++;
    EXPECT_EQ(lines, 1u) << printed;
}

// A patch that takes far longer than a period to compute: the output runs
// dry, and the run counts the times it did, as JACK counts its xruns.
TEST(QtLiveRun, CountsTheTimesTheOutputRanDry) {
    REQUIRE_SOUND_SERVER();
    zun::LiveRun live;
    live.SetLogHandler([](const zun::LogLine&) {});
    // 3,000 notes of eight oscillators each, all held for a minute.
    std::string patch = hostile::ManyNotes(3000, "unused.wav");
    patch.replace(patch.find("RSCO3 1\r\n"), 9, "RSCO3 60\r\n");
    ASSERT_TRUE(live.LoadText(patch));
    zun::LiveOptions options;
    options.device = zun::LiveOptions::Device::Qt;
    ASSERT_EQ(live.Start(options), "");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (live.Status().xruns == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    const zun::LiveStatus status = live.Status();
    live.Stop();
    EXPECT_GT(status.xruns, 0);
    EXPECT_GE(status.peakLoad, 1.0);
}

}  // namespace
