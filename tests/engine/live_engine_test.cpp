// The live run's engine without a device: periods computed by hand with
// MIDI messages at their frames, as a device's audio thread would.
#include "engine/live_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/live_changes.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_io.h"
#include "engine/patch_session.h"
#include "modules/hammer_bank_module.h"
#include "tests/support/heap_counter.h"
#include "tests/support/live_test_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kPeriod = 128;

// The patch as a save writes it.
std::string SavedText(Patch* patch) {
    const std::string path = ::testing::TempDir() + "live_engine_test_saved.zun";
    std::string text;
    EXPECT_EQ(SavePatchFile(patch, path.c_str()), 0);
    EXPECT_EQ(ReadTextFile(path.c_str(), &text), 0);
    return text;
}

class LiveEngineTest : public ::testing::Test {
protected:
    void Begin(const std::string& text) {
        session.LoadDocument(text);
        LiveSettings settings;
        settings.rate = kRate;
        settings.maxPeriod = kPeriod;
        ASSERT_EQ(engine.Begin(settings), "");
    }
    // Plays `seconds` (rounded up to whole periods); `messages` hold frames
    // counted from now. Answers where it began, in seconds.
    double Play(double seconds, std::vector<MidiMessage> messages = {}) {
        const int64_t start = int64_t(played.size());
        const int64_t end = start + int64_t(seconds * kRate);
        size_t next = 0;
        while (int64_t(played.size()) < end) {
            const int64_t at = int64_t(played.size());
            std::vector<MidiMessage> period;
            while (next < messages.size() && start + messages[next].frame < at + kPeriod) {
                MidiMessage m = messages[next++];
                m.frame = int32_t(start + m.frame - at);
                period.push_back(m);
            }
            float out[kPeriod];
            engine.Process(out, kPeriod, period.data(), int(period.size()));
            played.insert(played.end(), out, out + kPeriod);
        }
        return double(start) / kRate;
    }
    std::vector<float> Span(double from, double to) const {
        return std::vector<float>(played.begin() + int64_t(from * kRate), played.begin() + int64_t(to * kRate));
    }

    PatchSession session;
    LiveEngine engine{session};
    std::vector<float> played;
};

TEST_F(LiveEngineTest, ANoteSoundsItsKeyFromItsFrameUntilItsNoteOff) {
    Begin(LiveBankPatch());
    Play(0.1);
    const double on = Play(0.5, {NoteOn(0, 69, 127, 1000)});
    const double off = Play(0.3, {NoteOff(0, 69, 0)});
    EXPECT_EQ(Peak(Span(0.0, on)), 0.0f);
    // The first sound is at the note's frame.
    EXPECT_EQ(engine.FirstNoteFrame(), int64_t(on * kRate) + 1000);
    EXPECT_EQ(engine.FirstSoundFrame(), engine.FirstNoteFrame());
    EXPECT_NEAR(Frequency(Span(on + 0.05, off), kRate), 440.0, 2.0);
    // The attack climbs to its peak and no further.
    EXPECT_NEAR(Peak(Span(on + 0.05, off)), 0.5, 0.02);
    EXPECT_LE(Peak(Span(on, off)), 0.5f);
    // Released in 20 ms though the bank's sustain is "1.0".
    EXPECT_GT(Peak(Span(off, off + 0.01)), 0.1f);
    EXPECT_EQ(Peak(Span(off + 0.0201, off + 0.3)), 0.0f);
    EXPECT_EQ(engine.Measure().keysSounding, 0);
    engine.End();
}

// A key played again soon after its note-off (a sequencer's back-to-back
// repeat puts both on one frame) sounds its whole new note: its release
// ends with the new note-on.
TEST_F(LiveEngineTest, ANoteRepeatedDuringItsReleaseSoundsWhole) {
    for (int gap : {0, 240, 480}) {  // frames after the note-off: 0, 5 and 10 ms
        SCOPED_TRACE(gap);
        played.clear();
        Begin(LiveBankPatch());
        Play(0.2, {NoteOn(0, 69, 127, 0), NoteOff(0, 69, 4800), NoteOn(0, 69, 127, 4800 + gap)});
        const double again = 0.1 + gap / kRate;
        // The new note holds its level to the end, not 20 ms.
        EXPECT_NEAR(Peak(Span(again + 0.03, again + 0.06)), 0.5, 0.01);
        EXPECT_NEAR(Peak(Span(0.18, 0.2)), 0.5, 0.01);
        Play(0.1, {NoteOff(0, 69, 0)});
        EXPECT_EQ(Peak(Span(0.2 + 0.021, 0.3)), 0.0f);
        engine.End();
    }
}

// A key struck again and again while it sounds (the pedal down, a trill, a
// roll) is never louder than one note of it.
TEST_F(LiveEngineTest, RepeatedStrikesOfASoundingKeyNeverPassOneNotesPeak) {
    Begin(LiveBankPatch());
    std::vector<MidiMessage> roll{Control(0, 64, 127, 0)};
    for (int i = 0; i < 16; i++) {  // 8 a second
        roll.push_back(NoteOn(0, 69, 127, 6000 * i));
        roll.push_back(NoteOff(0, 69, 6000 * i + 3000));
    }
    Play(2.2, roll);
    EXPECT_LE(Peak(played), 0.5f);
    EXPECT_GT(Peak(Span(1.9, 2.2)), 0.49f);
    engine.End();
}

TEST_F(LiveEngineTest, TheSustainPedalHoldsReleasedKeysUntilItIsUp) {
    Begin(LiveBankPatch());
    Play(0.3, {Control(0, 64, 127, 0), NoteOn(0, 60, 100, 10), NoteOff(0, 60, 4800), NoteOn(0, 64, 0, 4800)});
    EXPECT_NEAR(Frequency(Span(0.15, 0.3), kRate), 261.6, 2.0);
    const double up = Play(0.2, {Control(0, 64, 0, 0)});
    EXPECT_GT(Peak(Span(up, up + 0.01)), 0.1f);
    EXPECT_EQ(Peak(Span(up + 0.0201, up + 0.2)), 0.0f);
    // A note-on of velocity 0 is a note-off.
    const double again = Play(0.2, {NoteOn(0, 72, 127, 0), NoteOn(0, 72, 0, 4800)});
    EXPECT_GT(Peak(Span(again + 0.05, again + 0.1)), 0.4f);
    EXPECT_EQ(Peak(Span(again + 0.1 + 0.0201, again + 0.2)), 0.0f);
    engine.End();
}

TEST_F(LiveEngineTest, ControllersReachExpressionsWithinAPeriod) {
    Begin(LiveBankPatch());
    Play(0.2, {NoteOn(0, 69, 127, 0)});
    Play(0.2, {Control(0, 7, 127, 0)});
    EXPECT_GT(Peak(Span(0.1, 0.2)), 0.4f);
    EXPECT_LT(Peak(Span(0.2 + kPeriod / kRate, 0.4)), 1e-6f);
    Play(0.2, {Control(0, 7, 0, 0)});
    EXPECT_GT(Peak(Span(0.45, 0.6)), 0.4f);
    engine.End();
}

TEST_F(LiveEngineTest, ChannelsPlayTheBanksThePatchSays) {
    // Channel 2 plays no bank, channel 3 bank 0; the rest the default 0.
    Begin(LiveBankPatch("MIDIBANKS 0 -1 0 5 0 0 0 0 0 0 0 0 0 0 0 0\r\n"));
    Play(0.2, {NoteOn(1, 69, 127, 0), NoteOn(3, 69, 127, 0)});
    EXPECT_EQ(Peak(played), 0.0f);
    Play(0.2, {NoteOn(15, 69, 127, 0)});
    EXPECT_GT(Peak(Span(0.25, 0.4)), 0.4f);
    engine.End();

    // The line is written back, and only for a patch that has one.
    EXPECT_NE(SavedText(session.RootPatch()).find("MIDIBANKS 0 -1 0 5 0 0"), std::string::npos);
    PatchSession plain;
    plain.LoadDocument(LiveBankPatch());
    EXPECT_EQ(SavedText(plain.RootPatch()).find("MIDIBANKS"), std::string::npos);
}

// The polyphony limit's line: written only when there is a limit, read in
// either order beside the MIDI banks; what is no count above 0 is none.
TEST(LivePatchLines, ThePolyphonyLimitIsSavedBesideTheMidiBanks) {
    struct Case {
        std::string lines;
        int32_t voices;
        const char* saved;  // the lines a save writes after OUTPUT
    };
    const Case cases[] = {
        {"", 0, ""},
        {"MIDIVOICES 12\r\n", 12, "MIDIVOICES 12\r\n"},
        {"MIDIVOICES 0\r\n", 0, ""},
        {"MIDIVOICES -3\r\n", 0, ""},
        {"MIDIVOICES many\r\n", 0, ""},
        {"MIDIVOICES 99999\r\n", 8192, "MIDIVOICES 8192\r\n"},
        {"MIDIVOICES 4\r\nMIDIBANKS 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2\r\n", 4,
         "MIDIBANKS 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2\r\nMIDIVOICES 4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        PatchSession s;
        s.LoadDocument(LiveBankPatch(c.lines));
        auto* out = static_cast<OutModule*>(s.RootPatch()->FindOutput());
        EXPECT_EQ(out->midiVoices, c.voices);
        // The bank after the lines is read whole.
        EXPECT_EQ(s.RootPatch()->Count(), 2);
        const std::string saved = SavedText(s.RootPatch());
        const size_t from = saved.find("x.wav\r\n") + 7;
        EXPECT_EQ(saved.substr(from, saved.find("MOD mHammerbank2") - from), c.saved);
    }
    // A patch without a limit saves the bytes it was loaded from.
    PatchSession plain;
    plain.LoadDocument(LiveBankPatch());
    EXPECT_EQ(SavedText(plain.RootPatch()), LiveBankPatch());
}

// The polyphony limit: past it the key MIDI struck longest ago is released
// (its 20 ms release); keys on their release already do not count.
TEST_F(LiveEngineTest, PastThePolyphonyLimitTheOldestKeyIsReleased) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<MidiMessage> notes;  // 10 ms apart
        std::vector<int> sounding;       // keys sounding 50 ms after the last
    };
    const Case cases[] = {
        {"no limit", "", {NoteOn(0, 60, 100, 0), NoteOn(0, 64, 100, 0), NoteOn(0, 67, 100, 0)}, {60, 64, 67}},
        {"two keys", "MIDIVOICES 2\r\n",
         {NoteOn(0, 60, 100, 0), NoteOn(0, 64, 100, 0), NoteOn(0, 67, 100, 0)}, {64, 67}},
        {"a key struck again is new", "MIDIVOICES 2\r\n",
         {NoteOn(0, 60, 100, 0), NoteOn(0, 64, 100, 0), NoteOn(0, 60, 100, 0), NoteOn(0, 67, 100, 0)}, {60, 67}},
        {"a released key does not count", "MIDIVOICES 2\r\n",
         {NoteOn(0, 60, 100, 0), NoteOn(0, 64, 100, 0), NoteOff(0, 64, 0), NoteOn(0, 67, 100, 0)}, {60, 67}},
        {"the pedal's keys count", "MIDIVOICES 1\r\n",
         {Control(0, 64, 127, 0), NoteOn(0, 60, 100, 0), NoteOff(0, 60, 0), NoteOn(0, 64, 100, 0)}, {64}},
        {"over all banks", "MIDIBANKS 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\r\nMIDIVOICES 2\r\n",
         {NoteOn(0, 60, 100, 0), NoteOn(1, 61, 100, 0), NoteOn(0, 67, 100, 0)}, {61, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        played.clear();
        std::string text = LiveBankPatch(c.line);
        // A second bank, number 1, beside the first.
        text.replace(text.find("MODS 2"), 6, "MODS 3");
        text.replace(text.find("IN mHammerbank2 -> sig\r\n"), 24, "IN mHammerbank2 -> sig\r\nIN mHammerbank3 -> sig\r\n");
        std::string second = text.substr(text.find("MOD mHammerbank2"));
        second.replace(second.find("mHammerbank2"), 12, "mHammerbank3");
        second.replace(second.find("HAMBN 0"), 7, "HAMBN 1");
        text += second;
        Begin(text);
        std::vector<MidiMessage> notes = c.notes;
        for (size_t i = 0; i < notes.size(); i++) notes[i].frame = int32_t(480 * i);
        Play(0.05 + 0.01 * double(notes.size()), notes);
        std::vector<int> sounding;
        for (HammerVoice* voices : session.Run().hammerBanks)
            for (int key = 0; voices && key < kHammerKeyCount; key++)
                if (voices[key].amplitude > 0.0) sounding.push_back(key);
        std::sort(sounding.begin(), sounding.end());
        EXPECT_EQ(sounding, c.sounding);
        engine.End();
    }
}

// Reset All Controllers (121) puts the wheels and pedals at rest and the
// expression pedal at full; other controllers keep their values.
TEST_F(LiveEngineTest, ResetAllControllersPutsWheelsAndPedalsAtRest) {
    const MidiMessage moved[] = {
        MidiMessage{0, 0xE0, 0, 96}, MidiMessage{0, 0xD0, 100, 0}, Control(0, 1, 100, 0), Control(0, 11, 20, 0),
        Control(0, 64, 127, 0),      Control(0, 67, 127, 0),       Control(0, 7, 64, 0),  Control(0, 10, 32, 0),
        Control(0, 91, 100, 0),
    };
    struct Case {
        const char* expression;
        double before, after;
    };
    const Case cases[] = {
        {"bend", 4096.0 / 8191.0, 0.0}, {"press", 100.0 / 127.0, 0.0}, {"cc1", 100.0 / 127.0, 0.0},
        {"cc11", 20.0 / 127.0, 1.0},    {"cc64", 1.0, 0.0},             {"cc67", 1.0, 0.0},
        {"cc7", 64.0 / 127.0, 64.0 / 127.0}, {"cc10", 32.0 / 127.0, 32.0 / 127.0}, {"cc91", 100.0 / 127.0, 100.0 / 127.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Begin("MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mExp2 -> sig\r\nOUTPUT 10 48000 0 0 0 x.wav\r\n"
              "MOD mExp2 exp (320 72 352 104)\r\nEXP " + std::string(c.expression) + "\r\n");
        float out[kPeriod];
        engine.Process(out, kPeriod, moved, int(sizeof moved / sizeof moved[0]));
        EXPECT_FLOAT_EQ(out[kPeriod - 1], float(c.before));
        // On any channel.
        const MidiMessage reset = Control(3, 121, 0, 0);
        engine.Process(out, kPeriod, &reset, 1);
        EXPECT_FLOAT_EQ(out[kPeriod - 1], float(c.after));
        engine.End();
    }
    // The sustain pedal comes up: the keys it held are released.
    played.clear();
    Begin(LiveBankPatch());
    Play(0.2, {Control(0, 64, 127, 0), NoteOn(0, 69, 127, 0), NoteOff(0, 69, 10)});
    EXPECT_EQ(engine.Measure().keysSounding, 1);
    const double reset = Play(0.1, {Control(0, 121, 0, 0)});
    EXPECT_EQ(Peak(Span(reset + 0.021, reset + 0.1)), 0.0f);
    engine.End();
}

TEST_F(LiveEngineTest, ARunWithALengthEndsInSilence) {
    session.LoadDocument(LiveBankPatch());
    LiveSettings settings;
    settings.rate = kRate;
    settings.maxPeriod = kPeriod;
    settings.seconds = 0.1;
    ASSERT_EQ(engine.Begin(settings), "");
    Play(0.2, {NoteOn(0, 69, 127, 0)});
    EXPECT_TRUE(engine.Measure().ended);
    EXPECT_GT(Peak(Span(0.05, 0.1)), 0.4f);
    EXPECT_EQ(Peak(Span(0.1, 0.2)), 0.0f);
    engine.End();
    // The Output module keeps its own settings.
    auto* out = static_cast<OutModule*>(session.RootPatch()->FindOutput());
    EXPECT_EQ(out->duration, 10.0);
    EXPECT_EQ(out->sampleRate, 48000.0);
}

// Any rate a device has, far outside the Output module's range for files;
// only one no run can compute is refused.
TEST(LiveEngineRates, AnyDeviceRateFrom8000To192000PlaysItsKeysInTune) {
    for (const double rate : {8000.0, 22050.0, 96000.0, 176400.0, 192000.0}) {
        PatchSession session;
        session.LoadDocument(LiveBankPatch());
        LiveEngine engine(session);
        LiveSettings settings;
        settings.rate = rate;
        settings.maxPeriod = kPeriod;
        ASSERT_EQ(engine.Begin(settings), "") << rate;
        std::vector<float> played;
        const MidiMessage on = NoteOn(0, 69, 127, 0);
        for (int i = 0; i < int(0.3 * rate) / kPeriod; i++) {
            float out[kPeriod];
            engine.Process(out, kPeriod, &on, i == 0 ? 1 : 0);
            played.insert(played.end(), out, out + kPeriod);
        }
        engine.End();
        const std::vector<float> tail(played.begin() + int64_t(0.1 * rate), played.end());
        EXPECT_NEAR(Frequency(tail, rate), 440.0, 1.0) << rate;
        // The attack overshoots by one of its steps: 1/7 of the level at 8000 Hz.
        EXPECT_NEAR(Peak(tail), 0.5, 0.08) << rate;
    }
    for (const double rate : {0.0, -48000.0, 0.5, 1e12, std::nan("")}) {
        PatchSession session;
        session.LoadDocument(LiveBankPatch());
        LiveEngine engine(session);
        LiveSettings settings;
        settings.rate = rate;
        EXPECT_NE(engine.Begin(settings).find("no run can compute"), std::string::npos) << rate;
    }
}

TEST_F(LiveEngineTest, BendPressureAndControllersReadAsTheirScaledValues) {
    // The Output module sums what an Expression module says: the control.
    const std::string patch = "MODS 2\r\n"
                              "MOD mOut1 out (430 120 462 152)\r\n"
                              "IN mExp2 -> sig\r\n"
                              "OUTPUT 10 48000 0 0 0 x.wav\r\n"
                              "MOD mExp2 exp (320 72 352 104)\r\n"
                              "EXP bend + 10*press + 100*cc1\r\n";
    Begin(patch);
    struct Case {
        MidiMessage message;
        double value;
    };
    const Case cases[] = {
        {MidiMessage{0, 0xE0, 0, 0}, -1.0},                     // bend full down
        {MidiMessage{0, 0xE3, 0, 64}, 0.0},                     // at rest, any channel
        {MidiMessage{0, 0xE0, 127, 127}, 1.0},                  // full up
        {MidiMessage{0, 0xE0, 0, 96}, 4096.0 / 8191.0},         // half up
        {MidiMessage{0, 0xD5, 127, 0}, 1.0 + 10.0},             // pressure, bend still up
        {MidiMessage{0, 0xB0, 1, 64}, 1.0 + 10.0 + 6400.0 / 127.0},
    };
    for (const Case& c : cases) {
        float out[kPeriod];
        engine.Process(out, kPeriod, &c.message, 1);
        EXPECT_FLOAT_EQ(out[kPeriod - 1] * 1.0f, float(std::min(c.value, 1.0))) << int(c.message.status);
    }
    engine.End();
}

TEST_F(LiveEngineTest, AScoresNotesStartFromCopiesMadeAheadAndSoundAsInARender) {
    const std::string path = ZUN_EXAMPLES "/score-piece.zun";
    std::string text;
    ASSERT_EQ(ReadTextFile(path.c_str(), &text), 0);
    session.SetDocumentPath(path);
    Begin(text);
    // Fourteen notes start and end on the audio thread; none allocates.
    played.reserve(size_t(10.1 * kRate));
    HeapCounter::allocations = 0;
    HeapCounter::armed = true;
    Play(10.0);
    HeapCounter::armed = false;
    EXPECT_EQ(HeapCounter::allocations, 0);
    EXPECT_GT(Peak(played), 0.1f);
    engine.End();

    // The same ten seconds rendered into memory: the same samples.
    PatchSession render;
    render.SetDocumentPath(path);
    render.LoadDocument(text);
    auto* out = static_cast<OutModule*>(render.RootPatch()->FindOutput());
    out->duration = 10.0;
    out->sampleRate = kRate;
    out->outputKind = OutModule::kMemory;
    ASSERT_EQ(render.StartSynth(), 0);
    std::vector<double> samples(size_t(10.0 * kRate));
    ASSERT_EQ(render.ComputeInto(samples.data(), int32_t(samples.size())), int32_t(samples.size()));
    render.EndSynth();
    size_t differ = 0;
    for (size_t j = 0; j < samples.size(); j++)
        if (played[j] != float(std::clamp(samples[j], -1.0, 1.0))) differ++;
    EXPECT_EQ(differ, 0u);
}

// Edits while the patch plays: LiveEdits compares each new form with what
// plays and hands it to the engine, which takes it at its next period.
class LiveEditsTest : public LiveEngineTest {
protected:
    void Begin(const std::string& text) {
        LiveEngineTest::Begin(text);
        edits.Began(session, text, "");
    }
    // The bank patch with one of its texts changed.
    static std::string Edited(const std::string& from, const std::string& to) {
        std::string text = LiveBankPatch();
        text.replace(text.find(from), from.size(), to);
        return text;
    }
    LiveEdits::Result Update(const std::string& text) {
        LiveEdits::Result r = edits.Update(text);
        Play(double(kPeriod) / kRate);  // the period that takes it
        edits.Collect();
        return r;
    }
    // Peaks of each period from `from` seconds on, for `count` periods.
    std::vector<float> PeriodPeaks(double from, int count) const {
        std::vector<float> peaks;
        const int64_t first = int64_t(from * kRate);
        for (int i = 0; i < count; i++)
            peaks.push_back(Peak(std::vector<float>(played.begin() + first + i * kPeriod,
                                                    played.begin() + first + (i + 1) * kPeriod)));
        return peaks;
    }

    LiveEdits edits{engine, [] { return std::make_unique<PatchSession>(); }};
};

TEST_F(LiveEditsTest, ASettingChangeIsHeardWithinAPeriodAndNothingRestarts) {
    Begin(LiveBankPatch());
    Play(0.3, {NoteOn(0, 69, 127, 0)});
    // A dialog's OK: the bank's waveform at half its level.
    const std::string half = Edited("sin(t*2*pi)", "0.5*sin(t*2*pi)");
    const double at = double(played.size()) / kRate;
    EXPECT_EQ(Update(half).kind, LivePlan::InPlace);
    Play(0.2);
    // Heard from the next period on; the key went on sounding, its tone
    // unchanged: nothing started again.
    const double next = at + double(kPeriod) / kRate;
    EXPECT_NEAR(Peak(Span(next, at + 0.2)), 0.25, 0.02);
    EXPECT_NEAR(Peak(Span(at - 0.05, at)), 0.5, 0.02);
    EXPECT_NEAR(Frequency(Span(at - 0.1, at + 0.2), kRate), 440.0, 0.5);
    EXPECT_EQ(engine.Measure().keysSounding, 1);
    // Undo: the text before, in place again.
    const double back = double(played.size()) / kRate;
    EXPECT_EQ(Update(LiveBankPatch()).kind, LivePlan::InPlace);
    Play(0.2);
    EXPECT_NEAR(Peak(Span(back + double(kPeriod) / kRate, back + 0.2)), 0.5, 0.02);
    // A module moved changes nothing that sounds.
    std::string moved = LiveBankPatch();
    moved.replace(moved.find("(320 72 352 104)"), 16, "(300 90 332 122)");
    EXPECT_EQ(Update(moved).kind, LivePlan::Unchanged);
    edits.Stopped();
    engine.End();
    edits.Ended();
}

TEST_F(LiveEditsTest, ANewModuleRebuildsBetweenPeriodsAndHeldKeysGoOn) {
    Begin(LiveBankPatch());
    Play(0.3, {NoteOn(0, 69, 127, 0), Control(0, 64, 127, 10), NoteOn(0, 60, 127, 20), NoteOff(0, 60, 30)});
    // An oscillator added and linked into the Output module beside the bank.
    std::string added = LiveBankPatch();
    added.replace(added.find("MODS 2"), 6, "MODS 3");
    added.replace(added.find("IN mHammerbank2 -> sig\r\n"), 24, "IN mHammerbank2 -> sig\r\nIN mOsc3 -> sig\r\n");
    added += "MOD mOsc3 osc (200 72 232 104)\r\nOSCI 0\r\nOSCF 1000\r\nOSCA 0.1\r\nOSCP 0\r\n";
    const double at = double(played.size()) / kRate;
    const LiveEdits::Result r = Update(added);
    EXPECT_EQ(r.kind, LivePlan::Rebuild);
    EXPECT_FALSE(r.refused) << r.why;
    Play(0.3);
    // No period silent: the old run fades out as the new one comes in, with
    // the key down and the key the pedal holds struck again.
    for (float peak : PeriodPeaks(at, 40)) EXPECT_GT(peak, 0.3f);
    EXPECT_EQ(engine.Measure().keysSounding, 2);
    // Nothing sticks: key up and pedal up end both keys.
    const double off = Play(0.3, {NoteOff(0, 69, 0), Control(0, 64, 0, 0)});
    EXPECT_EQ(engine.Measure().keysSounding, 0);
    EXPECT_LT(Peak(Span(off + 0.03, off + 0.3)), 0.11f);  // the oscillator alone
    edits.Stopped();
    engine.End();
    edits.Ended();
}

TEST_F(LiveEditsTest, AnEditThatCannotPlayLeavesTheOldPatchPlaying) {
    Begin(LiveBankPatch());
    Play(0.1, {NoteOn(0, 69, 127, 0)});
    const LiveEdits::Result r = Update("not a patch");
    EXPECT_TRUE(r.refused);
    EXPECT_FALSE(r.why.empty());
    const double at = Play(0.2);
    EXPECT_NEAR(Frequency(Span(at, at + 0.2), kRate), 440.0, 2.0);
    // The next good edit is compared with what plays, not with the refused one.
    EXPECT_EQ(Update(Edited("HAMBA 0.5", "HAMBA 0.25")).kind, LivePlan::InPlace);
    edits.Stopped();
    engine.End();
    edits.Ended();
}

TEST(MidiBytes, OnlyChannelMessagesOfTheirLengthAreRead) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool read;
        uint8_t data2;
    };
    const Case cases[] = {
        {{0x90, 60, 100}, true, 100}, {{0x80, 60, 0}, true, 0},  {{0xC0, 5}, true, 0},   {{0xD0, 90}, true, 0},
        {{0x90, 60}, false, 0},       {{0xF8}, false, 0},       {{0xF0, 1, 2}, false, 0}, {{60, 100}, false, 0},
        {{0xB0, 0xFF, 0xFF}, true, 0x7F},
    };
    for (const Case& c : cases) {
        MidiMessage m;
        EXPECT_EQ(ReadMidiMessage(c.bytes.data(), c.bytes.size(), 7, &m), c.read) << int(c.bytes[0]);
        if (c.read) {
            EXPECT_EQ(m.frame, 7);
            EXPECT_EQ(m.data2, c.data2);
            EXPECT_LT(m.data1, 128);
        }
    }
}

}  // namespace
