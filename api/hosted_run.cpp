// zun::HostedRun: a LiveEngine computed in a host's audio callback. Each
// patch plays in a session of its own, prepared off the audio thread and
// offered to the engine, which takes it at the start of a block; the
// session it replaced is ended and freed by Collect, off the audio thread.
#include "zun/hosted_run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "api/log_lines.h"
#include "api/patch_loading.h"
#include "engine/headless_host.h"
#include "engine/live_engine.h"
#include "engine/patch.h"
#include "engine/patch_io.h"
#include "engine/patch_session.h"
#include "sound/file_access.h"

namespace zun {

namespace {
// How long a change the audio thread is taking may keep it busy: one block.
constexpr auto kTakingAtMost = std::chrono::seconds(2);
}  // namespace

struct HostedRun::Impl {
    Impl() : messages(new MidiMessage[kMaxEvents]) {}
    ~Impl() { Stop(); }

    static void Sink(LogSeverity severity, const char* text, void* context) {
        static_cast<Impl*>(context)->Line(severity, text);
    }
    void Line(LogSeverity severity, const char* text) { PassLogLine(handler, severity, text); }

    // A session whose log goes where the run's goes; new, it holds a patch
    // of one Output module: silence.
    std::unique_ptr<PatchSession> NewSession() {
        auto s = std::make_unique<PatchSession>(&host);
        s->Log().SetSink(&Impl::Sink, this);
        return s;
    }

    std::string Begin() {
        home = NewSession();
        engine = std::make_unique<LiveEngine>(*home);
        LiveSettings settings;
        settings.rate = rate;
        settings.maxPeriod = maxBlock;
        std::string why = engine->Begin(settings);
        if (!why.empty()) {
            engine.reset();
            home.reset();
        }
        silent = true;
        played.store(false, std::memory_order_relaxed);
        return why;
    }

    // Ends the run, and what was offered and never taken. Not while the
    // audio thread computes.
    void Stop() {
        if (!engine) return;
        WithdrawPending();
        engine->End();
        Drain();
        engine.reset();
        current.reset();
        home.reset();
    }

    void Drain() {
        engine->Drain([this](const LiveLogLine& line) { Line(line.severity, line.text); },
                      [](const float*, size_t) {});
    }

    // The change the audio thread took, if any: the run it replaced ends,
    // and the session that played it goes (unless it is the first one).
    void CollectTaken() {
        LiveChange* taken = engine->Taken();
        if (!taken || !pending || taken != &pending->change) return;
        LiveEngine::Retire(taken->retired);
        current = std::move(pending->staged);
        pending.reset();
    }

    // Takes back a change the audio thread has not taken; one it is taking
    // at this moment is waited for (it hands it back at the end of its
    // block) and collected.
    void WithdrawPending() {
        CollectTaken();
        if (!pending) return;
        if (engine->Withdraw(&pending->change)) {
            LiveEngine::Retire(pending->change.next);
            pending.reset();
            return;
        }
        const auto until = std::chrono::steady_clock::now() + kTakingAtMost;
        while (pending && std::chrono::steady_clock::now() < until) {
            CollectTaken();
            if (pending) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Starts `staged` and offers it: from the next block it plays instead.
    std::string Offer(std::unique_ptr<PatchSession> staged, bool silence) {
        WithdrawPending();
        if (pending) return "the audio thread has not finished its block for two seconds";
        auto next = std::make_unique<Pending>();
        next->staged = std::move(staged);
        std::string why = engine->Prepare(*next->staged, &next->change.next);
        if (!why.empty()) return why;
        next->change.crossfade = !silent;
        if (!engine->Offer(&next->change)) {
            LiveEngine::Retire(next->change.next);
            return "the run has ended";
        }
        pending = std::move(next);
        silent = silence;
        return "";
    }

    void Silence() {
        lastText.clear();
        lastPath.clear();
        if (!silent) Offer(NewSession(), true);
    }

    std::string Play(const std::string& text, const std::string& documentPath) {
        if (!engine) return "the run has not started";
        std::unique_ptr<PatchSession> staged = NewSession();
        const LoadReport report = LoadPatchText(*staged, text, documentPath);
        std::string why = report.error;
        if (why.empty()) why = Offer(std::move(staged), false);
        if (!why.empty()) {
            Silence();
            return why;
        }
        lastText = text;
        lastPath = documentPath;
        return "";
    }

    struct Pending {
        std::unique_ptr<PatchSession> staged;
        LiveChange change;
    };

    std::mutex mutex;  // one thread at a time off the audio thread
    std::function<void(const LogLine&)> handler;
    HeadlessHost host;
    double rate = 0.0;
    int maxBlock = 0;
    // The session the engine began with (silence), the one that plays
    // once a patch replaced it, and the one offered.
    std::unique_ptr<PatchSession> home;
    std::unique_ptr<LiveEngine> engine;
    std::unique_ptr<PatchSession> current;
    std::unique_ptr<Pending> pending;
    // What plays once the offer is taken: silence, or this patch.
    bool silent = true;
    std::string lastText;
    std::string lastPath;
    // The audio thread's: a block was computed since Begin; the block's
    // messages as the engine takes them.
    std::atomic<bool> played{false};
    std::unique_ptr<MidiMessage[]> messages;
};

HostedRun::HostedRun() : impl(std::make_unique<Impl>()) {}

HostedRun::~HostedRun() = default;

void HostedRun::SetLogHandler(std::function<void(const LogLine&)> handler) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->handler = std::move(handler);
}

std::string HostedRun::Start(double rate, int maxBlock) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (!(rate >= kMinRate && rate <= kMaxRate)) {
        char why[160];
        std::snprintf(why, sizeof why, "the rate %.0f Hz is outside what Zun plays at (%.0f to %.0f Hz)", rate,
                      kMinRate, kMaxRate);
        return why;
    }
    impl->Stop();
    impl->rate = rate;
    impl->maxBlock = maxBlock;
    return impl->Begin();
}

std::string HostedRun::Play(const std::string& text, const std::string& documentPath) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->Play(text, documentPath);
}

std::string HostedRun::PlayFile(const std::string& path, std::string* text) {
    std::string read;
    if (int cause = ReadTextFile(path.c_str(), &read)) {
        if (text) text->clear();
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->Silence();
        return "cannot read " + path + ": " + FileCauseText(cause);
    }
    if (text) *text = read;
    return Play(read, path);
}

void HostedRun::Silence() {
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (impl->engine) impl->Silence();
}

void HostedRun::Restart() {
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (!impl->engine || !impl->played.load()) return;
    const std::string text = impl->lastText, path = impl->lastPath;
    impl->Stop();
    if (!impl->Begin().empty() || text.empty()) return;
    impl->Play(text, path);
}

void HostedRun::Process(float* out, int frames, const MidiEvent* events, int count) {
    if (frames <= 0) return;
    if (!impl->engine) {
        std::memset(out, 0, sizeof(float) * size_t(frames));
        return;
    }
    int taken = 0;
    for (int i = 0; i < count && taken < kMaxEvents; i++) {
        const MidiEvent& e = events[i];
        const int32_t frame = e.frame < 0 ? 0 : e.frame >= frames ? frames - 1 : e.frame;
        if (ReadMidiMessage(e.bytes, e.size, frame, &impl->messages[taken])) taken++;
    }
    impl->engine->Process(out, frames, impl->messages.get(), taken);
    impl->played.store(true, std::memory_order_relaxed);
}

bool HostedRun::HasWaiting() const { return impl->engine && impl->engine->HasWaiting(); }

void HostedRun::Collect() {
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (!impl->engine) return;
    impl->CollectTaken();
    impl->Drain();
}

}  // namespace zun
