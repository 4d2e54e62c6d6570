// The plugin in a real host: jalv (its console form, no display) on a JACK
// server of the test's own, loading a state saved by the test's lilv host
// that names a patch; MIDI from a JACK client of the test's own into the
// plugin's port, the plugin's output recorded by another, in the server's
// cycle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/audio/live/jack_clients.h"
#include "tests/audio/live/jack_server.h"
#include "tests/plugin/lv2_host.h"
#include "tests/support/live_test_support.h"

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 128;

int64_t At(double seconds) { return int64_t(seconds * kRate); }

// jalv as JACK client "zun" (ports zun:midi_in and zun:out, named after the
// plugin's ports), its standard input a pipe held open: at the end of its
// input it would quit.
class Jalv {
public:
    ~Jalv() { Stop(); }
    std::string Start(const std::string& stateDir, const std::string& logPath) {
        if (access("/usr/bin/jalv", X_OK) != 0) return "jalv is not installed";
        int input[2];
        if (pipe(input) != 0) return "no pipe";
        pid = fork();
        if (pid < 0) return "fork failed";
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(input[0], 0);
            close(input[1]);
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            setenv("LV2_PATH", ZUN_LV2_PATH, 1);
            execl("/usr/bin/jalv", "jalv", "-n", "zun", "-x", "-l", stateDir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        stdinPipe = input[1];
        return "";
    }
    bool Exited() {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, WNOHANG) == pid && (pid = -1, true);
    }
    void Stop() {
        if (stdinPipe >= 0) close(stdinPipe);
        stdinPipe = -1;
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
    int stdinPipe = -1;
};

std::string ReadAll(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

int XrunThunk(void* counter) {
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    return 0;
}

TEST(JalvPlugin, PlaysNotesFromJackMidiWithASavedState) {
    JackServer server;
    START_JACK_SERVER(server, kRate, kPeriod);

    // The state a DAW would save: the plugin with its patch set.
    const std::string patch = ::testing::TempDir() + "zun_jalv_patch.zun";
    std::ofstream(patch, std::ios::binary) << LiveBankPatch();
    const std::string stateDir = ::testing::TempDir() + "zun_jalv_state";
    {
        Lv2World world;
        ASSERT_NE(world.Plugin(), nullptr);
        Lv2Instance instance(world, kRate);
        instance.SetPatch(patch);
        std::vector<float> ignored;
        instance.Run(kPeriod, {}, &ignored);
        ASSERT_NE(instance.SaveState(stateDir, false), "");
    }

    const std::string log = ::testing::TempDir() + "zun_jalv.log";
    Jalv jalv;
    std::string why = jalv.Start(stateDir, log);
    if (!why.empty()) {
        if (std::getenv("ZUN_REQUIRE_AUDIO")) FAIL() << why;
        GTEST_SKIP() << why << "; scripts/install-deps installs jalv";
    }
    // Its ports, once it is up.
    jack_status_t status{};
    jack_client_t* look = jack_client_open("zuntestlook", JackNoStartServer, &status);
    ASSERT_NE(look, nullptr);
    std::atomic<int> xruns{0};
    jack_set_xrun_callback(look, &XrunThunk, &xruns);
    jack_activate(look);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < until && !jalv.Exited()) {
        up = jack_port_by_name(look, "zun:midi_in") && jack_port_by_name(look, "zun:out");
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(up) << "jalv did not show the plugin's ports; its log:\n" << ReadAll(log);

    const std::vector<Send> schedule = {
        {At(0.5), NoteOn(0, 69, 100, 0)}, {At(1.0), NoteOff(0, 69, 0)},
        {At(1.5), NoteOn(0, 76, 127, 0)}, {At(2.0), NoteOff(0, 76, 0)},
    };
    TestClients clients(schedule, 3.0, kRate);
    ASSERT_EQ(clients.Open(), "");
    const int xrunsBefore = xruns.load();
    const auto recorded = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (clients.Recorded().size() < size_t(At(3.0)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return clients.Recorded();
    }();
    const int missed = xruns.load() - xrunsBefore;
    jack_client_close(look);
    jalv.Stop();
    ASSERT_GE(recorded.size(), size_t(At(3.0))) << "the recorder heard too little";

    const int64_t shift = clients.SendStart() - clients.RecordStart();
    auto span = [&](double from, double to) {
        return std::vector<float>(recorded.begin() + std::max<int64_t>(At(from) + shift, 0),
                                  recorded.begin() + At(to) + shift);
    };
    // Silence before, between and after the notes; each note sounds.
    EXPECT_EQ(Peak(span(0.0, 0.5)), 0.0f);
    EXPECT_EQ(Peak(span(1.0 + 0.021, 1.5)), 0.0f);
    EXPECT_EQ(Peak(span(2.0 + 0.021, 2.9)), 0.0f);
    EXPECT_NEAR(Peak(span(0.55, 0.95)), 0.5 * 100 / 127, 0.01);
    EXPECT_NEAR(Peak(span(1.55, 1.95)), 0.5, 0.02);
    // Late periods leave gaps in the recording, which would spoil a
    // measured frequency; the notes' starts are judged on any machine.
    if (missed == 0) {
        EXPECT_NEAR(Frequency(span(0.55, 0.95), kRate), 440.0, 1.0);
        EXPECT_NEAR(Frequency(span(1.55, 1.95), kRate), 659.26, 1.0);
    } else {
        std::printf("The server missed %d periods: the notes' frequencies are not judged\n", missed);
    }
    for (double on : {0.5, 1.5}) {
        int64_t first = -1;
        for (int64_t i = At(on - 0.1) + shift; i < int64_t(recorded.size()) && first < 0; i++)
            if (recorded[size_t(i)] != 0.0f) first = i - shift;
        EXPECT_GE(first, At(on)) << "note at " << on;
        EXPECT_LE(first - At(on), kPeriod) << "note at " << on;
    }
    const std::string said = ReadAll(log);
    EXPECT_EQ(said.find("rror"), std::string::npos) << said;
}

}  // namespace
