// Which settings of a note's instrument copy have the note's p-fields fixed
// into them when the note starts: those whose p-field questions reach the
// score, never p0, nothing answered by a Hammer Bank, and nothing at all in
// the reference path. (That the samples stay the same is the differential
// test's part.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "expr/expr_code.h"
#include "modules/amp_module.h"
#include "modules/exp_module.h"
#include "modules/hammer_bank_module.h"
#include "modules/osc_module.h"
#include "scores/score_module.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Whether a code reads p-field n anywhere (its items are walked as the
// evaluator steps over them).
bool ReadsPField(const uint8_t* code, int n) {
    for (const uint8_t* pc = code; pc[0] != kTagEnd;) {
        if (pc[0] == kTagPField && pc[1] == n) return true;
        if (pc[0] == kTagValue && pc[1] == kValueConstant)
            pc += kConstantItemSize;
        else if (pc[0] == kTagValue || pc[0] == kTagInput || pc[0] == kTagPField || pc[0] == kTagGlobal ||
                 pc[0] == kTagFolder || pc[0] == kTagOp)
            pc += kShortItemSize;
        else
            pc += 1;
    }
    return false;
}

template <class Kind>
Kind* FindKind(Patch* patch, int32_t typeCode) {
    for (int i = 0; i < patch->Count(); i++)
        if (patch->At(i)->typeCode == typeCode) return static_cast<Kind*>(patch->At(i));
    return nullptr;
}

TEST(NoteBinding, FixesOnlyTheNotesOwnPFields) {
    const fs::path dir = fs::temp_directory_path() / ("zun-binding-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "one.sco") << "i1 0 1 0.5 8.09\n";
    // Amplifier <- oscillator, and <- a Hammer Bank whose instrument is an
    // Expression module reading p5: below the bank p5 is a key's frequency.
    const std::string text =
        "MODS 6\r\nMOD mOut1 out (430 120 462 152)\r\nIN mCscore2 -> sig\r\nOUTPUT 1 100 0 0 0 x.wav\r\n"
        "MOD mCscore2 cscore (320 120 352 152)\r\nIN mAmp3 -> i1\r\nCSCO one.sco 0 0\r\n"
        "MOD mAmp3 amp (200 120 232 152)\r\nIN mOsc4 -> sig\r\nIN mHammerbank5 -> ctl\r\nAMPS p4 * ctl\r\n"
        "AMPO p0 * 0\r\n"
        "MOD mOsc4 osc (80 60 112 92)\r\nOSCI 0\r\nOSCF cpspch(p5)\r\nOSCA 1\r\nOSCP 0\r\n"
        "MOD mHammerbank5 hammerbank (80 180 112 212)\r\nIN mExp6 -> i1\r\nHAMB\r\nHAMBN 3\r\nHAMBF 440\r\n"
        "HAMBA 1\r\nHAMBAt 0.05\r\nHAMBD 0.9\r\nHAMBS 1.0\r\nHAMBW p4 * t\r\n"
        "MOD mExp6 exp (0 180 32 212)\r\nEXP p5\r\n";
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference path" : "fast path");
        LogCapture log;
        HeadlessHost host;
        PatchSession editor(&host);
        editor.SetDocumentPath((dir / "doc.zun").string());
        editor.referenceFlag = reference;
        PatchArchive ar = PatchArchive::ForReading(text, &editor);
        editor.RootPatch()->Load(ar);
        ASSERT_EQ(editor.StartSynth(), 0) << log.Text();
        editor.Run().outputModule->EvaluateAt(nullptr, 0.0);  // the note starts

        auto* score = static_cast<ScoreModule*>(editor.RootPatch()->At(0)->links[0].source);
        ASSERT_EQ(score->voiceCount, 1) << log.Text();
        Patch* copy = score->voices[0].copy;
        ASSERT_NE(copy, nullptr);
        auto* osc = FindKind<OscModule>(copy, kOsc);
        auto* amp = FindKind<AmpModule>(copy, kAmp);
        auto* bank = FindKind<HammerBankModule>(copy, kHammerBank);
        auto* exp = FindKind<ExpModule>(copy, kExp);
        ASSERT_TRUE(osc && amp && bank && exp);

        // cpspch(p5) is fixed for the note: a constant, computed once.
        EXPECT_EQ((osc->frequency.flags & kExprConstant) != 0, !reference);
        EXPECT_EQ(ReadsPField(osc->frequency.code, 5), reference);
        // p4 * ctl keeps reading its input, with p4 fixed in.
        EXPECT_EQ(amp->amplify.flags & kExprConstant, 0);
        EXPECT_EQ(ReadsPField(amp->amplify.code, 4), reference);
        // p0 changes on every sample.
        EXPECT_TRUE(ReadsPField(amp->offset.code, 0));
        EXPECT_EQ(amp->offset.flags & kExprConstant, 0);
        // The bank answers p4 for its keys, and p5 below it is a key's.
        EXPECT_TRUE(ReadsPField(bank->waveform.code, 4));
        EXPECT_TRUE(ReadsPField(exp->expression.code, 5));
        // The instrument itself keeps its texts' code.
        auto* instrument = FindKind<OscModule>(editor.RootPatch(), kOsc);
        EXPECT_TRUE(ReadsPField(instrument->frequency.code, 5));
        EXPECT_STREQ(osc->frequency.text, "cpspch(p5)");
        editor.EndSynth();
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
