// zun-live: plays a patch live, in step with the audio device (JACK when a
// server runs, else the system's default output), from a MIDI keyboard.
//
//     zun-live PATCH [PATCH...] [--seconds S] [--record OUT.wav] [--name NAME]
//              [--midi-connect PATTERN] [--no-connect] [--quiet]
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "zun/live.h"
#include "zun/zun.h"

#ifdef ZUN_LIVE_QT
#include <QCoreApplication>
#endif

namespace {

// Holds the number of the signal that asked the run to stop, or 0 while none has come; the main
// loop polls it, and the final summary compares it with SIGINT to add the Ctrl-C note, so a
// SIGTERM stop gets no note.
std::atomic<int> stopSignal{0};

// The first signal stops the run cleanly; a second ends the program at once.
void OnSignal(int signal) {
    // The handler only stores the number; the main loop sees it within its next 100 ms poll and
    // stops the run there.
    stopSignal = signal;
    // Putting the default action back means a second Ctrl-C or SIGTERM ends the process at once,
    // even if Stop hangs.
    std::signal(signal, SIG_DFL);
}

#ifdef ZUN_LIVE_QT
// Qt's own warnings (a sound service it cannot reach, say) would add lines
// to the one the program prints about it.
void QuietQt(QtMsgType, const QMessageLogContext&, const QString&) {}
#endif

// Printed whole on stdout for --help, and after the problem line on stderr for any wrong argument.
const char kUsage[] =
    "usage: zun-live PATCH [PATCH...] [--seconds S] [--record OUT.wav] [--name NAME]\n"
    "                [--midi-connect PATTERN] [--no-connect] [--quiet]\n"
    "  Plays PATCH live: through JACK as client \"zun\" (ports zun:out and zun:midi_in)\n"
    "  when a server runs, else through the default sound output with MIDI from ALSA.\n"
    "  More patches are presets, all loaded before it starts: MIDI program change n\n"
    "  (any channel) switches to the patch n+1 (program change 0 back to the first).\n"
    "  --seconds S              stop after S seconds (default: play until Ctrl-C)\n"
    "  --record OUT.wav         write what is played to OUT.wav (32-bit float, the device's rate)\n"
    "  --name NAME              the JACK client's name (default zun: ports zun:out, zun:midi_in)\n"
    "  --midi-connect PATTERN   connect zun:midi_in to the JACK MIDI outputs whose names match\n"
    "                           PATTERN, a regular expression (\"a2j\" for all of a2jmidid's)\n"
    "  --no-connect             leave zun:out unconnected (JACK)\n"
    "  --quiet                  print nothing but errors\n"
    "  --version                print the version and the licence\n";

// Returns 2 so that every caller can write `return Usage(...)` straight from main.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "zun-live: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> patches;
    zun::LiveOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zun-live %s\n%s", zun::Version(), zun::LicenseNotice());
            return 0;
        }
        // These four options take the next argument as their value; a missing one is caught before
        // `argv[++i]` could read past the end.
        if (arg == "--seconds" || arg == "--record" || arg == "--name" || arg == "--midi-connect") {
            if (i + 1 >= argc) return Usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--record") {
                if (value.empty()) return Usage("--record needs a file name");
                options.record = value;
                continue;
            }
            if (arg == "--name") {
                // JACK takes client names of up to 63 bytes, without ':'.
                if (value.empty() || value.size() > 63 || value.find(':') != std::string::npos)
                    return Usage("--name takes a JACK client name (1 to 63 characters, no ':'), not " + value);
                options.clientName = value;
                continue;
            }
            if (arg == "--midi-connect") {
                if (value.empty()) return Usage("--midi-connect needs a pattern");
                options.midiConnect = value;
                continue;
            }
            // Only --seconds reaches this point. strtod must use the whole text: "10s" leaves
            // `*end` at 's' and is refused, as are "", "0", "-3", "inf", "nan" and anything above
            // 1e6.
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 1e6)
                return Usage("--seconds takes a number of seconds above 0, not " + value);
            options.seconds = seconds;
        } else if (arg == "--no-connect") {
            options.connect = false;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (patches.size() < 128) {
            patches.push_back(arg);
        } else {
            return Usage("at most 128 patches (programs 0 to 127)");
        }
    }
    if (patches.empty()) return Usage("no patch named");
    // The first patch is the one played at start; later ones only by program change.
    const std::string& patch = patches[0];

#ifdef ZUN_LIVE_QT
    // The sound service shows the program as Zun (not the name Qt gives
    // it), unless the user named it otherwise.
    setenv("PULSE_PROP_OVERRIDE_application.name", "Zun", 0);
    // The fallback device runs on Qt Multimedia, which needs an application.
    qInstallMessageHandler(&QuietQt);
    // Built only after the arguments are accepted, so --help, --version and wrong options return
    // before Qt is set up.
    QCoreApplication app(argc, argv);
#endif

    zun::LiveRun live;
    // With --quiet only lines of Error severity get through; without it every log line goes to
    // stderr.
    live.SetLogHandler([quiet](const zun::LogLine& line) {
        if (!quiet || line.severity == zun::Severity::Error) std::fputs(line.text.c_str(), stderr);
    });
    // Every patch is loaded before the run starts: one that cannot load
    // stops it here.
    for (size_t i = 0; i < patches.size(); i++) {
        // Index i is also the program number: patch 0 goes through LoadFile, every other through
        // AddPresetFile in command-line order.
        const zun::LoadReport report = i == 0 ? live.LoadFile(patches[i]) : live.AddPresetFile(patches[i]);
        if (!report) {
            std::fprintf(stderr, "zun-live: %s: %s\n", patches[i].c_str(), report.error.c_str());
            return 1;
        }
        // A load that succeeded with problems is reported but still played.
        if (!report.Clean() && !quiet)
            std::fprintf(stderr, "zun-live: %s: %s\n", patches[i].c_str(), report.Describe().c_str());
    }

    // The handlers are installed only after loading, so Ctrl-C during loading still ends the
    // program with the default action.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // An empty string means the device started; anything else is the reason it did not, printed as
    // is.
    const std::string why = live.Start(options);
    if (!why.empty()) {
        std::fprintf(stderr, "zun-live: %s\n", why.c_str());
        return 1;
    }
    const double rate = live.Rate();
    if (!quiet) {
        std::printf("Playing %s\n  device: %s\n  rate: %g Hz, period: %d frames (%.2f ms)\n  latency: %s\n",
                    patch.c_str(), live.Device().c_str(), rate, live.Period(), live.Period() * 1000.0 / rate,
                    live.LatencyText().c_str());
        if (patches.size() > 1) {
            std::printf("  programs:");
            for (size_t i = 0; i < patches.size(); i++) std::printf("%s %zu %s", i ? "," : "", i, patches[i].c_str());
            std::printf("\n");
        }
        if (!options.record.empty()) std::printf("  recording to %s\n", options.record.c_str());
        std::fflush(stdout);
    }
    // The status line redraws itself with '\r' and the erase-to-end code, which only makes sense
    // on a terminal.
    const bool status = !quiet && isatty(STDOUT_FILENO);
    // Ends either when the run stops by itself (such as after --seconds) or when a signal has been
    // stored.
    while (live.Running() && stopSignal == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (status) {
            const zun::LiveStatus s = live.Status();
            std::printf("\r  load %5.1f %% (peak %5.1f %%)  xruns %lld  keys %3d", s.load * 100.0, s.peakLoad * 100.0,
                        static_cast<long long>(s.xruns), s.keysSounding);
            if (s.midiDropped > 0) std::printf("  MIDI dropped %lld", static_cast<long long>(s.midiDropped));
            if (patches.size() > 1) std::printf("  program %d", live.Program());
            std::printf("  %8.1f s \033[K", s.frames / rate);
            std::fflush(stdout);
        }
    }
    // The status is read before Stop so that the summary reports the run as it was playing.
    const zun::LiveStatus s = live.Status();
    live.Stop();
    if (!quiet) {
        // Ends the status line so the summary starts on a fresh line.
        if (status) std::printf("\n");
        std::printf("Played %.2f s: load %.1f %% (peak %.1f %%), %lld xruns", s.frames / rate, s.meanLoad * 100.0,
                    s.peakLoad * 100.0, static_cast<long long>(s.xruns));
        if (s.midiDropped > 0)
            std::printf(", %lld MIDI messages dropped (no note-off)", static_cast<long long>(s.midiDropped));
        std::printf("%s\n", stopSignal == SIGINT ? " (stopped by Ctrl-C)" : "");
        if (!options.record.empty()) std::printf("Wrote %s\n", options.record.c_str());
    }
    // A device that went away is a failure (exit 1) even though the summary above was printed.
    if (s.deviceGone) {
        std::fprintf(stderr, "zun-live: the sound device went away (the JACK server stopped) after %.2f s\n",
                     s.frames / rate);
        return 1;
    }
    // Lost recording samples are only warned about; the exit status stays 0.
    if (s.recordDropped > 0)
        std::fprintf(stderr, "zun-live: the recording lost %lld samples it could not write in time\n",
                     static_cast<long long>(s.recordDropped));
    return 0;
}
