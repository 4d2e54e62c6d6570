/*
 * Pins down the engine runtime's process-wide services: the seeded Park-Miller random generator,
 * the log with its indentation, severities and folding of repeated lines, and the counted block
 * allocator. All of this is global state, so each test puts back what it changes. Random tests
 * reseed with 1, log tests work through a scoped LogCapture, and allocator tests restore
 * liveAllocCount by hand. Expected log text is the text after folding, so it includes the "...
 * repeated N times" lines the engine emits.
 */
#include "tests/support/test_random.h"
#include "engine/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"

// The multiplier is 16807 and the modulus is 2147483647. State 1 gives 16807, and 16807 squared,
// 282475249, is still below the modulus. Only the third step needs reducing.
TEST(Random, ParkMillerSequenceFromStateOne) {
    SeedRandom(1);
    EXPECT_EQ(RandomLong(), 16807);
    EXPECT_EQ(RandomLong(), 282475249);
    EXPECT_EQ(RandomLong(), 1622650073);
}

// A zero state would make the multiplicative step return zero forever, so SeedRandom stores 1
// instead, and GetRandomSeed reports that 1.
TEST(Random, SeedZeroActsAsOne) {
    SeedRandom(0);
    EXPECT_EQ(GetRandomSeed(), 1);
    EXPECT_EQ(RandomLong(), 16807);
}

// Both bounds are checked strictly over 10000 draws from each seed. The final reseed to 1 leaves
// the generator in the state the other tests start from.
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
        // Whatever the stored state, the result must land in 1..2147483647, the range a reduced
        // state occupies.
        SeedRandom(seed);
        int32_t r = RandomLong();
        EXPECT_GE(r, 1) << seed;
        EXPECT_LE(r, 2147483647) << seed;
    }
    SeedRandom(1);
}

// Each indent unit is two spaces, so LogIndent(2) gives a four-space prefix. LogIndent(-2) takes
// the next line back to column zero.
TEST(Log, IndentationWritesTwoSpacesPerUnit) {
    LogCapture log;
    LogIndent(2);
    LogPrint("deleting %s\n", "copy");
    LogIndent(-2);
    LogPrint("done\n");
    EXPECT_EQ(log.Text(), "    deleting copy\ndone\n");
}

// ReportError and DebugMessage add their own prefix and trailing newline. LogPrint writes its
// format exactly as given.
TEST(Log, ErrorAndDebugLines) {
    LogCapture log;
    ReportError("Can't open %s", "x.sco");
    DebugMessage("Missing Input");
    EXPECT_EQ(log.Text(), "ERROR: Can't open x.sco\nDEBUG: Missing Input\n");
}

// The sink gets each piece together with its severity, and the text it gets is the prefixed text.
TEST(Log, EachCallCarriesItsSeverity) {
    LogCapture log;
    ReportError("bad");
    DebugMessage("odd");
    LogPrint("plain\n");
    using M = std::pair<LogSeverity, std::string>;
    EXPECT_EQ(log.Messages(), (std::vector<M>{{LogSeverity::Error, "ERROR: bad\n"},
                                              {LogSeverity::Debug, "DEBUG: odd\n"},
                                              {LogSeverity::Message, "plain\n"}}));
}

// Folding counts the copies after the first, so five equal lines print once plus "repeated 4
// times". With only two copies the second is printed plainly. Lines match only when text, severity
// and indentation all match, and text without a newline never folds.
TEST(Log, RepeatedLinesFoldIntoOneCount) {
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* expected;
    };
    auto lines = [](int n, const char* text) {
        return [n, text] {
            for (int i = 0; i < n; i++) LogPrint("%s", text);
        };
    };
    const Case cases[] = {
        {"many copies", lines(5, "same\n"), "same\n... repeated 4 times\n"},
        {"one copy stays a line", lines(2, "same\n"), "same\nsame\n"},
        {"no copy", lines(1, "once\n"), "once\n"},
        {"the count comes before the next line",
         [] {
             // The first line prints and the next two are held. The different line that follows
             // first releases the held count, then prints itself.
             for (int i = 0; i < 3; i++) DebugMessage("Missing Input");
             LogPrint("next\n");
         },
         "DEBUG: Missing Input\n... repeated 2 times\nnext\n"},
        {"runs of different lines each fold",
         [] {
             for (const char* t : {"a\n", "a\n", "a\n", "b\n", "a\n", "a\n", "a\n"}) LogPrint("%s", t);
         },
         "a\n... repeated 2 times\nb\na\n... repeated 2 times\n"},
        {"the same text at another severity is another line",
         [] {
             // The plain LogPrint has Message severity, so it does not begin the run that the
             // three ReportError calls form.
             LogPrint("ERROR: x\n");
             ReportError("x");
             ReportError("x");
             ReportError("x");
         },
         "ERROR: x\nERROR: x\n... repeated 2 times\n"},
        {"the count keeps the indentation, and another indentation is another line",
         [] {
             // The count line takes the indentation of the lines it stands for. The unindented
             // "deep" that follows starts a new run.
             LogIndent(2);
             for (int i = 0; i < 3; i++) LogPrint("deep\n");
             LogIndent(-2);
             LogPrint("deep\n");
         },
         "    deep\n    ... repeated 2 times\ndeep\n"},
        {"pieces of a line are not folded", lines(3, "."), "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.write();
        EXPECT_EQ(log.Text(), c.expected);
    }
}

TEST(Log, TheCountWaitsForAFlushThenTheLineStartsAfresh) {
    // A plain sink, so nothing but the engine flushes.
    static std::string got;
    got.clear();
    // This sink only appends, so the held count appears only when FlushLog is called.
    SetLogSink([](LogSeverity, const char* text, void*) { got += text; }, nullptr);
    for (int i = 0; i < 3; i++) LogPrint("tick\n");
    EXPECT_EQ(got, "tick\n");
    // FlushLog writes the held count of 2 and clears it, so the next tick prints as a fresh line
    // rather than raising the count.
    FlushLog();
    EXPECT_EQ(got, "tick\n... repeated 2 times\n");
    LogPrint("tick\n");
    EXPECT_EQ(got, "tick\n... repeated 2 times\ntick\n");
    SetLogSink(nullptr, nullptr);
}

// Replacing the sink delivers the pending count to the outgoing sink. The first capture gets
// "repeated 3 times" at Debug severity, and the second capture starts its own run.
TEST(Log, ChangingTheSinkHandsTheCountToTheOldOne) {
    LogCapture first;
    for (int i = 0; i < 4; i++) DebugMessage("again");
    {
        LogCapture second;
        DebugMessage("again");
        EXPECT_EQ(second.Text(), "DEBUG: again\n");
    }
    EXPECT_EQ(first.Text(), "DEBUG: again\n... repeated 3 times\n");
    EXPECT_EQ(first.Messages().back().first, LogSeverity::Debug);
}

TEST(Log, MessagesWithoutASinkAreDropped) {
    // With no sink set, text is dropped rather than kept back, so a capture made afterwards sees
    // nothing.
    SetLogSink(nullptr, nullptr);
    LogPrint("lost\n");  // must not crash
    LogCapture log;
    EXPECT_EQ(log.Text(), "");
}

// AllocPtr raises liveAllocCount by one and returns zero-filled memory. DisposePtr lowers the
// count by one.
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
    // A null dispose still lowers the count and logs a debug line. The count is global, so the
    // test restores it by hand.
    DisposePtr(nullptr);
    EXPECT_EQ(liveAllocCount, before - 1);
    EXPECT_TRUE(log.Contains("DEBUG: Dispose NULL Ptr Problem\n"));
    liveAllocCount = before;
}

TEST(Alloc, FailedAllocationIsCountedAndReported) {
    LogCapture log;
    int32_t before = liveAllocCount;
    // A request for 2^62 bytes returns null, yet the count still goes up and a debug line is
    // logged.
    void* block = AllocPtr(size_t(1) << 62);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(liveAllocCount, before + 1);
    EXPECT_TRUE(log.Contains("DEBUG: NULL Ptr Allocation\n"));
    liveAllocCount = before;
}

TEST(Alloc, DisposingMoreThanAllocatedIsReported) {
    LogCapture log;
    int32_t before = liveAllocCount;
    // With the count forced to 0, a matched pair brings it back to 0. The extra dispose takes it
    // to -1, which logs its own line.
    liveAllocCount = 0;
    DisposePtr(AllocPtr(8));
    DisposePtr(nullptr);
    EXPECT_EQ(liveAllocCount, -1);
    EXPECT_TRUE(log.Contains("DEBUG: DisposePtr Problem\n"));
    liveAllocCount = before;
}
