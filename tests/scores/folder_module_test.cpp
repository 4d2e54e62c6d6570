// Folders, Folder Inputs and Score Parameters in whole runs: the sub-patch
// loaded from its file and pulled at the Folder's time, the questions that
// travel up through its Output module, and the files a run refuses.
#include "scores/folder_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/settings.h"
#include "expr/expr_compiler.h"
#include "scores/finput_module.h"
#include "scores/pinput_module.h"
#include "tests/scores/score_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/render_rig.h"

namespace fs = std::filesystem;

namespace {

// One module of a patch text: its kind, its own lines, and the modules
// linked into it (by index in the patch, with the slot's short name).
struct Mod {
    // The module kind as it appears in the patch text, such as "out", "exp" or "folder".
    std::string kind;
    // Lines written after the module's IN lines, each without its line ending.
    std::vector<std::string> lines;
    // Links into this module: the source module's index in the same vector and the slot it enters,
    // such as "sig" or "f2".
    std::vector<std::pair<int, std::string>> ins;
};

// Builds a name from the capitalised kind and the 1-based position: kind "finput" at index 3 gives
// "mFinput4", matching how kPatch names its modules.
std::string NameOf(const std::vector<Mod>& mods, int i) {
    std::string kind = mods[i].kind;
    kind[0] = char(std::toupper(static_cast<unsigned char>(kind[0])));
    return "m" + kind + std::to_string(i + 1);
}

// The patch text: the first module must be the Output module.
std::string Build(const std::vector<Mod>& mods) {
    // The module count comes first, ahead of any MOD line.
    std::string text = "MODS " + std::to_string(mods.size()) + "\r\n";
    for (int i = 0; i < int(mods.size()); i++) {
        // Modules are laid out 40 apart with 32-wide boxes, so index 2 gets "(80 10 112 42)" and
        // no two boxes overlap.
        int x = 40 * i;
        text += "MOD " + NameOf(mods, i) + " " + mods[i].kind + " (" + std::to_string(x) + " 10 " +
                std::to_string(x + 32) + " 42)\r\n";
        // IN lines come before the module's own lines, the order the patch texts above use.
        for (const auto& [source, slot] : mods[i].ins) text += "IN " + NameOf(mods, source) + " -> " + slot + "\r\n";
        for (const std::string& line : mods[i].lines) text += line + "\r\n";
    }
    return text;
}

// Each listed source links into the Output's "sig" slot; the OUTPUT line is the one Render later
// overrides for kind, duration and rate.
Mod Output(std::vector<int> sources) {
    Mod m{"out", {"OUTPUT 1 100 0 0 0 x.wav"}, {}};
    for (int s : sources) m.ins.push_back({s, "sig"});
    return m;
}
Mod Exp(const std::string& text) { return {"exp", {"EXP " + text}, {}}; }
Mod Folder(const std::string& file, std::vector<std::pair<int, std::string>> ins = {}) {
    return {"folder", {"CSCO " + file + " 0 0"}, std::move(ins)};
}
Mod FInput(int number, const std::string& fallback) {
    return {"finput", {"FIDEF " + fallback, "FINN " + std::to_string(number), "FIND input value"}, {}};
}
Mod PInput(int number, const std::string& fallback) {
    return {"pinput", {"PIDEF " + fallback, "PINN " + std::to_string(number), "PIND pitch"}, {}};
}
// The instrument is linked into slot "i1", so score lines naming instrument 1 play that module.
Mod CScore(const std::string& file, int instrument) { return {"cscore", {"CSCO " + file + " 0 0"}, {{instrument, "i1"}}}; }

// Output <- Exp(text).
std::string ExpPatch(const std::string& text) { return Build({Output({1}), Exp(text)}); }
// Output <- Folder(file), with Expression modules linked into its inputs.
std::string FolderPatch(const std::string& file, std::vector<std::pair<std::string, std::string>> inputs = {}) {
    // Output stays at index 0 and the Folder at 1; each input's Expression takes the next index,
    // so the first input links from index 2, the second from 3.
    std::vector<Mod> mods = {Output({1}), Folder(file)};
    for (const auto& [slot, text] : inputs) {
        // The index is taken before the push, which makes it the index the Expression is about to
        // get.
        mods[1].ins.push_back({int(mods.size()), slot});
        mods.push_back(Exp(text));
    }
    return Build(mods);
}
// Output <- CSound Score(score) <- i1 the instrument.
std::string ScorePatch(const std::string& score, const Mod& instrument) {
    return Build({Output({1}), CScore(score, 2), instrument});
}
// Files n1.zun .. n<count>.zun, each a Folder of the next, the last an
// Expression of 0.25.
std::vector<std::pair<std::string, std::string>> NestedFiles(int count) {
    std::vector<std::pair<std::string, std::string>> files;
    // For count 3: n1.zun holds a Folder of n2.zun, n2.zun a Folder of n3.zun, and n3.zun the
    // Expression 0.25, so count files nest count deep.
    for (int k = 1; k < count; k++) files.push_back({"n" + std::to_string(k) + ".zun", FolderPatch("n" + std::to_string(k + 1) + ".zun")});
    files.push_back({"n" + std::to_string(count) + ".zun", ExpPatch("0.25")});
    return files;
}

struct Rendered {
    std::vector<int16_t> samples;
    // True when the host reported the run stopped before its end.
    bool aborted = false;
    std::string log;
    int modulesLeftOver = 0;  // modules the run made and did not delete
    long compiles = 0;        // expressions compiled while the run started and ran
};

// Each test gets a folder of its own, holding the document doc.zun and the
// files its Folders name.
class FolderRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and the process id make the folder unique, so parallel test processes and
        // tests in one process do not share files.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : test)
            if (c == '/') c = '-';  // parameterised tests are named "Test/Case"
        dir = fs::temp_directory_path() / ("zun-folder-" + std::to_string(::getpid()) + "-" + test);
        // Anything left by an earlier crashed run of the same test is removed before the folder is
        // made again.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // "$DIR" in a text stands for the test's folder.
    std::string Expand(std::string text) {
        // Replaces every "$DIR", searching again from the start after each replacement.
        for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir.string());
        return text;
    }
    void Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        // Parent folders are created so names such as "parts/outer.zun" can be written.
        fs::create_directories(p.parent_path());
        // Binary mode keeps the "\r\n" line ends exactly as the patch texts hold them.
        std::ofstream(p, std::ios::binary) << Expand(text);
    }
    void WriteAll(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, text] : files) Write(name, text);
    }

    // Runs the root patch text as the document doc.zun of the test's folder,
    // into memory, `seconds` at 100 samples per second.
    // `midway`, when given, is called once the first `midwaySamples` are
    // computed.
    Rendered Render(const std::string& text, double seconds = 1.0, int32_t midwaySamples = 0,
                    const std::function<void()>& midway = {}) {
        Rendered r;
        LogCapture log;
        HeadlessHost host;
        PatchSession editor(&host);
        // The document path lets relative file names be looked for next to doc.zun, as the log
        // lines "trying $DIR/..." show.
        editor.SetDocumentPath((dir / "doc.zun").string());
        PatchArchive ar = PatchArchive::ForReading(Expand(text), &editor);
        editor.RootPatch()->Load(ar);
        auto* out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
        // Without an Output module nothing can render, and the result stays empty with aborted
        // false.
        if (!out) return r;
        out->outputKind = OutModule::kMemory;
        out->duration = seconds;
        // With 100 samples per second, the default one second gives the 100 samples the play cases
        // expect.
        out->sampleRate = 100;
        // Counts are taken after loading, so only modules and compiles made while the run starts
        // and runs are measured.
        int modulesBefore = liveModuleCount;
        const long compilesBefore = editor.Compiler().compileCount;
        // A refusal at start returns before any sample, still with aborted false.
        if (editor.StartSynth() != 0) return r;
        if (midway) {
            std::vector<double> firstSamples(static_cast<size_t>(midwaySamples));
            // The first samples go into a buffer that is then dropped; the change-during-run test
            // still expects 100 samples with sample 49 among them, so these samples reach the
            // memory output as well.
            editor.ComputeInto(firstSamples.data(), midwaySamples);
            midway();
        }
        // RunToEnd goes on from wherever ComputeInto stopped.
        r.aborted = host.RunToEnd(editor);
        r.compiles = editor.Compiler().compileCount - compilesBefore;
        r.modulesLeftOver = liveModuleCount - modulesBefore;
        // The stored 16-bit samples are read back, one per computed sample.
        for (int32_t i = 0; i < editor.Memory()->count; i++) r.samples.push_back(editor.Memory()->GetSample(i));
        r.log = log.Text();
        return r;
    }

    fs::path dir;
};

struct PlayCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // written into the test's folder
    std::string root;
    // Maps a time in seconds to the value the sub-patch should give then.
    std::function<double(double t)> expected;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class FolderPlays : public FolderRun, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(FolderPlays, SamplesAreWhatTheSubPatchGives) {
    const PlayCase& c = GetParam();
    WriteAll(c.files);
    Rendered r = Render(c.root);
    EXPECT_FALSE(r.aborted) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    ASSERT_EQ(r.samples.size(), 100u) << r.log;
    // Sample i is at time i / 100 s; the expected value passes through RenderRig::Stored so both
    // sides are the same 16-bit sample.
    for (int i = 0; i < 100; i++) ASSERT_EQ(r.samples[i], RenderRig::Stored(c.expected(i / 100.0))) << "sample " << i;
    EXPECT_EQ(r.modulesLeftOver, 0) << "every sub-patch and copy deleted at the end";
}

// The interval is half-open: During(0.75, 0.25, 0.75, v) is 0, so a note from 0.25 s lasting 0.5 s
// is silent from sample 75 on.
double During(double t, double from, double to, double value) { return t >= from && t < to ? value : 0.0; }

// In the instrument case the note starts at 0.25 s with p4 0.125, so at 0.5 s the sub-patch's time
// is 0.25 and the sample is 0.25 + 0.125 = 0.375.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPlays,
    ::testing::Values(
        PlayCase{"SubPatchRunsAtTheFoldersTime", {{"time.zun", ExpPatch("t / 2")}}, FolderPatch("time.zun"),
                 [](double t) { return t / 2; }},
        PlayCase{"FolderInputTwoFedHalf", {{"voice.zun", Build({Output({1}), FInput(2, "0.25")})}},
                 FolderPatch("voice.zun", {{"f2", "0.5"}}), [](double) { return 0.5; }},
        PlayCase{"FolderInputDefaultWithNothingLinkedThere", {{"voice.zun", Build({Output({1}), FInput(2, "0.25")})}},
                 FolderPatch("voice.zun", {{"f1", "0.5"}}), [](double) { return 0.25; }},
        PlayCase{"FolderInputSumsItsLinksAtTheFoldersTime", {{"voice.zun", Build({Output({1}), FInput(2, "0.25")})}},
                 FolderPatch("voice.zun", {{"f2", "t / 4"}, {"f2", "0.125"}}), [](double t) { return t / 4 + 0.125; }},
        // No Folder has an input 16, nor -1 (which must not sum all links).
        PlayCase{"FolderInputSixteenGivesItsDefault", {{"voice.zun", Build({Output({1}), FInput(16, "0.25")})}},
                 FolderPatch("voice.zun", {{"f0", "0.5"}, {"f15", "0.5"}}), [](double) { return 0.25; }},
        PlayCase{"FolderInputMinusOneGivesItsDefault", {{"voice.zun", Build({Output({1}), FInput(-1, "0.25")})}},
                 FolderPatch("voice.zun", {{"f0", "0.5"}, {"f15", "0.125"}}), [](double) { return 0.25; }},
        PlayCase{"ExpressionsReadFolderInputs", {{"mix.zun", ExpPatch("f2 * 2 + f3")}},
                 FolderPatch("mix.zun", {{"f2", "0.25"}}), [](double) { return 0.5; }},
        // The same patch as the document: the defaults, and 0 for "f2".
        PlayCase{"SubPatchAsTheRootPlaysItsDefaults", {}, Build({Output({1, 2}), FInput(2, "0.25"), Exp("f2 + 0.125")}),
                 [](double) { return 0.375; }},
        PlayCase{"FolderInAnInstrumentRunsAtTheNotesTime",
                 {{"time.zun", ExpPatch("t + p4")}, {"notes.sco", "i1 0.25 0.5 0.125\n"}},
                 ScorePatch("notes.sco", Folder("time.zun")),
                 [](double t) { return During(t, 0.25, 0.75, (t - 0.25) + 0.125); }},
        PlayCase{"ScoreParameterInAFolderTakesEachNotesPField",
                 {{"param.zun", Build({Output({1}), PInput(5, "0.5")})},
                  {"notes.sco", "i1 0 0.5 0 0.25\ni1 0.5 0.5 0 0.375\n"}},
                 ScorePatch("notes.sco", Folder("param.zun")),
                 [](double t) { return t < 0.5 ? 0.25 : 0.375; }},
        PlayCase{"ScoreParameterInAFolderInTheRootGivesItsDefault",
                 {{"param.zun", Build({Output({1}), PInput(5, "0.5")})}}, FolderPatch("param.zun"),
                 [](double) { return 0.5; }},
        PlayCase{"InstrumentOfAScoreInAFolderReachesTheFoldersInputs",
                 {{"band.zun", ScorePatch("inner.sco", Exp("f1"))}, {"inner.sco", "i1 0 0.5\n"}},
                 FolderPatch("band.zun", {{"f1", "0.375"}}), [](double t) { return During(t, 0, 0.5, 0.375); }},
        PlayCase{"InnerFolderFindsItsFileNextToTheFileThatNamesIt",
                 {{"parts/outer.zun", FolderPatch("inner.zun", {{"f1", "0.125"}})},
                  {"parts/inner.zun", Build({Output({1}), FInput(1, "0")})}},
                 FolderPatch("$DIR/parts/outer.zun"), [](double) { return 0.125; }},
        PlayCase{"ThirtyTwoFoldersInsideOneAnother", NestedFiles(32), FolderPatch("n1.zun"),
                 [](double) { return 0.25; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string root;
    // Matched anywhere in the log after "$DIR" is expanded.
    std::string error;  // the line the log must hold
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FolderRefuses : public FolderRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FolderRefuses, TheRunStopsWithTheReason) {
    const RefusalCase& c = GetParam();
    WriteAll(c.files);
    Rendered r = Render(c.root);
    // Each refusal must stop the run, leave no samples, and still delete every module it made.
    EXPECT_TRUE(r.aborted);
    EXPECT_NE(r.log.find(Expand(c.error)), std::string::npos) << r.log;
    EXPECT_TRUE(r.samples.empty()) << "the run ends before its first sample";
    EXPECT_EQ(r.modulesLeftOver, 0);
}

// The nesting limit sits between the play case of 32 files and the refusal of 33, which names the
// 33rd file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderRefuses,
    ::testing::Values(
        RefusalCase{"MissingFile", {}, FolderPatch("missing.zun"),
                    "    File error while opening a file: The file could not be located.\n"
                    "    ERROR: Can't find Instrument: missing.zun\n"},
        RefusalCase{"FileWithoutModules", {{"empty.zun", "MODS 0\r\n"}}, FolderPatch("empty.zun"),
                    "ERROR: Null Instrument\n"},
        RefusalCase{"FileThatIncludesItself", {{"self.zun", FolderPatch("self.zun")}}, FolderPatch("self.zun"),
                    "ERROR: Folder includes itself: self.zun\n"},
        RefusalCase{"FileThatIncludesItselfByAnotherName", {{"self.zun", FolderPatch("$DIR/./self.zun")}},
                    FolderPatch("self.zun"), "ERROR: Folder includes itself: $DIR/./self.zun\n"},
        RefusalCase{"PairThatIncludeEachOther", {{"a.zun", FolderPatch("b.zun")}, {"b.zun", FolderPatch("a.zun")}},
                    FolderPatch("a.zun"), "ERROR: Folder includes itself: a.zun\n"},
        RefusalCase{"DocumentThatIncludesItself", {{"doc.zun", FolderPatch("doc.zun")}}, FolderPatch("doc.zun"),
                    "ERROR: Folder includes itself: doc.zun\n"},
        RefusalCase{"IncludedThroughAnInstrument",
                    {{"loop.zun", ScorePatch("notes.sco", Folder("loop.zun"))}, {"notes.sco", "i1 0 1\n"}},
                    FolderPatch("loop.zun"), "ERROR: Folder includes itself: loop.zun\n"},
        RefusalCase{"ThirtyThreeFoldersInsideOneAnother", NestedFiles(33), FolderPatch("n1.zun"),
                    "ERROR: Folders nested more than 32 deep: n33.zun\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderRun, OutputsItsSubPatchsOscillatorAsThatPatchDoesAlone) {
    const std::string osc = Build({Output({1}), {"osc", {"OSCI 3", "OSCF 7 + 3 * t", "OSCA 0.75", "OSCP 0.1"}, {}}});
    Write("osc.zun", osc);
    // The oscillator patch is rendered once as the document and once through a Folder; equal
    // samples show the Folder passes its time and output through unchanged.
    Rendered alone = Render(osc);
    Rendered folded = Render(FolderPatch("osc.zun"));
    ASSERT_EQ(alone.samples.size(), 100u);
    EXPECT_EQ(folded.samples, alone.samples);
}

TEST_F(FolderRun, ReadsItsFileAgainAtEveryRun) {
    Write("level.zun", ExpPatch("0.25"));
    std::string root = FolderPatch("level.zun");
    // Each Render builds a new session, so rewriting level.zun between the two runs must change
    // the first sample from 0.25 to 0.5.
    EXPECT_EQ(Render(root).samples.front(), RenderRig::Stored(0.25));
    Write("level.zun", ExpPatch("0.5"));
    EXPECT_EQ(Render(root).samples.front(), RenderRig::Stored(0.5));
}

// n notes 0.01 s apart from 0, each sounding at one sample of 100 per
// second, with p4 = 0.125.
std::string BackToBackNotes(int n) {
    std::string text;
    // Start i * 0.01 s and duration 0.005 s put each note on exactly one sample at 100 per second;
    // note 3 starts at "0.030000".
    for (int i = 0; i < n; i++) text += "i1 " + std::to_string(i * 0.01) + " 0.005 0.125\n";
    return text;
}

// A Folder in an instrument starts with every note. Its file is parsed once
// per run (the expressions it holds are compiled once, however many notes
// play it) while the file stays as it was; a file changed or gone is met at
// the next note that starts, as when every note read it.
TEST_F(FolderRun, InAnInstrumentItsFileIsParsedOncePerRun) {
    Write("voice.zun", ExpPatch("p4 + 0.25"));
    const std::string root = ScorePatch("notes.sco", Folder("voice.zun"));
    Write("notes.sco", BackToBackNotes(1));
    // One note sets the compile count for a single read of the file.
    Rendered one = Render(root);
    Write("notes.sco", BackToBackNotes(1000));
    // A thousand notes at 0.01 s apart need 10 seconds to all play.
    Rendered many = Render(root, 10.0);
    EXPECT_FALSE(many.aborted) << many.log;
    // The lines every note's Folder wrote when it read the file itself.
    const std::string lines = Expand(
        "Starting Synthesis... [3]\n"
        "Can't find notes.sco, trying $DIR/notes.sco\n"
        "    Can't find voice.zun, trying $DIR/voice.zun\n"
        "    ... repeated 1000 times\n"
        "...Ending Synthesis [3]\n");
    // The log is compared up to "Elapsed:", whose time differs from run to run.
    EXPECT_EQ(many.log.substr(0, many.log.find("Elapsed:")), lines);
    EXPECT_GT(one.compiles, 0);
    // Equal compile counts show the 1000 notes compiled the file's expressions no more than the
    // single note did.
    EXPECT_EQ(many.compiles, one.compiles);
    ASSERT_EQ(many.samples.size(), 1000u);
    // Every note gives p4 + 0.25 = 0.125 + 0.25 = 0.375.
    for (int i = 0; i < 1000; i++) ASSERT_EQ(many.samples[i], RenderRig::Stored(0.375)) << "sample " << i;
    EXPECT_EQ(many.modulesLeftOver, 0);
}

TEST_F(FolderRun, InAnInstrumentAFileChangedDuringTheRunIsReadAtTheNextNote) {
    Write("voice.zun", ExpPatch("p4 + 0.25"));
    Write("notes.sco", BackToBackNotes(100));
    const std::string root = ScorePatch("notes.sco", Folder("voice.zun"));
    // The same length, so only the modification time tells the change.
    Rendered r = Render(root, 1.0, 50, [&] { Write("voice.zun", ExpPatch("p4 + 0.50")); });
    ASSERT_EQ(r.samples.size(), 100u) << r.log;
    // Sample 49 still comes from the old file, 0.125 + 0.25 = 0.375; sample 50 is the first note
    // after the rewrite, 0.125 + 0.5 = 0.625.
    EXPECT_EQ(r.samples[49], RenderRig::Stored(0.375));
    EXPECT_EQ(r.samples[50], RenderRig::Stored(0.625));
    // And at the next run.
    Write("voice.zun", ExpPatch("p4 + 0.75"));
    // The next run reads the file afresh: 0.125 + 0.75 = 0.875.
    EXPECT_EQ(Render(root).samples.front(), RenderRig::Stored(0.875));
}

TEST_F(FolderRun, InAnInstrumentAFileGoneDuringTheRunStopsItAtTheNextNote) {
    Write("voice.zun", ExpPatch("p4 + 0.25"));
    Write("notes.sco", BackToBackNotes(100));
    // The file is removed once the first 50 samples, the first 50 notes, are computed.
    Rendered r = Render(ScorePatch("notes.sco", Folder("voice.zun")), 1.0, 50, [&] { fs::remove(dir / "voice.zun"); });
    EXPECT_NE(r.log.find("File error while opening a file: The file could not be located.\n"), std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("ERROR: Can't find Instrument: voice.zun\n"), std::string::npos) << r.log;
    ASSERT_GE(r.samples.size(), 50u);
    // The note needing the missing file ends the run at sample 50, give or take the one sample in
    // progress.
    EXPECT_LE(r.samples.size(), 51u) << "the run ends at the note that needs the file";
    EXPECT_EQ(r.samples[49], RenderRig::Stored(0.375));
    EXPECT_EQ(r.modulesLeftOver, 0);
}

// A note's copy of an instrument whose first module is a Folder: the modules
// beside it ask that Folder their folder-input questions, so a Folder Input
// (or an expression reading f0) linked into the Folder's own f0 is asked
// again while it answers. That once recursed until the stack ran out; now
// the question met again gets no answer: the default, or 0.
TEST_F(FolderRun, AnInputThatAsksItsOwnFolderGetsItsDefault) {
    // The sub-patch outputs its Folder Input 0, whose default is 0.
    Write("level.zun", Build({Output({1}), FInput(0, "0")}));
    Write("notes.sco", "i1 0 1\n");
    // Output, the score at index 1 playing instrument index 2, the Folder of level.zun, and a
    // Folder Input 0 with default 0.25 linked into the Folder's own f0.
    std::vector<Mod> mods = {Output({1}), CScore("notes.sco", 2), Folder("level.zun", {{3, "f0"}}), FInput(0, "0.25")};
    Rendered r = Render(Build(mods));
    EXPECT_FALSE(r.aborted) << r.log;
    ASSERT_EQ(r.samples.size(), 100u);
    // Sample 10 is 0.1 s into the one-second note; the Folder Input asked again while answering
    // falls back to its default 0.25.
    EXPECT_EQ(r.samples[10], RenderRig::Stored(0.25));

    // The Expression asking f0 again gets 0, so the sample becomes 0 + 0.5 = 0.5.
    mods[3] = Exp("f0 + 0.5");
    r = Render(Build(mods));
    ASSERT_EQ(r.samples.size(), 100u);
    EXPECT_EQ(r.samples[10], RenderRig::Stored(0.5));
}

TEST(ScoreParameter, TakesItsPFieldAtEveryNoteStart) {
    struct Case {
        int number;
        std::vector<double> wanted;  // at 0.5 s and 1.5 s
    } cases[] = {{5, {440, 660}}, {7, {0, 0}}, {3, {1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("p" + std::to_string(c.number));
        ScoreRig rig;
        auto* param = static_cast<PInputModule*>(rig.root->AddModule(kPInput));
        param->pfieldNumber = c.number;
        // The Score Parameter's value reaches the output through the score's slot 0 link.
        rig.score->AddLink(param, 0);
        rig.UseScore("i1 0 1 0.5 440\ni1 1 2 0.5 660\n");
        // Ten samples per second for 20 samples: samples 0 to 9 fall in the first note, 10 to 19
        // in the second.
        std::vector<double> samples = rig.Render(10, 20);
        ASSERT_EQ(samples.size(), 20u);
        for (int i = 0; i < 10; i++) EXPECT_EQ(samples[i], c.wanted[0]) << "sample " << i;
        for (int i = 10; i < 20; i++) EXPECT_EQ(samples[i], c.wanted[1]) << "sample " << i;
    }
}

TEST(ScoreParameter, OutsideAScoreGivesItsDefault) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    auto* param = static_cast<PInputModule*>(root->AddModule(kPInput));
    // No score plays, so the default "2*3" is what both the evaluation and the module's value
    // give: 6.
    param->SetParamText(param->defaultValue, "2*3");
    root->At(0)->AddLink(param, 0);
    // Starting the patch before evaluation readies the linked parameter for EvaluateAt.
    root->StartAll(root->At(0));
    EXPECT_EQ(root->At(0)->EvaluateAt(nullptr, 0.0), 6.0);
    EXPECT_EQ(param->value, 6.0);
}

TEST(FolderInputs, LabelsAndBadges) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    auto* finput = static_cast<FInputModule*>(root->AddModule(kFInput));
    auto* pinput = static_cast<PInputModule*>(root->AddModule(kPInput));
    auto* folder = static_cast<FolderModule*>(root->AddModule(kFolder));
    finput->SetPosition(100, 50);
    pinput->SetPosition(200, 60);
    finput->number = 12;
    pinput->pfieldNumber = 5;
    char text[64];
    int x = 0, y = 0;
    // Each badge sits 11 right and 20 down from its module's position: (100, 50) gives (111, 70)
    // and (200, 60) gives (211, 80).
    EXPECT_EQ(finput->GetBadge(text, &x, &y), 1);
    EXPECT_EQ(std::string(text) + " " + std::to_string(x) + " " + std::to_string(y), "12 111 70");
    EXPECT_EQ(pinput->GetBadge(text, &x, &y), 1);
    EXPECT_EQ(std::string(text) + " " + std::to_string(x) + " " + std::to_string(y), "5 211 80");

    EXPECT_STREQ(finput->GetLabel(), "input value");
    EXPECT_STREQ(pinput->GetLabel(), "input value");
    finput->description[0] = 0;
    pinput->description[0] = 0;
    // An empty description leaves a Folder Input with an empty label, but a Score Parameter with
    // no label at all.
    EXPECT_STREQ(finput->GetLabel(), "") << "a Folder Input always has a label";
    EXPECT_EQ(pinput->GetLabel(), nullptr) << "a Score Parameter without a description has none";
    folder->SetFileName("drum.zun");
    EXPECT_STREQ(folder->GetLabel(), "drum.zun");
}

struct LinesCase {
    const char* name;
    std::string lines;  // the module's own lines, as written and read back
    int number;
    const char* fallback;
    const char* description;
};
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class InputLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(InputLines, ReadBackWholeAndWrittenTheSame) {
    const LinesCase& c = GetParam();
    // rfind from position 0 tests whether the lines start with "FIDEF", choosing a Folder Input
    // over a Score Parameter.
    bool folderInput = c.lines.rfind("FIDEF", 0) == 0;
    // The Output line comes first so the input module lands at index 1.
    std::string text = "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nOUTPUT 2 22050 2 0 0 untitled.wav\r\n" +
                       std::string("MOD ") + (folderInput ? "mFinput2 finput" : "mPinput2 pinput") +
                       " (10 10 42 42)\r\n" + c.lines;
    PatchSession editor(nullptr);
    PatchArchive in = PatchArchive::ForReading(text, &editor);
    editor.RootPatch()->Load(in);
    SynthModule* m = editor.RootPatch()->At(1);
    if (folderInput) {
        auto* f = static_cast<FInputModule*>(m);
        EXPECT_EQ(f->number, c.number);
        EXPECT_STREQ(f->defaultValue.text, c.fallback);
        EXPECT_STREQ(f->description, c.description);
    } else {
        auto* p = static_cast<PInputModule*>(m);
        EXPECT_EQ(p->pfieldNumber, c.number);
        EXPECT_STREQ(p->defaultValue.text, c.fallback);
        EXPECT_STREQ(p->description, c.description);
    }
    PatchArchive out = PatchArchive::ForWriting(&editor);
    editor.RootPatch()->Save(out);
    // Saving must give back the loaded text byte for byte, spaces in the description included.
    EXPECT_EQ(out.Text(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputLines,
    ::testing::Values(LinesCase{"FolderInputDefaults", "FIDEF \r\nFINN 0\r\nFIND input value\r\n", 0, "", "input value"},
                      LinesCase{"FolderInputSpacesKept", "FIDEF 0.5 * t\r\nFINN 31\r\nFIND  left  hand \r\n", 31,
                                "0.5 * t", " left  hand "},
                      LinesCase{"ScoreParameterDefaults", "PIDEF \r\nPINN 1\r\nPIND input value\r\n", 1, "",
                                "input value"},
                      LinesCase{"ScoreParameterPitch", "PIDEF cpspch(8.09)\r\nPINN 5\r\nPIND pitch in Hz\r\n", 5,
                                "cpspch(8.09)", "pitch in Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Folder Input numbers are accepted from 0 to 31 and Score Parameter numbers from 1 to 32, as the
// refusal messages state.
TEST(FolderInputs, DialogNumberLimits) {
    struct Case {
        int32_t kind;
        const char* number;
        const char* refusal;  // "" when accepted
    } cases[] = {
        {kFInput, "0", ""},
        {kFInput, "31", ""},
        {kFInput, "32", "Please enter an integer between 0 and 31."},
        {kPInput, "0", "Please enter an integer between 1 and 32."},
        {kPInput, "32", ""},
        {kPInput, "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == kFInput ? "F# " : "P# ") + c.number);
        PatchSession editor(nullptr);
        SynthModule* m = editor.RootPatch()->AddModule(c.kind);
        SettingValues values = ReadSettings(*m);
        // The first setting is the number; all other settings keep what the new module was read
        // with.
        values[0] = c.number;
        SettingsCheck check = ApplySettings(*m, values);
        // An empty message means the setting was accepted.
        EXPECT_EQ(check.message, c.refusal);
    }
}

}  // namespace
