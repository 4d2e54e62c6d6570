#include "engine/runtime.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

TEST(Random, ParkMillerSequenceFromStateOne) {
    SeedRandom(1);
    EXPECT_EQ(RandomLong(), 16807);
    EXPECT_EQ(RandomLong(), 282475249);
    EXPECT_EQ(RandomLong(), 1622650073);
}

TEST(Random, SeedZeroActsAsOne) {
    SeedRandom(0);
    EXPECT_EQ(GetRandomSeed(), 1);
    EXPECT_EQ(RandomLong(), 16807);
}

TEST(Random, UniformStaysInsideTheOpenInterval) {
    for (int32_t seed : {1, 2147483646, 127773, 16807}) {
        SeedRandom(seed);
        for (int i = 0; i < 10000; i++) {
            double u = RandomUniform();
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
    SeedRandom(1);
}

TEST(Random, UnreducedSeedsGoIntoTheStepUnchanged) {
    // Seeds a file can hold are not reduced: the step must not overflow and
    // must stay positive.
    for (int32_t seed : {2147483647, -5, -2147483647}) {
        SeedRandom(seed);
        int32_t r = RandomLong();
        EXPECT_GE(r, 1) << seed;
        EXPECT_LE(r, 2147483647) << seed;
    }
    SeedRandom(1);
}

TEST(Log, IndentationWritesTwoSpacesPerUnit) {
    LogCapture log;
    LogIndent(2);
    LogPrint("deleting %s\n", "copy");
    LogIndent(-2);
    LogPrint("done\n");
    EXPECT_EQ(log.Text(), "    deleting copy\ndone\n");
}

TEST(Log, ErrorAndDebugLines) {
    LogCapture log;
    ReportError("Can't open %s", "x.sco");
    DebugMessage("Missing Input");
    EXPECT_EQ(log.Text(), "ERROR: Can't open x.sco\nDEBUG: Missing Input\n");
}

TEST(Log, MessagesWithoutASinkAreDropped) {
    SetLogSink(nullptr, nullptr);
    LogPrint("lost\n");  // must not crash
    LogCapture log;
    EXPECT_EQ(log.Text(), "");
}

TEST(Alloc, CountsBlocksAndZeroFills) {
    int32_t before = liveAllocCount;
    auto* block = static_cast<unsigned char*>(AllocPtr(64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(liveAllocCount, before + 1);
    for (int i = 0; i < 64; i++) EXPECT_EQ(block[i], 0);
    DisposePtr(block);
    EXPECT_EQ(liveAllocCount, before);
}

TEST(Alloc, DisposeNullIsReportedAndStillCounted) {
    LogCapture log;
    int32_t before = liveAllocCount;
    DisposePtr(nullptr);
    EXPECT_EQ(liveAllocCount, before - 1);
    EXPECT_TRUE(log.Contains("DEBUG: Dispose NULL Ptr Problem\n"));
    liveAllocCount = before;
}

TEST(Alloc, FailedAllocationIsCountedAndReported) {
    LogCapture log;
    int32_t before = liveAllocCount;
    void* block = AllocPtr(size_t(1) << 62);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(liveAllocCount, before + 1);
    EXPECT_TRUE(log.Contains("DEBUG: NULL Ptr Allocation\n"));
    liveAllocCount = before;
}

TEST(Alloc, DisposingMoreThanAllocatedIsReported) {
    LogCapture log;
    int32_t before = liveAllocCount;
    liveAllocCount = 0;
    DisposePtr(AllocPtr(8));
    DisposePtr(nullptr);
    EXPECT_EQ(liveAllocCount, -1);
    EXPECT_TRUE(log.Contains("DEBUG: DisposePtr Problem\n"));
    liveAllocCount = before;
}
