/*
 * Tests the simpler module kinds (mixer, amplifier, threshold, sample and hold, smoother,
 * inverter), each added to the rig's root patch, fed by probes made from listed values and
 * evaluated with the output module as caller. Most tests call Start before evaluating, so per-run
 * state is set up first; two tests then call Start again to show which state a new run clears. The
 * last two tests round-trip the patch through its saved text and check both the old and current
 * amplifier lines.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/amp_module.h"
#include "modules/inv_module.h"
#include "modules/mix_module.h"
#include "modules/shold_module.h"
#include "modules/smooth_module.h"
#include "modules/thresh_module.h"
#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

class SimpleUnits : public ModuleRig {};

TEST_F(SimpleUnits, MixerIsTheMeanOfItsLinks) {
    struct {
        std::vector<double> inputs;
        double expected;
    } cases[] = {
        {{1, 2, 6}, 3.0},
        {{0.1}, 0.1},
        {{}, 0.0},
        {{0.5, -0.5}, 0.0},
    };
    // Each case adds a fresh mixer and evaluates it without Start. Worked: {1, 2, 6} gives 9 / 3 =
    // 3, and no links gives 0.
    for (const auto& c : cases) {
        MixModule* mix = Add<MixModule>(kMix);
        for (double v : c.inputs) mix->AddLink(AddProbe({v}), 0);
        EXPECT_EQ(mix->Evaluate(Out()), c.expected) << c.inputs.size() << " links";
    }
}

TEST_F(SimpleUnits, MixerCountsAnUnresolvedLinkAsSilence) {
    MixModule* mix = Add<MixModule>(kMix);
    mix->AddLink(AddProbe({4.0}), 0);
    // A null link still counts in the divisor: (4 + 0) / 2 = 2, and a debug line is logged for it.
    mix->AddLink(nullptr, 0);
    LogCapture log;
    EXPECT_EQ(mix->Evaluate(Out()), 2.0);
    EXPECT_TRUE(log.Contains("DEBUG: Missing Input"));
}

TEST_F(SimpleUnits, AmplifierGainAndOffset) {
    struct {
        const char* amplify;
        const char* offset;
        bool linked;
        double expected;
    } cases[] = {
        {"1.0", "0.25", false, 0.25},  // no link: the offset alone
        {"3", "0.25", true, 1.75},
        {"ctl * 2", "0", true, 0.25},  // control slots are read by name
        {"1.0", "0.0", true, 0.5},
    };
    // Worked: "3" times the linked 0.5, plus 0.25, is 1.75; "ctl * 2" reads the control probe's
    // 0.25 as 0.5, and 0.5 times the linked 0.5 is 0.25; with no signal link only the offset is
    // left.
    for (const auto& c : cases) {
        AmpModule* amp = Add<AmpModule>(kAmp);
        amp->SetParamText(amp->amplify, c.amplify);
        amp->SetParamText(amp->offset, c.offset);
        TestSource* control = AddProbe({0.25});
        // The control probe is linked in every case, into the slot found by its short name, so an
        // expression naming ctl can read it.
        amp->AddLink(control, amp->FindInputByShortName("ctl"));
        if (c.linked) amp->AddLink(AddProbe({0.5}), 0);
        Start();
        EXPECT_DOUBLE_EQ(amp->Evaluate(Out()), c.expected) << c.amplify << " " << c.offset;
    }
}

TEST_F(SimpleUnits, ThresholdCountsEqualityAsReached) {
    struct {
        const char* cutoff;
        double input;
        double expected;
    } cases[] = {
        {"0.5", 0.5, 1.0},
        {"0.5", 0.4999, 0.0},
        {"0.5", 0.7, 1.0},
        {"-1", -1.0, 1.0},
        {"0.5", NAN, 0.0},
    };
    // The output is 1 when the input is at or above the cutoff and 0 otherwise. A NaN input fails
    // the comparison and gives 0; "-1" shows that negative cutoff text is read as a number.
    for (const auto& c : cases) {
        ThreshModule* thr = Add<ThreshModule>(kThresh);
        thr->SetParamText(thr->cutoff, c.cutoff);
        thr->AddLink(AddProbe({c.input}), 0);
        Start();
        EXPECT_EQ(thr->Evaluate(Out()), c.expected) << c.cutoff << " vs " << c.input;
    }
}

TEST_F(SimpleUnits, SampleAndHoldTakesTheInputOnceAtEachRise) {
    struct {
        const char* name;
        std::vector<double> trigger;
        std::vector<double> input;
        std::vector<double> expected;
    } cases[] = {
        {"holds 0 before the first trigger", {0, 0.2}, {7, 8}, {0, 0}},
        {"exactly 0.5 held high samples once", {0.5, 0.5, 0.9, 0.5}, {1, 2, 3, 4}, {1, 1, 1, 1}},
        {"a fall and a new rise sample again", {0, 0.6, 0.49, 0.49, 0.5}, {10, 20, 30, 40, 50}, {0, 20, 20, 20, 50}},
    };
    // A rise is the trigger going from below 0.5 to 0.5 or more. In the third case: 0 holds 0; 0.6
    // rises and takes 20; 0.49 falls and keeps 20; 0.5 rises again and takes 50. In the second
    // case the first 0.5 counts as a rise from the starting low state.
    for (const auto& c : cases) {
        SHoldModule* sh = Add<SHoldModule>(kSHold);
        TestSource* input = AddProbe(c.input);
        TestSource* trigger = AddProbe(c.trigger);
        // Slot 0 is the signal and slot 1 the trigger.
        sh->AddLink(input, 0);
        sh->AddLink(trigger, 1);
        Start();
        for (size_t i = 0; i < c.expected.size(); i++) EXPECT_EQ(sh->Evaluate(Out()), c.expected[i]) << c.name << " " << i;
        // Both inputs are pulled on every call, whatever the state.
        EXPECT_EQ(size_t(input->evaluations), c.expected.size()) << c.name;
        EXPECT_EQ(size_t(trigger->evaluations), c.expected.size()) << c.name;
    }
}

// The first call rises and takes 3; the second sees no rise and holds 3. After the new Start, the
// trigger's 1 counts as a rise again and takes 9, while heldValue stays 3 until then.
TEST_F(SimpleUnits, SampleAndHoldKeepsItsValueIntoTheNextRun) {
    SHoldModule* sh = Add<SHoldModule>(kSHold);
    sh->AddLink(AddProbe({3, 3, 9}), 0);
    sh->AddLink(AddProbe({1, 1, 1}), 1);
    Start();
    EXPECT_EQ(sh->Evaluate(Out()), 3.0);
    EXPECT_EQ(sh->Evaluate(Out()), 3.0);
    // A new run forgets that the trigger was high, not the value.
    Start();
    EXPECT_EQ(sh->heldValue, 3.0);
    EXPECT_EQ(sh->Evaluate(Out()), 9.0);
}

// Each output is (input + previous input) / 2, with the previous input starting at 0: (0.8 + 0) /
// 2 = 0.4, then (0.2 + 0.8) / 2 = 0.5. After Start the kept 0.2 gives (0.2 + 0.2) / 2 = 0.2.
TEST_F(SimpleUnits, SmootherAveragesWithThePreviousInput) {
    SmoothModule* smooth = Add<SmoothModule>(kSmooth);
    smooth->AddLink(AddProbe({0.8, 0.2, 0.2}), 0);
    Start();
    EXPECT_EQ(smooth->Evaluate(Out()), 0.4);  // the first output is half the input
    EXPECT_EQ(smooth->Evaluate(Out()), 0.5);
    Start();
    // Not reset by a new run.
    EXPECT_EQ(smooth->Evaluate(Out()), 0.2);
}

TEST_F(SimpleUnits, InverterNegatesTheSumOfAllSlots) {
    InvModule* inv = Add<InvModule>(kInv);
    EXPECT_EQ(inv->Evaluate(Out()), 0.0);
    inv->AddLink(AddProbe({0.25}), 0);
    // Slot 3 is summed like slot 0: -(0.25 + 0.5) = -0.75.
    inv->AddLink(AddProbe({0.5}), 3);
    EXPECT_EQ(inv->Evaluate(Out()), -0.75);
}

TEST_F(SimpleUnits, OldAmplifierLineLoadsAndSavesInTheCurrentForm) {
    const std::string head =
        "MODS 2\r\n"
        "MOD mOut1 out (430 120 462 152)\r\n"
        "IN mAmp2 -> sig\r\n"
        "OUTPUT 2 22050 2 0 0 untitled.wav\r\n"
        "MOD mAmp2 amp (200 118 232 150)\r\n";
    // The single old AMP line carries both numbers; the save splits them into AMPS (amplify) and
    // AMPO (offset).
    LoadText(head + "AMP 2.5 -0.125\r\n");
    ASSERT_EQ(Root().Count(), 2);
    auto* amp = static_cast<AmpModule*>(Root().At(1));
    EXPECT_STREQ(amp->amplify.text, "2.5");
    EXPECT_STREQ(amp->offset.text, "-0.125");
    // Loading the old form marks the document modified exactly once.
    EXPECT_EQ(host.modifiedMarks, 1);
    EXPECT_EQ(SaveText(), head + "AMPS 2.5\r\nAMPO -0.125\r\n");

    // The current form does not mark the document.
    host.modifiedMarks = 0;
    LoadText(head + "AMPS 2.5\r\nAMPO -0.125\r\n");
    EXPECT_EQ(host.modifiedMarks, 0);
}

TEST_F(SimpleUnits, SettingsWithSpacesSurviveSaveAndReload) {
    OutModule* out = Out();
    AmpModule* amp = Add<AmpModule>(kAmp);
    ThreshModule* thr = Add<ThreshModule>(kThresh);
    MixModule* mix = Add<MixModule>(kMix);
    SHoldModule* sh = Add<SHoldModule>(kSHold);
    SmoothModule* smooth = Add<SmoothModule>(kSmooth);
    InvModule* inv = Add<InvModule>(kInv);
    // The texts hold spaces and operators, so they must survive as whole settings, not split into
    // words.
    amp->SetParamText(amp->amplify, "ctl1 * 0.5 + ctl2");
    amp->SetParamText(amp->offset, "p5 / 880");
    thr->SetParamText(thr->cutoff, "0.25 * (1 + ctl)");
    out->AddLink(amp, 0);
    amp->AddLink(mix, 0);
    mix->AddLink(sh, 0);
    mix->AddLink(smooth, 0);
    sh->AddLink(inv, 0);
    sh->AddLink(thr, 1);
    std::string saved = SaveText();

    // Count is 7 after the load, so loading replaces the root patch's modules rather than adding
    // to them.
    LoadText(saved);
    ASSERT_EQ(Root().Count(), 7);
    auto* loadedAmp = static_cast<AmpModule*>(Root().At(1));
    auto* loadedThr = static_cast<ThreshModule*>(Root().At(2));
    EXPECT_STREQ(loadedAmp->amplify.text, "ctl1 * 0.5 + ctl2");
    EXPECT_STREQ(loadedAmp->offset.text, "p5 / 880");
    EXPECT_STREQ(loadedThr->cutoff.text, "0.25 * (1 + ctl)");
    // Modules load in the order they were added: out, amp, thresh, mix, shold, so index 4 is the
    // sample and hold and its second link is the threshold.
    EXPECT_EQ(Root().At(4)->links[1].key, 1);  // into the trigger slot
    EXPECT_EQ(SaveText(), saved);
}

}  // namespace
