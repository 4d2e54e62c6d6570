// Damaged lines of the Random Score, the Folder and its inputs: whatever a
// file holds, loading, saving and loading again take what they can.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "tests/support/damaged_text.h"
#include "tests/support/log_capture.h"

namespace {
// Five modules whose own lines name each other by the names NameOf-style patches use; after the
// last module the text carries score lines that belong to no Random Score, one of them numbered
// 17, so even the undamaged text holds lines the loader must pass over.
const char* const kPatch =
    "MODS 5\r\n"
    "MOD mOut1 out (430 120 462 152)\r\nIN mRscore2 -> sig\r\nIN mFolder3 -> sig\r\n"
    "OUTPUT 2 22050 0 0 0 x.wav\r\n"
    "MOD mRscore2 rscore (300 60 332 92)\r\nIN mPinput5 -> i1\r\n"
    "RSCO 6\r\nRSCON p3 + 1\r\nRSCO1 1\r\nRSCO2 ?*(p3-1)\r\nRSCO3 0.5+?*0.5\r\nRSCO4 0.25\r\nRSCO5 440\r\nRSCO6 i\r\n"
    "MOD mFolder3 folder (300 180 332 212)\r\nIN mFinput4 -> f2\r\nCSCO no such folder.zun 0 0\r\n"
    "MOD mFinput4 finput (160 180 192 212)\r\nFIDEF 0.5\r\nFINN 2\r\nFIND input value\r\n"
    "MOD mPinput5 pinput (160 60 192 92)\r\nPIDEF 2*3\r\nPINN 5\r\nPIND pitch\r\n"
    "RSCO# 3\r\nRSCO1 1\r\nRSCO17 x\r\n";

// Writes the patch through an archive owned by the patch's owner and returns the text, so the test
// can load what a damaged load left behind.
std::string Saved(Patch& patch) {
    PatchArchive ar = PatchArchive::ForWriting(patch.owner);
    patch.Save(ar);
    return ar.Text();
}
}  // namespace

TEST(DamagedScore, RandomScoreAndFolderLinesNeverCrash) {
    std::mt19937 rng(4711);
    LogCapture log;  // keep the diagnostics out of the test output
    for (int round = 0; round < 1000; round++) {
        // The generator is seeded with a constant, so every run damages kPatch into the same 1000
        // texts and a crash repeats.
        std::string text = Damaged(kPatch, rng, "\r\nRSCO 40\r\n");
        PatchSession editor(nullptr);
        PatchArchive in = PatchArchive::ForReading(text, &editor);
        editor.RootPatch()->Load(in);
        // The second load proves that whatever the first load kept also saves into a text that
        // loads again.
        PatchArchive again = PatchArchive::ForReading(Saved(*editor.RootPatch()), &editor);
        editor.RootPatch()->Load(again);
        // A damaged text may leave no modules at all, and then At(0) has nothing to return, so
        // evaluation at time 0 runs only when one survived.
        if (editor.RootPatch()->Count() > 0) editor.RootPatch()->At(0)->EvaluateAt(nullptr, 0.0);
        // Clearing each round keeps the captured diagnostics from growing over all 1000 rounds.
        log.Clear();
    }
}
