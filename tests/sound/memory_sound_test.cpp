/*
 * Tests MemorySound, the in-memory sound stream. The tests cover how Write turns a value into a
 * stored 16-bit sample, how a long run keeps only a recent window, and what reads outside the held
 * range give. They also cover how Open, Close and listening reset state, and how CopyFrom
 * duplicates a stream. Each test opens its own sound, writes values and reads them back through
 * GetSample, ReadBlock and ReadValue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/runtime.h"
#include "sound/sound_stream.h"
#include "tests/support/log_capture.h"
#include "tests/support/param_names.h"

namespace {

// One value given to Write, paired with the sample it must be stored as.
struct WriteCase {
    double x;
    int16_t stored;
};
// Lets gtest print a case as readable text in failure messages.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.x << " stored as " << c.stored; }

class StreamWrite : public ::testing::TestWithParam<WriteCase> {};

// Write clamps the value to [-1, 1], multiplies by 32767 and truncates toward zero. So 0.5 gives
// 16383.5, stored as 16383; -0.00001 truncates to 0; 2.5 clamps to 32767; and NaN stores 0.
TEST_P(StreamWrite, ClampsScalesByFullScaleAndTruncates) {
    MemorySound sound;
    sound.Open(1, 22050.0, 0);
    EXPECT_EQ(sound.Write(GetParam().x), 0);
    EXPECT_EQ(sound.count, 1);
    EXPECT_EQ(sound.GetSample(0), GetParam().stored) << "x = " << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Values, StreamWrite,
                         ::testing::Values(WriteCase{1.0, 32767}, WriteCase{-1.0, -32767}, WriteCase{0.99999, 32766},
                                           WriteCase{2.5, 32767}, WriteCase{-0.00001, 0}, WriteCase{-7.0, -32767},
                                           WriteCase{0.5, 16383}, WriteCase{-0.5, -16383},
                                           WriteCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                           WriteCase{-std::numeric_limits<double>::infinity(), -32767}),
                         [](const auto& info) { return "Value_" + ParamName(info.param.x); });

// The values cycle from 1/1001 to 1000/1001, so no held sample is 0 and a 0 can only mean an index
// outside the window. Count still reports all 500,000 writes, while only those from windowStart
// onward are held.
TEST(MemorySound, KeepsTheMostRecentWindowOfALongRun) {
    LogCapture log;
    MemorySound sound;
    sound.Open(500000, 22050.0, 0);
    auto value = [](int32_t i) { return ((i % 1000) + 1) / 1001.0; };
    for (int32_t i = 0; i < 500000; i++) sound.Write(value(i));

    EXPECT_EQ(sound.count, 500000);
    EXPECT_EQ(sound.GetSample(0), 0) << "the oldest samples have left the window";
    EXPECT_EQ(sound.GetSample(499999), int16_t(value(499999) * 32767.0));
    int32_t held = sound.count - sound.windowStart;
    EXPECT_GE(held, 438952);
    EXPECT_LE(held, 439976);
    EXPECT_EQ(sound.GetSample(sound.windowStart), int16_t(value(sound.windowStart) * 32767.0));
    EXPECT_EQ(sound.GetSample(sound.windowStart - 1), 0);
    // Sliding the window must not produce any log line containing "Oy!".
    EXPECT_FALSE(log.Contains("Oy!"));
}

// Any index outside 0 to count-1, including both int32 extremes, reads as 0 instead of failing.
TEST(MemorySound, IndexesItDoesNotHoldReadZero) {
    MemorySound sound;
    sound.Open(10, 22050.0, 0);
    for (int i = 0; i < 10; i++) sound.Write(0.5);
    EXPECT_EQ(sound.GetSample(9), 16383);
    EXPECT_EQ(sound.GetSample(sound.count), 0);
    EXPECT_EQ(sound.GetSample(-1), 0);
    EXPECT_EQ(sound.GetSample(std::numeric_limits<int32_t>::min()), 0);
    EXPECT_EQ(sound.GetSample(std::numeric_limits<int32_t>::max()), 0);
}

// Close keeps the samples readable. A new Open discards them, resets count to 0 and takes the new
// rate.
TEST(MemorySound, OpenResetsCountButKeepsTheNewRate) {
    MemorySound sound;
    sound.Open(5, 22050.0, 0);
    for (int i = 0; i < 5; i++) sound.Write(0.25);
    sound.Close();
    EXPECT_EQ(sound.count, 5);
    EXPECT_EQ(sound.GetSample(4), 8191) << "samples stay readable after Close";

    sound.Open(0, 44100.0, 0);
    EXPECT_EQ(sound.count, 0);
    EXPECT_EQ(sound.rate, 44100.0);
    EXPECT_EQ(sound.GetSample(0), 0);
}

// Opening with the listen flag marks a listen as pending and rewinds playPosition. Close clears
// the pending mark, and StopPlay clears playing.
TEST(MemorySound, OpenWithListenSetsListenPendingAndCloseClearsIt) {
    MemorySound sound;
    sound.playPosition = 77;
    sound.Open(0, 22050.0, 1);
    EXPECT_EQ(sound.listenPending, 1);
    EXPECT_EQ(sound.playPosition, 0);
    sound.Write(0.1);
    sound.Close();
    EXPECT_EQ(sound.listenPending, 0);
    sound.playing = 1;
    sound.StopPlay();
    EXPECT_EQ(sound.playing, 0);
}

// ReadBlock fills positions outside the held range with 0: starting at -2 for 6 samples gives 0,
// 0, the three stored samples, then 0. ReadValue divides a stored sample by 32767, so -32767 comes
// back as exactly -1.0.
TEST(MemorySound, ReadBlockAndReadValue) {
    MemorySound sound;
    sound.Open(3, 22050.0, 0);
    sound.Write(-1.0);
    sound.Write(1.0);
    sound.Write(0.0);
    int16_t out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(sound.ReadBlock(-2, 6, out), 0);
    std::vector<int16_t> got(out, out + 6);
    EXPECT_EQ(got, (std::vector<int16_t>{0, 0, -32767, 32767, 0, 0}));
    EXPECT_DOUBLE_EQ(sound.ReadValue(0), -1.0);
    EXPECT_DOUBLE_EQ(sound.ReadValue(1), 1.0);
    EXPECT_DOUBLE_EQ(sound.ReadValue(5), 0.0);
}

// Every one of the 70,000 samples, the count and the rate must match the source. The temporary
// transfer buffer must be freed before CopyFrom returns.
TEST(SoundStreamCopy, MemoryToMemoryCopiesEverySampleAndTheRate) {
    MemorySound source;
    source.Open(70000, 32000.0, 0);
    for (int32_t i = 0; i < 70000; i++) source.Write(std::sin(i * 0.01));
    source.Close();

    MemorySound copy;
    int32_t allocsBefore = liveAllocCount;
    EXPECT_EQ(copy.CopyFrom(&source), 0);
    EXPECT_EQ(liveAllocCount, allocsBefore) << "the transfer buffer is given back";
    EXPECT_EQ(copy.count, 70000);
    EXPECT_EQ(copy.rate, 32000.0);
    for (int32_t i = 0; i < 70000; i++) ASSERT_EQ(copy.GetSample(i), source.GetSample(i)) << "at " << i;
    EXPECT_EQ(source.count, 70000) << "the source keeps its samples";
}

// CopyFrom refuses both its own stream and a null source with -1, and the sample already stored
// stays in place.
TEST(SoundStreamCopy, CopyOfItselfIsRefused) {
    LogCapture log;
    MemorySound sound;
    sound.Open(0, 22050.0, 0);
    sound.Write(0.5);
    EXPECT_EQ(sound.CopyFrom(&sound), -1);
    EXPECT_EQ(sound.count, 1);
    EXPECT_EQ(sound.CopyFrom(nullptr), -1);
}

}  // namespace
