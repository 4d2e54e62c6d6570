// Playing scores: which samples each note sounds in, what an instrument copy
// learns about its note, and how copies are made, deleted and stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "scores/cscore_module.h"
#include "tests/scores/score_rig.h"
#include "tests/support/log_capture.h"

namespace {

// Samples first..last (inclusive) hold value; all others are 0.
struct Segment {
    int first, last;
    double value;
};

void ExpectSegments(const std::vector<double>& samples, const std::vector<Segment>& segments) {
    std::vector<double> want(samples.size(), 0.0);
    for (const Segment& s : segments)
        for (int i = s.first; i <= s.last && i < int(want.size()); i++) want[i] = s.value;
    for (size_t i = 0; i < samples.size(); i++) ASSERT_DOUBLE_EQ(samples[i], want[i]) << "sample " << i;
}

struct RenderCase {
    const char* name;
    const char* score;
    double rate;
    int samples;
    std::vector<Segment> sounding;
};

// The instrument outputs p4, so each note sounds at its own constant level.
const std::vector<RenderCase>& RenderCases() {
    static const std::vector<RenderCase> cases = {
        {"notes sound from their start up to their end", "i1 0 1 7\ni1 2 0.5 3\n", 100, 300,
         {{0, 99, 7}, {200, 249, 3}}},
        {"tempo 120 halves times", "t 0 120\ni1 2 1 5\n", 100, 200, {{100, 149, 5}}},
        {"a second tempo times the notes after its beat", "t 0 60\ni1 0 4 1\nt 4 120\ni1 4 4 2\n", 10, 80,
         {{0, 39, 1}, {40, 59, 2}}},
        {"a section starts when the previous has lasted its length", "i1 0 1 1\ns\ni1 0 1 2\n", 100, 250,
         {{0, 99, 1}, {100, 199, 2}}},
        {"a section lasts its beats whatever its tempo", "t 0 120\ni1 0 4 1\ns\ni1 0 1 2\n", 10, 60,
         {{0, 19, 1}, {40, 49, 2}}},
        // At tempo 30 the note lasts 4 seconds, its section 2.
        {"a section's end cuts its notes off", "t 0 30\ni1 0 2 1\ns\ni1 0 1 4\n", 10, 40,
         {{0, 19, 1}, {20, 29, 4}}},
        {"overlapping notes of one instrument add", "i1 0 2 1\ni1 1 2 10\n", 10, 40,
         {{0, 9, 1}, {10, 19, 11}, {20, 29, 10}}},
        {"p3 of 0 contributes nothing", "i1 0 0 9\ni1 1 1 4\n", 10, 30, {{10, 19, 4}}},
        {"notes play in time order whatever their order in the file", "i1 1 1 2\ni1 0 1 1\n", 10, 30,
         {{0, 9, 1}, {10, 19, 2}}},
        // Seconds per beat -1: the first two notes start or last before 0 and
        // are dropped at the first sample; a negative p3 brings the third
        // back to 2 s .. 3 s; the fourth gives the section its 4 beats.
        {"a negative tempo runs the beats backwards", "t 0 -60\ni1 -1 1 5\ni1 1 1 6\ni1 -2 -1 7\ni1 0 4 8\n", 10,
         50, {{20, 29, 7}}},
        {"a score with no notes is silent", "; nothing\n", 10, 20, {}},
        {"e ends the score", "i1 0 1 1\ne\ni1 1 1 2\n", 10, 30, {{0, 9, 1}}},
    };
    return cases;
}

TEST(ScorePlaying, NotesSoundInExactSampleRanges) {
    for (const RenderCase& c : RenderCases()) {
        SCOPED_TRACE(c.name);
        ProbeKind probes;
        ScoreRig rig;
        rig.AddInstrument(0);
        rig.UseScore(c.score);
        std::vector<double> samples = rig.Render(c.rate, c.samples);
        ASSERT_EQ(int(samples.size()), c.samples);
        ExpectSegments(samples, c.sounding);
        EXPECT_EQ(rig.allocsAfter, rig.allocsBefore) << "notes, sections and voices released";
        EXPECT_EQ(rig.modulesAfter, rig.modulesBefore) << "every copy deleted";
    }
}

// The notes of each section in the order the score will start them, as
// their p4 values.
std::vector<std::vector<double>> StartOrder(const std::string& text) {
    ScoreRig rig;
    rig.UseScore(text);
    rig.editor.Run().state = PatchSession::Synthesizing;
    rig.root->StartAll(rig.out);
    std::vector<std::vector<double>> order;
    for (int s = 0; s < rig.score->sectionCount; s++) {
        order.emplace_back();
        const ScoreSection* section = rig.score->sections[s];
        for (int n = 0; n < section->noteCount; n++) order.back().push_back(section->notes[n]->PFields()[0]);
    }
    rig.editor.Run().state = PatchSession::Idle;
    rig.root->EndAll();
    return order;
}

TEST(ScorePlaying, NotesAreSortedByStartKeepingTheScoresOrderForTies) {
    struct SortCase {
        const char* name;
        std::string text;
        std::vector<std::vector<double>> order;
    };
    std::string reversed;
    std::vector<double> ascending;
    for (int i = 0; i < 1000; i++) {
        reversed += "i1 " + std::to_string(999 - i) + " 1 " + std::to_string(999 - i) + "\n";
        ascending.push_back(i);
    }
    const SortCase cases[] = {
        {"already in order", "i1 0 1 1\ni1 1 1 2\n", {{1, 2}}},
        {"reversed", "i1 2 1 3\ni1 1 1 2\ni1 0 1 1\n", {{1, 2, 3}}},
        {"a chord keeps its order", "i1 1 1 5\ni1 0 1 1\ni1 1 1 4\ni1 1 1 3\ni1 0 1 2\n", {{1, 2, 5, 4, 3}}},
        {"each section on its own", "i1 1 1 2\ni1 0 1 1\ns\ni1 3 1 4\ni1 2 1 3\n", {{1, 2}, {3, 4}}},
        {"by seconds, not beats", "i1 3 1 2\nt 0 240\ni1 4 1 1\n", {{1, 2}}},
        {"a thousand notes backwards", reversed, {ascending}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartOrder(c.text), c.order);
    }
}

TEST(ScorePlaying, InstrumentNumbersChooseTheSlot) {
    ProbeKind probes;
    ScoreRig rig;
    // Linked first, so instrument 0 (any slot) takes it.
    rig.AddInstrument(1, 4, 100.0);
    rig.AddInstrument(0, 4, 1.0);
    rig.UseScore("i2 0 1 1\ni1 1 1 1\ni0 2 1 1\ni9 3 1 1\ni-3 4 1 1\n");
    LogCapture log;
    std::vector<double> samples = rig.Render(10, 50);
    ExpectSegments(samples, {{0, 9, 100}, {10, 19, 1}, {20, 29, 100}});
    EXPECT_EQ(log.Text(),
              "A note refers to a non-existent instrument\n"
              "A note refers to a non-existent instrument\n");
}

TEST(ScorePlaying, EmptyInstrumentSlotIsSilentAndTheRunGoesOn) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0);
    rig.UseScore("i3 0 1 5\ni1 1 1 6\n");
    LogCapture log;
    std::vector<double> samples = rig.Render(10, 30);
    EXPECT_EQ(rig.stateAtEnd, PatchSession::Synthesizing);
    ExpectSegments(samples, {{10, 19, 6}});
    EXPECT_TRUE(log.Contains("A note refers to a non-existent instrument\n"));
}

TEST(ScorePlaying, OverlappingNotesHaveTheirOwnCopiesAndNoteTimes) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0)->record = true;
    rig.UseScore("i1 0 2 1\ni1 1 2 2\n");
    rig.Render(10, 30);
    std::set<const void*> copies[3];
    int seen[3] = {};
    for (const ProbeSighting& s : ProbeModule::sightings) {
        int which = int(s.p[4]);
        ASSERT_TRUE(which == 1 || which == 2);
        copies[which].insert(s.probe);
        seen[which]++;
        // Sightings come in sample order: recover the sample time from the
        // note's start and its note time.
        double noteStart = which == 1 ? 0.0 : 1.0;
        double t = noteStart + s.noteTime;
        EXPECT_NEAR(t * 10, std::round(t * 10), 1e-9) << "note time falls on a sample";
        EXPECT_DOUBLE_EQ(s.patchTime, s.noteTime) << "a copy's time is the time since its note began";
        EXPECT_DOUBLE_EQ(s.p[0], s.noteTime);
        EXPECT_GE(s.noteTime, 0.0);
        EXPECT_LT(s.noteTime, 2.0);
    }
    EXPECT_EQ(seen[1], 20);
    EXPECT_EQ(seen[2], 20);
    ASSERT_EQ(copies[1].size(), 1u);
    ASSERT_EQ(copies[2].size(), 1u);
    EXPECT_NE(*copies[1].begin(), *copies[2].begin());
    // Sample 15 (t = 1.5): note 1 is 1.5 s in, note 2 0.5 s.
    int at15 = 0;
    for (const ProbeSighting& s : ProbeModule::sightings)
        if (std::abs(s.noteTime - (s.p[4] == 1 ? 1.5 : 0.5)) < 1e-9) at15++;
    EXPECT_EQ(at15, 2);
}

TEST(ScorePlaying, PFieldsInsideAnInstrument) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0)->record = true;
    // Tempo 120: p2 and p3 reach the instrument as seconds.
    rig.UseScore("t 0 120\ni1 1 2 4 5 6\n");
    rig.Render(10, 12);
    ASSERT_EQ(ProbeModule::sightings.size(), 7u);  // samples 5..11
    const ProbeSighting& s = ProbeModule::sightings[2];  // t = 0.7
    EXPECT_NEAR(s.p[0], 0.2, 1e-12) << "p0 is the time since the note began";
    EXPECT_NEAR(s.noteTime, 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(s.p[1], 1.0);
    EXPECT_DOUBLE_EQ(s.p[2], 0.5);
    EXPECT_DOUBLE_EQ(s.p[3], 1.0);
    EXPECT_DOUBLE_EQ(s.p[4], 4.0);
    EXPECT_DOUBLE_EQ(s.p[5], 5.0);
    EXPECT_DOUBLE_EQ(s.p[6], 6.0);
    EXPECT_DOUBLE_EQ(s.p[7], 0.0) << "a p-field the note does not have";
}

TEST(ScorePlaying, CopiesStartWithTheirNoteAndTheScoreAsCaller) {
    ProbeKind probes;
    ScoreRig rig;
    ProbeModule* instrument = rig.AddInstrument(0);
    instrument->logEnd = true;
    rig.UseScore("i1 0 1 11\ni1 0.5 1 22\n");
    LogCapture log;
    rig.Render(10, 20);
    EXPECT_EQ(ProbeModule::noteStarts, 2);
    // Each copy read its own note's p4 while it was started.
    EXPECT_TRUE(log.Contains("probe ended (p4 11)\n"));
    EXPECT_TRUE(log.Contains("probe ended (p4 22)\n"));
}

TEST(ScorePlaying, DeletedCopiesAreLoggedIndented) {
    ProbeKind probes;
    ScoreRig rig;
    ProbeModule* instrument = rig.AddInstrument(0);
    instrument->logEnd = true;
    // Note 1 ends inside its section and goes on its own; notes 2 and 3 end
    // with their sections and go with them.
    rig.UseScore("i1 0 1 1\ni1 0 5 2\ns\ni1 0 1 3\n");
    LogCapture log;
    rig.Render(10, 70);
    EXPECT_EQ(log.Text(),
              "    probe ended (p4 1)\n"
              "        probe ended (p4 2)\n"
              "        probe ended (p4 3)\n"
              "probe ended (p4 1)\n");  // the instrument in the root patch, at the run's end
    EXPECT_EQ(GetLogIndent(), 0);
}

TEST(ScorePlaying, NotesSoundingAtTheRunsEndAreDeletedThen) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0)->logEnd = true;
    rig.UseScore("i1 0 10 1\ni1 0 10 2\n");
    LogCapture log;
    int32_t modules = liveModuleCount;
    rig.Render(10, 5);
    EXPECT_EQ(liveModuleCount, modules);
    EXPECT_TRUE(log.Contains("        probe ended (p4 1)\n"));
    EXPECT_TRUE(log.Contains("        probe ended (p4 2)\n"));
    EXPECT_EQ(rig.allocsAfter, rig.allocsBefore);
}

TEST(ScorePlaying, AnErrorStopsNoteStartsAtOnce) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0)->abortOnNote = true;
    // Three notes are due at the first sample; the first one's start fails.
    rig.UseScore("i1 0 1 1\ni1 0 1 2\ni1 0 1 3\n");
    std::vector<double> samples = rig.Render(10, 20);
    EXPECT_EQ(ProbeModule::noteStarts, 1);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0], 0.0) << "no voice is evaluated once the run has failed";
    EXPECT_EQ(rig.stateAtEnd, PatchSession::Failed);
    EXPECT_EQ(rig.allocsAfter, rig.allocsBefore);
    EXPECT_EQ(rig.modulesAfter, rig.modulesBefore);
}

TEST(ScorePlaying, ScoreAnswersFromTheNoteItIsEvaluating) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0);
    rig.UseScore("i1 0 1 4 5\n");
    EXPECT_EQ(rig.score->IsScore(), 1);
    EXPECT_EQ(rig.score->GetPField(4), 0.0) << "no note before the run";
    rig.Render(10, 5);
    EXPECT_EQ(rig.score->GetPField(4), 0.0) << "no note after the run";
    EXPECT_EQ(rig.score->finished, 1);
}

TEST(ScorePlaying, EveryRunReadsTheScoreAgain) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0);
    rig.UseScore("i1 0 1 3\n");
    ExpectSegments(rig.Render(10, 20), {{0, 9, 3}});
    rig.UseScore("i1 1 1 8\n");
    ExpectSegments(rig.Render(10, 20), {{10, 19, 8}});
}

TEST(ScorePlaying, ScoreInsideAnInstrumentPlaysInItsNotesTime) {
    ProbeKind probes;
    ScoreRig rig;
    // The outer score's instrument is an inner score, whose instrument is
    // the probe.
    auto* inner = static_cast<CScoreModule*>(rig.root->AddModule(kCScore));
    auto* probe = static_cast<ProbeModule*>(rig.root->AddModule(ProbeModule::kType));
    inner->AddLink(probe, 0);
    rig.score->AddLink(inner, 0);
    inner->SetFileName(rig.files.Write("i1 0.5 1 7\n").c_str());
    rig.UseScore("i1 1 2\ni1 2.5 1\n");
    std::vector<double> samples = rig.Render(10, 40);
    // The second outer note ends before its inner note's end.
    ExpectSegments(samples, {{15, 24, 7}, {30, 34, 7}});
    EXPECT_EQ(rig.allocsAfter, rig.allocsBefore);
    EXPECT_EQ(rig.modulesAfter, rig.modulesBefore);
}

}  // namespace
