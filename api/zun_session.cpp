// The library's session: a patch editor without a window, its log kept or
// handed to the caller, its runs driven in slices that a Stop can end.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "api/patch_loading.h"
#include "engine/headless_host.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "sound/file_access.h"
#include "sound/sound_codec.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"
#include "zun/zun.h"

namespace zun {

namespace {
// Slices short enough that a Stop is met within a tenth of a second; the
// samples do not depend on them.
constexpr int64_t kSliceMs = 100;

// The output kind a file name asks for, or -1. FLAC, Ogg and Opus files
// are written by the file stream as WAVE files are; only the container
// differs.
int KindForName(const std::string& name) {
    const int32_t container = ContainerForName(name.c_str());
    if (container == kContainerAiff) return OutModule::kAiff;
    return container >= 0 ? OutModule::kWave : -1;
}

int32_t SampleFormatCode(SampleFormat format) {
    return format == SampleFormat::S24 ? kSample24 : format == SampleFormat::F32 ? kSampleFloat : kSample16;
}
}  // namespace

std::string CheckOutputFile(const std::string& path, SampleFormat format) {
    const int32_t container = ContainerForName(path.c_str());
    if (container < 0)
        return path + ": the output file must end in .wav, .aif or .aiff for an uncompressed file, or .flac, .ogg or "
                      ".opus";
    // The rate is not known here: any rate every container holds.
    std::string problem = OutputFormatProblem(container, SampleFormatCode(format), 48000.0);
    return problem.empty() ? "" : path + ": " + problem;
}

bool LoadReport::Clean() const { return error.empty() && Describe().empty(); }

std::string LoadReport::Describe() const {
    if (!error.empty()) return error;
    ::LoadReport r;
    r.modulesRead = modulesRead;
    r.modulesKept = modulesKept;
    r.modulesSkipped = modulesSkipped;
    r.linksDropped = linksDropped;
    r.linesIgnored = linesIgnored;
    r.stoppedEarly = stoppedEarly;
    return DescribeLoadReport(r);
}

struct Session::Impl {
    Impl() : editor(&host) {
        editor.sliceMs = kSliceMs;
        editor.Log().SetSink(&Impl::Sink, this);
    }
    // A repeat count still held reaches the handler while it is there.
    ~Impl() { editor.Log().SetSink(nullptr, nullptr); }

    static void Sink(LogSeverity severity, const char* text, void* context) {
        auto* self = static_cast<Impl*>(context);
        // A log call never throws into the engine: a line that cannot be
        // kept when the system refuses memory is dropped.
        try {
            LogLine line{severity == LogSeverity::Error     ? Severity::Error
                         : severity == LogSeverity::Debug ? Severity::Debug
                                                          : Severity::Message,
                         text};
            if (self->handler)
                self->handler(line);
            else
                self->lines.push_back(std::move(line));
        } catch (const std::bad_alloc&) {
        }
    }

    OutModule* Out() const { return static_cast<OutModule*>(editor.RootPatch()->FindOutput()); }

    // What the Output module says, kept while the overrides stand in.
    struct Saved {
        int32_t kind;
        double duration;
        double rate;
        char fileName[256];
    };

    void ApplyOverrides(OutModule* out, bool toMemory) {
        saved.kind = out->outputKind;
        saved.duration = out->duration;
        saved.rate = out->sampleRate;
        CopyText(saved.fileName, sizeof saved.fileName, out->fileName);
        if (hasDuration) out->duration = duration;
        if (hasRate) out->sampleRate = rate;
        if (toMemory || outputToMemory) {
            out->outputKind = OutModule::kMemory;
        } else if (!outputPath.empty()) {
            out->outputKind = KindForName(outputPath);
            out->SetFileName(outputPath.c_str());
        }
        editor.File()->SetOutputFormat(outputPath.empty() ? int32_t(kContainerOfKind)
                                                          : ContainerForName(outputPath.c_str()),
                                       SampleFormatCode(sampleFormat));
    }

    void RestoreOutput(OutModule* out) {
        editor.File()->SetOutputFormat(kContainerOfKind, kSample16);
        out->outputKind = saved.kind;
        out->duration = saved.duration;
        out->sampleRate = saved.rate;
        out->SetFileName(saved.fileName);
    }

    std::string Target(const OutModule* out) const {
        if (outputToMemory) return "(memory)";
        if (!outputPath.empty()) return outputPath;
        return out->outputKind == OutModule::kMemory ? "(memory)" : out->fileName;
    }

    // Starts a run with the overrides applied; the result says why not.
    bool Begin(bool toMemory, RenderResult* result) {
        *result = RenderResult{};
        stopRequested = false;
        OutModule* out = Out();
        if (!out) {
            result->failed = true;
            result->why = "the patch has no Output module";
            return false;
        }
        result->output = toMemory ? "(memory)" : Target(out);
        if (!toMemory && !outputToMemory) {
            const std::string problem = OutputProblem(out);
            if (!problem.empty()) {
                result->failed = true;
                result->why = "cannot write " + result->output + ": " + problem;
                return false;
            }
        }
        ApplyOverrides(out, toMemory);
        result->samplesExpected = int64_t(out->duration * out->sampleRate);
        startClock = ClockMs();
        const bool wantsFile = out->outputKind != OutModule::kMemory;
        // Going from memory to a file, the run first copies the sound held
        // in memory into the file, which it then overwrites: at the run's
        // rate, so that a kind holding only some rates (Opus) opens.
        if (wantsFile && !editor.currentIsFile) editor.Memory()->SetRate(out->sampleRate);
        if (editor.StartSynth() != 0) {
            result->failed = true;
            // A start that an error stopped (a module that cannot start, no
            // memory) is the run's; else the file could not be made.
            result->why = !editor.Run().aborted && wantsFile ? "cannot write " + result->output
                                                             : "the run could not start";
            RestoreOutput(out);
            return false;
        }
        if (wantsFile && !editor.currentIsFile) {
            // The file could not be opened, so the run went to memory.
            editor.EndSynth();
            result->failed = true;
            result->why = "cannot write " + result->output;
            RestoreOutput(out);
            return false;
        }
        running = true;
        return true;
    }

    void End(RenderResult* result) {
        if (editor.GetState() != PatchSession::Idle) editor.EndSynth();
        running = false;
        RestoreOutput(Out());
        result->samplesWritten = editor.SampleCounter();
        result->seconds = (ClockMs() - startClock) * 0.001;
        if (stopRequested && editor.SampleCounter() < editor.TotalSamples()) {
            result->stopped = true;
            result->why = "stopped after " + std::to_string(result->samplesWritten) + " samples";
        } else if (editor.Run().aborted || editor.Run().log.ErrorCount() != 0) {
            result->failed = true;
            result->why = "the run failed (see the log)";
        }
    }

    // Why the output this session writes cannot be, or "".
    std::string OutputProblem(const OutModule* out) const {
        if (outputToMemory || (outputPath.empty() && out->outputKind == OutModule::kMemory)) return "";
        const int32_t container = !outputPath.empty()       ? ContainerForName(outputPath.c_str())
                                  : out->outputKind == OutModule::kAiff ? int32_t(kContainerAiff)
                                                                        : int32_t(kContainerWave);
        return OutputFormatProblem(container, SampleFormatCode(sampleFormat), hasRate ? rate : out->sampleRate);
    }

    HeadlessHost host;
    PatchSession editor;
    std::vector<LogLine> lines;
    std::function<void(const LogLine&)> handler;
    bool hasDuration = false;
    double duration = 0.0;
    bool hasRate = false;
    double rate = 0.0;
    std::string outputPath;
    bool outputToMemory = false;
    SampleFormat sampleFormat = SampleFormat::S16;
    Saved saved{};
    std::atomic<bool> stopRequested{false};
    bool running = false;
    int64_t startClock = 0;
    RenderResult blockResult;
};

Session::Session() : impl(std::make_unique<Impl>()) {}

Session::~Session() {
    if (impl->running) Finish();
}

namespace {
// What a load answers while a run is under way: nothing is changed.
LoadReport RunUnderWay() {
    LoadReport report;
    report.error = "a run is under way";
    return report;
}
}  // namespace

LoadReport Session::LoadFile(const std::string& path) {
    return impl->running ? RunUnderWay() : LoadPatchFile(impl->editor, path);
}

LoadReport Session::LoadText(const std::string& text, const std::string& documentPath) {
    return impl->running ? RunUnderWay() : LoadPatchText(impl->editor, text, documentPath);
}

std::string Session::Save(const std::string& path) {
    LogScope scope(impl->editor.Log());
    if (int cause = SavePatchFile(impl->editor.RootPatch(), path.c_str()))
        return "cannot write " + path + ": " + FileCauseText(cause);
    impl->editor.Log().Flush();
    return "";
}

bool Session::HasOutput() const { return impl->Out() != nullptr; }

bool Session::SetDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > OutModule::kMaxDuration) return false;
    impl->hasDuration = true;
    impl->duration = seconds;
    return true;
}

bool Session::SetRate(double hz) {
    if (!std::isfinite(hz) || hz < OutModule::kMinRate || hz > OutModule::kMaxRate) return false;
    impl->hasRate = true;
    impl->rate = hz;
    return true;
}

bool Session::SetOutputFile(const std::string& path) {
    if (!path.empty() && (KindForName(path) < 0 || path.size() > 255)) return false;
    impl->outputPath = path;
    impl->outputToMemory = false;
    return true;
}

void Session::SetSampleFormat(SampleFormat format) { impl->sampleFormat = format; }

std::string Session::OutputProblem() const {
    const OutModule* out = impl->Out();
    return out ? impl->OutputProblem(out) : "";
}

void Session::SetOutputToMemory() {
    impl->outputPath.clear();
    impl->outputToMemory = true;
}

void Session::SetReference(bool on) { impl->editor.referenceFlag = on; }

void Session::SetMemoryLimit(uint64_t bytes) { impl->editor.memoryLimit = bytes; }

uint64_t Session::MemoryLimit() const { return impl->editor.memoryLimit; }

uint64_t Session::MemoryPeak() const { return impl->editor.Run().memory.peak; }

double Session::Duration() const {
    if (impl->hasDuration) return impl->duration;
    const OutModule* out = impl->Out();
    return out ? out->duration : 0.0;
}

double Session::Rate() const {
    if (impl->hasRate) return impl->rate;
    const OutModule* out = impl->Out();
    return out ? out->sampleRate : 0.0;
}

std::string Session::Output() const {
    const OutModule* out = impl->Out();
    return out ? impl->Target(out) : "(memory)";
}

bool Session::OutputIsFile() const { return Output() != "(memory)"; }

bool Session::OutputIsAiff() const {
    const OutModule* out = impl->Out();
    if (!out || impl->outputToMemory) return false;
    if (!impl->outputPath.empty()) return ContainerForName(impl->outputPath.c_str()) == kContainerAiff;
    return out->outputKind == OutModule::kAiff;
}

RenderResult Session::Render(const std::function<void(int64_t, int64_t)>& progress) {
    RenderResult result;
    if (!impl->Begin(false, &result)) return result;
    PatchSession& editor = impl->editor;
    impl->host.RunToEnd(editor, [&] {
        if (progress) progress(editor.SampleCounter(), editor.TotalSamples());
        // Ending the run closes the file with its final header.
        if (impl->stopRequested && editor.GetState() == PatchSession::Synthesizing) editor.EndSynth();
    });
    impl->End(&result);
    return result;
}

RenderResult Session::RenderToMemory(std::vector<double>* samples) {
    samples->clear();
    if (!Start()) return Finish();
    constexpr int kChunk = 4096;
    for (;;) {
        size_t at = samples->size();
        samples->resize(at + kChunk);
        int n = Next(samples->data() + at, kChunk);
        samples->resize(at + size_t(n));
        if (n == 0) break;
    }
    return Finish();
}

bool Session::Start() {
    if (impl->running) return true;
    return impl->Begin(true, &impl->blockResult);
}

int Session::Next(double* buffer, int frames) {
    if (!impl->running || frames <= 0 || impl->stopRequested) return 0;
    return impl->editor.ComputeInto(buffer, frames);
}

RenderResult Session::Finish() {
    if (impl->running) impl->End(&impl->blockResult);
    RenderResult result = impl->blockResult;
    impl->blockResult = RenderResult{};
    return result;
}

void Session::Stop() {
    impl->stopRequested = true;
    impl->editor.RequestStop();
}

void Session::SetLogHandler(std::function<void(const LogLine&)> handler) { impl->handler = std::move(handler); }

const std::vector<LogLine>& Session::LogLines() const { return impl->lines; }

void Session::ClearLog() { impl->lines.clear(); }

const char* Version() { return ZUN_VERSION; }

const char* LicenseNotice() {
    return "Copyright (C) 2026 the Zun developers.\n"
           "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace zun
