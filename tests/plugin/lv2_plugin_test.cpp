// The LV2 instrument in a host made with lilv: found on LV2_PATH (the build
// tree's lv2/), instantiated at 48 kHz, its patch set by a patch:Set
// message, played from MIDI in blocks of many sizes; its state saved and
// restored into fresh instances; a damaged patch; and run() allocating
// nothing, counted by this program's operator new (HeapCounter).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugin/lv2_host.h"
#include "tests/support/heap_counter.h"
#include "tests/support/live_test_support.h"

namespace {

constexpr double kRate = 48000.0;

// Keys that hold their level until released (20 ms), a cosine so a note's
// first sample is not a zero crossing.
const std::string kPatch = LiveBankPatch("", "cos(t*2*pi)");

std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<float> Span(const std::vector<float>& s, int64_t from, int64_t to) {
    return std::vector<float>(s.begin() + from, s.begin() + to);
}

Lv2Instance::Timed On(int64_t frame, int key, int velocity) {
    return {frame, {uint8_t(0x90), uint8_t(key), uint8_t(velocity)}};
}
Lv2Instance::Timed Off(int64_t frame, int key) { return {frame, {uint8_t(0x80), uint8_t(key), 0}}; }

// Two notes and silence between them: key 69 (440 Hz) from frame 1000 to
// 20000, key 76 (659.26 Hz) from 30011 to 50003; a block boundary of each
// size falls inside some of them.
const std::vector<Lv2Instance::Timed> kNotes = {On(1000, 69, 100), Off(20000, 69), On(30011, 76, 127),
                                                Off(50003, 76)};
constexpr int64_t kLength = 60000;
// A key's release, and a margin.
constexpr int64_t kRelease = int64_t(0.021 * kRate);

class Lv2Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!world.Plugin()) FAIL() << "urn:zun:instrument is not on LV2_PATH (" << std::getenv("LV2_PATH") << ")";
        patchFile = WriteFile("zun_lv2_patch.zun", kPatch);
    }
    // A new instance whose patch is set and taken over: its next block is
    // the patch's first.
    std::unique_ptr<Lv2Instance> Playing(const std::string& patch, int block = 64) {
        auto instance = std::make_unique<Lv2Instance>(world, kRate);
        EXPECT_TRUE(instance->Ok());
        instance->SetPatch(patch);
        std::vector<float> ignored;
        instance->Run(block, {}, &ignored);
        return instance;
    }
    // Renders kNotes, the allocations of every run() counted.
    std::vector<float> Notes(Lv2Instance& instance, const std::vector<int>& block) {
        instance.aroundRun = [](bool inside) { HeapCounter::armed = inside; };
        std::vector<float> out = instance.Render(kLength, block, kNotes);
        instance.aroundRun = nullptr;
        return out;
    }

    Lv2World world;
    std::string patchFile;
};

TEST_F(Lv2Plugin, PlaysMidiAtItsFramesInBlocksOfAnySizeAllocatingNothing) {
    std::vector<float> first;
    // Each size throughout, and sizes changing from block to block.
    for (const std::vector<int>& block :
         std::vector<std::vector<int>>{{1}, {64}, {113}, {4096}, {1, 4096, 113, 7, 64, 1, 1, 2500}}) {
        SCOPED_TRACE("blocks of " + ::testing::PrintToString(block));
        std::unique_ptr<Lv2Instance> instance = Playing(patchFile);
        HeapCounter::allocations = 0;
        const std::vector<float> out = Notes(*instance, block);
        EXPECT_EQ(HeapCounter::allocations, 0) << "run() allocated";
        EXPECT_EQ(instance->loggedInRun, 0) << "run() logged";
        ASSERT_EQ(out.size(), size_t(kLength));
        // Silence before each note, its first sample at its note-on's frame.
        EXPECT_EQ(Peak(Span(out, 0, 1000)), 0.0f);
        EXPECT_NE(out[1000], 0.0f);
        EXPECT_EQ(Peak(Span(out, 20000 + kRelease, 30011)), 0.0f);
        EXPECT_NE(out[30011], 0.0f);
        EXPECT_EQ(Peak(Span(out, 50003 + kRelease, kLength)), 0.0f);
        // Each note's tone and level (velocity / 127 of the bank's 0.5).
        EXPECT_NEAR(Frequency(Span(out, 2000, 19900), kRate), 440.0, 0.5);
        EXPECT_NEAR(Frequency(Span(out, 31000, 49900), kRate), 659.26, 0.5);
        EXPECT_NEAR(Peak(Span(out, 2000, 19900)), 0.5 * 100 / 127, 0.01);
        EXPECT_NEAR(Peak(Span(out, 31000, 49900)), 0.5, 0.02);
        // Held until the note-off, then released within 20 ms.
        EXPECT_GT(Peak(Span(out, 19900, 20000)), 0.3f);
        EXPECT_LT(Peak(Span(out, 20000 + kRelease / 2, 20000 + kRelease)), Peak(Span(out, 19900, 20000)));
        // The same samples whatever the blocks.
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(out, first);
    }
}

TEST_F(Lv2Plugin, AnswersPatchGetWithThePatchPlaying) {
    std::unique_ptr<Lv2Instance> instance = Playing(patchFile);
    std::vector<float> out;
    instance->Run(64, {}, &out);
    ASSERT_FALSE(instance->replies.empty());
    EXPECT_EQ(instance->replies.back(), patchFile);
    instance->replies.clear();
    instance->GetPatch();
    instance->Run(64, {}, &out);
    ASSERT_EQ(instance->replies.size(), 1u);
    EXPECT_EQ(instance->replies.back(), patchFile);
}

// Bouncing: a host that freewheels does the worker's jobs at once, inside
// run(); the patch set in a block still takes over at the next one, and
// the samples are those of real-time play.
TEST_F(Lv2Plugin, FreewheelingGivesTheSamplesOfRealTimePlay) {
    std::vector<std::vector<float>> renders;
    for (bool atOnce : {false, true}) {
        Lv2Instance instance(world, kRate);
        instance.workAtOnce = atOnce;
        std::vector<float> out;
        instance.Run(64, {}, &out);
        instance.SetPatch(patchFile);
        std::vector<Lv2Instance::Timed> notes = kNotes;
        notes.insert(notes.begin(), On(0, 60, 90));  // in the block the patch is set in
        renders.push_back(instance.Render(kLength, 113, notes));
    }
    EXPECT_GT(Peak(renders[0]), 0.3f);
    EXPECT_EQ(renders[1], renders[0]);
}

// A new patch takes over between two blocks as a live edit plays anew: the
// key held down sounds on in it (struck again, at the new patch's level),
// with no silent block, and its note-off releases it there.
TEST_F(Lv2Plugin, ANewPatchTakesOverWithTheKeysHeldDown) {
    std::string quieter = kPatch;
    quieter.replace(quieter.find("HAMBA 0.5"), 9, "HAMBA 0.25");
    const std::string second = WriteFile("zun_lv2_quieter.zun", quieter);
    std::unique_ptr<Lv2Instance> instance = Playing(patchFile);
    std::vector<float> out;
    instance->Run(64, {{0, {0x90, 69, 127}}}, &out);
    for (int i = 0; i < 20; i++) instance->Run(64, {}, &out);
    instance->SetPatch(second);
    instance->Run(64, {}, &out);  // the block in which the worker loads it
    const size_t takeover = out.size();
    for (int i = 0; i < 40; i++) instance->Run(64, {}, &out);
    instance->Run(64, {{0, {0x80, 69, 0}}}, &out);
    for (int i = 0; i < 40; i++) instance->Run(64, {}, &out);
    const int64_t off = int64_t(takeover) + 40 * 64;

    EXPECT_NEAR(Peak(Span(out, 64 * 10, int64_t(takeover))), 0.5, 0.02);
    for (int64_t block = int64_t(takeover); block < off; block += 64)
        EXPECT_GT(Peak(Span(out, block, block + 64)), 0.2f) << "a silent block " << block - int64_t(takeover)
                                                            << " frames after the takeover";
    EXPECT_NEAR(Peak(Span(out, int64_t(takeover) + 640, off)), 0.25, 0.02);
    EXPECT_NEAR(Frequency(Span(out, int64_t(takeover) + 64, off), kRate), 440.0, 1.0);
    EXPECT_EQ(Peak(Span(out, off + kRelease, int64_t(out.size()))), 0.0f);
}

// A host that deactivates and activates the plugin again has the patch
// start anew: the example's actuator strikes its key again, the same
// samples as the first time.
TEST_F(Lv2Plugin, ActivatedAgainThePatchStartsFromItsBeginning) {
    std::unique_ptr<Lv2Instance> instance = Playing(std::string(ZUN_EXAMPLES) + "/live-keys.zun");
    const std::vector<float> first = instance->Render(24000, 128, {});
    instance->Reactivate();
    const std::vector<float> again = instance->Render(24000, 128, {});
    EXPECT_GT(Peak(first), 0.01f);
    EXPECT_EQ(again, first);
}

// Saved with its path and its text, restored into a fresh instance: the
// same samples as the saved one from there on; and the text alone plays
// when the file has gone.
TEST_F(Lv2Plugin, StateRestoredIntoAFreshInstanceRendersTheSameSamples) {
    struct Case {
        const char* name;
        bool linkFiles;   // the host links the patch from its project folder
        bool removeFile;  // the patch file is gone before the restore
    };
    for (const Case& c : {Case{"named", false, false}, Case{"linked", true, false}, Case{"gone", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string patch = WriteFile(std::string("zun_lv2_patch_") + c.name + ".zun", kPatch);
        const std::string dir = ::testing::TempDir() + "zun_lv2_state_" + c.name;
        std::unique_ptr<Lv2Instance> saved = Playing(patch);
        const std::string stateFile = saved->SaveState(dir, c.linkFiles);
        ASSERT_NE(stateFile, "");
        const std::vector<float> expected = Notes(*saved, {64});
        if (c.removeFile) std::remove(patch.c_str());

        Lv2Instance restored(world, kRate);
        ASSERT_TRUE(restored.RestoreState(stateFile));
        std::vector<float> ignored;
        restored.Run(64, {}, &ignored);  // the restored patch is taken over
        const std::vector<float> out = Notes(restored, {64});
        EXPECT_EQ(out, expected);
        EXPECT_GT(Peak(out), 0.3f);
        // It names where the patch is (or was), through the host's link if
        // it made one.
        ASSERT_FALSE(restored.replies.empty());
        if (c.linkFiles)
            EXPECT_EQ(restored.replies.back().rfind(dir + "/", 0), 0u) << restored.replies.back();
        else
            EXPECT_EQ(restored.replies.back(), patch);
        for (const std::string& line : restored.log) EXPECT_NE(line.rfind("Error", 0), 0u) << line;
    }
}

// A patch that cannot play leaves the plugin silent, with the reason in
// the host's log; what played before stops.
TEST_F(Lv2Plugin, DamagedOrMissingPatchIsSilentAndLogsWhy) {
    const std::string damaged = WriteFile("zun_lv2_damaged.zun", "MOD? this is no patch\r\n\x01\x02\r\n");
    const std::string noOutput = WriteFile("zun_lv2_no_output.zun", "MODS 0\r\n");
    struct Case {
        std::string path;
        std::string why;
    };
    for (const Case& c : {Case{damaged, "is not a patch file"}, Case{noOutput, "no Output module"},
                          Case{::testing::TempDir() + "zun_lv2_missing.zun", "cannot read"}}) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<Lv2Instance> instance = Playing(patchFile);
        instance->SetPatch(c.path);
        std::vector<float> out;
        instance->Run(64, {}, &out);
        out.clear();
        instance->Run(64, {{0, {0x90, 69, 100}}}, &out);
        instance->Run(4096, {}, &out);
        // The block the old patch fades out in, then nothing.
        EXPECT_EQ(Peak(Span(out, 64, int64_t(out.size()))), 0.0f);
        bool said = false;
        for (const std::string& line : instance->log)
            said = said || (line.rfind("Error", 0) == 0 && line.find(c.path) != std::string::npos &&
                            line.find(c.why) != std::string::npos);
        EXPECT_TRUE(said) << "no error line naming " << c.path << " and \"" << c.why << "\"";
        // The good patch plays again once set again.
        instance->SetPatch(patchFile);
        instance->Run(64, {}, &out);
        out.clear();
        instance->Run(4096, {{0, {0x90, 69, 100}}}, &out);
        EXPECT_GT(Peak(out), 0.3f);
    }
}

// The rates a host may run at; a block of one frame at each.
TEST_F(Lv2Plugin, PlaysAtEveryRateFrom8To192KHz) {
    for (double rate : {8000.0, 44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        Lv2Instance instance(world, rate);
        ASSERT_TRUE(instance.Ok());
        instance.SetPatch(patchFile);
        std::vector<float> out;
        instance.Run(1, {}, &out);
        const int64_t length = int64_t(rate / 10);
        std::vector<float> played = instance.Render(length, 1, {On(0, 69, 127)});
        EXPECT_NEAR(Frequency(Span(played, length / 4, length), rate), 440.0, 0.5);
    }
    Lv2Instance tooSlow(world, 4000.0);
    EXPECT_FALSE(tooSlow.Ok());
    ASSERT_FALSE(tooSlow.log.empty());
    EXPECT_NE(tooSlow.log.back().find("4000 Hz"), std::string::npos) << tooSlow.log.back();
}

}  // namespace
