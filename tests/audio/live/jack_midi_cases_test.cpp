// What a player does, played end to end through JACK and judged on what
// zun:out sounded: a server of the case's own (dummy driver), MIDI sent at
// exact frames by one client and zun:out recorded by another in the same
// cycle, as in jack_live_test.cpp. One row per case.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/live/jack_clients.h"
#include "tests/audio/live/jack_server.h"
#include "tests/support/live_test_support.h"
#include "zun/live.h"

namespace {

constexpr int kPeriod = 128;

// A message at a time in seconds from the sender's first cycle.
struct Timed {
    double at;
    MidiMessage message;
};

// A new form of the patch handed to the run at a time, as the window does
// when a dialog's OK is pressed.
struct Edit {
    double at;
    std::string text;
};

// What a case played: the recording on the sender's clock.
struct Take {
    int rate = 48000;
    std::vector<float> recorded;
    int64_t shift = 0;  // recording index of the sender's frame 0
    std::vector<double> edited;  // when each edit was handed over, in seconds
    zun::LiveStatus status;
    int64_t lost = 0;  // messages the sender's port had no room for

    int64_t Frame(double seconds) const { return int64_t(std::llround(seconds * rate)); }
    std::vector<float> Span(double from, double to) const {
        const int64_t a = std::clamp<int64_t>(Frame(from) + shift, 0, int64_t(recorded.size()));
        const int64_t b = std::clamp<int64_t>(Frame(to) + shift, a, int64_t(recorded.size()));
        return std::vector<float>(recorded.begin() + a, recorded.begin() + b);
    }
    // The first sample at or after `from` that is not silent, in seconds.
    double FirstSound(double from) const {
        for (int64_t i = std::max<int64_t>(Frame(from) + shift, 0); i < int64_t(recorded.size()); i++)
            if (recorded[size_t(i)] != 0.0f) return double(i - shift) / rate;
        return -1.0;
    }
    double Periods(int n) const { return double(n * kPeriod) / rate; }
};

struct MidiCase {
    const char* name;
    // Why the row waits, or nullptr: rows whose features are not built yet.
    const char* pending;
    int rate;
    std::vector<std::string> patches;  // more than one: program changes choose
    std::vector<Timed> schedule;
    std::vector<Edit> edits;
    double seconds;
    std::function<void(const Take&)> judge;
};

// A bank patch with one of its texts changed.
std::string BankWith(const std::string& from, const std::string& to) {
    std::string text = LiveBankPatch();
    text.replace(text.find(from), from.size(), to);
    return text;
}
std::string BankWith(const std::string& from, const std::string& to, const std::string& from2, const std::string& to2) {
    std::string text = BankWith(from, to);
    text.replace(text.find(from2), from2.size(), to2);
    return text;
}

MidiMessage Bend(int channel, int value) {  // value -8192..8191
    const int v = value + 8192;
    return MidiMessage{0, uint8_t(0xE0 | channel), uint8_t(v & 0x7F), uint8_t(v >> 7)};
}
MidiMessage Program(int channel, int program) {
    return MidiMessage{0, uint8_t(0xC0 | channel), uint8_t(program), 0};
}

// One note's peak at velocity v: half scale, as the bank says.
double NotePeak(int velocity) { return 0.5 * velocity / 127.0; }

// The bank's keys are released in 20 ms.
constexpr double kRelease = 0.021;

// A strike of key 69 that lasts from `on` to `off` at full level, judged
// from 30 ms after it starts (its attack is 1 ms).
void ExpectFullNote(const Take& t, double on, double off, const char* what) {
    EXPECT_NEAR(Peak(t.Span(on + 0.03, off)), NotePeak(100), 0.03) << what;
    // Not dying away early: its last 30 ms before the note-off at full level.
    EXPECT_NEAR(Peak(t.Span(off - 0.03, off)), NotePeak(100), 0.03) << what << ": the note died before its note-off";
}

std::vector<MidiCase> Cases() {
    std::vector<MidiCase> cases;
    const std::string bank = LiveBankPatch();
    const char* controllers = "controllers read in the bank's key frequency (not yet on main)";
    const char* edits = "a bank's key frequency and amplitude edited in place (not yet on main)";

    cases.push_back({"RepeatWithNoteOffAndNoteOnOnOneFrame", nullptr, 48000, {bank},
                     {{0.2, NoteOn(0, 69, 100, 0)}, {0.45, NoteOff(0, 69, 0)}, {0.45, NoteOn(0, 69, 100, 0)},
                      {0.7, NoteOff(0, 69, 0)}},
                     {}, 1.0, [](const Take& t) {
                         ExpectFullNote(t, 0.2, 0.45, "the first note");
                         ExpectFullNote(t, 0.45, 0.7, "the note struck again on the note-off's frame");
                         EXPECT_EQ(Peak(t.Span(0.7 + kRelease, 1.0)), 0.0f);
                     }});
    for (const double gap : {0.005, 0.010}) {
        cases.push_back({gap < 0.007 ? "Repeat5msAfterNoteOff" : "Repeat10msAfterNoteOff", nullptr, 48000, {bank},
                         {{0.2, NoteOn(0, 69, 100, 0)}, {0.45, NoteOff(0, 69, 0)}, {0.45 + gap, NoteOn(0, 69, 100, 0)},
                          {0.8, NoteOff(0, 69, 0)}},
                         {}, 1.0, [gap](const Take& t) {
                             ExpectFullNote(t, 0.2, 0.45, "the first note");
                             ExpectFullNote(t, 0.45 + gap, 0.8, "the note struck again during its release");
                             EXPECT_EQ(Peak(t.Span(0.8 + kRelease, 1.0)), 0.0f);
                         }});
    }
    {
        // 16 strikes at 8 Hz with the pedal down: each key-up held by the
        // pedal, each strike climbing to the note's peak and no higher.
        std::vector<Timed> s = {{0.1, Control(0, 64, 127, 0)}};
        for (int i = 0; i < 16; i++) {
            s.push_back({0.2 + i * 0.125, NoteOn(0, 69, 100, 0)});
            s.push_back({0.26 + i * 0.125, NoteOff(0, 69, 0)});
        }
        s.push_back({2.3, Control(0, 64, 0, 0)});
        cases.push_back({"SixteenStrikesWithThePedalDownNeverAboveOneNotesPeak", nullptr, 48000, {bank}, s, {}, 2.5,
                         [](const Take& t) {
                             const float one = Peak(t.Span(0.2, 0.32));
                             EXPECT_NEAR(one, NotePeak(100), 0.03);
                             EXPECT_LE(Peak(t.Span(0.2, 2.3)), one * 1.001f) << "the level added up";
                             EXPECT_GT(Peak(t.Span(2.2, 2.3)), one * 0.9f);
                             EXPECT_EQ(Peak(t.Span(2.3 + kRelease, 2.5)), 0.0f) << "the pedal up releases it";
                         }});
    }
    cases.push_back({"PitchBendBendsABank", controllers, 48000,
                     {BankWith("HAMBF cpsmidi(k)", "HAMBF cpsmidi(k)*pow2(bend/6)")},
                     {{0.2, NoteOn(0, 69, 100, 0)}, {0.5, Bend(0, 8191)}, {0.8, Bend(0, -8192)}, {1.1, NoteOff(0, 69, 0)}},
                     {}, 1.2, [](const Take& t) {
                         EXPECT_NEAR(Frequency(t.Span(0.25, 0.5), t.rate), 440.0, 1.0);
                         // Two semitones up, then down, within a period.
                         EXPECT_NEAR(Frequency(t.Span(0.5 + t.Periods(2), 0.8), t.rate), 440.0 * std::pow(2.0, 2.0 / 12),
                                     1.0);
                         EXPECT_NEAR(Frequency(t.Span(0.8 + t.Periods(2), 1.1), t.rate),
                                     440.0 * std::pow(2.0, -2.0 / 12), 1.0);
                     }});
    cases.push_back({"ALiveEditOfTheBanksKeyFrequencyAndAmplitudeIsHeardWithinAPeriod", edits, 48000, {bank},
                     {{0.2, NoteOn(0, 69, 127, 0)}, {1.0, NoteOff(0, 69, 0)}},
                     {{0.5, BankWith("HAMBF cpsmidi(k)", "HAMBF cpsmidi(k)*1.5", "HAMBA 0.5", "HAMBA 0.25")}}, 1.1,
                     [](const Take& t) {
                         ASSERT_EQ(t.edited.size(), 1u);
                         const double at = t.edited[0];
                         EXPECT_NEAR(Frequency(t.Span(0.25, at), t.rate), 440.0, 1.0);
                         EXPECT_NEAR(Peak(t.Span(0.25, at)), 0.5, 0.03);
                         // The held key takes both from the next period on.
                         const double heard = at + t.Periods(2);
                         EXPECT_NEAR(Frequency(t.Span(heard, 1.0), t.rate), 660.0, 1.0);
                         EXPECT_NEAR(Peak(t.Span(heard, 1.0)), 0.25, 0.02);
                     }});
    cases.push_back({"ResetAllControllersPutsTheWheelsAtRest", nullptr, 48000,
                     {BankWith("HAMBF cpsmidi(k)", "HAMBF cpsmidi(k)*pow2(bend/6)", "HAMBW sin(t*2*pi) * (1 - cc7)",
                               "HAMBW sin(t*2*pi) * (1 - cc1)")},
                     {{0.2, NoteOn(0, 69, 100, 0)}, {0.3, Bend(0, 8191)}, {0.4, Control(0, 1, 127, 0)},
                      {0.6, Control(0, 121, 0, 0)}, {0.95, NoteOff(0, 69, 0)}},
                     {}, 1.0, [](const Take& t) {
                         EXPECT_EQ(Peak(t.Span(0.4 + t.Periods(2), 0.6)), 0.0f) << "the modulation wheel is up";
                         // Bend at rest and modulation 0: the key sounds as struck.
                         const double reset = 0.6 + t.Periods(2);
                         EXPECT_NEAR(Frequency(t.Span(reset, 0.95), t.rate), 440.0, 1.0);
                         EXPECT_NEAR(Peak(t.Span(reset, 0.95)), NotePeak(100), 0.03);
                     }});
    {
        // 1,000 strikes and their 1,000 note-offs, all in one period.
        std::vector<Timed> s;
        const double at = 0.2;
        for (int i = 0; i < 1000; i++) s.push_back({at + (i / 16) / 48000.0, NoteOn(i % 16, i % 128, 100, 0)});
        for (int i = 0; i < 1000; i++) s.push_back({at + (63 + i / 16) / 48000.0, NoteOff(i % 16, i % 128, 0)});
        cases.push_back({"ABurstOf2000MessagesInOnePeriodLeavesNoKeyStuck", nullptr, 48000, {bank}, s, {}, 0.6,
                         [](const Take& t) {
                             EXPECT_EQ(t.lost, 0) << "the sender's port could not hold the burst";
                             EXPECT_GT(Peak(t.Span(0.2, 0.21)), 0.0f) << "the keys were struck";
                             EXPECT_EQ(Peak(t.Span(0.2 + t.Periods(1) + kRelease, 0.6)), 0.0f) << "a key stuck";
                             EXPECT_EQ(t.status.keysSounding, 0);
                             EXPECT_EQ(t.status.midiDropped, 0) << "the period's room held it all";
                         }});
    }
    cases.push_back({"AProgramChangeSwitchesToTheSecondPatchWithinTwoPeriods", nullptr, 48000,
                     {bank, BankWith("HAMBF cpsmidi(k)", "HAMBF cpsmidi(k)*2")},
                     {{0.2, NoteOn(0, 69, 100, 0)}, {0.5, Program(3, 1)}, {0.8, Program(0, 0)}, {1.1, NoteOff(0, 69, 0)}},
                     {}, 1.2, [](const Take& t) {
                         EXPECT_NEAR(Frequency(t.Span(0.25, 0.5), t.rate), 440.0, 1.0);
                         // The second patch's tone two periods on: the key down
                         // struck again there, the first patch faded out.
                         const double second = 0.5 + t.Periods(2);
                         EXPECT_NEAR(Frequency(t.Span(second, second + 0.01), t.rate), 880.0, 10.0);
                         EXPECT_NEAR(Frequency(t.Span(second, 0.8), t.rate), 880.0, 1.0);
                         EXPECT_NEAR(Peak(t.Span(second + 0.01, 0.8)), NotePeak(100), 0.03);
                         // Program change 0: back to the first.
                         EXPECT_NEAR(Frequency(t.Span(0.8 + t.Periods(2), 1.1), t.rate), 440.0, 1.0);
                         EXPECT_EQ(Peak(t.Span(1.1 + kRelease, 1.2)), 0.0f);
                     }});
    cases.push_back({"A96kHzServerPlaysInTune", nullptr, 96000, {bank},
                     {{0.2, NoteOn(0, 69, 100, 0)}, {0.5, NoteOff(0, 69, 0)}}, {}, 0.6, [](const Take& t) {
                         EXPECT_NEAR(Frequency(t.Span(0.25, 0.5), t.rate), 440.0, 1.0);
                         EXPECT_NEAR(Peak(t.Span(0.25, 0.5)), NotePeak(100), 0.03);
                         // At its own frame, one period and a block at most after.
                         EXPECT_GE(t.FirstSound(0.1), 0.2);
                         EXPECT_LE(t.FirstSound(0.1) - 0.2, double(kPeriod + 64) / t.rate);
                         EXPECT_EQ(Peak(t.Span(0.5 + kRelease, 0.6)), 0.0f);
                     }});
    return cases;
}

// A row is named by its name in test output.
void PrintTo(const MidiCase& c, std::ostream* out) { *out << c.name; }

class JackMidiCases : public ::testing::TestWithParam<MidiCase> {};

// Plays a case once: its server, the run, the clients, its edits on time.
void Play(const MidiCase& c, Take* take) {
    JackServer server;
    START_JACK_SERVER(server, c.rate, kPeriod);
    zun::LiveRun live;
    live.SetLogHandler([](const zun::LogLine&) {});
    ASSERT_TRUE(live.LoadText(c.patches[0]));
    const std::string folder = ::testing::TempDir();
    for (size_t i = 1; i < c.patches.size(); i++) {
        const std::string path = folder + "jack_midi_case_" + std::to_string(i) + ".zun";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(c.patches[i].c_str(), f);
        std::fclose(f);
        ASSERT_TRUE(live.AddPresetFile(path));
    }
    zun::LiveOptions options;
    options.device = zun::LiveOptions::Device::Jack;
    options.connect = false;
    ASSERT_EQ(live.Start(options), "");
    ASSERT_EQ(live.Rate(), c.rate);

    std::vector<Send> schedule;
    for (const Timed& t : c.schedule) schedule.push_back({int64_t(std::llround(t.at * c.rate)), t.message});
    TestClients clients(schedule, c.seconds + 0.5, c.rate);
    ASSERT_EQ(clients.Open(), "");
    const int64_t xrunsBefore = live.Status().xruns;
    take->rate = c.rate;
    // The sender's clock, read from a client of the test's own.
    jack_status_t status{};
    jack_client_t* clock = jack_client_open("zuntestclock", JackNoStartServer, &status);
    ASSERT_NE(clock, nullptr);
    auto now = [&] {
        const int64_t start = clients.SendStart();
        return start < 0 ? -1.0 : double(int64_t(jack_frame_time(clock)) - start) / c.rate;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10) +
                       std::chrono::milliseconds(int(c.seconds * 1000));
    for (const Edit& e : c.edits) {
        while (now() < e.at && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const zun::LiveUpdate update = live.Update(e.text);
        take->edited.push_back(now());
        EXPECT_EQ(update.kind, zun::LiveUpdate::InPlace) << update.why;
    }
    const size_t want = size_t(c.seconds * c.rate) + size_t(c.rate / 10);
    while (clients.Recorded().size() < want && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jack_client_close(clock);
    take->status = live.Status();
    take->status.xruns -= xrunsBefore;
    live.Stop();
    take->recorded = clients.Recorded();
    take->shift = clients.SendStart() - clients.RecordStart();
    take->lost = clients.Lost();
    ASSERT_GE(take->recorded.size(), want) << "the recorder heard too little";
}

TEST_P(JackMidiCases, SoundsAsPlayed) {
    const MidiCase& c = GetParam();
    if (c.pending && !std::getenv("ZUN_ALL_ROWS")) GTEST_SKIP() << "waits for " << c.pending;
    // A late cycle leaves a gap in the recording and sends messages late:
    // such a take is played again, up to three times.
    Take take;
    for (int attempt = 0; attempt < 3; attempt++) {
        take = Take{};
        Play(c, &take);
        if (HasFatalFailure() || IsSkipped()) return;
        if (take.status.xruns == 0) break;
        std::printf("%lld late cycles: played again\n", static_cast<long long>(take.status.xruns));
    }
    c.judge(take);
}

INSTANTIATE_TEST_SUITE_P(Table, JackMidiCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MidiCase>& info) { return std::string(info.param.name); });

}  // namespace
