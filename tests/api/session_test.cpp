// The public library: loading, rendering to memory, to a file and block by
// block, the log, stopping, constants taken per run, and runs of several
// sessions in several threads at once.
#include <zun/zun.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Example joins the ZUN_EXAMPLES directory, which the build must define, with a file name, so
// "echo.zun" becomes ZUN_EXAMPLES + "/echo.zun".
std::string Example(const std::string& name) { return std::string(ZUN_EXAMPLES) + "/" + name; }

// A patch of the Output module fed by one Expression module, and what else
// `more` adds (module lines after the two).
std::string ExpressionPatch(const std::string& output, const std::string& expression, const std::string& more = "",
                            int extraModules = 0) {
    // The MODS count is 2 plus extraModules, so a caller that adds module lines in `more` must
    // count them. The table case passes 1 and gets "MODS 3". The Output module's IN line names
    // mExp2, which wires the Expression module into its sig input.
    return "MODS " + std::to_string(2 + extraModules) + "\r\nMOD mOut1 out (430 120 462 152)\r\nIN mExp2 -> sig\r\n" +
           "OUTPUT " + output + "\r\nMOD mExp2 exp (300 120 332 152)\r\nEXP " + expression + "\r\n" + more;
}

// Each call renders in a fresh Session, so no two renders share state. Failures are only EXPECTed,
// so the samples, possibly empty, still come back and the caller's size check reports the
// mismatch. When result is given, the whole RenderResult is copied into it.
std::vector<double> RenderText(const std::string& text, zun::RenderResult* result = nullptr) {
    zun::Session session;
    EXPECT_TRUE(session.LoadText(text)) << text;
    std::vector<double> samples;
    zun::RenderResult r = session.RenderToMemory(&samples);
    EXPECT_TRUE(r) << r.why;
    if (result) *result = r;
    return samples;
}
}  // namespace

// A constant text that reads the run's duration, rate or a table takes the
// value of the run it computes in, not of the moment it was compiled.
TEST(RunConstants, TakeTheValuesOfTheRun) {
    // The single entry read at ftab(1,0.5) is expected to equal 0.75, the value on this text's
    // FTABE line.
    const std::string table = "MOD mFtable3 ftable (200 200 232 232)\r\nFTAB 1 64\r\nFTABE 0.75\r\n";
    struct Case {
        const char* name;
        std::string text;
        size_t samples;
        double value;
    } cases[] = {
        {"d is the Output module's duration", ExpressionPatch("5 100 0 0 0 x.wav", "d/10"), 500, 0.5},
        {"r is the Output module's rate", ExpressionPatch("0.01 44100 0 0 0 x.wav", "r/88200"), 441, 0.5},
        {"a table is read once it is filled", ExpressionPatch("0.1 1000 0 0 0 x.wav", "ftab(1,0.5)", table, 1), 100,
         0.75},
    };
    // Worked sizes: 5 s at 100 Hz gives 500 samples of 5/10 = 0.5. 0.01 s at 44100 Hz gives 441
    // samples of 44100/88200 = 0.5. 0.1 s at 1000 Hz gives 100 samples.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> samples = RenderText(c.text);
        ASSERT_EQ(samples.size(), c.samples);
        // Exact equality holds because each expected value is exactly representable as a double.
        for (size_t i = 0; i < samples.size(); i++) ASSERT_EQ(samples[i], c.value) << i;
    }
}

// One session, two runs. After SetDuration(2) at 100 Hz, the second run has 200 samples of 2/10 =
// 0.2, while the first run kept 0.5. This shows d is read per run.
TEST(RunConstants, ASecondRunOfOneSessionTakesItsOwnDuration) {
    zun::Session session;
    ASSERT_TRUE(session.LoadText(ExpressionPatch("5 100 0 0 0 x.wav", "d/10")));
    std::vector<double> first, second;
    ASSERT_TRUE(session.RenderToMemory(&first));
    session.SetDuration(2);
    ASSERT_TRUE(session.RenderToMemory(&second));
    ASSERT_EQ(second.size(), 200u);
    EXPECT_EQ(first.front(), 0.5);
    EXPECT_EQ(second.front(), 0.2);
}

// An unknown module type is read but not kept. That gives modulesRead 2 and modulesKept 1; the
// report still converts to true but is not Clean. The session keeps its Output module, so
// HasOutput holds.
TEST(Session, LoadReportsWhatItMet) {
    zun::Session session;
    zun::LoadReport missing = session.LoadFile("/no/such/patch.zun");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("cannot read /no/such/patch.zun"), std::string::npos) << missing.error;
    zun::LoadReport text = session.LoadText("hello\r\n", "notes.txt");
    EXPECT_FALSE(text);
    EXPECT_NE(text.error.find("no MODS line"), std::string::npos);
    zun::LoadReport unknown = session.LoadText(
        "MODS 2\r\nMOD mOut1 out (1 1 33 33)\r\nOUTPUT 1 8000 0 0 0 x.wav\r\nMOD mWarp2 warp (50 1 82 33)\r\n");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown.modulesRead, 2);
    EXPECT_EQ(unknown.modulesKept, 1);
    EXPECT_FALSE(unknown.Clean());
    EXPECT_NE(unknown.Describe().find("cannot run"), std::string::npos) << unknown.Describe();
    EXPECT_TRUE(session.HasOutput());
}

TEST(Session, OverridesApplyToTheRunAndLeaveThePatchAlone) {
    zun::Session session;
    ASSERT_TRUE(session.LoadText(ExpressionPatch("2 8000 0 0 0 x.wav", "0.25")));
    // Out-of-range overrides are refused: 10001 seconds, a rate of 0, and a name that is not .wav.
    // The accepted pair, 0.5 s at 1000 Hz, gives 500 samples of 0.25.
    EXPECT_FALSE(session.SetDuration(10001));
    EXPECT_FALSE(session.SetRate(0));
    EXPECT_FALSE(session.SetOutputFile("x.mp3"));
    ASSERT_TRUE(session.SetDuration(0.5));
    ASSERT_TRUE(session.SetRate(1000));
    EXPECT_EQ(session.Duration(), 0.5);
    EXPECT_EQ(session.Rate(), 1000);
    std::vector<double> samples;
    zun::RenderResult r = session.RenderToMemory(&samples);
    ASSERT_TRUE(r) << r.why;
    EXPECT_EQ(r.samplesWritten, 500);
    EXPECT_EQ(r.samplesExpected, 500);
    EXPECT_EQ(samples, std::vector<double>(500, 0.25));

    // Saved, the patch holds what its Output module says, not the overrides.
    fs::path dir = fs::temp_directory_path() / ("zun-api-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Save returns an empty string on success.
    ASSERT_EQ(session.Save((dir / "saved.zun").string()), "");
    std::ifstream in(dir / "saved.zun", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The saved text still says 2 s at 8000 Hz, not the 0.5 s and 1000 Hz overrides.
    EXPECT_NE(saved.str().find("OUTPUT 2 8000 0"), std::string::npos) << saved.str();
    fs::remove_all(dir);
}

TEST(Session, RendersAFileTheSameAsIntoMemory) {
    fs::path dir = fs::temp_directory_path() / ("zun-api-file-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    zun::Session session;
    ASSERT_TRUE(session.LoadFile(Example("envelope.zun")));
    ASSERT_TRUE(session.SetOutputFile((dir / "e.wav").string()));
    EXPECT_TRUE(session.OutputIsFile());
    zun::RenderResult r = session.Render();
    ASSERT_TRUE(r) << r.why;
    EXPECT_EQ(r.samplesWritten, 44100);
    EXPECT_EQ(r.output, (dir / "e.wav").string());
    // The expected size is a 44-byte header plus two bytes for each of the 44100 samples.
    EXPECT_EQ(fs::file_size(dir / "e.wav"), 44u + 2 * 44100);

    zun::RenderResult bad;
    // SetOutputFile accepts a path whose folder does not exist. The failure appears only when
    // Render writes, and rfind at position 0 checks that why begins with "cannot write".
    ASSERT_TRUE(session.SetOutputFile((dir / "no/such/folder/e.wav").string()));
    bad = session.Render();
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(bad.why.rfind("cannot write", 0), 0u) << bad.why;
    fs::remove_all(dir);
}

TEST(Session, BlockByBlockGivesTheWholeRunsSamples) {
    // 0.3 s at 10000 Hz is 3000 samples. Read 37 at a time, that is 81 full blocks and a last
    // block of 3, so a partial final block is exercised.
    const std::string text = ExpressionPatch("0.3 10000 0 0 0 x.wav", "sin(t*2*pi*440)*0.5");
    std::vector<double> whole = RenderText(text);
    zun::Session session;
    ASSERT_TRUE(session.LoadText(text));
    ASSERT_TRUE(session.Start());
    std::vector<double> pieces;
    double buffer[37];
    // Next returns how many samples it wrote, and the loop stops at the first result of zero or
    // less.
    for (int n; (n = session.Next(buffer, 37)) > 0;) pieces.insert(pieces.end(), buffer, buffer + n);
    // Finish is called after Next runs dry, and its result covers the whole run.
    zun::RenderResult r = session.Finish();
    EXPECT_TRUE(r) << r.why;
    EXPECT_EQ(r.samplesWritten, 3000);
    EXPECT_EQ(pieces, whole);
}

TEST(Session, TheLogCarriesSeveritiesOrGoesToAHandler) {
    // With MODS 1, mGone9 does not exist, so the Output module's input is missing. The run lasts
    // 0.01 s at 1000 Hz, which is 10 samples.
    const std::string text = "MODS 1\r\nMOD mOut1 out (1 1 33 33)\r\nIN mGone9 -> sig\r\nOUTPUT 0.01 1000 0 0 0 x.wav\r\n";
    zun::Session kept;
    ASSERT_TRUE(kept.LoadText(text));
    std::vector<double> samples;
    kept.RenderToMemory(&samples);
    bool debug = false, message = false;
    for (const zun::LogLine& line : kept.LogLines()) {
        debug = debug || (line.severity == zun::Severity::Debug && line.text.find("Missing Input") != std::string::npos);
        message = message || (line.severity == zun::Severity::Message &&
                              line.text.find("Starting Synthesis") != std::string::npos);
    }
    EXPECT_TRUE(debug);
    EXPECT_TRUE(message);
    kept.ClearLog();
    EXPECT_TRUE(kept.LogLines().empty());

    zun::Session handled;
    std::string seen;
    // With a handler set, every line goes to it and LogLines stays empty. The handler is expected
    // to see a line containing "... repeated".
    handled.SetLogHandler([&seen](const zun::LogLine& line) { seen += line.text; });
    ASSERT_TRUE(handled.LoadText(text));
    handled.RenderToMemory(&samples);
    EXPECT_TRUE(handled.LogLines().empty());
    EXPECT_NE(seen.find("... repeated"), std::string::npos) << seen;
}

TEST(Session, AnErrorFailsTheRun) {
    zun::Session session;
    // The folder names a file that cannot be found, yet loading succeeds. The error shows only
    // when rendering, and it fails the run with a reason.
    ASSERT_TRUE(session.LoadText(
        "MODS 2\r\nMOD mOut1 out (1 1 33 33)\r\nIN mFolder2 -> sig\r\nOUTPUT 0.1 1000 0 0 0 x.wav\r\n"
        "MOD mFolder2 folder (50 1 82 33)\r\nCSCO no-such-instrument.zun 0 0\r\n"));
    std::vector<double> samples;
    zun::RenderResult r = session.RenderToMemory(&samples);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.why.empty());
}

TEST(Session, StopFromAnotherThreadEndsTheRun) {
    zun::Session session;
    // 10000 s is the longest duration accepted, far beyond the test. Stop after 200 ms leaves
    // stopped set, failed clear, and samplesWritten strictly between 0 and samplesExpected.
    ASSERT_TRUE(session.LoadText(ExpressionPatch("10000 44100 0 0 0 x.wav", "sin(t*2*pi*440)*0.5")));
    std::thread stopper([&session] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session.Stop();
    });
    zun::RenderResult r = session.Render();
    stopper.join();
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.failed);
    EXPECT_GT(r.samplesWritten, 0);
    EXPECT_LT(r.samplesWritten, r.samplesExpected);
}

// Every run a thread computes is the run it computes alone: patches that
// draw random numbers, fill tables, strike hammer banks, play scores and
// load folders, in threads at once and one after another. (every-kind.zun
// is not among them: its Noise Generator seeds from the clock.)
TEST(SeveralRuns, InThreadsGiveTheSamplesEachGivesAlone) {
    const char* patches[] = {"score-piece.zun",    "random-score.zun", "noise-filter.zun",    "ftable-wave.zun",
                             "hammer-piano.zun",   "folder-duet.zun",  "maraca-rhythm.zun",   "pluck-melody.zun",
                             "global-variable.zun", "sample-speeds.zun", "echo.zun",           "filter-sweep.zun"};
    // kCount follows the array, 12 here, so adding a name needs no other change.
    constexpr size_t kCount = sizeof patches / sizeof patches[0];
    auto render = [&](size_t i, std::vector<double>* out) {
        zun::Session session;
        zun::LoadReport report = session.LoadFile(Example(patches[i]));
        ASSERT_TRUE(report) << report.error;
        // Durations are capped at 1.5 s; std::min leaves shorter patches as they are.
        session.SetDuration(std::min(session.Duration(), 1.5));
        zun::RenderResult r = session.RenderToMemory(out);
        ASSERT_TRUE(r) << patches[i] << ": " << r.why;
    };
    std::vector<std::vector<double>> alone(kCount), together(kCount);
    // The reference renders run first, one after another.
    for (size_t i = 0; i < kCount; i++) render(i, &alone[i]);
    // Two rounds of all patches in parallel; each round overwrites `together`.
    for (int round = 0; round < 2; round++) {
        std::vector<std::thread> threads;
        // i is captured by value, so each thread renders its own patch into its own vector and no
        // vector is written by two threads.
        for (size_t i = 0; i < kCount; i++) threads.emplace_back([&, i] { render(i, &together[i]); });
        for (std::thread& t : threads) t.join();
        for (size_t i = 0; i < kCount; i++) {
            // An empty reference would match an empty parallel result, so empty references are
            // ruled out first.
            ASSERT_FALSE(alone[i].empty()) << patches[i];
            // Comparing with == inside EXPECT_TRUE reports only the patch name on failure, not
            // whole sample vectors.
            EXPECT_TRUE(together[i] == alone[i]) << patches[i] << " differs when rendered beside the others";
        }
    }
}

// The same for runs that write files, as a batch of zun-render does: each
// file holds exactly the bytes of the file written alone.
TEST(SeveralRuns, WritingFilesInThreadsGiveTheFilesEachWritesAlone) {
    const char* patches[] = {"envelope.zun", "fm.zun", "echo.zun", "noise-filter.zun", "random-score.zun"};
    constexpr size_t kCount = sizeof patches / sizeof patches[0];
    // The process id keeps concurrent test processes out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("zun-api-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The tag and index name each file, so the lone batch and the threaded batch never write the
    // same path. An ASSERT here returns only from the lambda.
    auto render = [&](size_t i, const std::string& tag) {
        zun::Session session;
        ASSERT_TRUE(session.LoadFile(Example(patches[i])));
        session.SetDuration(1.0);
        ASSERT_TRUE(session.SetOutputFile((dir / (tag + std::to_string(i) + ".wav")).string()));
        zun::RenderResult r = session.Render();
        ASSERT_TRUE(r) << patches[i] << ": " << r.why;
    };
    // read returns the file's raw bytes; a file that cannot be opened yields an empty string.
    auto read = [&](const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    for (size_t i = 0; i < kCount; i++) render(i, "alone");
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kCount; i++) threads.emplace_back([&, i] { render(i, "together"); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < kCount; i++) {
        std::string alone = read("alone" + std::to_string(i) + ".wav");
        // More than 44 bytes means the file holds samples beyond a header.
        EXPECT_GT(alone.size(), 44u) << patches[i];
        // Files are compared byte for byte, header included.
        EXPECT_TRUE(read("together" + std::to_string(i) + ".wav") == alone) << patches[i];
    }
    fs::remove_all(dir);
}
