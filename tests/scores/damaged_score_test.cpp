// Damaged and extreme scores: whatever a score file holds, reading and
// playing it ends with every buffer and copy released, and never crashes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "tests/scores/score_rig.h"
#include "tests/support/log_capture.h"

namespace {

// The base score covers a comment, a table, tempo changes, the carried fields '+' and '.',
// instrument 0, a section end 's', lines ended by CRLF and by a bare CR, and a note after 'e', so
// mutations land among every kind of statement.
const char* kBase =
    "; a score with every statement\n"
    "f1 0 4096 10 1\n"
    "t 0 90\n"
    "i1 0 1 0.5 440\n"
    "i1 + 1 . 220 7 8\n"
    "i2 0.5 2 1\n"
    "i0 1 .5 2\n"
    "s\n"
    "t 1 120\n"
    "i1 0 1 3\r\n"
    "i1 + . .\r"
    "e\n"
    "i1 0 1 9\n";

// Plays the score for a few seconds and checks that the run left nothing
// behind, whatever happened to it.
void PlayAndCheck(const std::string& text) {
    // Instruments 0 and 1 are both defined, so edits that rename an instrument still often reach
    // one that exists.
    ScoreRig rig;
    rig.AddInstrument(0);
    rig.AddInstrument(1, 5, 0.5);
    rig.UseScore(text);
    // Rendering 10 samples per second for 40 samples gives four seconds; the negative-start case
    // of ExtremeValues shows the rate: a note from -5 s lasting 6 s sounds at samples 0 to 9 and
    // stops at sample 10, one second in.
    rig.Render(10, 40);
    // A damaged score may stop the run, but it must end either still synthesizing or failed, never
    // in any other state.
    ASSERT_TRUE(rig.stateAtEnd == PatchSession::Synthesizing || rig.stateAtEnd == PatchSession::Failed);
    // Equal allocation and module counts before and after mean every buffer and every copy a note
    // made was released, however the run ended.
    ASSERT_EQ(rig.allocsAfter, rig.allocsBefore);
    ASSERT_EQ(rig.modulesAfter, rig.modulesBefore);
    // A nonzero log indent would show a nested log section that was opened and never closed.
    ASSERT_EQ(GetLogIndent(), 0);
}

TEST(DamagedScore, RandomMutationsNeverCrash) {
    ProbeKind probes;
    std::mt19937 rng(2024);
    const char* fragments[] = {"i1 + . ", "t 0 ", "\ns\n", ".", "+", "\ne", "1e308 ", "-1e308 ", "\ni", "\nt", ";"};
    LogCapture log;  // keep the messages out of the test output
    for (int round = 0; round < 600; round++) {
        std::string text = kBase;
        // Between one and six edits, so some texts stay close to kBase and others are badly
        // broken.
        int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; e++) {
            // The position may equal the size, so insertions can also append at the end; case 0
            // checks it because replacing needs an existing character.
            size_t at = rng() % (text.size() + 1);
            switch (rng() % 4) {
                case 0:
                    if (at < text.size()) text[at] = char(rng() % 256);
                    break;
                case 1: text.erase(at, rng() % 12); break;
                // Inserts an integer from -1000000 to 999999, reaching instrument numbers and
                // fields far outside what kBase uses.
                case 2: text.insert(at, std::to_string(int(rng() % 2000000) - 1000000)); break;
                case 3: text.insert(at, fragments[rng() % (sizeof fragments / sizeof *fragments)]); break;
            }
        }
        SCOPED_TRACE(text);
        PlayAndCheck(text);
        // A fatal failure stops at the first text that broke, so the scoped trace names exactly
        // that text.
        if (HasFatalFailure()) return;
        log.Clear();
    }
}

TEST(DamagedScore, CutAtEveryLengthStillPlays) {
    ProbeKind probes;
    LogCapture log;
    std::string whole = kBase;
    // The cut runs from 0, an empty score, up to the whole text, so every statement is also seen
    // broken off mid-line.
    for (size_t cut = 0; cut <= whole.size(); cut++) {
        SCOPED_TRACE(cut);
        PlayAndCheck(whole.substr(0, cut));
        if (HasFatalFailure()) return;
    }
}

TEST(DamagedScore, ExtremeValues) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<int, double>> samples;  // sample index, value
    };
    std::string manyFields = "i1 0 1";
    for (int i = 0; i < 50000; i++) manyFields += " 7";
    // The expected samples rely on instrument 1 sounding its p4 while a note plays; at 10 samples
    // per second, "i1 0 -1 3\ni1 1 1 4" gives 0 at sample 0 and 4 at sample 10, one second in.
    const Case cases[] = {
        {"huge times never start", "i1 1e308 1e308 5\n", {{0, 0.0}, {39, 0.0}}},
        {"a negative start sounds at once", "i1 -5 6 2\n", {{0, 2.0}, {9, 2.0}, {10, 0.0}}},
        {"a negative duration is silent", "i1 0 -1 3\ni1 1 1 4\n", {{0, 0.0}, {10, 4.0}}},
        {"instrument numbers past an int", "i3000000000 0 1 5\ni-3000000000 0 1 5\ni1 0 1 1\n", {{0, 1.0}}},
        // The section still lasts its two beats as seconds.
        {"a tiny tempo pushes notes out of reach", "t 0 1e-300\ni1 1 1 5\ni1 0 1 6\n", {{0, 6.0}, {19, 6.0}, {20, 0.0}}},
        {"a tempo at the edge of a double", "t 1e308 1e308\ni1 0 1 5\n", {}},
        {"fifty thousand p-fields", manyFields, {{0, 7.0}}},
        {"a thousand notes at once", [] {
             // A thousand notes all starting at 0; no samples are checked, only that every copy is
             // released afterwards.
             std::string t;
             for (int i = 0; i < 1000; i++) t += "i1 0 1 0.001\n";
             return t;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeKind probes;
        ScoreRig rig;
        rig.AddInstrument(0);
        rig.UseScore(c.text);
        LogCapture log;
        std::vector<double> samples = rig.Render(10, 40);
        EXPECT_EQ(rig.allocsAfter, rig.allocsBefore);
        EXPECT_EQ(rig.modulesAfter, rig.modulesBefore);
        // The size is asserted before the listed indexes are read, so a short render fails here
        // instead of reading past the end.
        ASSERT_EQ(samples.size(), 40u);
        for (const auto& [index, value] : c.samples) EXPECT_DOUBLE_EQ(samples[index], value) << "sample " << index;
    }
}

}  // namespace
