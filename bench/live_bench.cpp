// The live run under load: examples/hammer-piano.zun played through a JACK
// server of the benchmark's own (jackd, dummy driver, 48 kHz) at 64, 128
// and 256 frames per period, its score playing and then a 16-key chord held
// from MIDI. Prints the computing load per period (mean and peak), the
// xruns and the latency from the chord's note-on to its first sample at
// zun:out, and the key-to-speaker latency JACK reports. Nothing is
// asserted; the figures go in the README.
//
//     build-bench/bench/live_bench [SECONDS]     (default 60 per period)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/audio/live/jack_clients.h"
#include "tests/audio/live/jack_server.h"
#include "tests/support/live_test_support.h"
#include "zun/live.h"

namespace {
constexpr int kRate = 48000;
// The score's last notes end at 12 s; the chord comes after, into silence,
// so its first sample shows when it started.
constexpr double kChordAt = 13.0;
const int kChord[16] = {36, 43, 48, 52, 55, 60, 64, 67, 70, 72, 76, 79, 82, 84, 88, 91};
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (!(seconds > kChordAt + 1.0)) {
        std::fprintf(stderr, "live_bench: SECONDS must be above %g\n", kChordAt + 1.0);
        return 2;
    }
    std::printf("hammer-piano.zun, 16-key chord held from %g s, %g s per period size, 48 kHz\n", kChordAt, seconds);
    std::printf("%8s %12s %12s %7s %16s %22s %18s\n", "period", "mean load", "peak load", "xruns", "note to port",
                "note to output (+1 per.)", "key to speaker");
    for (int period : {64, 128, 256}) {
        JackServer server;
        const std::string why = server.Start(kRate, period);
        if (!why.empty()) {
            std::fprintf(stderr, "live_bench: no JACK server: %s\n", why.c_str());
            return 1;
        }
        zun::LiveRun live;
        live.SetLogHandler([](const zun::LogLine&) {});
        if (!live.LoadFile(std::string(ZUN_EXAMPLES) + "/hammer-piano.zun")) return 1;
        zun::LiveOptions options;
        options.device = zun::LiveOptions::Device::Jack;
        if (std::string problem = live.Start(options); !problem.empty()) {
            std::fprintf(stderr, "live_bench: %s\n", problem.c_str());
            return 1;
        }
        std::vector<Send> schedule;
        for (int key : kChord) schedule.push_back({int64_t(kChordAt * kRate), NoteOn(0, key, 100, 0)});
        TestClients clients(schedule, seconds, kRate);
        if (std::string problem = clients.Open(); !problem.empty()) {
            std::fprintf(stderr, "live_bench: %s\n", problem.c_str());
            return 1;
        }
        const int64_t xrunsBefore = live.Status().xruns;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10.0);
        while (clients.Recorded().size() < size_t(seconds * kRate) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const zun::LiveStatus status = live.Status();
        // What JACK reports from the key to the speaker, zun:out feeding the
        // dummy driver's playback ports.
        const int speaker = live.SpeakerLatencyFrames();
        live.Stop();

        const std::vector<float> recorded = clients.Recorded();
        const int64_t note = int64_t(kChordAt * kRate) + clients.SendStart() - clients.RecordStart();
        int64_t latency = -1;
        for (int64_t i = note; i >= 0 && i < int64_t(recorded.size()); i++)
            if (recorded[size_t(i)] != 0.0f) {
                latency = i - note;
                break;
            }
        char port[32], output[32], toSpeaker[32];
        std::snprintf(port, sizeof port, "%lld fr %.2f ms", static_cast<long long>(latency), latency * 1000.0 / kRate);
        std::snprintf(output, sizeof output, "%lld fr %.2f ms", static_cast<long long>(latency + period),
                      (latency + period) * 1000.0 / kRate);
        std::snprintf(toSpeaker, sizeof toSpeaker, "%d fr %.2f ms", speaker, speaker * 1000.0 / kRate);
        std::printf("%8d %11.1f%% %11.1f%% %7lld %16s %22s %18s\n", period, status.meanLoad * 100.0,
                    status.peakLoad * 100.0, static_cast<long long>(status.xruns - xrunsBefore), port, output, toSpeaker);
        std::fflush(stdout);
    }
    return 0;
}
