/*
 * Tests for the hammer bank, which holds one voice per key under a bank number registered in the
 * run, and for the hammer actuator that strikes those keys. The fixture puts the run into
 * Synthesizing before each test and back to Idle after ending all modules, because key preparation
 * only happens while the run is going. Tests strike keys either through StrikeHammer on the run or
 * by evaluating an actuator. Step pulls one bank sample and reads a voice's amplitude, so the
 * attack, decay and release envelopes are traced sample by sample. The last namespace checks
 * input-slot names and colours for pluck, maraca, hammer bank and actuator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/runtime.h"
#include "modules/exp_module.h"
#include "modules/hammer_act_module.h"
#include "modules/hammer_bank_module.h"
#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

class Hammer : public ModuleRig {
protected:
    // Without this, Start prepares no keys (see StartsWithoutARunPrepareNoKeys).
    void SetUp() override { editor.Run().state = PatchSession::Synthesizing; }
    // EndAll releases the banks' voices and slots before the state is reset.
    void TearDown() override {
        Root().EndAll();
        editor.Run().state = PatchSession::Idle;
    }

    // Number "0" by default, so StrikeHammer(…, 0, …) reaches this bank.
    HammerBankModule* AddBank(const char* number = "0") {
        HammerBankModule* b = Add<HammerBankModule>(kHammerBank);
        b->SetParamText(b->bankNumber, number);
        return b;
    }
    // Velocity and undamp default to "1": full strength, key not damped.
    HammerActModule* AddActuator(const char* key, const char* trigger, const char* velocity = "1",
                                 const char* undamp = "1") {
        HammerActModule* a = Add<HammerActModule>(kHammerAct);
        a->SetParamText(a->key, key);
        a->SetParamText(a->trigger, trigger);
        a->SetParamText(a->velocity, velocity);
        a->SetParamText(a->undamp, undamp);
        return a;
    }
    // Pulls sample i of the bank and answers the amplitude of `key`.
    double Step(HammerBankModule* b, int i, int key) {
        // The voice's amplitude is read after the pull, so it reflects the envelope step taken for
        // sample i.
        Pull(b, i);
        return b->voices[key].amplitude;
    }
};

TEST_F(Hammer, DefaultKeyAttacksThenDecaysToATenthInASecond) {
    HammerBankModule* b = AddBank();
    b->SetParamText(b->waveform, "1");
    Start();
    ASSERT_NE(editor.Run().hammerBanks[0], nullptr);
    HammerVoice& v = b->voices[69];
    // The default attack is 0.05 s and the release 0.02 s at 22050 samples per second.
    EXPECT_EQ(v.attackLength, 1102);  // trunc(22050 x 0.05)
    EXPECT_EQ(v.releaseLength, 441);  // trunc(22050 x 0.02)
    EXPECT_DOUBLE_EQ(v.frequency, 440.0);
    // A per-sample factor of 0.1^(1/22050) leaves a tenth of the level after 22050 samples.
    EXPECT_EQ(v.decayFactor, std::pow(0.1, 1.0 / 22050));

    StrikeHammer(editor.Run(), 0, 69, 1.0, 1.0);
    // With peak 1 the attack climbs by peak / (attackLength − 1) = 1/1101 per sample.
    EXPECT_DOUBLE_EQ(v.attackIncrement, 1.0 / 1101);
    int i = 0;
    // The increment is added before the sample is output, so sample 0 already reads 1/1101 and
    // sample i reads (i+1)/1101.
    for (; i < 1102; i++) EXPECT_NEAR(Step(b, i, 69), (i + 1) / 1101.0, 1e-12);
    // The attack ends one sample later, just above the peak.
    EXPECT_NEAR(Step(b, i++, 69), 1102.0 / 1101, 1e-12);
    EXPECT_EQ(v.attacking, 0);
    // One second of decay from 1102/1101 leaves a tenth of it.
    for (int k = 0; k < 22050; k++) Step(b, i++, 69);
    EXPECT_NEAR(v.amplitude, 0.1 * 1102.0 / 1101, 1e-9);
    // With the waveform 1, the bank sounds the envelope itself.
    double out = Pull(b, i);
    EXPECT_EQ(out, v.amplitude);
}

TEST_F(Hammer, DampingReleasesOnlyWithTheSustainUp) {
    struct Case {
        const char* sustain;
        bool releases;
    };
    for (Case c : {Case{"1", false}, Case{"0", true}}) {
        SCOPED_TRACE(c.sustain);
        HammerBankModule* b = AddBank();
        b->SetParamText(b->sustain, c.sustain);
        // trunc(22050 × 0.001) = 22, so the attack is long over by sample 100.
        b->SetParamText(b->keyAttack, "0.001");  // 22 samples
        Start();
        StrikeHammer(editor.Run(), 0, 60, 1.0, 1.0);
        int i = 0;
        for (; i < 100; i++) Step(b, i, 60);
        const double held = b->voices[60].amplitude;
        // Undamp 0 damps the key; whether it releases depends on the sustain text.
        StrikeHammer(editor.Run(), 0, 60, 1.0, 0.0);  // damp
        if (c.releases) {
            // The release lasts 441 samples (trunc 22050 × 0.02). Step k gives held × (441 −
            // k)/441, which reaches 0 at k = 441.
            for (int k = 1; k <= 441; k++) EXPECT_NEAR(Step(b, i++, 60), held * (441 - k) / 441, 1e-12);
            // Rounding may leave a crumb for the sample after the last step.
            EXPECT_EQ(Step(b, i++, 60), 0.0);
            EXPECT_EQ(b->voices[60].releasing, 0);
            EXPECT_EQ(Pull(b, i), 0.0);
        } else {
            // With sustain held, the damp changes nothing and the next sample is one plain decay
            // step.
            EXPECT_NEAR(Step(b, i++, 60), held * b->voices[60].decayFactor, 1e-15);
            for (int k = 0; k < 441; k++) Step(b, i++, 60);
            // 442 decay steps leave about 0.1^(442/22050) ≈ 0.955 of the held level.
            EXPECT_GT(b->voices[60].amplitude, 0.5 * held);
        }
        // The bank is removed so the next case's bank is the only one numbered 0.
        Root().Remove(b);
    }
}

TEST_F(Hammer, ASecondStrikeClimbsFromTheCurrentAmplitude) {
    HammerBankModule* b = AddBank();
    Start();
    StrikeHammer(editor.Run(), 0, 40, 0.5, 1.0);
    int i = 0;
    for (; i < 500; i++) Step(b, i, 40);
    HammerVoice& v = b->voices[40];
    const double current = v.amplitude;
    // The 1102-sample attack is still running after 500 samples.
    EXPECT_EQ(v.attackCount, 500);
    StrikeHammer(editor.Run(), 0, 40, 2.0, 1.0);
    EXPECT_EQ(v.attackCount, 0);
    EXPECT_DOUBLE_EQ(v.peak, 2.0);
    // The new peak 2 gives steps of 2/1101, added to the current level rather than starting from
    // zero.
    EXPECT_NEAR(Step(b, i++, 40), current + 2.0 / 1101, 1e-12);
    EXPECT_NEAR(Step(b, i++, 40), current + 4.0 / 1101, 1e-12);
}

// A key struck again while its release runs sounds its new note whole: the
// release ends with the strike (it once went on once the attack was done,
// and cut the note 20 ms later).
TEST_F(Hammer, AStrikeDuringTheReleaseEndsIt) {
    HammerBankModule* b = AddBank();
    b->SetParamText(b->sustain, "0");
    // 22 samples, so the attack step is 1/21 per sample.
    b->SetParamText(b->keyAttack, "0.001");  // 22 samples
    b->SetParamText(b->keyDecay, "1");       // no decay
    Start();
    HammerVoice& v = b->voices[60];
    StrikeHammer(editor.Run(), 0, 60, 1.0, 1.0);
    int i = 0;
    for (; i < 100; i++) Step(b, i, 60);
    StrikeHammer(editor.Run(), 0, 60, 1.0, 0.0);  // damped: the release starts
    // The 441-sample release is still under way after 100 samples.
    for (int k = 0; k < 100; k++) Step(b, i++, 60);
    ASSERT_EQ(v.releasing, 1);
    const double dying = v.amplitude;
    StrikeHammer(editor.Run(), 0, 60, 1.0, 1.0);
    EXPECT_EQ(v.releasing, 0);
    // The new attack starts from the dying level and adds 1/21.
    EXPECT_NEAR(Step(b, i++, 60), dying + 1.0 / 21, 1e-12);
    // Half a second on, the note still holds its level.
    for (int k = 0; k < 11025; k++) Step(b, i++, 60);
    // With no decay and the release cancelled, the level stays above the peak of 1.
    EXPECT_GT(v.amplitude, 1.0);
    EXPECT_EQ(v.releasing, 0);
}

// Strikes of a key that still sounds: an actuator's add the new note's
// attack to the key's level, a keyboard's climb to the note's peak and no
// higher; from silence both reach it.
TEST_F(Hammer, StrikesOfASoundingKeyClimbAsTheirKindSays) {
    struct Case {
        StrikeClimb climb;
        double velocity;
        double top;  // after 16 strikes, 30 ms apart
    };
    const Case cases[] = {
        {StrikeClimb::ToPeak, 0.5, 0.5},
        {StrikeClimb::ToPeak, 0.25, 0.25},
        // Each strike adds a peak and a step, less the decay since the last.
        {StrikeClimb::Adding, 0.5, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.climb));
        HammerBankModule* b = AddBank();
        // 0.005 s is trunc(110.25) = 110 attack samples; strikes come every 661 samples, which is
        // trunc(22050 × 0.03).
        b->SetParamText(b->keyAttack, "0.005");
        b->SetParamText(b->keyDecay, "0.1");
        Start();
        double highest = 0.0;
        int i = 0;
        for (int strike = 0; strike < 16; strike++) {
            StrikeHammer(editor.Run(), 0, 69, c.velocity, 1.0, c.climb);
            for (int k = 0; k < 661; k++) highest = std::max(highest, Step(b, i++, 69));
        }
        if (c.climb == StrikeClimb::ToPeak) {
            // Keyboard-style strikes never pass the velocity peak, yet they reach it within the
            // tolerance.
            EXPECT_LE(highest, c.top * (1 + 1e-12));
            EXPECT_GT(highest, c.top * (1 - 1e-12));
        } else {
            // Actuator-style strikes add up well above a single note's peak.
            EXPECT_GT(highest, c.top);
        }
        Root().Remove(b);
    }
    // A softer note on a loud key comes down to its peak in the attack's time.
    HammerBankModule* b = AddBank();
    b->SetParamText(b->keyAttack, "0.005");
    // No decay, so only the second strike moves the level.
    b->SetParamText(b->keyDecay, "1");
    Start();
    StrikeHammer(editor.Run(), 0, 69, 1.0, 1.0, StrikeClimb::ToPeak);
    int i = 0;
    for (; i < 200; i++) Step(b, i, 69);
    StrikeHammer(editor.Run(), 0, 69, 0.25, 1.0, StrikeClimb::ToPeak);
    // The 110-sample attack brings the level from about 1 down to exactly 0.25.
    for (int k = 0; k < 110; k++) Step(b, i++, 69);
    EXPECT_NEAR(b->voices[69].amplitude, 0.25, 1e-12);
}

TEST_F(Hammer, AnAttackOfNoLengthReachesThePeakAtOnce) {
    // "0.00003" gives trunc(0.66) = 0 samples, the same as 0 or a negative time.
    for (const char* attack : {"0", "0.00003", "-1"}) {
        SCOPED_TRACE(attack);
        HammerBankModule* b = AddBank();
        b->SetParamText(b->keyAttack, attack);
        Start();
        StrikeHammer(editor.Run(), 0, 10, 0.75, 1.0);
        // The first sample after the strike already sits at the velocity 0.75.
        EXPECT_EQ(Step(b, 0, 10), 0.75);
        EXPECT_EQ(b->voices[10].amplitude, 0.75);
        EXPECT_NEAR(Step(b, 1, 10), 0.75, 1e-12);  // the attack ends
        EXPECT_EQ(b->voices[10].attacking, 0);
        Root().Remove(b);
    }
}

TEST_F(Hammer, StrikesOutsideTheBankOrItsKeysChangeNothing) {
    HammerBankModule* b = AddBank("3");
    Start();
    // Keys 128 and −1 fall outside the keys.
    StrikeHammer(editor.Run(), 3, 128, 1.0, 1.0);
    StrikeHammer(editor.Run(), 3, -1, 1.0, 1.0);
    StrikeHammer(editor.Run(), 4, 60, 1.0, 1.0);   // an empty slot
    StrikeHammer(editor.Run(), 64, 60, 1.0, 1.0);  // no such slot
    StrikeHammer(editor.Run(), -1, 60, 1.0, 1.0);
    // All of bank 3's voices must stay unstruck with peak 0.
    for (int key = 0; key < kHammerKeyCount; key++) {
        EXPECT_EQ(b->voices[key].attacking, 0);
        EXPECT_EQ(b->voices[key].peak, 0.0);
    }
    EXPECT_EQ(Pull(b, 0), 0.0);
}

TEST_F(Hammer, AnActuatorStrikesOnARiseOfItsTrigger) {
    HammerBankModule* b = AddBank("2");
    HammerActModule* a = AddActuator("12", "ctl");
    a->SetParamText(a->bank, "2");
    // The trigger rises from not-positive to positive at samples 0, 4 and 8; the −1 at sample 6 is
    // not a rise.
    TestSource trigger(&Root(), Values({1, 1, 1, 0, 1, 1, -1, 0, 1}));
    a->AddLink(&trigger, 4);
    Start();
    std::vector<int> strikes;
    for (int i = 0; i < 9; i++) {
        // Clearing attacking before each evaluation makes the recorded flag show only that
        // sample's strike.
        b->voices[12].attacking = 0;
        // The actuator's own output is 0; sample i sits at time i / kRate.
        EXPECT_EQ(a->EvaluateAt(nullptr, i / kRate), 0.0);
        strikes.push_back(b->voices[12].attacking);
    }
    EXPECT_EQ(strikes, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(Hammer, ActuatorEvaluatesKeyVelocityAndUndampInThatOrder) {
    HammerBankModule* b = AddBank();
    b->SetParamText(b->keyAmplitude, "2");
    // The key, velocity and undamp each draw once, in that order, from the same seed.
    Out()->AddLink(AddActuator("60 + int(?*4)", "1", "?", "?"), 0);
    Start();
    SeedRandom(31);
    Out()->EvaluateAt(nullptr, 0.0);
    SeedRandom(31);
    int key = 60 + int(RandomUniform() * 4);
    double velocity = RandomUniform();
    double undamp = RandomUniform();
    // The bank's keyAmplitude of 2 scales the velocity into the peak.
    EXPECT_EQ(b->voices[key].peak, 2 * velocity);
    EXPECT_EQ(b->voices[key].undamp, undamp);
}

TEST_F(Hammer, DefaultActuatorOutsideANoteStrikesNothing) {
    // p5 from the Output module is 440: no such key.
    HammerBankModule* b = AddBank();
    SynthModule* a = Root().AddModule(kHammerAct);
    Out()->AddLink(a, 0);
    Start();
    Out()->EvaluateAt(nullptr, 0.0);
    // A key of 440 matches no voice, so nothing starts attacking.
    for (int key = 0; key < kHammerKeyCount; key++) EXPECT_EQ(b->voices[key].attacking, 0);
}

TEST_F(Hammer, KeysArePreparedInOrderAfterTheStartDraws) {
    // Start mode evaluates all seven settings once (one draw here), then
    // every key in turn its frequency, amplitude, attack and decay.
    HammerBankModule* b = AddBank();
    b->SetParamText(b->keyAmplitude, "?");
    b->SetParamText(b->keyFrequency, "k*10");
    SeedRandom(8);
    Start();
    SeedRandom(8);
    // Consumes the one draw that start mode takes for keyAmplitude "?"; after it, each key takes
    // one draw in key order.
    RandomLong();
    for (int key = 0; key < kHammerKeyCount; key++) {
        EXPECT_EQ(b->voices[key].amplitudeScale, RandomUniform()) << key;
        // "k*10" gives key n a frequency of 10n.
        EXPECT_EQ(b->voices[key].frequency, key * 10.0);
    }
}

TEST_F(Hammer, WaveformSeesThePhaseAndTheKeysPFields) {
    struct Case {
        const char* waveform;
        double (*value)(const HammerVoice&);
    };
    // In the waveform, t is the phase, p5 the frequency, p6 the peak, p4 and a the amplitude, and
    // k the key number.
    for (Case c : {Case{"t", [](const HammerVoice& v) { return v.phase; }},
                   Case{"p5", [](const HammerVoice& v) { return v.frequency; }},
                   Case{"p6", [](const HammerVoice& v) { return v.peak; }},
                   Case{"p4", [](const HammerVoice& v) { return v.amplitude; }},
                   Case{"k+a", [](const HammerVoice& v) { return 69 + v.amplitude; }}}) {
        SCOPED_TRACE(c.waveform);
        HammerBankModule* b = AddBank();
        b->SetParamText(b->waveform, c.waveform);
        Start();
        StrikeHammer(editor.Run(), 0, 69, 0.5, 1.0);
        for (int i = 0; i < 5; i++) {
            double out = Pull(b, i);
            const HammerVoice& v = b->voices[69];
            // The phase advances by 440/kRate before each sample is computed and wraps into [0,
            // 1), so sample i sees (i+1) steps.
            EXPECT_NEAR(v.phase, std::fmod((i + 1) * 440.0 / kRate, 1.0), 1e-12);
            // The bank scales the waveform's value by the voice's amplitude.
            EXPECT_DOUBLE_EQ(out, c.value(v) * v.amplitude);
        }
        Root().Remove(b);
    }
}

TEST_F(Hammer, OtherPFieldsGoOnToTheBanksCaller) {
    HammerBankModule* b = AddBank();
    b->SetParamText(b->waveform, "p7 + p3");
    ContextCaller context(&Root());  // answers p-field n with 100 + n
    Start();
    StrikeHammer(editor.Run(), 0, 1, 1.0, 1.0);
    double out = b->EvaluateAt(&context, 0.0);
    // p7 gives 107 and p3 gives 103; their sum of 210 is then scaled by the amplitude.
    EXPECT_DOUBLE_EQ(out, 210.0 * b->voices[1].amplitude);
    // The bank keeps the caller it was evaluated with.
    EXPECT_EQ(b->caller, &context);
}

TEST_F(Hammer, EveryKeyPlaysItsOwnInstrumentCopy) {
    // The instrument answers its key's frequency (p5) and number (k).
    HammerBankModule* b = AddBank();
    SynthModule* instrument = Root().AddModule(kExp);
    ASSERT_NE(instrument, nullptr);
    static_cast<ExpModule*>(instrument)->SetParamText(static_cast<ExpModule*>(instrument)->expression, "p5 + k/1000");
    b->AddLink(instrument, 0);
    int32_t modules = liveModuleCount;
    Start();
    // Start makes one copy of the linked instrument per key, and EndAll removes them all again.
    EXPECT_EQ(liveModuleCount, modules + kHammerKeyCount);
    for (int key = 0; key < kHammerKeyCount; key++) ASSERT_NE(b->voices[key].instrument, nullptr);
    StrikeHammer(editor.Run(), 0, 69, 1.0, 1.0);
    StrikeHammer(editor.Run(), 0, 57, 1.0, 1.0);
    double out = Pull(b, 0);
    // After one sample each voice is at 1/1101. Key 57 answers 220 + 0.057 and key 69 answers 440
    // + 0.069.
    EXPECT_DOUBLE_EQ(out, (220.0 + 0.057) / 1101 + (440.0 + 0.069) / 1101);
    Root().EndAll();
    EXPECT_EQ(liveModuleCount, modules);
}

TEST_F(Hammer, TheBankComputesOncePerSampleTime) {
    HammerBankModule* b = AddBank();
    Start();
    StrikeHammer(editor.Run(), 0, 69, 1.0, 1.0);
    double first = Pull(b, 0);
    // A second evaluation at the same time returns the first result, and the attack advances only
    // once.
    EXPECT_EQ(b->EvaluateAt(nullptr, 0.0), first);
    EXPECT_EQ(b->voices[69].attackCount, 1);
}

TEST_F(Hammer, BankNumberOutOfRangeAbortsTheRun) {
    // 64 and −1 lie outside the bank slots, and the last number also lies beyond the 32-bit range.
    for (const char* number : {"64", "-1", "1000000000000"}) {
        SCOPED_TRACE(number);
        editor.Run().state = PatchSession::Synthesizing;
        LogCapture log;
        HammerBankModule* b = AddBank(number);
        Start();
        // The run leaves Synthesizing, no voices are allocated, and the bank outputs 0.
        EXPECT_EQ(log.Text(), "Error allocating Hammer Bank\n");
        EXPECT_NE(editor.Run().state, PatchSession::Synthesizing);
        EXPECT_EQ(b->voices, nullptr);
        EXPECT_EQ(Pull(b, 0), 0.0);
        Root().Remove(b);
    }
}

TEST_F(Hammer, TwoBanksOfOneNumberEachReleaseTheirOwnVoices) {
    int32_t allocs = liveAllocCount;
    HammerBankModule* first = AddBank("5");
    HammerBankModule* second = AddBank("5");
    LogCapture log;
    Start();
    // The second bank started later and took slot 5.
    EXPECT_EQ(log.Text(), "Hammer Bank 5 is already in use: the bank started last takes the number\n");
    EXPECT_EQ(editor.Run().hammerBanks[5], second->voices);
    first->EndSynthesis();
    EXPECT_EQ(editor.Run().hammerBanks[5], second->voices);  // the first leaves the second's slot alone
    StrikeHammer(editor.Run(), 5, 1, 1.0, 1.0);
    EXPECT_EQ(second->voices[1].attacking, 1);
    second->EndSynthesis();
    EXPECT_EQ(editor.Run().hammerBanks[5], nullptr);
    // Each bank freed its own voices, so the count of live allocations is back where it began.
    EXPECT_EQ(liveAllocCount, allocs);
}

TEST_F(Hammer, StartsWithoutARunPrepareNoKeys) {
    // Key preparation (and instrument copying) stops as soon as the run
    // is no longer going.
    editor.Run().state = PatchSession::Idle;
    HammerBankModule* b = AddBank();
    Start();
    ASSERT_NE(b->voices, nullptr);
    // The voices exist, but no key was prepared: attack length and frequency stay zero.
    EXPECT_EQ(b->voices[0].attackLength, 0);
    EXPECT_EQ(b->voices[0].frequency, 0.0);
}

TEST_F(Hammer, ReadsItsLinesWhateverIsMissing) {
    const std::string head =
        "MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nIN mHammerbank2 -> sig\r\nOUTPUT 2 22050 0 0 0 x.wav\r\n"
        "MOD mHammerbank2 hammerbank (80 60 112 92)\r\n";
    const std::string act = "MOD mHammeract3 hammeract (80 160 112 192)\r\nHAMA\r\nHAMAN 7\r\nHAMAK p6\r\n"
                            "HAMAT ctl\r\nHAMAV 0.5\r\nHAMAU 0\r\n";
    // The whole set, then without the marker, then without the HAMBA line
    // whose keyword begins "HAMBAt".
    for (const char* lines : {"HAMB\r\nHAMBN 7\r\nHAMBF 100\r\nHAMBA 0.5\r\nHAMBAt 0.01\r\nHAMBD 0.2\r\n"
                              "HAMBS ctl\r\nHAMBW t\r\n",
                              "HAMBN 7\r\nHAMBF 100\r\nHAMBA 0.5\r\nHAMBAt 0.01\r\nHAMBD 0.2\r\nHAMBS ctl\r\n"
                              "HAMBW t\r\n",
                              "HAMB\r\nHAMBN 7\r\nHAMBF 100\r\nHAMBAt 0.01\r\nHAMBD 0.2\r\nHAMBS ctl\r\nHAMBW t\r\n"}) {
        SCOPED_TRACE(lines);
        // Slot 1 is the bank and slot 2 the actuator, following the MOD order after the Output
        // module.
        LoadText(head + lines + act);
        auto* b = static_cast<HammerBankModule*>(Root().At(1));
        auto* a = static_cast<HammerActModule*>(Root().At(2));
        ASSERT_EQ(b->typeCode, kHammerBank);
        ASSERT_EQ(a->typeCode, kHammerAct);
        EXPECT_STREQ(b->bankNumber.text, "7");
        EXPECT_STREQ(b->keyFrequency.text, "100");
        EXPECT_STREQ(b->keyAttack.text, "0.01");
        EXPECT_STREQ(b->keyDecay.text, "0.2");
        EXPECT_STREQ(b->sustain.text, "ctl");
        EXPECT_STREQ(b->waveform.text, "t");
        EXPECT_STREQ(a->bank.text, "7");
        EXPECT_STREQ(a->key.text, "p6");
        EXPECT_STREQ(a->trigger.text, "ctl");
        EXPECT_STREQ(a->velocity.text, "0.5");
        EXPECT_STREQ(a->undamp.text, "0");
    }
    // The last text loaded had no HAMBA line, so keyAmplitude kept its default and is saved as
    // 1.0. The saved lines also include the HAMB marker.
    EXPECT_NE(SaveText().find("HAMB\r\nHAMBN 7\r\nHAMBF 100\r\nHAMBA 1.0\r\nHAMBAt 0.01\r\nHAMBD 0.2\r\nHAMBS ctl\r\n"
                              "HAMBW t\r\n"),
              std::string::npos);
}

}  // namespace

namespace {

// The expected description of one input slot of a module kind; the colour channels run from 0 to
// 65535.
struct SlotCase {
    int32_t kind;
    int slot;
    const char* longName;
    const char* shortName;
    int32_t red, green, blue;
};

// Pluck and maraca have one input each and answer slot 0 as INVALID; the bank and actuator name
// every slot they have.
TEST(PhysicalModelSlots, NamesAndColours) {
    PatchSession editor(nullptr);
    const std::vector<SlotCase> cases = {
        {kPluck, 0, "INVALID", "???", 65535, 65535, 65535},
        {kMaraca, 0, "INVALID", "???", 65535, 65535, 65535},
        {kHammerBank, 0, "Instrument 1", "i1", 65535, 0, 65535},
        {kHammerBank, 3, "Instrument 4", "i4", 39321, 0, 39321},
        {kHammerBank, 7, "Instrument 8", "i8", 4369, 0, 4369},
        {kHammerBank, 8, "Control Signal", "ctl", 65535, 4369, 61166},
        {kHammerBank, 11, "Alt Control Sig #3", "ctl3", 65535, 17476, 48059},
        {kHammerAct, 0, "Default Signal", "sig", 0, 0, 65535},
        {kHammerAct, 3, "Alt Signal #3", "sig3", 13107, 13107, 52428},
        {kHammerAct, 5, "Alt Control Sig #1", "ctl1", 65535, 8738, 56797},
        {kHammerAct, 7, "Alt Control Sig #3", "ctl3", 65535, 17476, 48059},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(std::string(ModuleShortName(c.kind)) + " slot " + std::to_string(c.slot));
        SynthModule* m = editor.RootPatch()->AddModule(c.kind);
        ASSERT_NE(m, nullptr);
        // The hammer bank has 12 inputs, the actuator 8, and the other kinds here 1.
        EXPECT_EQ(m->inputCount, c.kind == kHammerBank ? 12 : c.kind == kHammerAct ? 8 : 1);
        const ModuleInput* in = m->GetInputDesc(c.slot);
        EXPECT_STREQ(in->longName, c.longName);
        EXPECT_STREQ(in->shortName, c.shortName);
        EXPECT_EQ(in->red, c.red);
        EXPECT_EQ(in->green, c.green);
        EXPECT_EQ(in->blue, c.blue);
    }
}

}  // namespace
