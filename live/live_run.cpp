// zun::LiveRun: a patch session of its own, a LiveEngine computing it, the
// device that calls the engine, and a helper thread that takes the engine's
// log lines and recorded samples off the audio thread's hands.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "api/log_lines.h"
#include "api/patch_loading.h"
#include "engine/headless_host.h"
#include "engine/live_changes.h"
#include "engine/live_engine.h"
#include "engine/live_episodes.h"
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
        // What played last is the patch from now on; after a program
        // change the patch loaded stays program 0, as it was loaded.
        if (edits.Program() == 0) {
            if (edits.Text() != loadedText) LoadPatchText(editor, edits.Text(), documentPath);
            loadedText = edits.Text();
        }
    }

    int SpeakerLatencyFrames() const {
        if (!device) return -1;
        const int output = device->OutputLatencyFrames();
        return output < 0 ? -1 : device->LatencyFrames() + output;
    }

    std::string LatencyText() const {
        if (!device) return "";
        const double rate = device->Rate();
        const int in = device->LatencyFrames();
        const int speaker = SpeakerLatencyFrames();
        char text[400];
        const int n = std::snprintf(text, sizeof text, "MIDI in to %s %d frames (%.2f ms), ",
                                    device->OutputName().c_str(), in, in * 1000.0 / rate);
        if (speaker < 0)
            std::snprintf(text + n, sizeof text - size_t(n), "key to speaker unknown (%s feeds nothing)",
                          device->OutputName().c_str());
        else
            std::snprintf(text + n, sizeof text - size_t(n), "key to speaker %d frames (%.2f ms, %s)", speaker,
                          speaker * 1000.0 / rate, device->OutputLatencyBasis().c_str());
        return text;
    }

    // The helper thread: empties the rings, and says here, not on the audio
    // thread, when periods overran or MIDI was dropped, once per burst.
    void Watch() {
        LiveEpisodes overran, dropped;
        const auto start = std::chrono::steady_clock::now();
        int program = 0;
        // What zun:out feeds changes as it is connected: the latency line
        // is said again when it does (looked at twice a second).
        int speaker = SpeakerLatencyFrames();
        for (int turn = 1; ; turn++) {
            const bool end = stopping.load();
            Drain();
            if (turn % 25 == 0 && !end) {
                if (const int frames = SpeakerLatencyFrames(); frames != speaker) {
                    speaker = frames;
                    Line(LogSeverity::Message, ("Latency now: " + LatencyText() + "\n").c_str());
                }
            }
            // After a program change the program left is made ready again.
            if (presets.size() > 1 && !end) {
                std::unique_lock<std::mutex> lock(editing, std::try_to_lock);
                if (lock) edits.Arm();
            }
            if (const int playing = engine.Measure().program; playing != program) {
                program = playing;
                Line(LogSeverity::Message, ("Program change: program " + std::to_string(program) + " plays " +
                                            presets[size_t(program)].name + "\n")
                                               .c_str());
            }
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const LiveEngine::Measures m = engine.Measure();
            LiveEpisodes::Line line;
            char text[200];
            if (overran.Due(now, m.overruns, end, &line)) {
                std::snprintf(text, sizeof text, "The patch cannot keep up: %lld period%s overran in %.1f s, peak %.0f %%\n",
                              static_cast<long long>(line.count), line.count == 1 ? "" : "s", line.seconds,
                              engine.TakeOverrunPeak() * 100.0);
                Line(LogSeverity::Message, text);
            }
            if (device && dropped.Due(now, device->MidiDropped(), end, &line)) {
                std::snprintf(text, sizeof text,
                              "MIDI: %lld message%s dropped in %.1f s, a burst beyond what a period can take (no "
                              "note-off or pedal release among them)\n",
                              static_cast<long long>(line.count), line.count == 1 ? "" : "s", line.seconds);
                Line(LogSeverity::Message, text);
            }
            if (end) return;
            std::this_thread::sleep_for(kDrainEvery);
        }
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

    // A patch program changes switch to: its text, the path its file names
    // are found beside, and its name for the log.
    struct Preset {
        std::string text;
        std::string documentPath;
        std::string name;
    };

    HeadlessHost host;
    PatchSession editor;
    // Program 0 is the patch loaded; empty until Start.
    std::vector<Preset> presets;
    std::vector<Preset> added;
    // Edits come from the thread that starts and stops, program changes are
    // made ready again by the helper thread.
    std::mutex editing;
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
    impl->added.clear();
    return report;
}

LoadReport LiveRun::AddPresetFile(const std::string& path) {
    if (impl->started) return Playing();
    // Loaded here, as the first patch is, so a patch that cannot load is
    // said before the run starts.
    PatchSession check(&impl->host);
    check.Log().SetSink(&Impl::Sink, impl.get());
    LoadReport report = LoadPatchFile(check, path);
    if (!report) return report;
    const size_t slash = path.find_last_of('/');
    impl->added.push_back({SavePatchText(check.RootPatch()), path, slash == std::string::npos ? path : path.substr(slash + 1)});
    return report;
}

int LiveRun::Program() const { return impl->started ? impl->engine.Measure().program : 0; }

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
    std::lock_guard<std::mutex> lock(impl->editing);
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
    if (impl->loadedText.empty()) impl->loadedText = SavePatchText(impl->editor.RootPatch());
    const size_t slash = impl->documentPath.find_last_of('/');
    impl->presets.clear();
    impl->presets.push_back({impl->loadedText, impl->documentPath,
                             impl->documentPath.empty() ? "the patch" : impl->documentPath.substr(slash + 1)});
    impl->presets.insert(impl->presets.end(), impl->added.begin(), impl->added.end());
    std::vector<LiveEdits::Preset> programs;
    for (const Impl::Preset& p : impl->presets) programs.push_back({p.text, p.documentPath});
    impl->edits.SetPresets(std::move(programs));
    std::string why = impl->engine.Begin(settings);
    const bool playsKeys = why.empty() && impl->engine.PlaysKeys();
    if (why.empty()) {
        impl->edits.Began(impl->editor, impl->loadedText, impl->documentPath);
        // Every program's run is ready before the first period.
        if (impl->presets.size() > 1) impl->edits.Arm();
        why = device->Start(impl->engine);
    }
    if (!why.empty()) {
        device->Close();
        impl->engine.End();
        impl->recorder.Close();
        return why;
    }
    impl->device = std::move(device);
    if (!playsKeys)
        impl->Line(LogSeverity::Message,
                   "MIDI has nothing to play: the patch has no Hammer Bank (controllers, bend and pressure still reach "
                   "its expressions)\n");
    if (const std::string midi = impl->device->MidiLine(); !midi.empty())
        impl->Line(LogSeverity::Message, (midi + "\n").c_str());
    impl->seconds = options.seconds;
    impl->lastFrames = -1;
    impl->lastAdvance = {};
    impl->stalled = false;
    impl->started = true;
    impl->drainer = std::thread([this] { impl->Watch(); });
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

int LiveRun::SpeakerLatencyFrames() const { return impl->SpeakerLatencyFrames(); }

std::string LiveRun::LatencyText() const { return impl->LatencyText(); }

LiveStatus LiveRun::Status() const {
    LiveStatus s;
    const LiveEngine::Measures m = impl->engine.Measure();
    s.load = m.load;
    s.peakLoad = m.peakLoad;
    s.meanLoad = m.meanLoad;
    s.keysSounding = m.keysSounding;
    s.level = m.level;
    s.frames = m.frames;
    s.recordDropped = m.recordDropped;
    s.xruns = impl->device ? impl->device->Xruns() : 0;
    s.midiDropped = impl->device ? impl->device->MidiDropped() : 0;
    s.deviceGone = impl->device && (impl->device->Gone() || impl->stalled);
    return s;
}

}  // namespace zun
