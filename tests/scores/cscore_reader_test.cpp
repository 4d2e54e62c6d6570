// Reading score texts: fields and their carries, statements, tempo, sections,
// and the lines that stop or abort the reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scores/cscore_module.h"
#include "tests/scores/score_rig.h"
#include "tests/support/log_capture.h"

namespace {

// One call to ParseField: the text, the field number, the carry memory set before the call, and
// the value, found flag and number of characters consumed that must result.
struct FieldCase {
    const char* name;
    const char* text;
    int field;
    double carry2, carry3, carryField;  // the memory before reading
    double value;
    int found;
    int consumed;
};

// Worked cases: "+ 1" as p2 gives the previous p2 1.5 plus p3 2.0, that is 3.5, consuming only the
// "+". A dot followed by white space gives the carried 9.0, while ".5" is a number. "1.5e2;x"
// yields 150 but consumes the whole 7-character word. A line end stops the read with nothing
// found, and leading blanks are consumed up to it (3 for "   \n5").
const FieldCase fieldCases[] = {
    {"number", "440 x", 4, 0, 0, 0, 440.0, 1, 3},
    {"leading blanks", "  \t7\r", 1, 0, 0, 0, 7.0, 1, 4},
    {"line end", "\r\n", 1, 0, 0, 5, 0.0, 0, 0},
    {"end of text", "", 1, 0, 0, 5, 0.0, 0, 0},
    {"blanks then line end", "   \n5", 4, 0, 0, 5, 0.0, 0, 3},
    {"plus as p2 follows the previous note", "+ 1", 2, 1.5, 2.0, 1.5, 3.5, 1, 1},
    {"plus elsewhere is a sign", "+1", 3, 1.0, 2.0, 9.0, 1.0, 1, 2},
    {"dot carries", ". 5", 5, 0, 0, 9.0, 9.0, 1, 1},
    {"dot before a digit is a number", ".5", 5, 0, 0, 9.0, 0.5, 1, 2},
    {"word is zero", "abc def", 4, 0, 0, 9.0, 0.0, 1, 3},
    {"number runs to white space", "1.5e2;x y", 4, 0, 0, 0, 150.0, 1, 7},
    {"negative", "-2.5", 4, 0, 0, 0, -2.5, 1, 4},
    {"infinity is a word", "inf", 4, 0, 0, 9.0, 0.0, 1, 3},
    {"no hexadecimal", "0x10", 4, 0, 0, 9.0, 0.0, 1, 4},
    {"beyond a double", "1e999", 4, 0, 0, 9.0, 0.0, 1, 5},
    {"form feed separates", "\f3", 1, 0, 0, 0, 3.0, 1, 2},
    {"dot past the memory is zero", ".", 16, 0, 0, 0, 0.0, 1, 1},
};

// The same carry array is reused across cases, with only slots 2, 3 and the case's field reset
// each time. The value and the found flag start at -1, so a case that fails to write them shows.
TEST(ScoreFields, ReadOneField) {
    double scoreCarry[kCarryFields] = {};
    for (const FieldCase& c : fieldCases) {
        SCOPED_TRACE(c.name);
        scoreCarry[2] = c.carry2;
        scoreCarry[3] = c.carry3;
        // Only fields inside the memory get a starting value; field 16, in the last case, lies
        // past it.
        if (c.field < kCarryFields) scoreCarry[c.field] = c.carryField;
        double value = -1.0;
        int found = -1;
        const char* end = ScoreModule::ParseField(c.text, c.field, &value, &found, scoreCarry);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(end - c.text, c.consumed);
        if (c.found) {
            EXPECT_DOUBLE_EQ(value, c.value);
            if (c.field < kCarryFields) {
                EXPECT_DOUBLE_EQ(scoreCarry[c.field], c.value) << "the field is carried";
            }
        } else if (c.field < kCarryFields) {
            EXPECT_DOUBLE_EQ(scoreCarry[c.field], c.carryField) << "nothing read, nothing carried";
        }
    }
}

// The p-fields are those from p4 on; the failure message numbers them p4, p5 and so on.
struct ExpectedNote {
    int instrument;
    double start, duration;
    std::vector<double> pfields;
};

struct ExpectedSection {
    double length;
    std::vector<ExpectedNote> notes;
};

struct ScoreCase {
    const char* name;
    const char* text;
    std::vector<ExpectedSection> sections;
};

// Both ends are included: Count(4, 18) gives 15 values, p4 to p18.
std::vector<double> Count(double from, double to) {
    std::vector<double> v;
    for (double x = from; x <= to; x += 1) v.push_back(x);
    return v;
}

// The second line of the past-p15 case has 14 dots, p4 to p17. Twelve carry the values 4 to 15,
// and the dots in p16 and p17 read 0, making 14 values.
std::vector<double> CarriedTo15ThenZeros() {
    std::vector<double> v = Count(4, 15);
    v.push_back(0.0);
    v.push_back(0.0);
    return v;
}

// Starts and durations are in seconds, and section lengths are the largest p2 + p3 of a section's
// notes, in beats before any tempo. For example, after "t 2 120" (0.5 s per beat from beat 2), "i1
// 4 1" starts at 2 + (4 − 2) × 0.5 = 3.0 s, lasts 0.5 s, and makes the length 5. An empty text
// still gives one section, of length 0.
const std::vector<ScoreCase>& ScoreCases() {
    static const std::vector<ScoreCase> cases = {
        {"carry of p2 by + and of p4 by .",
         "i1 0 1 0.5 440\ni1 + 1 . 220\n",
         {{2, {{1, 0, 1, {0.5, 440}}, {1, 1, 1, {0.5, 220}}}}}},
        {"tempo 120", "t 0 120\ni1 2 1\n", {{3, {{1, 1.0, 0.5, {}}}}}},
        {"two tempos in one section",
         "t 0 60\ni1 0 4\nt 4 120\ni1 4 4\n",
         {{8, {{1, 0, 4, {}}, {1, 4.0, 2.0, {}}}}}},
        {"tempo from a later beat times later statements only",
         "i1 1 1\nt 2 120\ni1 1 1\ni1 4 1\n",
         {{5, {{1, 1, 1, {}}, {1, 1.5, 0.5, {}}, {1, 3.0, 0.5, {}}}}}},
        {"sections, each with its own length and tempo 60 again",
         "t 0 120\ni1 0 1\ns\ni1 0 2\n",
         {{1, {{1, 0, 0.5, {}}}}, {2, {{1, 0, 2, {}}}}}},
        {"e stops the reading", "i1 0 1\ne\ni1 5 1\n", {{1, {{1, 0, 1, {}}}}}},
        {"comments and function tables are skipped",
         "; head\n# also\nf1 0 4096 10 1\n  i1 0 1\n",
         {{1, {{1, 0, 1, {}}}}}},
        {"words after the fields are p-fields of 0", "i1 0 1 440 abc 3 ; tail\n",
         {{1, {{1, 0, 1, {440, 0, 3, 0, 0}}}}}},
        {"letter with or without a space", "i 2 0 1\ni2 1 1\n", {{2, {{2, 0, 1, {}}, {2, 1, 1, {}}}}}},
        {".5 is a number", "i1 .5 1 .25\n", {{1.5, {{1, 0.5, 1, {0.25}}}}}},
        {"carriage returns alone end lines", "i1 0 1\ri1 1 1\r", {{2, {{1, 0, 1, {}}, {1, 1, 1, {}}}}}},
        // Seconds per beat -1: beats after the base beat fall before it.
        {"negative tempo", "t 0 -60\ni1 -2 1\ni1 1 1\n", {{2, {{1, 2, -1, {}}, {1, -1, -1, {}}}}}},
        {"negative tempo from a later beat",
         "t 0 60\ni1 0 1\nt 2 -30\ni1 3 1\n",
         {{4, {{1, 0, 1, {}}, {1, 0, -2, {}}}}}},
        {"a tempo statement's fields are carried too", "t 3 60\ni . 2 1\n", {{3, {{3, 2, 1, {}}}}}},
        {"p1 is truncated toward zero", "i2.9 0 1\ni-1.5 0 1\n", {{1, {{2, 0, 1, {}}, {-1, 0, 1, {}}}}}},
        {"exponents and signs", "i1 1e-1 2E0 -3\n", {{2.1, {{1, 0.1, 2, {-3}}}}}},
        {"p3 of 0", "i1 0 0\n", {{0, {{1, 0, 0, {}}}}}},
        {"fields past p15 are kept but not carried",
         "i1 0 1 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\ni1 1 1 . . . . . . . . . . . . . .\n",
         {{2, {{1, 0, 1, Count(4, 18)}, {1, 1, 1, CarriedTo15ThenZeros()}}}}},
        {"byte-order mark before the first line", "\xEF\xBB\xBFi1 0 1\n", {{1, {{1, 0, 1, {}}}}}},
        {"no notes", "", {{0, {}}}},
        {"only blank lines and comments", "  \n\t\n; nothing\n", {{0, {}}}},
    };
    return cases;
}

class ScoreReading : public ::testing::Test {
protected:
    // ReadScore reads nothing unless the run is synthesizing (see
    // NothingIsReadOnceTheRunHasFailed), so each test starts in that state. TearDown releases the
    // sections and returns the session to Idle.
    void SetUp() override { rig.editor.Run().state = PatchSession::Synthesizing; }
    void TearDown() override {
        rig.score->EndSynthesis();
        rig.editor.Run().state = PatchSession::Idle;
    }
    ScoreRig rig;
};

TEST_F(ScoreReading, StatementsBecomeSectionsOfNotes) {
    for (const ScoreCase& c : ScoreCases()) {
        SCOPED_TRACE(c.name);
        // Ends the previous case's reading, so that sectionCount counts this case's sections only.
        rig.score->EndSynthesis();
        rig.score->ReadScore(c.text);
        EXPECT_EQ(rig.editor.Run().state, PatchSession::Synthesizing);
        ASSERT_EQ(rig.score->sectionCount, int(c.sections.size()));
        for (size_t s = 0; s < c.sections.size(); s++) {
            const ScoreSection* section = rig.score->sections[s];
            const ExpectedSection& want = c.sections[s];
            EXPECT_DOUBLE_EQ(section->length, want.length) << "section " << s;
            ASSERT_EQ(section->noteCount, int(want.notes.size())) << "section " << s;
            for (size_t n = 0; n < want.notes.size(); n++) {
                const ScoreNote* note = section->notes[n];
                const ExpectedNote& w = want.notes[n];
                SCOPED_TRACE("note " + std::to_string(n));
                EXPECT_EQ(note->instrument, w.instrument);
                EXPECT_DOUBLE_EQ(note->start, w.start);
                EXPECT_DOUBLE_EQ(note->duration, w.duration);
                // Every note read from text must have no flags set, and n counts only its p-fields
                // from p4 on.
                EXPECT_EQ(note->flags, 0);
                ASSERT_EQ(note->n, int(w.pfields.size()));
                for (size_t k = 0; k < w.pfields.size(); k++)
                    EXPECT_DOUBLE_EQ(note->PFields()[k], w.pfields[k]) << "p" << k + 4;
            }
        }
    }
}

// "i1 2" lacks p3, so it is logged with its line number and its text, then skipped. The notes on
// either side are kept, and the run goes on.
TEST_F(ScoreReading, NoteWithTooFewFieldsIsDroppedAndNamed) {
    LogCapture log;
    rig.score->ReadScore("i1 0 1\ni1 2\ni1 3 1\n");
    EXPECT_EQ(rig.editor.Run().state, PatchSession::Synthesizing) << "a dropped note does not stop the run";
    ASSERT_EQ(rig.score->sectionCount, 1);
    EXPECT_EQ(rig.score->sections[0]->noteCount, 2);
    EXPECT_EQ(log.Text(), "Score line 2: a note needs p1, p2 and p3; dropped: i1 2\n");
}

// notesRead is the number of notes the single section holds when the abort happens.
struct AbortCase {
    const char* name;
    const char* text;
    std::string error;
    int notesRead;
};

TEST_F(ScoreReading, BadLinesAbortTheRun) {
    const AbortCase cases[] = {
        // The message shows 20 characters from the offending one, line ends
        // included.
        {"unknown statement", "x 1 2\ni1 0 1 0.5 440\ni1 1 1\n", "Invalid line in score: x 1 2\ni1 0 1 0.5 440", 0},
        {"unknown statement after notes", "i1 0 1\n  x\ni1 1 1\n", "Invalid line in score: x\ni1 1 1\n", 1},
        {"upper-case letter", "I1 0 1\n", "Invalid line in score: I1 0 1\n", 0},
        {"tempo of 0", "t 0 0\ni1 0 1\n", "Invalid tempo in score line 1: t 0 0", 0},
        {"tempo missing", "\r\nt 4\r\ni1 0 1\r\n", "Invalid tempo in score line 2: t 4", 0},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        rig.score->EndSynthesis();
        // The previous case left the run Failed, and reading would then stop at once, so the state
        // is set back each time.
        rig.editor.Run().state = PatchSession::Synthesizing;
        rig.score->ReadScore(c.text);
        EXPECT_EQ(rig.editor.Run().state, PatchSession::Failed);
        EXPECT_EQ(log.Text(), "ERROR: " + c.error + "\n");
        ASSERT_EQ(rig.score->sectionCount, 1);
        EXPECT_EQ(rig.score->sections[0]->noteCount, c.notesRead);
    }
}

// Once the run has been aborted, a section is still made, but the note in the text is not read
// into it.
TEST_F(ScoreReading, NothingIsReadOnceTheRunHasFailed) {
    rig.editor.AbortSynth();
    rig.score->ReadScore("i1 0 1\n");
    ASSERT_EQ(rig.score->sectionCount, 1);
    EXPECT_EQ(rig.score->sections[0]->noteCount, 0);
}

// A hundred notes, with p4 equal to each note's index, must all be there in order after the arrays
// grow.
TEST_F(ScoreReading, NoteArraysGrowPastTheirFirstBlock) {
    std::string text;
    for (int i = 0; i < 100; i++) text += "i1 " + std::to_string(i) + " 1 " + std::to_string(i) + "\n";
    rig.score->ReadScore(text.c_str());
    ASSERT_EQ(rig.score->sections[0]->noteCount, 100);
    for (int i = 0; i < 100; i++) EXPECT_DOUBLE_EQ(rig.score->sections[0]->notes[i]->PFields()[0], i);
}

// liveAllocCount rises while two sections and their p-fields are held, and returns exactly to its
// earlier value once EndSynthesis releases them.
TEST_F(ScoreReading, BuffersAreCountedAndReleased) {
    int32_t before = liveAllocCount;
    rig.score->ReadScore("i1 0 1 4 5\ns\ni1 0 1\n");
    EXPECT_GT(liveAllocCount, before);
    rig.score->EndSynthesis();
    EXPECT_EQ(liveAllocCount, before);
}

}  // namespace
