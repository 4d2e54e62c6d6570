// zun::HostedRun as a plugin host's guest uses it: blocks computed in the
// host's callback, patches played, replaced and silenced from another
// thread meanwhile (ThreadSanitizer runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "zun/hosted_run.h"

namespace {

// One Hammer Bank whose keys hold their level until released; `amplitude`
// tells two patches apart.
std::string BankPatch(const char* amplitude) {
    return std::string("MODS 2\r\n"
                       "MOD mOut1 out (430 120 462 152)\r\n"
                       "IN mHammerbank2 -> sig\r\n"
                       "OUTPUT 10 48000 0 0 0 x.wav\r\n"
                       "MOD mHammerbank2 hammerbank (320 72 352 104)\r\n"
                       "HAMB\r\nHAMBN 0\r\nHAMBF cpsmidi(k)\r\nHAMBA ") +
           amplitude + "\r\nHAMBAt 0.001\r\nHAMBD 1\r\nHAMBS 1.0\r\nHAMBW cos(t*2*pi)\r\n";
}

zun::MidiEvent Note(int frame, bool on) {
    zun::MidiEvent e;
    e.frame = frame;
    e.size = 3;
    e.bytes[0] = on ? 0x90 : 0x80;
    e.bytes[1] = 69;
    e.bytes[2] = on ? 127 : 0;
    return e;
}

float Peak(const float* s, int n) {
    float p = 0.0f;
    for (int i = 0; i < n; i++) p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST(HostedRun, SilentUntilAPatchIsTakenOverThenPlaysNotesAtTheirFrames) {
    std::vector<std::string> log;  // outlives the run, whose last lines it takes
    zun::HostedRun run;
    run.SetLogHandler([&log](const zun::LogLine& line) { log.push_back(line.text); });
    ASSERT_EQ(run.Start(48000.0, 256), "");
    float out[64];
    run.Process(out, 64, nullptr, 0);
    EXPECT_EQ(Peak(out, 64), 0.0f) << "no patch yet";

    ASSERT_EQ(run.Play(BankPatch("0.5"), ""), "");
    const zun::MidiEvent on = Note(10, true);
    run.Process(out, 64, &on, 1);
    EXPECT_EQ(Peak(out, 10), 0.0f);
    EXPECT_NE(out[10], 0.0f) << "a note's first sample is its note-on's frame";
    EXPECT_TRUE(run.HasWaiting()) << "the silence it replaced is to be ended";
    run.Collect();
    EXPECT_FALSE(run.HasWaiting());

    // A patch that cannot play silences the run and says why.
    EXPECT_NE(run.Play("no patch at all", "/x/broken.zun").find("not a patch file"), std::string::npos);
    run.Process(out, 64, nullptr, 0);  // the old patch fades out
    run.Process(out, 64, nullptr, 0);
    EXPECT_EQ(Peak(out, 64), 0.0f);
}

TEST(HostedRun, TakesTheRatesOfPluginHosts) {
    zun::HostedRun run;
    run.SetLogHandler([](const zun::LogLine&) {});
    EXPECT_NE(run.Start(4000.0, 64).find("4000 Hz"), std::string::npos);
    EXPECT_NE(run.Start(384000.0, 64), "");
    for (double rate : {8000.0, 22050.0, 192000.0}) {
        EXPECT_EQ(run.Start(rate, 64), "") << rate;
    }
}

// The host's audio thread computes blocks with notes while another thread
// plays patch after patch, silences, fails and collects: every change is
// taken between two blocks, none is lost or freed while in use, and the
// last patch plays.
TEST(HostedRun, PatchesChangeWhileTheAudioThreadComputes) {
    zun::HostedRun run;
    run.SetLogHandler([](const zun::LogLine&) {});
    ASSERT_EQ(run.Start(48000.0, 64), "");
    std::atomic<bool> stop{false};
    std::atomic<int> waiting{0};
    std::thread audio([&] {
        float out[64];
        for (int block = 0; !stop.load(); block++) {
            const zun::MidiEvent note = Note(block % 64, block % 40 < 20);
            run.Process(out, 64, &note, block % 10 == 0 ? 1 : 0);
            if (run.HasWaiting()) waiting++;
        }
    });
    const std::string a = BankPatch("0.5"), b = BankPatch("0.25");
    for (int round = 0; round < 12; round++) {
        EXPECT_EQ(run.Play(a, ""), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(run.Play(b, ""), "");  // often before a was taken: a is withdrawn
        run.Collect();
        if (round % 3 == 0) run.Silence();
        if (round % 4 == 0) {
            EXPECT_NE(run.Play("MODS 0\r\n", ""), "");
        }
        run.Collect();
    }
    EXPECT_EQ(run.Play(a, ""), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    audio.join();
    run.Collect();
    EXPECT_GT(waiting.load(), 0);

    float out[64 * 8];
    const zun::MidiEvent on = Note(0, true);
    run.Process(out, 64, &on, 1);
    for (int block = 1; block < 8; block++) run.Process(out + 64 * block, 64, nullptr, 0);
    EXPECT_NEAR(Peak(out + 128, 64 * 6), 0.5, 0.02);
}

}  // namespace
