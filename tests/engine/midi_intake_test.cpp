// A burst of MIDI beyond a period's room: what is dropped is counted, and a
// release (note-off, pedal up, all sound or notes off) is never dropped.
#include "engine/midi_intake.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/live_engine.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "tests/support/live_test_support.h"

namespace {

// Gather runs one period: it clears the intake, adds each message, finishes at lastFrame, then
// copies the Count() messages that Finish points to.
std::vector<MidiMessage> Gather(MidiIntake& intake, const std::vector<MidiMessage>& burst, int32_t lastFrame) {
    intake.Clear();
    for (const MidiMessage& m : burst) intake.Add(m);
    const MidiMessage* all = intake.Finish(lastFrame);
    return std::vector<MidiMessage>(all, all + intake.Count());
}

// Same compares only the frame and the three message bytes, which are the fields each case spells
// out.
bool Same(const MidiMessage& a, const MidiMessage& b) {
    return a.frame == b.frame && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

TEST(MidiIntake, ABurstBeyondTheRoomKeepsEveryReleaseAndCountsWhatItDrops) {
    struct Case {
        const char* what;
        std::vector<MidiMessage> burst;
        std::vector<MidiMessage> played;  // in order, the room being 3
        int64_t dropped;
    };
    // The last argument of each helper is the frame, as the releases moved to frame 127 show. In
    // the third case the room holds the first three note-ons. The two note-offs and the note-on
    // with velocity 0 are releases, so they play at frame 127 sorted by key (60, 99, 100). The
    // volume control is the one message dropped.
    const Case cases[] = {
        {"within the room", {NoteOn(0, 60, 90, 1), NoteOff(0, 60, 2)}, {NoteOn(0, 60, 90, 1), NoteOff(0, 60, 2)}, 0},
        {"note-ons past the room are dropped",
         {NoteOn(0, 60, 90, 0), NoteOn(0, 61, 90, 1), NoteOn(0, 62, 90, 2), NoteOn(0, 63, 90, 3), NoteOn(0, 64, 90, 4)},
         {NoteOn(0, 60, 90, 0), NoteOn(0, 61, 90, 1), NoteOn(0, 62, 90, 2)},
         2},
        {"note-offs past the room play at the last frame, in key order",
         {NoteOn(0, 60, 90, 0), NoteOn(2, 100, 90, 0), NoteOn(0, 61, 90, 0), NoteOff(2, 100, 5), NoteOn(0, 99, 0, 6),
          NoteOff(0, 60, 7), Control(0, 7, 100, 8)},
         {NoteOn(0, 60, 90, 0), NoteOn(2, 100, 90, 0), NoteOn(0, 61, 90, 0), NoteOff(0, 60, 127), NoteOff(0, 99, 127),
          NoteOff(2, 100, 127)},
         1},
        {"a note-on after a kept note-off is dropped, not played before it",
         {Control(0, 1, 5, 0), Control(0, 1, 6, 0), Control(0, 1, 7, 0), NoteOff(0, 60, 1), NoteOn(0, 60, 90, 2)},
         {Control(0, 1, 5, 0), Control(0, 1, 6, 0), Control(0, 1, 7, 0), NoteOff(0, 60, 127)},
         1},
        {"the pedal's release, all sound off and all notes off are kept; the pedal going down is not",
         {Control(0, 1, 5, 0), Control(0, 1, 6, 0), Control(0, 1, 7, 0), Control(3, 64, 127, 1), Control(3, 64, 10, 2),
          Control(4, 123, 0, 3), Control(5, 120, 0, 4)},
         {Control(0, 1, 5, 0), Control(0, 1, 6, 0), Control(0, 1, 7, 0), Control(3, 64, 0, 127),
          Control(4, 123, 0, 127), Control(5, 120, 0, 127)},
         1},
    };
    for (const Case& c : cases) {
        // Each case gets a new intake, so Dropped() counts only that case's burst.
        MidiIntake intake(3);
        // Frame 127 is the last frame of the period; kept releases past the room land there.
        const std::vector<MidiMessage> played = Gather(intake, c.burst, 127);
        ASSERT_EQ(played.size(), c.played.size()) << c.what;
        for (size_t i = 0; i < played.size(); i++) EXPECT_TRUE(Same(played[i], c.played[i])) << c.what << " #" << i;
        EXPECT_EQ(intake.Dropped(), c.dropped) << c.what;
        // The next period starts empty.
        EXPECT_EQ(Gather(intake, {}, 127).size(), 0u) << c.what;
    }
}

TEST(MidiIntake, ReleasesKeptByAnotherThreadJoinThePeriodsOwn) {
    MidiReleases input;
    // Only releases are kept: the note-on is refused, and the same note-off given twice is held
    // once.
    EXPECT_FALSE(input.Keep(NoteOn(0, 60, 90, 0)));
    EXPECT_TRUE(input.Keep(NoteOff(1, 64, 0)));
    EXPECT_TRUE(input.Keep(NoteOff(1, 64, 0)));  // twice is once
    MidiIntake intake(4);
    intake.Clear();
    intake.Add(NoteOn(1, 64, 90, 0));
    intake.Merge(input);
    // The merged release comes after the period's own note-on, at index 1.
    const MidiMessage* all = intake.Finish(0);
    ASSERT_EQ(intake.Count(), 2);
    EXPECT_TRUE(Same(all[1], NoteOff(1, 64, 0)));
    // Taken: the input holds none now.
    intake.Clear();
    // The first Merge took the input's releases, so merging again adds nothing.
    intake.Merge(input);
    intake.Finish(0);
    EXPECT_EQ(intake.Count(), 0);
}

// 2,000 messages in one period of a device with room for 1,024: every key
// struck is released, none sticks.
TEST(MidiIntake, ABurstOfTwoThousandMessagesInOnePeriodLeavesNoKeySounding) {
    PatchSession session;
    session.LoadDocument(LiveBankPatch());
    LiveEngine engine(session);
    LiveSettings settings;
    settings.maxPeriod = 128;
    // Begin returns an empty string when the engine starts.
    ASSERT_EQ(engine.Begin(settings), "");
    // 1,000 strikes (keys on two channels, some struck twice), then their
    // 1,000 note-offs.
    std::vector<MidiMessage> burst;
    // i / 500 puts the first 500 strikes on channel 0 and the rest on channel 1. i % 128 makes
    // keys repeat, so key 0 is struck at i = 0, 128, 256 and so on. The frames i / 16 run from 0
    // to 62.
    for (int i = 0; i < 1000; i++) burst.push_back(NoteOn(i / 500, i % 128, 100, i / 16));
    // Note-off frames 64 + i / 16 run from 64 to 126, all after the strikes and inside the
    // 128-frame period.
    for (int i = 0; i < 1000; i++) burst.push_back(NoteOff(i / 500, i % 128, 64 + i / 16));
    // A room of 1,024 takes all 1,000 note-ons and the first 24 note-offs; the other 976 are
    // releases, so they are kept at the last frame.
    MidiIntake intake(1024);
    float out[128];
    const std::vector<MidiMessage> period = Gather(intake, burst, 127);
    engine.Process(out, 128, period.data(), int(period.size()));
    EXPECT_EQ(intake.Dropped(), 0);  // all past the room were releases
    // Twenty more empty periods give every released voice time to end before the keys are counted.
    for (int i = 0; i < 20; i++) engine.Process(out, 128, nullptr, 0);
    EXPECT_EQ(engine.Measure().keysSounding, 0);
    engine.End();
}

}  // namespace
