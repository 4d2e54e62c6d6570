// The Random Score: the notes it generates from its expressions, the order
// in which it draws its random numbers, and its RSCO lines.
#include "tests/support/test_random.h"
#include "scores/rscore_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "modules/exp_module.h"
#include "tests/support/log_capture.h"

namespace {

// A generated note as the score keeps it.
struct Generated {
    int instrument;
    double start, duration;
    std::vector<double> p;  // p4 onwards
};

// A Random Score in a root patch of `seconds`, started the way a run starts
// it (the Output module as caller); its notes in start order.
struct RandomRig {
    // The root patch's first module is taken as the Output, and root->duration is the run length
    // its callers see as p3. With the default count text "p3 + 1" and 2 seconds, the score makes 3
    // events.
    explicit RandomRig(double seconds = 2.0) {
        root = editor.RootPatch();
        root->duration = seconds;
        out = root->At(0);
        score = static_cast<RScoreModule*>(root->AddModule(kRScore));
        out->AddLink(score, 0);
    }
    // Text 0 is the event count, k the text of p-field k.
    void Set(int row, const char* text) {
        // Row 0 is the event count and row k is pfields[k - 1], so row 16 reaches the last
        // p-field. Callers pass only rows 0 to 16.
        score->SetParamText(row == 0 ? score->eventCount : score->pfields[row - 1], text);
    }
    std::vector<Generated> Generate() {
        // The notes exist only between the score's StartSynthesis and EndSynthesis, so they are
        // copied out in between.
        out->StartSynthesis(out);
        score->StartSynthesis(out);
        std::vector<Generated> notes;
        // All sections are flattened into one list. Within a section the notes are already in
        // start order.
        for (int s = 0; s < score->sectionCount; s++) {
            const ScoreSection* section = score->sections[s];
            for (int n = 0; n < section->noteCount; n++) {
                const ScoreNote* note = section->notes[n];
                // PFields() starts at p4 and n counts the p-fields the note carries, so
                // Generated.p holds exactly those.
                notes.push_back({note->instrument, note->start, note->duration,
                                 std::vector<double>(note->PFields(), note->PFields() + note->n)});
            }
        }
        // Kept before EndSynthesis so a test can still check the section count after the score has
        // ended.
        sections = score->sectionCount;
        score->EndSynthesis();
        return notes;
    }
    std::string Saved() {
        PatchArchive ar = PatchArchive::ForWriting(&editor);
        score->SaveLines(ar);
        std::string text = ar.Text();
        return text.substr(text.find("\r\n") + 2);  // without the MOD line
    }

    PatchSession editor{nullptr};
    // Declared after editor because it is initialised from editor.Draws().random. Members are
    // built in declaration order, so moving it above editor would read an unbuilt session.
    UseTestGenerator draws{editor.Draws().random};
    Patch* root = nullptr;
    SynthModule* out = nullptr;
    RScoreModule* score = nullptr;
    int sections = 0;
};

struct GenerateCase {
    const char* name;
    double seconds;
    std::vector<std::pair<int, const char*>> texts;  // row (0 the count, k p-field k), text
    // The exact number of notes the run must produce, checked before check runs.
    size_t events;
    size_t carried;  // p-fields after p3 on every note
    // Receives the notes in start order; Times relies on that order and Instruments does not.
    std::function<void(const std::vector<Generated>&)> check;
};
// Lets gtest print only the case name when a parameterised case fails.
void PrintTo(const GenerateCase& c, std::ostream* os) { *os << c.name; }

class RandomGenerate : public ::testing::TestWithParam<GenerateCase> {};

TEST_P(RandomGenerate, MakesTheNotesItsExpressionsGive) {
    const GenerateCase& c = GetParam();
    RandomRig rig(c.seconds);
    for (const auto& [row, text] : c.texts) rig.Set(row, text);
    std::vector<Generated> notes = rig.Generate();
    // A Random Score produces a single section, whatever its texts.
    EXPECT_EQ(rig.sections, 1);
    ASSERT_EQ(notes.size(), c.events);
    // Every note carries the same number of p-fields: the highest p-field whose text is not
    // exactly "0", less three.
    for (const Generated& note : notes) EXPECT_EQ(note.p.size(), c.carried);
    c.check(notes);
}

// Starts and durations, in start order.
std::function<void(const std::vector<Generated>&)> Times(std::vector<double> starts, std::vector<double> durations) {
    // Indexes starts[i] and durations[i] for each note, so both lists need at least `events`
    // entries. Values are compared exactly because these expressions yield whole or halved
    // numbers.
    return [starts, durations](const std::vector<Generated>& notes) {
        for (size_t i = 0; i < notes.size(); i++) {
            EXPECT_EQ(notes[i].start, starts[i]) << "note " << i;
            EXPECT_EQ(notes[i].duration, durations[i]) << "note " << i;
        }
    };
}
std::function<void(const std::vector<Generated>&)> Instruments(std::vector<int> want) {
    // The instruments are sorted before comparing, so `want` must be given in ascending order.
    return [want](const std::vector<Generated>& notes) {
        std::vector<int> got;
        for (const Generated& note : notes) got.push_back(note.instrument);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomGenerate,
    ::testing::Values(
        GenerateCase{"Defaults_TwoSeconds", 2.0, {}, 3, 2,
                     [](const std::vector<Generated>& notes) {
                         for (const Generated& note : notes) {
                             EXPECT_EQ(note.instrument, 1);
                             // The default p2 "?*(p3-1)" with p3 = 2 puts starts between 0 and 1.
                             EXPECT_GT(note.start, 0.0);
                             EXPECT_LT(note.start, 1.0);
                             // The default p3 "0.5+?*0.5" keeps durations between 0.5 and 1.
                             EXPECT_GT(note.duration, 0.5);
                             EXPECT_LT(note.duration, 1.0);
                             EXPECT_GT(note.p[0], 0.25);
                             EXPECT_LT(note.p[0], 0.5);
                             // The default p5 "55*2**(?*4.0)" spans 55 up to 55 * 2**4 = 880.
                             EXPECT_GT(note.p[1], 55.0);
                             EXPECT_LT(note.p[1], 880.0);
                         }
                     }},
        // Every event evaluates p16: "i + 1" gives each its own number.
        GenerateCase{"P16SetCarriesEveryPField", 2.0, {{16, "i + 1"}}, 3, 13,
                     [](const std::vector<Generated>& notes) {
                         // p has 13 entries, p4 to p16. p6 to p15 keep their default "0", and
                         // p[12] is p16, where "i + 1" gives 1, 2 and 3.
                         std::vector<double> last;
                         for (const Generated& note : notes) {
                             for (int k = 6; k <= 15; k++) EXPECT_EQ(note.p[k - 4], 0.0) << "p" << k;
                             last.push_back(note.p[12]);
                         }
                         // Sorted because the notes come in start order, not event order.
                         std::sort(last.begin(), last.end());
                         EXPECT_EQ(last, (std::vector<double>{1, 2, 3}));
                     }},
        GenerateCase{"AllPFieldsZeroCarryNone",
                     2.0,
                     {{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}},
                     3,
                     0,
                     [](const std::vector<Generated>& notes) {
                         // p1 "0" makes every note instrument 0. With every p-field "0", no
                         // p-field after p3 is carried.
                         for (const Generated& note : notes) EXPECT_EQ(note.instrument, 0);
                     }},
        GenerateCase{"StartsAtTheEventIndex", 5.0, {{0, "4"}, {2, "i"}, {3, "1"}}, 4, 2,
                     Times({0, 1, 2, 3}, {1, 1, 1, 1})},
        // No event lasts beyond the run: p3 becomes the run's length less
        // p2, which is negative for a start beyond it.
        GenerateCase{"DurationsClippedToTheRun", 2.0, {{0, "4"}, {2, "i"}, {3, "1"}}, 4, 2,
                     Times({0, 1, 2, 3}, {1, 1, 0, -1})},
        GenerateCase{"NoteTimeIsTheEventIndexToo", 9.0, {{0, "3"}, {2, "n * 2"}, {3, "0.5"}}, 3, 2,
                     Times({0, 2, 4}, {0.5, 0.5, 0.5})},
        GenerateCase{"CountTruncatedTowardZero", 2.0, {{0, "2.9"}}, 2, 2, [](const std::vector<Generated>&) {}},
        GenerateCase{"CountOfZeroGeneratesNothing", 2.0, {{0, "0"}}, 0, 2, [](const std::vector<Generated>&) {}},
        GenerateCase{"NegativeCountGeneratesNothing", 2.0, {{0, "-3"}}, 0, 2, [](const std::vector<Generated>&) {}},
        GenerateCase{"InstrumentTruncatedTowardZero", 2.0, {{0, "3"}, {1, "1.5 - i * 1.5"}}, 3, 2,
                     Instruments({-1, 0, 1})}),
    [](const auto& info) { return std::string(info.param.name); });

// Park–Miller as the generator's own definition gives it, written out here
// so the test does not lean on the engine's code.
class MinimalStandard {
public:
    explicit MinimalStandard(int32_t seed) : state(seed) {}
    double Uniform() {
        // The product is formed in 64 bits because 16807 times a state near 2147483646 is about
        // 3.6e13, far beyond int32.
        state = int32_t((int64_t(16807) * state) % 2147483647);
        return state * 4.656612875245797e-10;
    }

private:
    int32_t state;
};

TEST(RandomScore, DrawsItsRandomNumbersInTheOrderOfItsExpressions) {
    RandomRig rig(10.0);
    rig.Set(0, "2 + ?*3");
    rig.Set(1, "1");
    rig.Set(2, "?*4");
    rig.Set(3, "?");
    // Every note's p4 must equal fixedP4, which the loop below reuses instead of drawing again.
    rig.Set(4, "[?]");  // fixed per note: drawn in the start pass only
    rig.Set(5, "?*100");
    rig.Set(6, "n * 10");
    rig.Set(7, "i");
    // Setting p16 makes p6 to p15 carried as "0", so each note has 13 p-fields.
    rig.Set(16, "?");
    const int32_t seed = 987654321;

    // The start pass: the count, then p1 .. p16, each text with "?" once.
    MinimalStandard g(seed);
    // This first evaluation of the count draws a number that decides nothing. p1 "1", p6 "n * 10"
    // and p7 "i" draw nothing at all.
    g.Uniform();  // count
    g.Uniform();  // p2
    g.Uniform();  // p3
    double fixedP4 = g.Uniform();
    g.Uniform();  // p5
    g.Uniform();  // p16
    // The count is evaluated again after the start pass, and this draw sets the number of events.
    // For example, a draw of 0.7 gives int(2 + 2.1) = 4.
    int events = int(2 + g.Uniform() * 3);
    std::vector<Generated> want;
    // Each event draws in p-field order: p2, p3, p5 and then p16. p4 is not drawn again.
    for (int i = 0; i < events; i++) {
        Generated note{1, 0.0, 0.0, std::vector<double>(13, 0.0)};
        note.start = g.Uniform() * 4;
        note.duration = g.Uniform();
        note.p[0] = fixedP4;
        note.p[1] = g.Uniform() * 100;
        // n and i both give the event index, so p6 is 0, 10, 20 and so on.
        note.p[2] = i * 10.0;
        note.p[3] = i;
        note.p[12] = g.Uniform();
        want.push_back(note);
    }
    // stable_sort keeps the generation order for notes with equal starts, as the score does.
    std::stable_sort(want.begin(), want.end(), [](const Generated& a, const Generated& b) { return a.start < b.start; });

    // The expected notes come from their own generator. Seeding the engine with the same seed just
    // before Generate makes both draw the same sequence.
    SeedRandom(seed);
    std::vector<Generated> got = rig.Generate();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(got[i].instrument, 1);
        // Compared within a few ulps, because the engine reaches the same values by its own
        // arithmetic.
        EXPECT_DOUBLE_EQ(got[i].start, want[i].start);
        EXPECT_DOUBLE_EQ(got[i].duration, want[i].duration);
        ASSERT_EQ(got[i].p.size(), 13u);
        for (size_t k = 0; k < 13; k++) EXPECT_DOUBLE_EQ(got[i].p[k], want[i].p[k]) << "p" << k + 4;
    }
}

TEST(RandomScore, ContextLengthIsTheCallersP3) {
    // Inside an instrument the score's caller answers with its note: p3 is
    // the note's length, so "p3 + 1" events fit in it.
    RandomRig rig;
    struct NoteContext : SynthModule {
        explicit NoteContext(Patch* p) : SynthModule(kExp, p, 0, 0) {}
        // The note context answers p3 = 4, so the default count "p3 + 1" gives 5 events.
        double GetPField(int n) override { return n == 3 ? 4.0 : 0.0; }
    } context(rig.root);
    rig.Set(2, "i");
    rig.Set(3, "3");
    // The context, not the Output, is the caller here, so the Output is never started.
    rig.score->StartSynthesis(&context);
    ASSERT_EQ(rig.score->sectionCount, 1);
    const ScoreSection* section = rig.score->sections[0];
    ASSERT_EQ(section->noteCount, 5);
    // Starts are 0 to 4 and each p3 of 3 is clipped to 4 - start, giving durations 3, 3, 2, 1 and
    // 0.
    for (int i = 0; i < 5; i++) EXPECT_EQ(section->notes[i]->duration, std::min(3.0, 4.0 - i)) << "note " << i;
    rig.score->EndSynthesis();
}

struct SaveCase {
    const char* name;
    std::vector<std::pair<int, const char*>> texts;
    std::string lines;  // after the MOD line
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class RandomSave : public ::testing::TestWithParam<SaveCase> {};

// RSCO announces how many RSCOk lines follow: up to the highest p-field whose text is not exactly
// "0".
TEST_P(RandomSave, WritesTheSignificantPFields) {
    const SaveCase& c = GetParam();
    RandomRig rig;
    for (const auto& [row, text] : c.texts) rig.Set(row, text);
    EXPECT_EQ(rig.Saved(), c.lines);
}

// With p16 set, all 16 lines are written, and p6 to p15 appear with their "0".
std::string SixteenLines() {
    std::string text = "RSCO 16\r\nRSCON p3 + 1\r\nRSCO1 1\r\nRSCO2 ?*(p3-1)\r\nRSCO3 0.5+?*0.5\r\n"
                       "RSCO4 0.25 + ?*0.25\r\nRSCO5 55*2**(?*4.0)\r\n";
    for (int k = 6; k <= 15; k++) text += "RSCO" + std::to_string(k) + " 0\r\n";
    return text + "RSCO16 1\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomSave,
    ::testing::Values(SaveCase{"Defaults", {},
                               "RSCO 5\r\nRSCON p3 + 1\r\nRSCO1 1\r\nRSCO2 ?*(p3-1)\r\nRSCO3 0.5+?*0.5\r\n"
                               "RSCO4 0.25 + ?*0.25\r\nRSCO5 55*2**(?*4.0)\r\n"},
                      SaveCase{"P16Set", {{16, "1"}}, SixteenLines()},
                      SaveCase{"AllZero", {{1, "0"}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}},
                               "RSCO 0\r\nRSCON p3 + 1\r\n"},
                      // Only exactly "0" counts as unset.
                      SaveCase{"ZeroWrittenOtherwiseCounts", {{4, "0"}, {5, "0.0"}},
                               "RSCO 5\r\nRSCON p3 + 1\r\nRSCO1 1\r\nRSCO2 ?*(p3-1)\r\nRSCO3 0.5+?*0.5\r\n"
                               "RSCO4 0\r\nRSCO5 0.0\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
    const char* name;
    std::string lines;                 // the module's own lines, then a Mixer's MOD line
    const char* count;                 // the event count text after loading
    std::vector<std::string> pfields;  // p1 .. p16 after loading
    const char* logged;                // a line the log must hold, or ""
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class RandomLoad : public ::testing::TestWithParam<LoadCase> {};

// The Mixer's MOD line follows the module's own lines. Three modules read and no ignored lines
// show that the reader took every RSCO line and stopped at the next MOD.
TEST_P(RandomLoad, ReadsItsLinesAndSetsTheRestToZero) {
    const LoadCase& c = GetParam();
    LogCapture log;
    PatchSession editor(nullptr);
    std::string text = "MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nOUTPUT 2 22050 0 0 0 x.wav\r\n"
                       "MOD mRscore2 rscore (300 120 332 152)\r\n" +
                       c.lines + "MOD mMix3 mix (10 10 42 42)\r\n";
    PatchArchive ar = PatchArchive::ForReading(text, &editor);
    LoadReport report = editor.RootPatch()->Load(ar);
    EXPECT_EQ(report.modulesRead, 3);
    EXPECT_EQ(report.linesIgnored, 0) << log.Text();
    // The Random Score is the second module in the text, after the Output.
    auto* score = static_cast<RScoreModule*>(editor.RootPatch()->At(1));
    ASSERT_EQ(score->typeCode, kRScore);
    EXPECT_STREQ(score->eventCount.text, c.count);
    for (int k = 1; k <= kRandomPFields; k++) EXPECT_EQ(score->pfields[k - 1].text, c.pfields[k - 1]) << "p" << k;
    // An empty `logged` means the log is not checked.
    if (c.logged[0]) {
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

// Pads to kRandomPFields with "0", the text that loading gives to any p-field the file does not
// list.
std::vector<std::string> PFieldTexts(std::vector<std::string> first) {
    first.resize(kRandomPFields, "0");
    return first;
}

// For example, (1, 2, "0.") gives "RSCO1 0.1" and "RSCO2 0.2", each ending in CRLF.
std::string NumberedLines(int from, int to, const std::string& prefix) {
    std::string text;
    for (int k = from; k <= to; k++) text += "RSCO" + std::to_string(k) + " " + prefix + std::to_string(k) + "\r\n";
    return text;
}

std::vector<std::string> NumberedTexts(int count, const std::string& prefix) {
    std::vector<std::string> texts;
    for (int k = 1; k <= count; k++) texts.push_back(prefix + std::to_string(k));
    return PFieldTexts(texts);
}

// In OldForm, "RSCO#" carries the event count and no RSCO line announces a number, yet all eight
// RSCOk lines are read.
INSTANTIATE_TEST_SUITE_P(
    Cases, RandomLoad,
    ::testing::Values(
        // The defaults of p4 and p5 become "0" too: the file says m is 3.
        LoadCase{"ThreeLines", "RSCO 3\r\nRSCON 7\r\nRSCO1 2\r\nRSCO2 i\r\nRSCO3 ?\r\n", "7", PFieldTexts({"2", "i", "?"}),
                 ""},
        LoadCase{"OldForm", "RSCO# 10\r\n" + NumberedLines(1, 8, "0.") , "10", NumberedTexts(8, "0."), ""},
        LoadCase{"SixteenLines", "RSCO 16\r\nRSCON 4\r\n" + NumberedLines(1, 16, "1+"), "4", NumberedTexts(16, "1+"),
                 ""},
        LoadCase{"BeyondSixteenReadAndDropped", "RSCO 18\r\nRSCON 4\r\n" + NumberedLines(1, 18, "2*"), "4",
                 NumberedTexts(16, "2*"), "the file announces 18 p-field lines; a Random Score holds 16"},
        LoadCase{"NoneAnnounced", "RSCO 0\r\nRSCON 5\r\n", "5", PFieldTexts({}), ""},
        // A file without the lines keeps the defaults.
        LoadCase{"NoLines", "", "p3 + 1",
                 PFieldTexts({"1", "?*(p3-1)", "0.5+?*0.5", "0.25 + ?*0.25", "55*2**(?*4.0)"}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RandomScore, PlaysItsNotesThroughTheScorePlayer) {
    // The generated notes are played like any score's: here two notes of an
    // instrument that outputs its p4, at 0 .. 1 s and 1 .. 2 s.
    RandomRig rig(3.0);
    // Two events: p2 "i" starts them at 0 and 1 s and p3 "1" makes each last 1 s. p4 gives 0.25
    // and 0.5, and p5 "0" leaves p4 as the only p-field carried.
    rig.Set(0, "2");
    rig.Set(2, "i");
    rig.Set(3, "1");
    rig.Set(4, "0.25 + i/4");
    rig.Set(5, "0");
    auto* instrument = static_cast<ExpModule*>(rig.root->AddModule(kExp));
    instrument->SetParamText(instrument->expression, "p4");
    rig.score->AddLink(instrument, 0);
    // The session is put into Synthesizing before StartAll and back to Idle before EndAll, as a
    // run does.
    rig.editor.Run().state = PatchSession::Synthesizing;
    rig.root->StartAll(rig.out);
    std::vector<double> samples;
    // Thirty samples at 10 per second cover 0 to 2.9 s. Sample i is evaluated at i / 10 s.
    for (int i = 0; i < 30; i++) samples.push_back(rig.out->EvaluateAt(nullptr, i / 10.0));
    rig.editor.Run().state = PatchSession::Idle;
    rig.root->EndAll();
    // Samples 0 to 9 hold the first note's 0.25 and 10 to 19 the second's 0.5. From 2 s no note
    // sounds, so the rest are 0.
    for (int i = 0; i < 30; i++) EXPECT_EQ(samples[i], i < 10 ? 0.25 : i < 20 ? 0.5 : 0.0) << "sample " << i;
}

}  // namespace
