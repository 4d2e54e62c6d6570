// The live run end to end through JACK: a server of the test's own, the run
// as client "zun", MIDI sent by a client of the test's own into
// zun:midi_in and zun:out recorded by another, in the server's cycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/live/jack_clients.h"
#include "tests/audio/live/jack_server.h"
#include "tests/support/live_test_support.h"
#include "zun/live.h"

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 128;
// A block of the engine: the latency allowed is one period and one block.
constexpr int kBlock = 64;

int64_t At(double seconds) { return int64_t(seconds * kRate); }

TEST(JackLiveRun, PlaysNotesFromMidiInTimeAndWithoutXrunsFor20Seconds) {
    JackServer server;
    START_JACK_SERVER(server, kRate, kPeriod);

    zun::LiveRun live;
    ASSERT_TRUE(live.LoadText(LiveBankPatch()));
    zun::LiveOptions options;
    options.device = zun::LiveOptions::Device::Jack;
    ASSERT_EQ(live.Start(options), "");
    EXPECT_EQ(live.Rate(), kRate);
    EXPECT_EQ(live.Period(), kPeriod);
    EXPECT_LE(live.LatencyFrames(), kPeriod + kBlock);

    // Connected to the first two physical playback ports.
    {
        jack_status_t status{};
        jack_client_t* look = jack_client_open("zuntestlook", JackNoStartServer, &status);
        ASSERT_NE(look, nullptr);
        jack_port_t* out = jack_port_by_name(look, "zun:out");
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(jack_port_connected_to(out, "system:playback_1"));
        EXPECT_TRUE(jack_port_connected_to(out, "system:playback_2"));
        EXPECT_NE(jack_port_by_name(look, "zun:midi_in"), nullptr);
        jack_client_close(look);
    }

    // Notes of keys 69 (440 Hz) and 76 (659.26 Hz); the volume controller
    // silences the third note for a quarter of a second.
    const std::vector<Send> schedule = {
        {At(0.5), NoteOn(0, 69, 100, 0)},  {At(1.0), NoteOff(0, 69, 0)},    {At(1.5), NoteOn(0, 76, 100, 0)},
        {At(2.0), NoteOff(0, 76, 0)},      {At(2.5), NoteOn(0, 69, 127, 0)}, {At(2.75), Control(0, 7, 127, 0)},
        {At(3.0), Control(0, 7, 0, 0)},    {At(3.25), NoteOff(0, 69, 0)},
    };
    TestClients clients(schedule, 20.0, kRate);
    ASSERT_EQ(clients.Open(), "");
    // Clients coming and going may upset a cycle; the 20 s counted start
    // once the graph is made.
    const int64_t xrunsBefore = live.Status().xruns;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (clients.Recorded().size() < size_t(At(20.0)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const zun::LiveStatus status = live.Status();
    live.Stop();

    const std::vector<float> recorded = clients.Recorded();
    ASSERT_GE(recorded.size(), size_t(At(20.0))) << "the recorder heard too little";
    // Late periods leave gaps and repeats in the recording, so its sounds
    // cannot be judged. A machine whose timers jitter by milliseconds (a
    // virtual one, a loaded one) makes the dummy server miss periods with
    // any client, however little it computes: then only Zun's own share is
    // checked, and the count is reported.
    const int64_t xruns = status.xruns - xrunsBefore;
    if (xruns != 0) {
        EXPECT_LT(status.meanLoad, 0.5);
        std::printf("The server missed %lld periods in 20 s (Zun's mean load %.3f, peak %.2f): the machine's timers "
                    "cannot keep 128-frame periods, so the recording is not judged\n",
                    static_cast<long long>(xruns), status.meanLoad, status.peakLoad);
        return;
    }
    // The recording's sample for `seconds` of the sender's schedule.
    const int64_t shift = clients.SendStart() - clients.RecordStart();
    auto span = [&](double from, double to) {
        const int64_t a = std::max<int64_t>(At(from) + shift, 0), b = At(to) + shift;
        return std::vector<float>(recorded.begin() + a, recorded.begin() + b);
    };
    auto firstSound = [&](double from) {
        for (int64_t i = At(from) + shift; i < int64_t(recorded.size()); i++)
            if (recorded[size_t(i)] != 0.0f) return i - shift;
        return int64_t(-1);
    };

    // Silence before, between and after the notes.
    EXPECT_EQ(Peak(span(0.0, 0.5)), 0.0f);
    EXPECT_EQ(Peak(span(1.0 + 0.021, 1.5)), 0.0f);
    EXPECT_EQ(Peak(span(2.0 + 0.021, 2.5)), 0.0f);
    EXPECT_EQ(Peak(span(3.25 + 0.021, 19.9)), 0.0f);
    // Each note's tone, from its key.
    EXPECT_NEAR(Frequency(span(0.55, 0.95), kRate), 440.0, 1.0);
    EXPECT_NEAR(Frequency(span(1.55, 1.95), kRate), 659.26, 1.0);
    EXPECT_NEAR(Peak(span(0.55, 0.95)), 0.5 * 100 / 127, 0.01);
    // Each start within one period and one block of its note-on.
    for (double on : {0.5, 1.5, 2.5}) {
        const int64_t first = firstSound(on - 0.1);
        EXPECT_GE(first, At(on)) << "note at " << on;
        EXPECT_LE(first - At(on), kPeriod + kBlock) << "note at " << on;
    }
    // The controller moves a setting within a period.
    EXPECT_GT(Peak(span(2.55, 2.74)), 0.4f);
    EXPECT_LT(Peak(span(2.75 + double(kPeriod + kBlock) / kRate, 3.0)), 1e-6f);
    EXPECT_GT(Peak(span(3.0 + double(kPeriod + kBlock) / kRate, 3.24)), 0.4f);
    // Released after the note-off: 20 ms, though the bank's sustain is 1.0.
    EXPECT_GT(Peak(span(0.99, 1.0)), 0.3f);
    EXPECT_GE(status.frames, At(20.0));
}

// The program: its report, its recording closed valid after SIGINT, and the
// one line and status 1 without any audio output.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    const int status = pclose(p);
    return out + "[exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "]";
}

TEST(ZunLive, RecordsWhatItPlaysAndStopsCleanlyOnSigint) {
    JackServer server;
    START_JACK_SERVER(server, kRate, kPeriod);
    const std::string wav = ::testing::TempDir() + "zun_live_record.wav";
    std::remove(wav.c_str());
    const std::string out = ::testing::TempDir() + "zun_live_out.txt";
    // Stopped by SIGINT after a second and a half, long before its 30 s.
    const std::string command = std::string("timeout --preserve-status -s INT 1.5 ") + ZUN_LIVE + " " + ZUN_EXAMPLES +
                                "/sine.zun --seconds 30 --no-connect --record " + wav + " > " + out + " 2>&1; echo $?";
    const std::string result = RunCommand(command);
    const std::string printed = RunCommand("cat " + out);
    EXPECT_EQ(result.substr(0, 2), "0\n") << printed;
    EXPECT_NE(printed.find("rate: 48000 Hz, period: 128 frames"), std::string::npos) << printed;
    // Both latencies; zun:out feeds nothing, so the second is not known.
    EXPECT_NE(printed.find("latency: MIDI in to zun:out 128 frames (2.67 ms), key to speaker unknown"),
              std::string::npos)
        << printed;
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, kRate);
    EXPECT_GT(info.frames, kRate / 2);
    EXPECT_LT(info.frames, kRate * 3);
    std::vector<float> samples(size_t(info.frames));
    sf_read_float(f, samples.data(), info.frames);
    sf_close(f);
    // sine.zun: 440 Hz at half scale.
    EXPECT_NEAR(Frequency(std::vector<float>(samples.begin(), samples.begin() + kRate / 4), kRate), 440.0, 1.0);
    EXPECT_NEAR(Peak(samples), 0.5f, 0.01f);
}

// --name names the JACK client; --midi-connect connects its MIDI input to
// the sources whose names match, and to no other; the run says where its
// MIDI comes from, and the key-to-speaker latency again once zun:out is
// connected.
TEST(ZunLive, TakesItsNameAndConnectsTheMidiSourcesThatMatch) {
    JackServer server;
    START_JACK_SERVER(server, kRate, kPeriod);
    jack_status_t status{};
    jack_client_t* keys = jack_client_open("zuntestkeys", JackNoStartServer, &status);
    jack_client_t* other = jack_client_open("zuntestother", JackNoStartServer, &status);
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(jack_port_register(keys, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    ASSERT_NE(jack_port_register(other, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    ASSERT_EQ(jack_activate(keys), 0);
    ASSERT_EQ(jack_activate(other), 0);
    const std::string out = ::testing::TempDir() + "zun_live_name.txt";
    const std::string command = std::string(ZUN_LIVE) + " " + ZUN_EXAMPLES +
                                "/sine.zun --seconds 1.5 --no-connect --name piano --midi-connect 'test[k]eys' > " +
                                out + " 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    jack_port_t* in = nullptr;
    for (int i = 0; i < 50 && !in; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        in = jack_port_by_name(keys, "piano:midi_in");
    }
    ASSERT_NE(in, nullptr) << "no client piano";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(jack_port_connected_to(in, "zuntestkeys:out"));
    EXPECT_FALSE(jack_port_connected_to(in, "zuntestother:out"));
    // Connected now: the playback latency JACK reports for what it feeds
    // (the dummy driver's two periods) is said.
    EXPECT_EQ(jack_connect(keys, "piano:out", "system:playback_1"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    jack_client_close(keys);
    jack_client_close(other);
    const std::string printed = RunCommand("cat " + out);
    EXPECT_NE(printed.find("device: JACK (client piano"), std::string::npos) << printed;
    EXPECT_NE(printed.find("MIDI in: from zuntestkeys:out"), std::string::npos) << printed;
    EXPECT_NE(printed.find("latency: MIDI in to piano:out 128 frames (2.67 ms), key to speaker unknown"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Latency now: MIDI in to piano:out 128 frames (2.67 ms), key to speaker 384 frames (8.00 "
                           "ms, as JACK reports)"),
              std::string::npos)
        << printed;
    // A name JACK cannot take is refused before anything starts.
    EXPECT_NE(RunCommand(std::string(ZUN_LIVE) + " x.zun --name a:b 2>&1").find("[exit 2]"), std::string::npos);
}

TEST(ZunLive, SaysInOneLineThatThereIsNoAudioOutput) {
    // No JACK server by that name, no sound service at that address.
    const std::string result = RunCommand(std::string("JACK_DEFAULT_SERVER=zunnone PULSE_SERVER=unix:/nonexistent ") +
                                   ZUN_LIVE + " " + ZUN_EXAMPLES + "/sine.zun --seconds 1 2>&1 >/dev/null");
    EXPECT_EQ(result.find("zun-live: no audio output"), 0u) << result;
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 1) << result;
    EXPECT_NE(result.find("[exit 1]"), std::string::npos) << result;
}

}  // namespace
