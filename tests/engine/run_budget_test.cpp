#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/hostile_patches.h"
#include "zun/zun.h"

namespace fs = std::filesystem;

namespace {
class RunBudget : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zun-budget-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Errors(const zun::Session& session) {
        std::string text;
        for (const zun::LogLine& line : session.LogLines())
            if (line.severity == zun::Severity::Error) text += line.text;
        return text;
    }
    fs::path dir;
};

constexpr uint64_t kLimit = 16u << 20;
}  // namespace

// Each hostile patch stops at the run's limit, having taken no more than
// it by the run's own accounting, with the line that says who asked; the
// session goes on to render a plain patch afterwards.
TEST_F(RunBudget, EachHostilePatchStopsAtTheLimitAndTheSessionGoesOn) {
    for (const hostile::Patch& c : hostile::Write(dir)) {
        SCOPED_TRACE(c.patch);
        zun::Session session;
        ASSERT_TRUE(session.LoadFile((dir / c.patch).string()));
        session.SetMemoryLimit(kLimit);
        session.SetOutputFile((dir / c.file).string());
        zun::RenderResult r = session.Render();
        EXPECT_TRUE(r.failed);
        EXPECT_FALSE(r.stopped);
        const std::string errors = Errors(session);
        EXPECT_NE(errors.find("ERROR: " + c.asked), std::string::npos) << errors;
        EXPECT_NE(errors.find("; the run's memory limit is 16.0 MB (--memory-limit)\n"), std::string::npos) << errors;
        EXPECT_LE(session.MemoryPeak(), kLimit);

        ASSERT_TRUE(session.LoadText(hostile::ManyNotes(10, "after.wav")));
        std::vector<double> samples;
        zun::RenderResult after = session.RenderToMemory(&samples);
        EXPECT_TRUE(after) << after.why;
        EXPECT_EQ(samples.size(), 22050u);
    }
}

// A Stop from another thread ends a run in the middle of its start (five
// million notes being made) as a stop, not a failure.
TEST_F(RunBudget, AStopEndsARunWhileItStarts) {
    zun::Session session;
    ASSERT_TRUE(session.LoadText(hostile::ManyNotes(5000000, "start.wav"), (dir / "start.zun").string()));
    session.SetOutputFile((dir / "start.wav").string());
    std::atomic<bool> stopping{true};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (stopping) {
            session.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    zun::RenderResult r = session.Render();
    stopping = false;
    stopper.join();
    EXPECT_TRUE(r.stopped) << r.why;
    EXPECT_FALSE(r.failed) << r.why;
    EXPECT_EQ(r.samplesWritten, 0);
    EXPECT_EQ(Errors(session), "");
}
