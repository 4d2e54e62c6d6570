// Presets by program change, engine side: every program's run made ready
// before the first period, program change n switching to patch n+1 at the
// next period without an allocation, the program left made ready again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/live_changes.h"
#include "engine/live_engine.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "tests/support/heap_counter.h"
#include "tests/support/live_test_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kPeriod = 128;

// The bank patch whose keys sound `times` their own frequency.
std::string Times(int times) {
    std::string text = LiveBankPatch();
    const std::string from = "HAMBF cpsmidi(k)";
    text.replace(text.find(from), from.size(), from + "*" + std::to_string(times));
    return text;
}

MidiMessage Program(int channel, int program, int32_t frame) {
    return MidiMessage{frame, uint8_t(0xC0 | channel), uint8_t(program), 0};
}

class LivePrograms : public ::testing::Test {
protected:
    void SetUp() override {
        played.reserve(size_t(4 * kRate));
        session.LoadDocument(Times(1));
        edits.SetPresets({{Times(1), ""}, {Times(2), ""}, {Times(3), ""}});
        LiveSettings settings;
        settings.rate = kRate;
        settings.maxPeriod = kPeriod;
        ASSERT_EQ(engine.Begin(settings), "");
        edits.Began(session, Times(1), "");
        EXPECT_EQ(edits.Arm(), -1);
    }
    void TearDown() override {
        edits.Stopped();
        engine.End();
        edits.Ended();
    }
    // One period with these messages; answers where it began, in seconds.
    double Period(std::vector<MidiMessage> messages = {}) {
        const double at = double(played.size()) / kRate;
        float out[kPeriod];
        HeapCounter::armed = counting;
        engine.Process(out, kPeriod, messages.data(), int(messages.size()));
        HeapCounter::armed = false;
        played.insert(played.end(), out, out + kPeriod);
        return at;
    }
    void Periods(int n) {
        for (int i = 0; i < n; i++) Period();
    }
    // The frequency over the `n` periods from `at` seconds.
    double Tone(double at, int n) const {
        const auto first = played.begin() + int64_t(at * kRate);
        return Frequency(std::vector<float>(first, first + n * kPeriod), kRate);
    }

    PatchSession session;
    LiveEngine engine{session};
    LiveEdits edits{engine, [] { return std::make_unique<PatchSession>(); }};
    std::vector<float> played;
    // Counting the audio thread's allocations.
    bool counting = false;
};

TEST_F(LivePrograms, AProgramChangePlaysItsPatchFromTheNextPeriodWithTheKeysDownStruckAgain) {
    Period({NoteOn(0, 69, 127, 0)});
    Periods(40);
    EXPECT_NEAR(Tone(0.05, 20), 440.0, 1.0);

    // Program change 2 on channel 5, in the middle of a period: the next
    // period plays patch 3, the key down struck again in it; nothing is
    // allocated on the audio thread.
    HeapCounter::allocations = 0;
    counting = true;
    Period({Program(5, 2, 60)});
    const double switched = Period();
    Periods(40);
    counting = false;
    EXPECT_EQ(HeapCounter::allocations, 0);
    EXPECT_NEAR(Tone(switched + double(kPeriod) / kRate, 30), 1320.0, 2.0);
    EXPECT_EQ(engine.Measure().program, 2);
    EXPECT_EQ(engine.Measure().keysSounding, 1);

    // Collected, and the program left made ready again: program change 0
    // goes back to the first patch.
    EXPECT_EQ(edits.Arm(), 2);
    EXPECT_EQ(edits.Program(), 2);
    EXPECT_EQ(edits.Text(), Times(3));
    Period({Program(0, 0, 0)});
    const double back = Period();
    Periods(40);
    EXPECT_NEAR(Tone(back + double(kPeriod) / kRate, 30), 440.0, 1.0);
    EXPECT_EQ(edits.Arm(), 0);

    // The program playing, or one past the patches given: nothing changes.
    Period({Program(0, 0, 0), Program(0, 9, 1)});
    Periods(2);
    EXPECT_EQ(engine.Measure().program, 0);
    EXPECT_EQ(edits.Arm(), -1);

    // Its note-off releases the key struck again: none sticks.
    Period({NoteOff(0, 69, 0)});
    Periods(10);
    EXPECT_EQ(engine.Measure().keysSounding, 0);
}

TEST_F(LivePrograms, AProgramNotReadyAgainYetWaitsAndThePatchPlayingPlaysOn) {
    Period({NoteOn(0, 69, 127, 0), Program(0, 1, 10)});
    Periods(10);
    EXPECT_EQ(engine.Measure().program, 1);
    // Back to 0 before the program left was made ready again: it waits.
    Period({Program(0, 0, 0)});
    Periods(5);
    EXPECT_EQ(engine.Measure().program, 1);
    const double waiting = double(played.size()) / kRate;
    Periods(20);
    EXPECT_NEAR(Tone(waiting, 20), 880.0, 2.0);
    // Once it is ready, the next period takes it.
    EXPECT_EQ(edits.Arm(), 1);
    Periods(2);
    EXPECT_EQ(engine.Measure().program, 0);
    EXPECT_EQ(edits.Arm(), 0);
}

}  // namespace
