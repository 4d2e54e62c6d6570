// The LV2 plugin's computing time per block beside zun-live's, on the same
// patch and the same notes: examples/hammer-piano.zun at 48 kHz, its score
// and then a 16-key chord held from MIDI, at 64, 128 and 256 frames per
// block. The plugin runs in the lilv test host as fast as it can (as a DAW
// bouncing), its run() calls timed one by one; zun-live plays through a
// JACK server of the benchmark's own (dummy driver) in real time and
// reports its own mean load. The two should cost the same: one engine.
// Nothing is asserted; the figures go in docs/plugin.md.
//
//     build-bench/bench/plugin_bench [SECONDS]     (default 20 per block size)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/live/jack_clients.h"
#include "tests/audio/live/jack_server.h"
#include "tests/plugin/lv2_host.h"
#include "tests/support/live_test_support.h"
#include "zun/live.h"

namespace {
constexpr int kRate = 48000;
constexpr double kChordAt = 13.0;
const int kChord[16] = {36, 43, 48, 52, 55, 60, 64, 67, 70, 72, 76, 79, 82, 84, 88, 91};
const std::string kPatch = std::string(ZUN_EXAMPLES) + "/hammer-piano.zun";

// This thread's processor time: on a shared machine the wall clock would
// count the other programs' turns too. zun-live's thread runs at the JACK
// server's real-time priority, where the two clocks agree.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figures {
    double meanMicros = 0.0;  // per block
    double peakMicros = 0.0;
};

// The plugin: every run() timed on this thread's processor clock.
Figures Plugin(Lv2World& world, int block, double seconds) {
    Lv2Instance instance(world, kRate, block);
    if (!instance.Ok()) return {};
    instance.SetPatch(kPatch);
    std::vector<float> out;
    instance.Run(block, {}, &out);
    static thread_local double started = 0.0;
    static thread_local double busy = 0.0, peak = 0.0;
    busy = peak = 0.0;
    instance.aroundRun = [](bool inside) {
        if (inside) {
            started = Now();
            return;
        }
        const double took = Now() - started;
        busy += took;
        peak = std::max(peak, took);
    };
    const int64_t total = int64_t(seconds * kRate);
    std::vector<Lv2Instance::Timed> chord;
    for (int key : kChord) chord.push_back({int64_t(kChordAt * kRate), {0x90, uint8_t(key), 100}});
    out.clear();
    out.reserve(size_t(total));
    instance.Render(total, block, chord);
    const double blocks = double((total + block - 1) / block);
    return {busy / blocks * 1e6, peak * 1e6};
}

// zun-live through JACK: its own measure of each period's computing time.
Figures Live(int period, double seconds, std::string* problem) {
    JackServer server;
    if (std::string why = server.Start(kRate, period); !why.empty()) {
        *problem = "no JACK server: " + why;
        return {};
    }
    zun::LiveRun live;
    live.SetLogHandler([](const zun::LogLine&) {});
    if (!live.LoadFile(kPatch)) {
        *problem = "cannot load " + kPatch;
        return {};
    }
    zun::LiveOptions options;
    options.device = zun::LiveOptions::Device::Jack;
    options.connect = false;
    if (std::string why = live.Start(options); !why.empty()) {
        *problem = why;
        return {};
    }
    std::vector<Send> schedule;
    for (int key : kChord) schedule.push_back({int64_t(kChordAt * kRate), NoteOn(0, key, 100, 0)});
    TestClients clients(schedule, seconds, kRate);
    if (std::string why = clients.Open(); !why.empty()) {
        *problem = why;
        return {};
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10.0);
    while (clients.Recorded().size() < size_t(seconds * kRate) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const zun::LiveStatus status = live.Status();
    live.Stop();
    const double periodSeconds = double(period) / kRate;
    return {status.meanLoad * periodSeconds * 1e6, status.peakLoad * periodSeconds * 1e6};
}
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (!(seconds > kChordAt + 1.0)) {
        std::fprintf(stderr, "plugin_bench: SECONDS must be above %g\n", kChordAt + 1.0);
        return 2;
    }
    setenv("LV2_PATH", ZUN_LV2_PATH, 1);
    Lv2World world;
    if (!world.Plugin()) {
        std::fprintf(stderr, "plugin_bench: urn:zun:instrument is not in %s\n", ZUN_LV2_PATH);
        return 1;
    }
    std::printf("hammer-piano.zun, 16-key chord held from %g s, %g s per block size, 48 kHz; "
                "computing time per block in microseconds\n",
                kChordAt, seconds);
    std::printf("%6s %14s %14s %14s %14s %8s\n", "block", "plugin mean", "plugin peak", "zun-live mean",
                "zun-live peak", "ratio");
    for (int block : {64, 128, 256}) {
        const Figures plugin = Plugin(world, block, seconds);
        std::string problem;
        const Figures live = Live(block, seconds, &problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "plugin_bench: zun-live: %s\n", problem.c_str());
            return 1;
        }
        std::printf("%6d %14.1f %14.1f %14.1f %14.1f %8.2f\n", block, plugin.meanMicros, plugin.peakMicros,
                    live.meanMicros, live.peakMicros, live.meanMicros > 0 ? plugin.meanMicros / live.meanMicros : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
