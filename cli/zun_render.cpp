// zun-render: renders a patch file the way the Synthesize command does,
// without a window.
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_editor.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "sound/file_access.h"
#include "sound/sound_stream.h"

namespace {
const char* kUsage =
    "Usage: zun-render PATCH [-o OUT] [--duration SECONDS] [--rate HZ] [--quiet] [--strict]\n"
    "                  [--reference]\n"
    "       zun-render PATCH --save-patch OUT [--force] [--strict]\n"
    "       zun-render --help\n"
    "\n"
    "Renders the patch file PATCH (.zun or .syn) exactly as the Synthesize command\n"
    "does, without a window.\n"
    "\n"
    "  -o OUT              write OUT as a WAVE (.wav) or AIFF (.aif, .aiff) file,\n"
    "                      whatever the patch's Output module says. Without -o the\n"
    "                      Output module's own choice is used: its file name,\n"
    "                      relative to the working folder, or memory, which writes\n"
    "                      nothing.\n"
    "  --duration SECONDS  render this long instead (0 to 10000)\n"
    "  --rate HZ           render at this sample rate instead (1 to 88200)\n"
    "  --quiet             print nothing but errors (no log, progress or summary)\n"
    "  --strict            treat any load problem (a module of a kind this version\n"
    "                      cannot run, a skipped module, a dropped link, an ignored\n"
    "                      line, a file that ends early) as an error: exit 1\n"
    "                      before rendering or saving\n"
    "  --reference         compute every sample through the plain pull model\n"
    "                      alone (slower; the samples are the same)\n"
    "  --save-patch OUT    load PATCH and write it back to OUT in the current file\n"
    "                      form (older forms are upgraded); nothing is rendered.\n"
    "                      A patch whose file ended before all its modules is not\n"
    "                      written unless --force is given\n"
    "  --force             write with --save-patch even so\n"
    "  --help              show this text\n"
    "\n"
    "The log goes to stderr; a progress bar is shown while stderr is a terminal.\n"
    "At the end the samples written, the file and the speed as a multiple of real\n"
    "time are printed.\n"
    "\n"
    "When the load meets problems, a load report on stderr says what it met;\n"
    "modules of kinds this version cannot run are kept as read and are silent.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM stops the run at the end of the slice under way:\n"
    "the file is closed with a valid header for the samples written so far.\n"
    "\n"
    "Exit status: 0 on success; 1 when the patch cannot be read or has no MODS\n"
    "line, has no Output module, the output cannot be written, the run failed\n"
    "(an error was reported or the run was aborted), or --strict met a load\n"
    "problem; 2 when an option is wrong; 130 when the run was stopped by SIGINT\n"
    "or SIGTERM.\n";

struct Options {
    const char* patchPath = nullptr;
    const char* outPath = nullptr;
    const char* savePatchPath = nullptr;
    bool hasDuration = false;
    double duration = 0.0;
    bool hasRate = false;
    double rate = 0.0;
    bool quiet = false;
    bool strict = false;
    bool force = false;
    bool reference = false;
};

int Fail(int status, const char* format, const char* a = "", const char* b = "") {
    FlushLog();  // a repeat count held back belongs before this line
    std::fprintf(stderr, "zun-render: ");
    std::fprintf(stderr, format, a, b);
    std::fprintf(stderr, "\n");
    return status;
}

bool ParseNumber(const char* text, double minValue, double maxValue, double* out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != 0 || !std::isfinite(v) || v < minValue || v > maxValue) return false;
    *out = v;
    return true;
}

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// The output kind an output file name asks for, or -1.
int KindForName(const std::string& name) {
    if (EndsWith(name, ".wav")) return OutModule::kWave;
    if (EndsWith(name, ".aif") || EndsWith(name, ".aiff")) return OutModule::kAiff;
    return -1;
}

void LogToStderr(LogSeverity, const char* text, void*) { std::fputs(text, stderr); }

// Hands the log a repeat count it still holds when main returns.
struct FlushLogAtExit {
    ~FlushLogAtExit() { FlushLog(); }
};

// The signal that asked the run to stop (SIGINT, SIGTERM), or 0. The run
// stops at the end of the slice under way, so the file gets the header of
// the samples written; a second signal ends the program at once.
volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int sig) {
    if (stopSignal) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    stopSignal = sig;
}

void CatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The exit status of a run stopped by a signal, as shells report Ctrl-C.
constexpr int kInterruptedStatus = 130;

void DrawProgress(int32_t done, int32_t total) {
    const int width = 40;
    int filled = total > 0 ? int(double(done) / total * width) : width;
    char bar[width + 1];
    for (int i = 0; i < width; i++) bar[i] = i < filled ? '#' : '-';
    bar[width] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, total > 0 ? int(100.0 * done / total) : 100);
    std::fflush(stderr);
}

int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                Fail(2, "%s needs a value (see --help)", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "-o") {
            if (!(o->outPath = value("-o"))) return 2;
        } else if (arg == "--save-patch") {
            if (!(o->savePatchPath = value("--save-patch"))) return 2;
        } else if (arg == "--duration") {
            const char* v = value("--duration");
            if (!v) return 2;
            if (!ParseNumber(v, 0.0, OutModule::kMaxDuration, &o->duration))
                return Fail(2, "--duration must be a number of seconds from 0 to 10000, not \"%s\"", v);
            o->hasDuration = true;
        } else if (arg == "--rate") {
            const char* v = value("--rate");
            if (!v) return 2;
            if (!ParseNumber(v, OutModule::kMinRate, OutModule::kMaxRate, &o->rate))
                return Fail(2, "--rate must be a number of samples per second from 1 to 88200, not \"%s\"", v);
            o->hasRate = true;
        } else if (arg == "--quiet" || arg == "-q") {
            o->quiet = true;
        } else if (arg == "--strict") {
            o->strict = true;
        } else if (arg == "--force") {
            o->force = true;
        } else if (arg == "--reference") {
            o->reference = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Fail(2, "unknown option %s (see --help)", arg.c_str());
        } else if (!o->patchPath) {
            o->patchPath = argv[i];
        } else {
            return Fail(2, "only one patch file can be rendered at a time (got %s and %s)", o->patchPath, argv[i]);
        }
    }
    if (!o->patchPath) return Fail(2, "no patch file given (see --help)");
    if (o->savePatchPath && (o->outPath || o->hasDuration || o->hasRate))
        return Fail(2, "--save-patch does not render; it takes no -o, --duration or --rate");
    if (o->force && !o->savePatchPath) return Fail(2, "--force goes with --save-patch");
    if (o->outPath && KindForName(o->outPath) < 0)
        return Fail(2, "-o %s: the output file must end in .wav, .aif or .aiff", o->outPath);
    if (o->outPath && std::strlen(o->outPath) > 255) return Fail(2, "-o: the output path is longer than 255 characters");
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = ParseOptions(argc, argv, &o)) return status;
    if (!o.quiet) SetLogSink(&LogToStderr, nullptr);
    FlushLogAtExit flushAtExit;

    std::string text;
    if (int cause = ReadTextFile(o.patchPath, &text))
        return Fail(1, "cannot read %s: %s", o.patchPath, FileCauseText(cause));
    if (!HasModsLine(text)) return Fail(1, "%s is not a patch file: it has no MODS line", o.patchPath);

    HeadlessHost host;
    host.documentPath = o.patchPath;
    PatchEditor editor(&host);
    editor.showGraphFlag = 0;
    if (o.reference) editor.referenceFlag = true;
    Patch* patch = editor.RootPatch();
    LoadReport report;
    if (LoadPatchFile(patch, o.patchPath, &report) != 0) return Fail(1, "cannot read %s", o.patchPath);
    if (!report.Clean()) {
        std::string words = DescribeLoadReport(report);
        if (o.strict) return Fail(1, "%s: load problems (--strict): %s", o.patchPath, words.c_str());
        if (!o.quiet) std::fprintf(stderr, "zun-render: load report for %s: %s\n", o.patchPath, words.c_str());
    }

    if (o.savePatchPath) {
        if (report.stoppedEarly && !o.force)
            return Fail(1, "%s ends before all the modules it announces; not writing %s (use --force to write what "
                        "was read)",
                        o.patchPath, o.savePatchPath);
        if (int cause = SavePatchFile(patch, o.savePatchPath))
            return Fail(1, "cannot write %s: %s", o.savePatchPath, FileCauseText(cause));
        if (!o.quiet) std::printf("Saved %s as %s\n", o.patchPath, o.savePatchPath);
        return 0;
    }

    auto* out = static_cast<OutModule*>(patch->FindOutput());
    if (!out) return Fail(1, "%s has no Output module", o.patchPath);
    if (o.outPath) {
        out->outputKind = KindForName(o.outPath);
        out->SetFileName(o.outPath);
    }
    if (o.hasDuration) out->duration = o.duration;
    if (o.hasRate) out->sampleRate = o.rate;
    std::string target = out->outputKind == OutModule::kMemory ? "(memory)" : out->fileName;

    bool progress = !o.quiet && isatty(STDERR_FILENO);
    CatchStopSignals();
    int64_t start = ClockMs();
    if (editor.StartSynth() != 0) {
        if (editor.GetState() == PatchEditor::Idle && out->outputKind != OutModule::kMemory)
            return Fail(1, "cannot write %s", target.c_str());
        return Fail(1, "the run could not start (see the log)");
    }
    if (out->outputKind != OutModule::kMemory && !editor.currentIsFile) {
        // The file could not be opened, so the run went to memory instead.
        editor.EndSynth();
        return Fail(1, "cannot write %s", target.c_str());
    }
    bool aborted = host.RunToEnd(editor, [&] {
        if (progress) DrawProgress(editor.SampleCounter(), editor.TotalSamples());
        // Ending the run closes the file with its final header.
        if (stopSignal && editor.GetState() == PatchEditor::Synthesizing) editor.EndSynth();
    });
    if (progress) std::fputs("\n", stderr);
    double elapsed = (ClockMs() - start) * 0.001;

    if (stopSignal && editor.SampleCounter() < editor.TotalSamples()) {
        const char* signalName = stopSignal == SIGINT ? "SIGINT" : "SIGTERM";
        int32_t written = editor.SampleCounter();
        if (out->outputKind == OutModule::kMemory)
            std::fprintf(stderr, "zun-render: interrupted by %s after %d samples\n", signalName, written);
        else
            std::fprintf(stderr, "zun-render: interrupted by %s; %s holds the %d samples written (%.2f s)\n",
                         signalName, target.c_str(), written, written / out->sampleRate);
        return kInterruptedStatus;
    }

    if (aborted || editor.Run().log.ErrorCount() != 0)
        return Fail(1, "the run failed (see the log above); %s may be incomplete", target.c_str());
    if (!o.quiet) {
        int32_t written = editor.SampleCounter();
        double seconds = written / out->sampleRate;
        if (elapsed > 0.0)
            std::printf("Wrote %d samples to %s in %.2f s (%.0f times real time)\n", written, target.c_str(), elapsed,
                        seconds / elapsed);
        else
            std::printf("Wrote %d samples to %s\n", written, target.c_str());
    }
    return 0;
}
