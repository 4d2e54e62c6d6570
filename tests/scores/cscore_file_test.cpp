// The CSound Score as a module of a patch: its score file, its CSCO line,
// its inputs and its copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/patch_archive.h"
#include "scores/cscore_module.h"
#include "tests/scores/score_rig.h"
#include "tests/support/log_capture.h"

namespace {

// The folder keeps its trailing slash, so a score's file name is appended to it directly, both to
// open files and to build the paths expected in the log lines below.
const std::string kDataFolder = ZUN_TEST_DATA "/scores/";

TEST(CScoreFile, ReadsAScoreFile) {
    // Every test here that calls AddInstrument first declares a ProbeKind; declared before the
    // rig, it is destroyed after it.
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0);
    rig.score->SetFileName((kDataFolder + "two-notes.sco").c_str());
    // The expected signal is zero except in three spans, each holding one note's value; any other
    // sample that is not exactly 0 fails the comparison.
    std::vector<double> samples = rig.Render(10, 60);
    ASSERT_EQ(samples.size(), 60u);
    std::vector<double> want(60, 0.0);
    for (int i = 0; i <= 9; i++) want[i] = 3;
    for (int i = 20; i <= 29; i++) want[i] = 5;  // tempo 120 from beat 2
    for (int i = 45; i <= 49; i++) want[i] = 2;  // second section from 4 s
    EXPECT_EQ(samples, want);
}

// A bare relative name with a rig made without a patch path gets no "trying" line, only the two
// error lines. The run then fails before producing a sample, reads no section, and leaves the
// allocation count where it was.
TEST(CScoreFile, MissingFileAbortsTheRun) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(0);
    rig.score->SetFileName("no-such-score.sco");
    LogCapture log;
    std::vector<double> samples = rig.Render(10, 10);
    EXPECT_EQ(log.Text(),
              "File error while reading a file: The file could not be located.\n"
              "ERROR: Can't open score file\n");
    EXPECT_EQ(rig.stateAtEnd, PatchSession::Failed);
    EXPECT_TRUE(samples.empty()) << "the run ends before its first sample";
    EXPECT_EQ(rig.score->sectionCount, 0);
    // Whatever the failed run allocated has been released by the end of the run.
    EXPECT_EQ(rig.allocsAfter, rig.allocsBefore);
}

// The rig knows its patch's path, so a relative name that is not found as given is looked for
// again in the patch's folder. That single log line is the only output, and the run keeps
// synthesizing with the same first sample as ReadsAScoreFile.
TEST(CScoreFile, RelativeNameIsFoundBesideThePatch) {
    ProbeKind probes;
    ScoreRig rig(kDataFolder + "piece.zun");
    rig.AddInstrument(0);
    rig.score->SetFileName("two-notes.sco");
    LogCapture log;
    std::vector<double> samples = rig.Render(10, 10);
    EXPECT_EQ(log.Text(), "Can't find two-notes.sco, trying " + kDataFolder + "two-notes.sco\n");
    EXPECT_EQ(rig.stateAtEnd, PatchSession::Synthesizing);
    ASSERT_EQ(samples.size(), 10u);
    EXPECT_EQ(samples[0], 3.0);
}

// Both lookups fail: the "trying" line comes first, then the same two error lines as for a missing
// file.
TEST(CScoreFile, RelativeNameMissingEverywhere) {
    ScoreRig rig(kDataFolder + "piece.zun");
    rig.score->SetFileName("nowhere.sco");
    LogCapture log;
    rig.Render(10, 10);
    EXPECT_EQ(log.Text(),
              "Can't find nowhere.sco, trying " + kDataFolder +
                  "nowhere.sco\n"
                  "File error while reading a file: The file could not be located.\n"
                  "ERROR: Can't open score file\n");
    EXPECT_EQ(rig.stateAtEnd, PatchSession::Failed);
}

// No file name is set, so the label is empty. Joining it to the patch's folder would name the
// folder itself, and the test requires that no such second lookup is logged.
TEST(CScoreFile, EmptyNameIsNotLookedForAsAFolder) {
    ScoreRig rig(kDataFolder + "piece.zun");
    LogCapture log;
    rig.Render(10, 10);
    EXPECT_FALSE(log.Contains("trying"));
    EXPECT_TRUE(log.Contains("ERROR: Can't open score file\n"));
    EXPECT_EQ(rig.stateAtEnd, PatchSession::Failed);
}

// The eight inputs are indexed from 0, while their short names count from 1, so "i3" is index 2.
// The label follows the file name, and an empty name still gives a non-null empty string.
TEST(CScoreModule, DataSheet) {
    ScoreRig rig;
    CScoreModule* score = rig.score;
    EXPECT_EQ(score->typeCode, kCScore);
    EXPECT_EQ(score->inputCount, 8);
    EXPECT_STREQ(score->GetInputDesc(0)->longName, "Instrument 1");
    EXPECT_STREQ(score->GetInputDesc(7)->shortName, "i8");
    EXPECT_EQ(score->GetInputDesc(7)->red, 4369);
    EXPECT_EQ(score->FindInputByShortName("i3"), 2);
    EXPECT_EQ(score->finished, 1);
    ASSERT_NE(score->GetLabel(), nullptr) << "an empty name is still a label";
    EXPECT_STREQ(score->GetLabel(), "");
    score->SetFileName("tune.sco");
    EXPECT_STREQ(score->GetLabel(), "tune.sco");
}

// The whole patch under the rig's root is written as text through an archive bound to the rig's
// editor.
std::string SavedText(ScoreRig& rig) {
    PatchArchive ar = PatchArchive::ForWriting(&rig.editor);
    rig.root->Save(ar);
    return ar.Text();
}

// The name is written unquoted after CSCO, even with spaces or when empty, and reading it back
// must give exactly the same string. The loaded patch holds two modules, with the score second.
TEST(CScoreModule, CscoLineRoundTrip) {
    // 7 characters of "/music/", 240 letters and 4 of ".sco" make 251.
    const std::string longName = "/music/" + std::string(240, 'a') + ".sco";  // 251 characters
    const char* names[] = {"piece.sco", "", "my song.sco", "scores/piece 2.sco", "0", longName.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ScoreRig rig;
        rig.score->SetFileName(name);
        std::string text = SavedText(rig);
        // For the empty name this looks for "CSCO  0 0", with two spaces; CscoLineForms reads that
        // form back as an empty name.
        EXPECT_NE(text.find("CSCO " + std::string(name) + " 0 0\r\n"), std::string::npos) << text;

        ScoreRig loaded;
        PatchArchive in = PatchArchive::ForReading(text, &loaded.editor);
        loaded.root->Load(in);
        ASSERT_EQ(loaded.root->Count(), 2);
        auto* score = dynamic_cast<CScoreModule*>(loaded.root->At(1));
        ASSERT_NE(score, nullptr);
        EXPECT_STREQ(score->fileName, name);
    }
}

// Fields after the name that are left out read as 0, and the first field after CSCO is always the
// name, even when it is a number: "CSCO 5 0" gives name "5" with both numbers 0.
TEST(CScoreModule, CscoLineForms) {
    struct Form {
        const char* line;
        const char* name;
        int32_t number1, number2;
    };
    const Form forms[] = {
        {"CSCO x.sco 3 4", "x.sco", 3, 4},
        {"CSCO x.sco", "x.sco", 0, 0},
        {"CSCO x.sco 7", "x.sco", 7, 0},
        {"CSCO  0 0", "", 0, 0},
        {"CSCO 5 0", "5", 0, 0},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.line);
        ScoreRig rig;
        // The text is a one-module patch: the count line, the module's MOD line, then the CSCO
        // line under test.
        std::string text = std::string("MODS 1\r\nMOD mCscore1 cscore (10 60 42 92)\r\n") + f.line + "\r\n";
        PatchArchive in = PatchArchive::ForReading(text, &rig.editor);
        rig.root->Load(in);
        ASSERT_EQ(rig.root->Count(), 1);
        auto* score = dynamic_cast<CScoreModule*>(rig.root->At(0));
        ASSERT_NE(score, nullptr);
        EXPECT_STREQ(score->fileName, f.name);
        EXPECT_EQ(score->number1, f.number1);
        EXPECT_EQ(score->number2, f.number2);
    }
}

// Instruments linked into slots 2 and 7 are saved under the 1-based short names i3 and i8. On
// loading they come back with their 0-based keys, in the order they were saved.
TEST(CScoreModule, InstrumentLinksComeBackIntoTheirSlots) {
    ProbeKind probes;
    ScoreRig rig;
    rig.AddInstrument(2);
    rig.AddInstrument(7);
    std::string text = SavedText(rig);
    EXPECT_NE(text.find("-> i3\r\n"), std::string::npos);
    EXPECT_NE(text.find("-> i8\r\n"), std::string::npos);
    ScoreRig loaded;
    PatchArchive in = PatchArchive::ForReading(text, &loaded.editor);
    loaded.root->Load(in);
    auto* score = dynamic_cast<CScoreModule*>(loaded.root->At(1));
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(score->linkCount, 2);
    EXPECT_EQ(score->links[0].key, 2);
    EXPECT_EQ(score->links[1].key, 7);
    EXPECT_NE(score->links[1].source, nullptr);
}

// The copy is made in a second patch sharing the rig's editor; CopyFrom must bring the file name,
// both numbers and the module name.
TEST(CScoreModule, CopyKeepsTheFileAndNumbers) {
    ScoreRig rig;
    rig.score->SetFileName("tune.sco");
    rig.score->number1 = 3;
    rig.score->number2 = 4;
    Patch other(&rig.editor);
    auto* copy = static_cast<CScoreModule*>(other.AddModule(kCScore));
    copy->CopyFrom(rig.score);
    EXPECT_STREQ(copy->fileName, "tune.sco");
    EXPECT_EQ(copy->number1, 3);
    EXPECT_EQ(copy->number2, 4);
    EXPECT_STREQ(copy->name, rig.score->name);
}

}  // namespace
