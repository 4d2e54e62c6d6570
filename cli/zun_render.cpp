// zun-render: renders patch files the way the Synthesize command does,
// without a window; several at once, one run per thread.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zun/zun.h>

namespace {
// Printed on stdout by --help; the exit statuses it lists are the ones main, ParseOptions and the
// jobs return.
const char* kUsage =
    "Usage: zun-render PATCH [-o OUT] [--sample-format s16|s24|f32] [--duration SECONDS]\n"
    "                  [--rate HZ] [--memory-limit MB] [--quiet] [--strict] [--reference]\n"
    "       zun-render [-j N] [--out-dir DIR] [--sample-format s16|s24|f32]\n"
    "                  [--duration SECONDS] [--rate HZ] [--memory-limit MB] [--quiet]\n"
    "                  [--strict] [--reference] PATCH...\n"
    "       zun-render PATCH --save-patch OUT [--force] [--strict]\n"
    "       zun-render --help | --version\n"
    "\n"
    "Renders the patch file PATCH (.zun or .syn) exactly as the Synthesize command\n"
    "does, without a window. Several patches are rendered at once, one per thread.\n"
    "\n"
    "  -o OUT              write OUT, whatever the patch's Output module says; its\n"
    "                      extension chooses the kind: .wav (WAVE), .aif or .aiff\n"
    "                      (AIFF), .flac (FLAC), .ogg (Ogg Vorbis) or .opus (Opus;\n"
    "                      rates 8000, 12000, 16000, 24000 and 48000 only). Without\n"
    "                      -o the Output module's own choice is used: its file\n"
    "                      name, relative to the working folder, or memory, which\n"
    "                      writes nothing. -o takes one patch.\n"
    "  --sample-format F   how the file stores samples: s16, 16-bit (the default;\n"
    "                      clamped to -1..1 and truncated, the same bytes as\n"
    "                      always), s24, 24-bit (clamped and truncated), or f32,\n"
    "                      32-bit float (the values as computed, unclipped).\n"
    "                      WAVE and AIFF take all three, FLAC s16 and s24; Ogg\n"
    "                      and Opus store no sample format and take s16 only\n"
    "  -j N                render N patches at a time (default: one per core)\n"
    "  --out-dir DIR       write each patch's sound to DIR/NAME.wav, NAME being the\n"
    "                      patch file's name without its extension (DIR/NAME.aif\n"
    "                      when its Output module writes AIFF); DIR is made if\n"
    "                      missing\n"
    "  --duration SECONDS  render this long instead (0 to 10000)\n"
    "  --rate HZ           render at this sample rate instead (1 to 88200)\n"
    "  --memory-limit MB   the most memory one run may take as it grows, in MiB\n"
    "                      (note and key copies, folder patches, score notes,\n"
    "                      tables, delay lines, strings, samples); a run that\n"
    "                      would pass it stops with a line that says what asked\n"
    "                      for how much, and its file is closed valid (exit 1).\n"
    "                      Default: 2048, or half the machine's memory if less\n"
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
    "  --version           show the program's name and version\n"
    "\n"
    "The log goes to stderr; a progress bar is shown while stderr is a terminal.\n"
    "At the end the samples written, the file and the speed as a multiple of real\n"
    "time are printed. With several patches each patch's log is printed under its\n"
    "name, a progress line per patch is shown on a terminal, and a summary ends.\n"
    "\n"
    "When the load meets problems, a load report on stderr says what it met;\n"
    "modules of kinds this version cannot run are kept as read and are silent.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM stops the runs within half a second, also while\n"
    "they start (making score notes, filling tables, copying instruments,\n"
    "loading folders): each file is closed with a valid header for the samples\n"
    "written so far.\n"
    "\n"
    "Exit status: 0 on success; 1 when the patch cannot be read or has no MODS\n"
    "line, has no Output module, the output cannot be written, the run failed\n"
    "(an error was reported, the run was aborted or reached its memory limit),\n"
    "or --strict met a load problem; 2 when an option is wrong or the output\n"
    "file cannot hold what it would be given (a sample format or a rate its kind\n"
    "does not store); 130 when the run was stopped by SIGINT or SIGTERM. With\n"
    "several patches, the worst status of any of them.\n";

// Filled by ParseOptions; every string is a pointer into argv, so none needs copying or freeing.
struct Options {
    std::vector<const char*> patches;
    const char* outPath = nullptr;
    const char* outDir = nullptr;
    zun::SampleFormat sampleFormat = zun::SampleFormat::S16;
    const char* savePatchPath = nullptr;
    // Needed beside duration because 0 seconds is an accepted value, so 0.0 cannot mean "not
    // given".
    bool hasDuration = false;
    double duration = 0.0;
    // Set with rate for the same reason: the patch's own rate is kept unless --rate was given.
    bool hasRate = false;
    double rate = 0.0;
    // 0 means "one per core", resolved in RenderBatch; ParseOptions only accepts 1 to 1024.
    int jobs = 0;
    bool quiet = false;
    bool strict = false;
    bool force = false;
    bool reference = false;
    uint64_t memoryLimit = 0;  // bytes; 0: the library's default
};

// Prints "zun-render: " and the formatted message as one line on stderr.
int Fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf cuts the message at 1023 characters; the status is returned untouched so callers can
// `return Fail(2, ...)`.
int Fail(int status, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "zun-render: %s\n", message);
    return status;
}

// Accepts only text that is wholly a finite number inside the inclusive range: for --rate "88200"
// passes, "88200.5", "44.1k", "" and "nan" fail, and *out is left as it was on failure.
bool ParseNumber(const char* text, double minValue, double maxValue, double* out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != 0 || !std::isfinite(v) || v < minValue || v > maxValue) return false;
    *out = v;
    return true;
}

// The signal that asked the runs to stop (SIGINT, SIGTERM), or 0. A second
// signal ends the program at once.
volatile std::sig_atomic_t stopSignal = 0;

// The first signal is only recorded; the runs see it through the watcher threads. A second one
// puts back the default action and raises the signal again, so the process ends as that signal
// would end it.
void OnStopSignal(int sig) {
    if (stopSignal) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    stopSignal = sig;
}

// sigaction with no flags and an empty mask; both signals share one handler, so the "second
// signal" may be of either kind.
void CatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The exit status of a run stopped by a signal, as shells report Ctrl-C.
constexpr int kInterruptedStatus = 130;

// Returns 0 when the options are usable, else the status to exit with (always 2); --help and
// --version exit from here directly.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Takes the next argument as the value and moves i past it; when there is none it prints
        // the line and returns nullptr, so each caller returns 2.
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
        } else if (arg == "--version") {
            std::printf("zun-render %s\n%s", zun::Version(), zun::LicenseNotice());
            std::exit(0);
        } else if (arg == "-o") {
            if (!(o->outPath = value("-o"))) return 2;
        } else if (arg == "--out-dir") {
            if (!(o->outDir = value("--out-dir"))) return 2;
        } else if (arg == "--sample-format") {
            const char* v = value("--sample-format");
            if (!v) return 2;
            const std::string f = v;
            if (f == "s16")
                o->sampleFormat = zun::SampleFormat::S16;
            else if (f == "s24")
                o->sampleFormat = zun::SampleFormat::S24;
            else if (f == "f32")
                o->sampleFormat = zun::SampleFormat::F32;
            else
                return Fail(2, "--sample-format must be s16, s24 or f32, not \"%s\"", v);
        } else if (arg == "-j" || (arg.size() > 2 && arg.compare(0, 2, "-j") == 0)) {
            const char* v = arg == "-j" ? value("-j") : argv[i] + 2;
            if (!v) return 2;
            double n = 0;
            // The floor test refuses fractions such as "2.5" that the range check alone would let
            // through.
            if (!ParseNumber(v, 1, 1024, &n) || n != std::floor(n))
                return Fail(2, "-j must be a number of patches from 1 to 1024, not \"%s\"", v);
            o->jobs = int(n);
        } else if (arg == "--save-patch") {
            if (!(o->savePatchPath = value("--save-patch"))) return 2;
        } else if (arg == "--duration") {
            const char* v = value("--duration");
            if (!v) return 2;
            if (!ParseNumber(v, 0.0, 10000.0, &o->duration))
                return Fail(2, "--duration must be a number of seconds from 0 to 10000, not \"%s\"", v);
            o->hasDuration = true;
        } else if (arg == "--rate") {
            const char* v = value("--rate");
            if (!v) return 2;
            if (!ParseNumber(v, 1.0, 88200.0, &o->rate))
                return Fail(2, "--rate must be a number of samples per second from 1 to 88200, not \"%s\"", v);
            o->hasRate = true;
        } else if (arg == "--memory-limit") {
            const char* v = value("--memory-limit");
            if (!v) return 2;
            double mb = 0.0;
            if (!ParseNumber(v, 1.0, 1048576.0, &mb))
                return Fail(2, "--memory-limit must be a number of MiB from 1 to 1048576, not \"%s\"", v);
            // MiB to bytes: "1.5" gives 1.5 × 1048576 = 1572864.
            o->memoryLimit = uint64_t(mb * 1048576.0);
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
        } else {
            o->patches.push_back(argv[i]);
        }
    }
    // The combination checks run after the whole loop, so the order of the options on the line
    // does not matter.
    if (o->patches.empty()) return Fail(2, "no patch file given (see --help)");
    if (o->outPath && o->patches.size() > 1)
        return Fail(2, "-o writes one file: only one patch file can be rendered with -o (got %s and %s)",
                    o->patches[0], o->patches[1]);
    if (o->outPath && o->outDir) return Fail(2, "-o and --out-dir cannot go together");
    if (o->savePatchPath && o->patches.size() > 1)
        return Fail(2, "--save-patch takes one patch file (got %s and %s)", o->patches[0], o->patches[1]);
    // A sample format other than the default is the only sign of --sample-format here, since the
    // field has no "given" flag.
    if (o->savePatchPath && (o->outPath || o->outDir || o->hasDuration || o->hasRate ||
                             o->sampleFormat != zun::SampleFormat::S16))
        return Fail(2, "--save-patch does not render; it takes no -o, --out-dir, --sample-format, --duration or --rate");
    if (o->force && !o->savePatchPath) return Fail(2, "--force goes with --save-patch");
    // The path length is checked before the path is handed to CheckOutputFile.
    if (o->outPath && std::strlen(o->outPath) > 255) return Fail(2, "-o: the output path is longer than 255 characters");
    if (o->outPath) {
        // An unknown extension, or a sample format the kind does not store,
        // is refused before any patch is read.
        const std::string problem = zun::CheckOutputFile(o->outPath, o->sampleFormat);
        // The library's message follows "-o " on the line Fail prints.
        if (!problem.empty()) return Fail(2, "-o %s", problem.c_str());
    }
    return 0;
}

// One patch to render: its session, its progress and how it ended.
struct Job {
    // The patch file as given on the command line; it names the job in every log heading and
    // progress line.
    std::string path;
    zun::Session session;
    // done and total are written by the thread that renders and read by the main thread that draws
    // the progress lines, hence atomic.
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};
    // Set once the job will do nothing more: failed in Prepare, rendered, or skipped after a stop.
    std::atomic<bool> finished{false};
    // Exit status of this patch alone; RenderBatch exits with the largest of them.
    int status = 0;
    // What it has to say: its log, its failure lines (stderr) and its
    // summary line (stdout), kept while several patches render at once.
    std::string err;
    std::string out;
    bool live = false;  // says it at once (one patch)
    bool stoppedEarly = false;  // the file ended before all its modules

    // A single patch prints as it goes; in a batch the text is kept until `say` prints it under
    // the patch's name, so lines of different runs do not interleave.
    void Err(const std::string& text) {
        if (live)
            std::fputs(text.c_str(), stderr);
        else
            err += text;
    }
    // Records the status as well as printing, so later code can test `status != 0` to skip the
    // job.
    int Fail(int code, const std::string& message) {
        Err("zun-render: " + message + "\n");
        return status = code;
    }
};

// The file name a patch gets in --out-dir: DIR/NAME.wav or DIR/NAME.aif.
std::string OutDirFile(const std::string& dir, const std::string& patch, bool aiff) {
    // stem drops the folders and only the last extension: "songs/a.b.zun" gives "a.b", so the file
    // is DIR/a.b.wav.
    std::filesystem::path name = std::filesystem::path(patch).stem();
    return (std::filesystem::path(dir) / name).string() + (aiff ? ".aif" : ".wav");
}

// Loads the patch and applies the options; a non-zero status (with its
// line said) when it cannot be rendered.
int Prepare(Job& job, const Options& o) {
    // The log handler keeps a reference to the job, which owns the session, so it stays valid for
    // as long as the session can call it.
    zun::Session& session = job.session;
    if (!o.quiet)
        session.SetLogHandler([&job](const zun::LogLine& line) { job.Err(line.text); });
    else
        session.SetLogHandler([](const zun::LogLine&) {});
    // A false report means nothing usable was loaded; its error text becomes the failure line.
    zun::LoadReport report = session.LoadFile(job.path);
    if (!report) return job.Fail(1, report.error);
    // Kept for RenderSingle, which refuses --save-patch on such a file unless --force is given.
    job.stoppedEarly = report.stoppedEarly;
    if (!report.Clean()) {
        if (o.strict) return job.Fail(1, job.path + ": load problems (--strict): " + report.Describe());
        if (!o.quiet) job.Err("zun-render: load report for " + job.path + ": " + report.Describe() + "\n");
    }
    // --save-patch needs only the loaded patch; none of the render settings below are applied.
    if (o.savePatchPath) return 0;
    if (!session.HasOutput()) return job.Fail(1, job.path + " has no Output module");
    if (o.hasDuration) session.SetDuration(o.duration);
    if (o.hasRate) session.SetRate(o.rate);
    if (o.reference) session.SetReference(true);
    // Zero means the option was not given, and the session keeps its own limit.
    if (o.memoryLimit) session.SetMemoryLimit(o.memoryLimit);
    if (o.outPath) session.SetOutputFile(o.outPath);
    // OutputIsAiff is asked before SetOutputFile replaces the output, so the extension follows the
    // patch's own Output module; -o and --out-dir never both apply, as ParseOptions refuses that.
    if (o.outDir) session.SetOutputFile(OutDirFile(o.outDir, job.path, session.OutputIsAiff()));
    // Always set, so without --sample-format the file gets 16-bit samples.
    session.SetSampleFormat(o.sampleFormat);
    // What the patch brings (its rate, its own output file) is checked
    // against the output before anything is rendered.
    const std::string problem = session.OutputProblem();
    // Status 2, as the usage text gives for an output that cannot hold what the run would give it.
    if (!problem.empty()) return job.Fail(2, "cannot write " + session.Output() + ": " + problem);
    return 0;
}

// A 40-column bar: done 30 of 120 fills 10 columns and shows " 25%". A total of 0 is drawn as a
// full bar at 100%.
void DrawProgressBar(std::string* line, int64_t done, int64_t total) {
    const int width = 40;
    int filled = total > 0 ? int(double(done) / double(total) * width) : width;
    char bar[width + 1];
    for (int i = 0; i < width; i++) bar[i] = i < filled ? '#' : '-';
    bar[width] = 0;
    char text[64];
    std::snprintf(text, sizeof text, "[%s] %3d%%", bar, total > 0 ? int(100.0 * double(done) / double(total)) : 100);
    *line += text;
}

// Renders one prepared patch and says how it went.
void Render(Job& job, const Options& o, const std::function<void(int64_t, int64_t)>& progress) {
    // The callback copies the counts into the job's atomics for the batch drawer before passing
    // them on; batch jobs pass an empty progress function.
    zun::RenderResult r = job.session.Render([&](int64_t done, int64_t total) {
        job.done = done;
        job.total = total;
        if (progress) progress(done, total);
    });
    const std::string& target = r.output;
    // A stopped run exits 130; when the output is a file the line also says how many samples and
    // seconds that file holds.
    if (r.stopped) {
        const char* signalName = stopSignal == SIGTERM ? "SIGTERM" : "SIGINT";
        char line[512];
        if (!job.session.OutputIsFile())
            std::snprintf(line, sizeof line, "interrupted by %s after %lld samples", signalName,
                          static_cast<long long>(r.samplesWritten));
        else
            std::snprintf(line, sizeof line, "interrupted by %s; %s holds the %lld samples written (%.2f s)",
                          signalName, target.c_str(), static_cast<long long>(r.samplesWritten),
                          double(r.samplesWritten) / job.session.Rate());
        job.Fail(kInterruptedStatus, line);
        return;
    }
    if (r.failed) {
        // `rfind(prefix, 0) == 0` tests whether the reason starts with "cannot write"; such
        // reasons are printed as they are.
        if (r.why.rfind("cannot write", 0) == 0)
            job.Fail(1, r.why);
        else if (r.samplesWritten == 0 && r.why == "the run could not start")
            job.Fail(1, "the run could not start (see the log)");
        else
            job.Fail(1, "the run failed (see the log above); " + target + " may be incomplete");
        return;
    }
    if (!o.quiet) {
        char line[512];
        double seconds = double(r.samplesWritten) / job.session.Rate();
        // The guard avoids dividing by a zero run time; 441000 samples at 44100 Hz written in 0.5
        // s print "20 times real time".
        if (r.seconds > 0.0)
            std::snprintf(line, sizeof line, "Wrote %lld samples to %s in %.2f s (%.0f times real time)\n",
                          static_cast<long long>(r.samplesWritten), target.c_str(), r.seconds, seconds / r.seconds);
        else
            std::snprintf(line, sizeof line, "Wrote %lld samples to %s\n", static_cast<long long>(r.samplesWritten),
                          target.c_str());
        // The summary is only stored: RenderSingle prints it after the progress bar's last line, a
        // batch through `say`.
        job.out = line;
    }
}

// What a run will cost, guessed from a trial of its first half second in a
// session of its own (so the run itself draws nothing from it): the time
// the trial took, scaled to the run's length.
double GuessCost(const Job& job, const Options& o) {
    // A trial of a 60 s run that takes 0.2 s for its 0.5 s gives a cost of 0.2 × 60 / 0.5 = 24 s;
    // runs of 0.5 s or less cost what the trial took.
    constexpr double kTrialSeconds = 0.5;
    zun::Session trial;
    trial.SetLogHandler([](const zun::LogLine&) {});
    // A patch the trial cannot load or run gets cost 0 and so is sorted after the measured ones.
    if (!trial.LoadFile(job.path) || !trial.HasOutput()) return 0.0;
    // Duration and rate come from the prepared session, so --duration and --rate are already in
    // them.
    const double seconds = job.session.Duration();
    trial.SetRate(job.session.Rate());
    trial.SetDuration(std::min(seconds, kTrialSeconds));
    if (o.reference) trial.SetReference(true);
    std::vector<double> samples;
    auto start = std::chrono::steady_clock::now();
    // The trial goes to memory, so it writes no file and leaves the job's output untouched.
    trial.RenderToMemory(&samples);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > kTrialSeconds ? took * seconds / kTrialSeconds : took;
}

// One patch, as the renderer has always done it: its log and progress
// straight to stderr.
int RenderSingle(const Options& o) {
    // Marked live so that Prepare and the run print their log and failures on stderr at once.
    Job job;
    job.path = o.patches[0];
    job.live = true;
    if (int status = Prepare(job, o)) return status;
    if (o.savePatchPath) {
        // A file that ended before all its modules is not saved unless --force asks for it.
        if (job.stoppedEarly && !o.force)
            return Fail(1, "%s ends before all the modules it announces; not writing %s (use --force to write what "
                        "was read)",
                        job.path.c_str(), o.savePatchPath);
        std::string error = job.session.Save(o.savePatchPath);
        if (!error.empty()) return Fail(1, "%s", error.c_str());
        if (!o.quiet) std::printf("Saved %s as %s\n", job.path.c_str(), o.savePatchPath);
        return 0;
    }
    const bool progress = !o.quiet && isatty(STDERR_FILENO);
    // Signals are only caught for a render; --save-patch returns above, before this point.
    CatchStopSignals();
    // A signal reaches the run through this watcher, also while the run
    // starts (long before its first progress call).
    std::atomic<bool> rendering{true};
    // Polls every 20 ms and keeps calling Stop while a signal is recorded, which also reaches a
    // run that has not yet made its first progress call.
    std::thread watcher([&] {
        while (rendering) {
            if (stopSignal) job.session.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Render(job, o, [&](int64_t done, int64_t total) {
        if (progress) {
            std::string line = "\r";
            DrawProgressBar(&line, done, total);
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        }
    });
    // The flag is cleared before the join; otherwise the watcher would loop for ever.
    rendering = false;
    watcher.join();
    if (progress) std::fputs("\n", stderr);
    // Printed after the bar's closing newline, so the summary does not land on the bar's line.
    std::fputs(job.out.c_str(), stdout);
    return job.status;
}

// Several patches, one run per thread: each patch's log is printed under
// its name once it is done; on a terminal a progress line per patch is
// redrawn until all are done.
int RenderBatch(const Options& o) {
    // Held through unique_ptr because a Job, with its atomics, can be neither copied nor moved,
    // and the threads keep references into it.
    std::vector<std::unique_ptr<Job>> jobs;
    for (const char* path : o.patches) {
        jobs.push_back(std::make_unique<Job>());
        jobs.back()->path = path;
    }
    // Failures are kept in each job's status instead of ending the batch; the other patches still
    // render.
    for (auto& job : jobs) Prepare(*job, o);
    // Two runs writing one file would spoil it: refused before any starts.
    std::set<std::string> targets;
    for (auto& job : jobs) {
        if (job->status != 0 || !job->session.OutputIsFile()) continue;
        std::string target = job->session.Output();
        std::error_code error;
        // weakly_canonical makes "out/a.wav" and "./out/../out/a.wav" compare equal even before
        // the file exists; if it fails, the path as given is compared.
        std::filesystem::path canonical = std::filesystem::weakly_canonical(target, error);
        if (!targets.insert(error ? target : canonical.string()).second)
            return Fail(2, "two patches would write %s (rename a patch, or use --out-dir with distinct names)",
                        target.c_str());
    }

    const bool terminal = !o.quiet && isatty(STDERR_FILENO);
    std::mutex printing;
    auto say = [&](Job& job) {
        std::lock_guard<std::mutex> lock(printing);
        if (!job.err.empty()) std::fprintf(stderr, "== %s\n%s", job.path.c_str(), job.err.c_str());
        if (!job.out.empty()) std::printf("%s: %s", job.path.c_str(), job.out.c_str());
        std::fflush(stdout);
    };
    // Jobs refused in Prepare are finished before any thread starts; their lines come out now, or
    // on a terminal after the progress lines are done.
    for (auto& job : jobs)
        if (job->status != 0) {
            job->finished = true;
            if (!terminal) say(*job);
        }

    CatchStopSignals();
    auto start = std::chrono::steady_clock::now();
    // hardware_concurrency may answer 0, hence at least one.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Never more threads than patches: 3 patches with -j 8 use 3 threads.
    size_t threadCount = std::min<size_t>(o.jobs > 0 ? size_t(o.jobs) : cores, jobs.size());
    // The costliest runs go first, so that no core is left with a long one
    // while the others have finished.
    std::vector<double> cost(jobs.size(), 0.0);
    // With one thread the order cannot matter, so no trial runs; every cost stays 0.
    if (threadCount > 1) {
        std::atomic<size_t> guessNext{0};
        std::vector<std::thread> guessers;
        for (size_t t = 0; t < threadCount; t++)
            guessers.emplace_back([&] {
                // Each thread takes the next index from the shared counter, so each job is tried
                // by exactly one thread.
                for (size_t i = guessNext++; i < jobs.size(); i = guessNext++)
                    if (jobs[i]->status == 0 && !stopSignal) cost[i] = GuessCost(*jobs[i], o);
            });
        for (std::thread& t : guessers) t.join();
    }
    std::vector<size_t> order(jobs.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Largest cost first; stable_sort keeps equal costs, including all the zeros, in command-line
    // order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; t++)
        threads.emplace_back([&] {
            // Workers take positions in the sorted order from one shared counter until it passes
            // the end.
            for (size_t k = next++; k < order.size(); k = next++) {
                Job& job = *jobs[order[k]];
                if (job.finished) continue;  // refused before the runs began
                // A job not yet started when a signal came is not rendered.
                if (job.status == 0 && !stopSignal) Render(job, o, {});
                // Such a job still gets status 130, the same as a run that was stopped part way.
                if (job.status == 0 && stopSignal) job.Fail(kInterruptedStatus, "not rendered: interrupted");
                job.finished = true;
                if (!terminal) say(job);
            }
        });

    // This thread watches: it passes a stop signal on to every run and
    // redraws the progress lines.
    bool drawn = false;
    // After the first drawing the cursor goes up one line per job so the lines are redrawn in
    // place; each line is cleared before it is written.
    auto draw = [&] {
        std::string text;
        if (drawn) text += "\033[" + std::to_string(jobs.size()) + "A";
        for (auto& job : jobs) {
            text += "\r\033[K";
            // A finished job is drawn as full; one that failed before rendering has total 0 and is
            // drawn at 100% with "(failed)".
            DrawProgressBar(&text, job->finished ? job->total.load() : job->done.load(), job->total.load());
            text += " " + job->path + (job->finished && job->status != 0 ? " (failed)" : "") + "\n";
        }
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        drawn = true;
    };
    // `all` is computed before the drawing, so the last pass draws the final state and then leaves
    // the loop.
    for (;;) {
        bool all = true;
        for (auto& job : jobs) all = all && job->finished;
        // While a signal is recorded, Stop is sent to every session every 50 ms, including those
        // whose run has not started.
        if (stopSignal)
            for (auto& job : jobs) job->session.Stop();
        if (terminal) draw();
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // By now every worker has passed the end of the order, so the joins only wait for the threads
    // to return.
    for (std::thread& t : threads) t.join();
    if (terminal)
        for (auto& job : jobs) say(*job);

    // The batch exits with the largest status: 130 outranks 2, which outranks 1.
    int worst = 0, succeeded = 0;
    for (auto& job : jobs) {
        worst = std::max(worst, job->status);
        if (job->status == 0) succeeded++;
    }
    if (!o.quiet) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("Rendered %d of %zu patches in %.2f s (%zu at a time)%s\n", succeeded, jobs.size(), seconds,
                    threadCount, worst ? "; see the lines above for the others" : "");
    }
    return worst;
}
}  // namespace

// The --out-dir folder is made before any patch is loaded; create_directories does nothing when it
// already exists.
int main(int argc, char** argv) {
    Options o;
    if (int status = ParseOptions(argc, argv, &o)) return status;
    if (o.outDir) {
        std::error_code error;
        std::filesystem::create_directories(o.outDir, error);
        if (error) return Fail(2, "--out-dir %s: %s", o.outDir, error.message().c_str());
    }
    // One patch, and so every --save-patch, which ParseOptions limits to one, goes through
    // RenderSingle.
    if (o.patches.size() == 1) return RenderSingle(o);
    return RenderBatch(o);
}
