// zun::LiveRun: a patch session of its own, a LiveEngine computing it, the
// device that calls the engine, and a helper thread that takes the engine's
// log lines and recorded samples off the audio thread's hands.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "api/log_lines.h"
#include "api/patch_loading.h"
#include "engine/headless_host.h"
#include "engine/live_changes.h"
#include "engine/live_engine.h"
#include "engine/patch.h"
#include "engine/patch_io.h"
#include "engine/patch_session.h"
#include "live/live_device.h"
#include "live/live_recorder.h"
#include "zun/live.h"

namespace zun {

namespace {
// How often the helper thread empties the rings: the recording ring holds
// ten seconds, so a busy disk is no danger either.
constexpr auto kDrainEvery = std::chrono::milliseconds(20);
constexpr double kRecordRingSeconds = 10.0;
// A period computed in this share of its time or more leaves the device
// waiting.
constexpr double kCannotKeepUp = 1.0;
constexpr double kStallSeconds = 2.0;
}  // namespace

struct LiveRun::Impl {
    Impl() : editor(&host), engine(editor) { editor.Log().SetSink(&Impl::Sink, this); }
    ~Impl() {
        Stop();
        editor.Log().SetSink(nullptr, nullptr);
    }

    static void Sink(LogSeverity severity, const char* text, void* context) {
        static_cast<Impl*>(context)->Line(severity, text);
    }
    void Line(LogSeverity severity, const char* text) { PassLogLine(handler, severity, text); }

    void Drain() {
        engine.Drain([this](const LiveLogLine& line) { Line(line.severity, line.text); },
                     [this](const float* samples, size_t n) { recorder.Write(samples, n); });
    }

    void Stop() {
        if (!started) return;
        started = false;
        stopping = true;
        if (drainer.joinable()) drainer.join();
        if (device) device->Close();
        Drain();
        recorder.Close();
        edits.Stopped();
        engine.End();
        edits.Ended();
        stopping = false;
        // What played last is the patch from now on.
        if (edits.Text() != loadedText) LoadPatchText(editor, edits.Text(), documentPath);
        loadedText = edits.Text();
    }

    // A device that has asked for no period in kStallSeconds has gone
    // away, whether or not it said so (a JACK server killed outright).
    bool Stalled(int64_t frames) {
        const auto now = std::chrono::steady_clock::now();
        if (frames != lastFrames || lastAdvance == std::chrono::steady_clock::time_point{}) {
            lastFrames = frames;
            lastAdvance = now;
            return false;
        }
        stalled = stalled || now - lastAdvance > std::chrono::duration<double>(kStallSeconds);
        return stalled;
    }

    // A session of the live run's own, its log going where the editor's goes.
    std::unique_ptr<PatchSession> NewSession() {
        auto s = std::make_unique<PatchSession>(&host);
        s->Log().SetSink(&Impl::Sink, this);
        return s;
    }

    HeadlessHost host;
    PatchSession editor;
    LiveEngine engine;
    std::string documentPath;
    // The patch the editor holds, as a file holds it (after a live run:
    // what played last).
    std::string loadedText;
    LiveEdits edits{engine, [this] { return NewSession(); }};
    std::unique_ptr<LiveDevice> device;
    LiveRecorder recorder;
    std::function<void(const LogLine&)> handler;
    std::thread drainer;
    std::atomic<bool> stopping{false};
    bool started = false;
    double seconds = 0.0;
    int64_t lastFrames = -1;
    std::chrono::steady_clock::time_point lastAdvance{};
    bool stalled = false;
};

LiveRun::LiveRun() : impl(std::make_unique<Impl>()) {}

LiveRun::~LiveRun() = default;

namespace {
// What a load answers while the patch plays: nothing is changed.
LoadReport Playing() {
    LoadReport report;
    report.error = "the patch is playing";
    return report;
}
}  // namespace

LoadReport LiveRun::LoadFile(const std::string& path) {
    if (impl->started) return Playing();
    std::string text;
    if (ReadTextFile(path.c_str(), &text) != 0) return LoadPatchFile(impl->editor, path);
    return LoadText(text, path);
}

LoadReport LiveRun::LoadText(const std::string& text, const std::string& documentPath) {
    if (impl->started) return Playing();
    LoadReport report = LoadPatchText(impl->editor, text, documentPath);
    impl->documentPath = documentPath;
    impl->loadedText = report ? text : SavePatchText(impl->editor.RootPatch());
    return report;
}

LiveUpdate LiveRun::Update(const std::string& text) {
    if (!impl->started) {
        LiveUpdate result;
        LoadReport report = LoadText(text, impl->documentPath);
        if (!report) {
            result.kind = LiveUpdate::Refused;
            result.why = report.error;
        }
        return result;
    }
    const LiveEdits::Result r = impl->edits.Update(text);
    LiveUpdate result;
    result.why = r.why;
    result.kind = r.refused                            ? LiveUpdate::Refused
                  : r.kind == LivePlan::InPlace        ? LiveUpdate::InPlace
                  : r.kind == LivePlan::Rebuild        ? LiveUpdate::Anew
                                                       : LiveUpdate::Unchanged;
    return result;
}

void LiveRun::SetLogHandler(std::function<void(const LogLine&)> handler) { impl->handler = std::move(handler); }

std::string LiveRun::Start(const LiveOptions& options) {
    if (impl->started) return "the patch is already playing";
    if (!impl->editor.RootPatch()->FindOutput()) return "the patch has no Output module";
    std::string jackWhy;
    std::unique_ptr<LiveDevice> device;
    if (options.device != LiveOptions::Device::Qt) {
        device = MakeJackDevice();
        jackWhy = device ? device->Open(options) : "this build has no JACK";
        if (!jackWhy.empty()) device.reset();
    }
    if (!device && options.device != LiveOptions::Device::Jack) {
        device = MakeQtDevice();
        std::string why = device ? device->Open(options) : "this build has no Qt Multimedia";
        if (!why.empty()) return "no audio output: " + (jackWhy.empty() ? why : jackWhy + ", and " + why);
    }
    if (!device) return "no audio output: " + jackWhy;

    LiveSettings settings;
    settings.rate = device->Rate();
    settings.maxPeriod = 8192;
    settings.seconds = options.seconds;
    settings.recordRing = options.record.empty() ? 0 : size_t(settings.rate * kRecordRingSeconds);
    if (!options.record.empty()) {
        std::string why = impl->recorder.Open(options.record, settings.rate);
        if (!why.empty()) return why;
    }
    std::string why = impl->engine.Begin(settings);
    if (why.empty()) {
        if (impl->loadedText.empty()) impl->loadedText = SavePatchText(impl->editor.RootPatch());
        impl->edits.Began(impl->editor, impl->loadedText, impl->documentPath);
        why = device->Start(impl->engine);
    }
    if (!why.empty()) {
        device->Close();
        impl->engine.End();
        impl->recorder.Close();
        return why;
    }
    impl->device = std::move(device);
    impl->seconds = options.seconds;
    impl->lastFrames = -1;
    impl->lastAdvance = {};
    impl->stalled = false;
    impl->started = true;
    impl->drainer = std::thread([this] {
        bool warned = false;
        while (!impl->stopping.load()) {
            impl->Drain();
            // Said once, here and not on the audio thread.
            const double peak = impl->engine.Measure().peakLoad;
            if (!warned && peak >= kCannotKeepUp) {
                warned = true;
                char line[160];
                std::snprintf(line, sizeof line,
                              "The patch cannot keep up: a period took %.0f%% of its time to compute\n", peak * 100.0);
                impl->Line(LogSeverity::Message, line);
            }
            std::this_thread::sleep_for(kDrainEvery);
        }
    });
    return "";
}

bool LiveRun::Running() const {
    if (!impl->started) return false;
    const LiveEngine::Measures m = impl->engine.Measure();
    if (m.ended || impl->device->Gone() || impl->Stalled(m.frames)) return false;
    return !(impl->seconds > 0.0 && m.frames >= int64_t(impl->seconds * impl->device->Rate()));
}

void LiveRun::Stop() { impl->Stop(); }

std::string LiveRun::Device() const { return impl->device ? impl->device->Name() : ""; }
double LiveRun::Rate() const { return impl->device ? impl->device->Rate() : 0.0; }
int LiveRun::Period() const { return impl->device ? impl->device->Period() : 0; }
int LiveRun::LatencyFrames() const { return impl->device ? impl->device->LatencyFrames() : 0; }

LiveStatus LiveRun::Status() const {
    LiveStatus s;
    const LiveEngine::Measures m = impl->engine.Measure();
    s.load = m.load;
    s.peakLoad = m.peakLoad;
    s.meanLoad = m.meanLoad;
    s.keysSounding = m.keysSounding;
    s.frames = m.frames;
    s.recordDropped = m.recordDropped;
    s.xruns = impl->device ? impl->device->Xruns() : 0;
    s.deviceGone = impl->device && (impl->device->Gone() || impl->stalled);
    return s;
}

}  // namespace zun
