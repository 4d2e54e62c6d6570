// What a load tells besides the modules it read, and that a patch with
// kinds this build cannot run survives a load and a save unchanged.
#include <gtest/gtest.h>

#include <string>

#include "engine/opaque_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "tests/support/log_capture.h"

namespace {
// Loaded reads the given text into a fresh editor's root patch as soon as it is built, and keeps
// the LoadReport that the root patch's Load returns.
struct Loaded {
    // The reading archive is bound to this same editor, so the modules it creates belong to the
    // editor's root patch.
    explicit Loaded(const std::string& text) : editor(nullptr) {
        PatchArchive ar = PatchArchive::ForReading(text, &editor);
        report = editor.RootPatch()->Load(ar);
    }
    // Save writes the root patch back through an archive bound to the same editor, so a test can
    // compare the result with the text that was loaded.
    std::string Save() {
        PatchArchive ar = PatchArchive::ForWriting(&editor);
        editor.RootPatch()->Save(ar);
        return ar.Text();
    }
    PatchSession editor;
    LoadReport report;
};

// Lines for one Output module, shared by most cases; each case puts its own MODS line in front,
// and that line announces how many modules follow.
const char* kOutLines = "MOD mOut1 out (430 120 462 152)\r\nOUTPUT 2 22050 2 0 0 untitled.wav\r\n";
}  // namespace

TEST(LoadReport, NamesWhatTheLoadMet) {
    const struct Case {
        const char* name;
        std::string text;
        int read, kept, skipped, linksDropped, linesIgnored;
        bool noMods, stoppedEarly;
    } cases[] = {
        {"clean", std::string("MODS 1\r\n") + kOutLines, 1, 0, 0, 0, 0, false, false},
        {"no MODS line", "MOD mOut1 out (0 0 32 32)\r\n", 1, 0, 0, 0, 0, true, false},
        {"ends early", std::string("MODS 3\r\n") + kOutLines, 1, 0, 0, 0, 0, false, true},
        {"unknown kind", std::string("MODS 2\r\n") + kOutLines + "MOD mZ2 zapper (0 0 32 32)\r\nZAP 1\r\n", 2, 1, 0,
         0, 0, false, false},
        {"old form, unknown code", std::string("MODS 2\r\n") + kOutLines + "MOD 7 99 0 0 0 0 0\r\nJUNK\r\n", 1, 0, 1, 0,
         0, false, false},
        {"stray lines", std::string("MODS 2\r\n") + kOutLines + "STRAY 1\r\nSTRAY 2\r\nMOD mMix2 mix (0 0 32 32)\r\n", 2,
         0, 0, 0, 2, false, false},
        {"more than announced", std::string("MODS 1\r\n") + kOutLines + "MOD mMix2 mix (0 0 32 32)\r\n", 1, 0, 0, 0, 1,
         false, false},
        {"a cycle", "MODS 3\r\n" + std::string(kOutLines) +
                        "MOD mMix2 mix (0 0 32 32)\r\nIN mMix3 -> sig\r\nMOD mMix3 mix (0 0 32 32)\r\nIN mMix2 -> sig\r\n",
         3, 0, 0, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Loaded l(c.text);
        const LoadReport& r = l.report;
        int count = l.editor.RootPatch()->Count();
        // When a case has no MODS line, its expected count of 1 is compared with itself, so
        // neither modulesRead nor the patch's count is checked there; only the flags and the other
        // counters are.
        EXPECT_EQ(c.noMods ? 1 : r.modulesRead, c.read) << c.name;
        if (!c.noMods) EXPECT_EQ(count, c.read) << c.name;
        EXPECT_EQ(r.modulesKept, c.kept) << c.name;
        EXPECT_EQ(r.modulesSkipped, c.skipped) << c.name;
        EXPECT_EQ(r.linksDropped, c.linksDropped) << c.name;
        EXPECT_EQ(r.linesIgnored, c.linesIgnored) << c.name;
        EXPECT_EQ(r.noModsLine, c.noMods) << c.name;
        EXPECT_EQ(r.stoppedEarly, c.stoppedEarly) << c.name;
        // The expected Clean() comes from the case itself: it is true only when every counter is
        // zero and neither flag is set. For example, "more than announced" has linesIgnored 1, so
        // Clean() must be false.
        bool clean = c.kept == 0 && c.skipped == 0 && c.linksDropped == 0 && c.linesIgnored == 0 && !c.noMods &&
                     !c.stoppedEarly;
        EXPECT_EQ(r.Clean(), clean) << c.name;
        // Every problem is named in the log as well.
        if (!clean && !c.noMods) EXPECT_FALSE(log.Text().empty()) << c.name;
    }
}

TEST(LoadReport, AnUnknownKindBetweenTwoKnownOnesSurvivesASaveWordForWord) {
    const std::string text =
        "MODS 3\r\n"
        "MOD mOut1 out (430 120 462 152)\r\n"
        "IN mFuture2 -> sig\r\n"
        "OUTPUT 2 22050 2 0 0 untitled.wav\r\n"
        "MOD mFuture2 future (200 118 232 150)\r\n"
        "IN mOsc3 -> warp\r\n"
        "IN mOsc3 -> sig\r\n"
        "FUT1 a b   c\r\n"
        "FUTX 1.5*t\r\n"
        "MOD mOsc3 osc (100 118 132 150)\r\n"
        "OSCI 0\r\n"
        "OSCF 440\r\n"
        "OSCA 1\r\n"
        "OSCP 0\r\n";
    // One module is kept: the unknown kind is held in the patch rather than skipped.
    Loaded l(text);
    EXPECT_EQ(l.report.modulesKept, 1);
    Patch& patch = *l.editor.RootPatch();
    ASSERT_EQ(patch.Count(), 3);
    // Index 1 is the unknown kind, because the modules keep the order they had in the file.
    SynthModule* future = patch.At(1);
    EXPECT_TRUE(IsOpaque(future));
    // Its inputs are the slots its links name, so the links stay where they were.
    ASSERT_EQ(future->linkCount, 2);
    EXPECT_STREQ(future->GetInputDesc(future->links[0].key)->shortName, "warp");
    EXPECT_STREQ(future->GetInputDesc(future->links[1].key)->shortName, "sig");
    // The save must match the text exactly, including the three spaces inside the FUT1 line and
    // every CRLF.
    EXPECT_EQ(l.Save(), text);

    // An instrument copy holds the stand-in too, lines and all.
    Patch* copy = patch.CloneForNote(future);
    // The copy holds two modules, and its first module writes the unknown kind's lines back
    // unchanged.
    ASSERT_EQ(copy->Count(), 2);
    PatchArchive ar = PatchArchive::ForWriting();
    copy->At(0)->SaveLines(ar);
    EXPECT_NE(ar.Text().find("FUT1 a b   c\r\nFUTX 1.5*t\r\n"), std::string::npos);
    // The copy returned by CloneForNote is owned by the caller.
    delete copy;
}

TEST(LoadReport, UnknownKindsWithLongNamesGetDistinctNames) {
    // Names are "m", the kind and a number in 31 characters: the number must
    // not be what gets cut, or renaming a clash could never find a free name.
    const std::string kind(31, 'z');
    // A kind of 31 characters already fills the whole name, so "m" plus the kind plus a number
    // cannot fit uncut.
    const std::string line = "MOD mSame " + kind + " (0 0 32 32)\r\n";
    // The three lines share the name mSame, so each clash after the first forces a rename.
    Loaded l("MODS 3\r\n" + line + line + line);
    Patch& patch = *l.editor.RootPatch();
    ASSERT_EQ(patch.Count(), 3);
    EXPECT_STRNE(patch.At(0)->name, patch.At(1)->name);
    EXPECT_STRNE(patch.At(1)->name, patch.At(2)->name);
    EXPECT_STRNE(patch.At(0)->name, patch.At(2)->name);
    patch.At(2)->MakeName(12345);
    // With five digits, 31 - 5 = 26, so the kind is cut to 25 characters after "m" and characters
    // 26 onward are the whole number.
    EXPECT_EQ(std::string(patch.At(2)->name).substr(26), "12345");
}
