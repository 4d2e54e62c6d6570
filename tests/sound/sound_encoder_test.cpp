// The file stream writing through libsndfile: a FLAC file beyond one write
// buffer reads back sample for sample once it is complete, and a kind that
// cannot hold the rate is refused when the stream opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/sound_file.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {
using soundtest::Pattern;
using soundtest::TempFolder;

TEST(SoundEncoder, FlacReadsBackSampleForSampleOnceComplete) {
    TempFolder folder;
    LogCapture log;
    SoundFile sound;
    sound.SetName(SoundFile::kSetWave, folder.File("out.flac").c_str());
    sound.SetOutputFormat(kContainerFlac, kSample16);
    ASSERT_EQ(sound.Open(0, 44100.0, 0), 0);
    for (int32_t i = 0; i < 70001; i++) ASSERT_EQ(sound.WriteSample(Pattern(i)), 0);
    EXPECT_EQ(sound.GetSample(5), 0) << "a file being encoded is not read back";
    ASSERT_EQ(sound.Close(), 0);
    EXPECT_EQ(sound.count, 70001);
    for (int32_t i : {0, 1, 31999, 32000, 64000, 70000}) EXPECT_EQ(sound.GetSample(i), Pattern(i)) << i;
    EXPECT_EQ(sound.rate, 44100.0);

    SoundFile reader;
    ASSERT_EQ(reader.OpenRead(folder.File("out.flac").c_str()), 0);
    ASSERT_EQ(reader.count, 70001);
    std::vector<int16_t> all(70001);
    reader.ReadBlock(0, 70001, all.data());
    for (int32_t i = 0; i < 70001; i++) ASSERT_EQ(all[size_t(i)], Pattern(i)) << i;
    EXPECT_EQ(log.Text(), "");
}

TEST(SoundEncoder, AKindThatCannotHoldTheRateIsRefused) {
    TempFolder folder;
    LogCapture log;
    SoundFile sound;
    sound.SetName(SoundFile::kSetWave, folder.File("out.opus").c_str());
    sound.SetOutputFormat(kContainerOpus, kSample16);
    EXPECT_EQ(sound.Open(0, 22050.0, 0), 1);
    EXPECT_TRUE(log.Contains("Opus files hold only the rates 8000, 12000, 16000, 24000 and 48000 Hz")) << log.Text();
    EXPECT_TRUE(log.Contains("ERROR: Can't open file for output")) << log.Text();
    EXPECT_EQ(sound.WriteSample(1), -1);
    EXPECT_EQ(sound.Close(), 0);
}
}  // namespace
