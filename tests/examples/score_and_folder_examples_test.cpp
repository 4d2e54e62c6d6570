// The examples of the random score, the folders and the score parameter:
// each sounds as the patch it stands for (examples_round_trip_test.cpp
// loads every example clean and saves it back).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_random.h"
#include "engine/runtime.h"
#include "tests/support/render_rig.h"

namespace {

std::string ExamplePath(const std::string& name) { return std::string(ZUN_EXAMPLES) + "/" + name; }

std::string ReadExample(const std::string& name) {
    std::ifstream in(ExamplePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Renders an example as the document it is, so the files it names are found
// next to it.
std::vector<int16_t> RenderExample(const std::string& text, const std::string& name, double seconds) {
    RenderRig rig;
    rig.editor.SetDocumentPath(ExamplePath(name));
    return rig.Render(text, seconds, 22050);
}

bool Audible(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (std::abs(int(s)) > 300) return true;
    return false;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ScoreAndFolderExamples, RandomScoreIsNewEveryRunAndRepeatsFromOneSeed) {
    const std::string text = ReadExample("random-score.zun");
    RenderRig rig;
    std::vector<int16_t> first = rig.Render(text, 3, 22050);
    std::vector<int16_t> second = rig.Render(text, 3, 22050);
    EXPECT_TRUE(Audible(first));
    EXPECT_NE(first, second) << "a run goes on drawing where the last one stopped";
    SeedRandom(4242);
    std::vector<int16_t> seeded = rig.Render(text, 3, 22050);
    SeedRandom(4242);
    EXPECT_EQ(rig.Render(text, 3, 22050), seeded);
}

TEST(ScoreAndFolderExamples, FolderDuetIsTheTwoVoicesWrittenOut) {
    // The voice file with each Folder's inputs put in place of its Folder
    // Input modules.
    const std::string voice = "(1 + 0.004 * sin(pi2 * 5 * t))";
    const std::string written = PatchText({
        "MODS 3",
        "MOD mOut1 out (430 120 462 152)",
        "IN mOsc2 -> sig",
        "IN mOsc3 -> sig",
        "OUTPUT 3 22050 2 0 0 folder-duet.wav",
        "MOD mOsc2 osc (300 60 332 92)",
        "OSCI 0",
        "OSCF (220) * " + voice,
        "OSCA (0.3) * (1 - exp(-20 * t))",
        "OSCP 0",
        "MOD mOsc3 osc (300 180 332 212)",
        "OSCI 0",
        "OSCF (330 * 2 ** ((int(t * 2) % 4) * 2 / 12)) * " + voice,
        "OSCA (0.25) * (1 - exp(-20 * t))",
        "OSCP 0",
    });
    std::vector<int16_t> duet = RenderExample(ReadExample("folder-duet.zun"), "folder-duet.zun", 3);
    ASSERT_EQ(duet.size(), 3u * 22050);
    EXPECT_TRUE(Audible(duet));
    EXPECT_EQ(duet, RenderExample(written, "written.zun", 3));
}

TEST(ScoreAndFolderExamples, FolderVoiceAloneSoundsAtItsDefaults) {
    const std::string voice = ReadExample("folder-voice.zun");
    std::vector<int16_t> alone = RenderExample(voice, "folder-voice.zun", 1);
    std::string fixed = Replaced(Replaced(voice, "OSCF fm *", "OSCF (440) *"), "OSCA am *", "OSCA (0.5) *");
    EXPECT_TRUE(Audible(alone));
    EXPECT_EQ(alone, RenderExample(fixed, "folder-voice.zun", 1));
}

TEST(ScoreAndFolderExamples, ScoreParameterGivesEachNoteItsPitch) {
    // The same as reading p5 straight in the oscillator's frequency.
    const std::string text = ReadExample("score-parameter.zun");
    std::string direct = Replaced(Replaced(text, "IN mPinput6 -> fm\r\n", ""), "OSCF fm", "OSCF p5");
    std::vector<int16_t> samples = RenderExample(text, "score-parameter.zun", 4);
    ASSERT_EQ(samples.size(), 4u * 22050);
    EXPECT_TRUE(Audible(samples));
    EXPECT_EQ(samples, RenderExample(direct, "score-parameter.zun", 4));
}

}  // namespace
