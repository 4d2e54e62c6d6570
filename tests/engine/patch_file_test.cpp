/*
 * Tests for reading and writing patch text files. They check how the line reader matches keywords
 * and how long lines are cut, and that saving renames modules and round-trips byte for byte. They
 * also check the old numeric form, and that damaged input loads what it can without hanging or
 * crashing: cycles, unknown kinds, huge counts, truncation and random mutations. Each case goes
 * through Loaded, which reads a text into a PatchSession's root patch and can save it back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/modified_marks.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "modules/amp_module.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "tests/support/damaged_text.h"
#include "tests/support/log_capture.h"

namespace {
// Opens the fixture under ZUN_TEST_DATA/patches in binary mode, so the CR LF line ends reach the
// reader unchanged.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/patches/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reports a modification once the ModifiedMarks base has counted at least one mark.
class ModifiedHost : public ModifiedMarks {
public:
    bool Modified() const { return marks > 0; }
};

// A patch editor whose root patch is loaded from a text.
struct Loaded {
    // The host is registered as an observer before Load, so any mark raised while loading (as the
    // old numeric form does) is counted.
    explicit Loaded(const std::string& text) {
        editor.AddObserver(&host);
        PatchArchive ar = PatchArchive::ForReading(text, &editor);
        editor.RootPatch()->Load(ar);
    }
    Patch& patch() { return *editor.RootPatch(); }
    // Writes the root patch through an archive bound to the same editor and returns the text it
    // produced.
    std::string Save() {
        PatchArchive ar = PatchArchive::ForWriting(&editor);
        patch().Save(ar);
        return ar.Text();
    }
    // Declared before editor, so the host is built first and destroyed last, and it outlives the
    // session that holds it as an observer.
    ModifiedHost host;
    PatchSession editor;
};
}  // namespace

// A keyword matches by its own length, so "OUT" claims "OUTPUT 1". Blank lines and the # and ;
// comment lines are skipped. A line that no reader claims stays pending: asking for IN while
// OUTPUT is next returns null and leaves OUTPUT for the OUT reader.
TEST(LineReader, MatchesByKeywordLengthAndKeepsUnclaimedLines) {
    PatchArchive ar = PatchArchive::ForReading("# comment\r\n\r\nOUTPUT 1\r\n;x\r\nIN a -> b\r\n");
    ResetLookAhead(ar);
    char buf[kLineBufferSize];
    EXPECT_EQ(ReadKeywordLine(ar, "IN", buf), nullptr);  // OUTPUT waits for its reader
    ASSERT_NE(ReadKeywordLine(ar, "OUT", buf), nullptr);
    EXPECT_STREQ(buf, "OUTPUT 1");
    ASSERT_NE(ReadKeywordLine(ar, "IN", buf), nullptr);
    EXPECT_STREQ(buf, "IN a -> b");
    EXPECT_EQ(ReadKeywordLine(ar, "IN", buf), nullptr);
}

// A format ending in \r is written with CR LF. One without \r is written as it stands. An empty
// result adds nothing.
TEST(LineReader, WriteLineEndsLinesWithCrLf) {
    PatchArchive ar = PatchArchive::ForWriting();
    WriteLine(ar, "MODS %d\r", 3);
    WriteLine(ar, "no line end");
    WriteLine(ar, "%s", "");
    EXPECT_EQ(ar.Text(), "MODS 3\r\nno line end");
}

// The 10000-character IN line is kept as kLineBufferSize - 1 characters and the rest of it is
// dropped, so the next line still reads whole. On writing, the line is capped at 510 characters
// before its CR LF.
TEST(LineReader, OverlongLinesAreCutNotOverrun) {
    std::string longLine(10000, 'x');
    PatchArchive ar = PatchArchive::ForReading("IN " + longLine + "\r\nOUT 1 2\r\n");
    ResetLookAhead(ar);
    char buf[kLineBufferSize];
    ASSERT_NE(ReadKeywordLine(ar, "IN", buf), nullptr);
    EXPECT_EQ(std::string(buf).size(), kLineBufferSize - 1);
    ASSERT_NE(ReadKeywordLine(ar, "OUT", buf), nullptr);
    EXPECT_STREQ(buf, "OUT 1 2");

    PatchArchive out = PatchArchive::ForWriting();
    WriteLine(out, "FIND %s\r", longLine.c_str());
    EXPECT_EQ(out.Text().size(), 512u);  // what the reader takes, then CR LF
    EXPECT_EQ(out.Text().substr(510), "\r\n");
}

// Saving names each module after its kind and its place in the file (mOut1, mMix2), and rewrites
// each IN line to the new name of its source.
TEST(PatchFiles, SavingRenamesModulesAndTheirLinks) {
    Loaded l(ReadFixture("renamed.zun"));
    EXPECT_EQ(l.Save(),
              "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mMix2 -> sig\r\n"
              "OUTPUT 2 22050 2 0 0 untitled.wav\r\nMOD mMix2 mix (200 118 232 150)\r\n");
}

// Save, reload and save again must give identical bytes for every fixture, including the old form
// and one with an unresolved source.
TEST(PatchFiles, RoundTripIsByteIdentical) {
    for (const char* name : {"renamed.zun", "output-last.zun", "comments.zun", "old-form.zun", "missing-source.zun"}) {
        Loaded first(ReadFixture(name));
        std::string saved = first.Save();
        Loaded second(saved);
        EXPECT_EQ(second.Save(), saved) << name;
    }
}

TEST(PatchFiles, LoadingNumbersModulesInFileOrder) {
    Loaded l(ReadFixture("output-last.zun"));
    ASSERT_EQ(l.patch().Count(), 3);
    // The Output module written last ends first; ids tell the file order.
    EXPECT_EQ(l.patch().At(0)->typeCode, kOut);
    EXPECT_EQ(l.patch().At(0)->id, 2);
    EXPECT_EQ(l.patch().At(1)->id, 1);
    EXPECT_EQ(l.patch().At(2)->id, 0);
    // The Output line's two trailing numbers are kept in reserved1 and reserved2 and written back
    // in their places.
    auto* out = static_cast<OutModule*>(l.patch().At(0));
    EXPECT_EQ(out->outputKind, 0);
    EXPECT_EQ(out->reserved1, 7);
    EXPECT_EQ(out->reserved2, 9);
    EXPECT_EQ(out->links[0].source, l.patch().FindById(1));
    EXPECT_NE(l.Save().find("OUTPUT 1.5 11025 0 7 9 x.wav\r\n"), std::string::npos);
}

// A link whose source name is absent from the file stays open with a null source rather than
// failing the load.
TEST(PatchFiles, UnknownSourcesAndSlots) {
    Loaded l(ReadFixture("missing-source.zun"));
    SynthModule* out = l.patch().At(0);
    ASSERT_EQ(out->linkCount, 2);
    EXPECT_EQ(out->links[0].source, nullptr);  // mFoo9 is not in the file
    EXPECT_EQ(out->links[1].source, l.patch().At(1));
    EXPECT_EQ(out->links[1].key, 0);  // an unknown slot name links into slot 0
}

TEST(PatchFiles, CommentsBetweenKeywordLinesAreSkipped) {
    Loaded l(ReadFixture("comments.zun"));
    auto* out = static_cast<OutModule*>(l.patch().At(0));
    EXPECT_EQ(out->duration, 3.0);
    EXPECT_EQ(out->outputKind, OutModule::kAiff);
    EXPECT_STREQ(out->fileName, "song.aif");
}

// Old-form files refer to modules by number: ids 9 and 11 survive the load, and an unknown slot is
// kept as 32 where the current form uses 0.
TEST(PatchFiles, OldNumericFormLoadsAndMarksTheDocumentModified) {
    Loaded l(ReadFixture("old-form.zun"));
    EXPECT_TRUE(l.host.Modified());
    ASSERT_EQ(l.patch().Count(), 3);
    auto* out = static_cast<OutModule*>(l.patch().At(0));
    EXPECT_STREQ(out->name, "mOut1");
    EXPECT_EQ(out->duration, 3.0);
    EXPECT_EQ(out->sampleRate, 44100.0);
    EXPECT_EQ(out->outputKind, OutModule::kWave);
    EXPECT_STREQ(out->fileName, "untitled.wav");
    EXPECT_EQ(out->links[0].source, l.patch().FindById(9));
    SynthModule* mix = l.patch().FindById(9);
    EXPECT_STREQ(mix->name, "mMix2");
    EXPECT_EQ(mix->links[0].key, 32);  // old form keeps an unknown slot as 32
    EXPECT_EQ(mix->links[0].source, l.patch().FindById(11));
    // An old-form Output line saves in the current form.
    EXPECT_NE(l.Save().find("OUTPUT 3 44100 2 0 0 untitled.wav\r\n"), std::string::npos);
}

// With no MODS line nothing is loaded, so the session's default Output stays at its default place.
TEST(PatchFiles, AFileWithoutModsLeavesThePatchAlone) {
    Loaded l("MOD mOut1 out (1 2 33 34)\r\n");
    EXPECT_EQ(l.patch().Count(), 1);
    EXPECT_EQ(l.patch().At(0)->iconRect.left, PatchSession::kOutputPlace.x);
}

// A dependency query for an id no module has must still end, and so must an evaluation from the
// first module. A cycle left in place would make the walk or the evaluation recurse without end.
TEST(DamagedPatchFiles, LinksThatCloseACycleAreDroppedWithAMessage) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"self-link.zun", "Link from Mixer into Mixer dropped"},
        {"cycle.zun", "Link from Mixer 1 into Mixer 2 dropped"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Loaded l(ReadFixture(c.file));
        EXPECT_TRUE(log.Contains(c.message)) << c.file << log.Text();
        // DependsOn(-12345) asks about an id that matches no module, so it must walk every link
        // and return 0.
        for (int i = 0; i < l.patch().Count(); i++) EXPECT_EQ(l.patch().At(i)->DependsOn(-12345), 0);
        l.patch().At(0)->EvaluateAt(nullptr, 0.0);  // terminates
    }
}

// An unknown kind is kept as a module named by its kind text. Its IN and private lines stay with
// it instead of joining the preceding module, and evaluating it yields 0.
TEST(DamagedPatchFiles, UnknownKindsAreKeptWithTheirLines) {
    LogCapture log;
    Loaded l(ReadFixture("unknown-kind.zun"));
    EXPECT_TRUE(log.Contains("does not know (\"zapper\")"));
    ASSERT_EQ(l.patch().Count(), 3);
    SynthModule* zap = l.patch().At(1);
    SynthModule* mix = l.patch().At(2);
    EXPECT_STREQ(zap->ShortName(), "zapper");
    EXPECT_EQ(mix->linkCount, 0);  // the unknown module's IN line stays with it
    ASSERT_EQ(zap->linkCount, 1);
    EXPECT_EQ(zap->links[0].source, mix);
    EXPECT_EQ(zap->EvaluateAt(nullptr, 0.0), 0.0);
    // Saving renames it after its kind, as every module is renamed.
    EXPECT_NE(l.Save().find("MOD mZapper2 zapper (200 118 232 150)\r\nIN mMix3 -> sig\r\nZAP 1 2 3\r\n"),
              std::string::npos);
}

// A huge MODS count stops with a message after two modules. An overlong file name is cut to 255
// characters. Every cut of a valid file, in 7-byte steps, must load without crashing.
TEST(DamagedPatchFiles, HugeCountsLongLinesAndTruncationLoadWhatTheyCan) {
    {
        LogCapture log;
        Loaded l(ReadFixture("huge-count.zun"));
        EXPECT_EQ(l.patch().Count(), 2);
        EXPECT_TRUE(log.Contains("loading stops here"));
    }
    {
        Loaded l(ReadFixture("long-line.zun"));
        ASSERT_EQ(l.patch().Count(), 2);
        EXPECT_EQ(std::string(static_cast<OutModule*>(l.patch().At(0))->fileName).size(), 255u);
    }
    std::string whole = ReadFixture("output-last.zun");
    for (size_t cut = 0; cut < whole.size(); cut += 7) Loaded l(whole.substr(0, cut));
}

TEST(DamagedPatchFiles, RandomMutationsNeverCrash) {
    // A fixed seed makes every round repeatable, so a failing round can be run again.
    std::mt19937 rng(1234);
    std::string base = ReadFixture("output-last.zun") + ReadFixture("old-form.zun");
    LogCapture log;  // keep the diagnostics out of the test output
    for (int round = 0; round < 2000; round++) {
        Loaded l(Damaged(base, rng, "\r\nIN mOut1 -> sig\r\n"));
        if (l.patch().Count() > 0) l.patch().At(0)->EvaluateAt(nullptr, 0.0);
        log.Clear();
    }
}

// An expression text of exactly 255 characters must survive a save and a reload intact. The added
// Amp is third, after the fixture's two modules.
TEST(PatchFiles, AFullLengthExpressionSurvivesASave) {
    Loaded l(ReadFixture("renamed.zun"));
    SynthModule* amp = l.patch().AddModule(kAmp);
    ASSERT_NE(amp, nullptr);
    std::string text = "1";
    while (text.size() < 255) text += "+1";
    text.resize(255);
    ExprParam& amplify = static_cast<AmpModule*>(amp)->amplify;
    amp->SetParamText(amplify, text.c_str());
    Loaded again(l.Save());
    auto* reloaded = static_cast<AmpModule*>(again.patch().At(2));
    EXPECT_STREQ(reloaded->amplify.text, text.c_str());
}
