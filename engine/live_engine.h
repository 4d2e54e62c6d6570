// The engine side of a live run: a run of a session's patch computed one
// device period at a time, in blocks, with the MIDI messages of the period
// applied at their frames between the blocks. Process is called on the
// audio thread; in the steady state it allocates nothing, takes no lock,
// writes no file and formats no text: the samples to record and the log
// lines go to rings that another thread empties (Drain).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_log.h"
#include "expr/live_controls.h"
#include "engine/midi_message.h"
#include "engine/spsc_ring.h"
#include "engine/synth_run.h"

class PatchSession;
class OutModule;
class SynthModule;
struct ExprParam;

// The settings a live run starts with.
struct LiveSettings {
    double rate = 48000.0;
    // The longest period the device will ask for; longer ones are computed
    // in pieces of this size.
    int maxPeriod = 4096;
    // 0: without end (as long as the run's sample clock reaches).
    double seconds = 0.0;
    // Samples the recording ring holds (the writer thread empties it).
    size_t recordRing = 0;
};

// A run the live engine plays: its session and what its Output module held
// before the live run took it over.
struct LiveSlot {
    PatchSession* session = nullptr;
    OutModule* out = nullptr;
    double savedDuration = 0.0;
    double savedRate = 0.0;
    int32_t savedKind = 0;
};

// A change to the patch while it plays, made ready off the audio thread and
// taken by it at the start of a period: either a new run that replaces the
// one playing (its keys fade out over that period) or settings handed over
// in place (each live setting trades places with its new form, so nothing
// is allocated or freed on the audio thread).
struct LiveChange {
    LiveSlot next;  // a run started by LiveEngine::Prepare, or none
    // A change made ready for a program change: the program it plays.
    int program = -1;
    struct Swap {
        SynthModule* module = nullptr;
        ExprParam* live = nullptr;
        ExprParam* fresh = nullptr;
    };
    std::vector<Swap> swaps;
    // The new run fades in while the old one fades out; a run that replaces
    // silence (nothing played yet) starts at full level at once.
    bool crossfade = true;
    // Filled by the audio thread: the run `next` replaced, to be ended
    // (LiveEngine::Retire) off the audio thread.
    LiveSlot retired;
};

// One line of the log, as the audio thread hands it over.
struct LiveLogLine {
    LogSeverity severity = LogSeverity::Message;
    char text[256] = {};
};

class LiveEngine {
public:
    explicit LiveEngine(PatchSession& session);
    ~LiveEngine();
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    // Starts the run (not on the audio thread): "" or why it cannot. The
    // run's log goes to the log ring until End.
    std::string Begin(const LiveSettings& settings);
    // The audio thread: computes `frames` samples into out (silence once the
    // run is over), applying `midi` (in frame order) at the frames they
    // belong at.
    void Process(float* out, int frames, const MidiMessage* midi, int count);
    // Ends the run (not on the audio thread, once the device stopped); the
    // log goes back to the session's own sink. A change offered and not
    // taken stays with its owner (Pending).
    void End();

    // Changes while playing (not on the audio thread). Prepare starts a run
    // of `next` as Begin does, to be offered in a change: "" or why not.
    std::string Prepare(PatchSession& next, LiveSlot* slot);
    // Ends a run that played (or was prepared and never played) and gives
    // its Output module its settings back.
    static void Retire(const LiveSlot& slot);
    // Hands a change to the audio thread, which takes it at the start of its
    // next period: false while another one is on its way.
    bool Offer(LiveChange* change);
    // The change the audio thread has taken since, or none; it belongs to
    // the caller again (retired filled in).
    LiveChange* Taken();
    // The change offered and not yet taken, or none.
    LiveChange* Pending() const { return offered.load(std::memory_order_acquire); }
    // Takes back a change offered and not yet taken: false when the audio
    // thread took it first (Taken then answers it).
    bool Withdraw(LiveChange* change) {
        return offered.compare_exchange_strong(change, nullptr, std::memory_order_acq_rel);
    }
    // The audio thread: a taken change or log lines wait for the thread
    // that calls Taken and Drain.
    bool HasWaiting() const { return taken.load(std::memory_order_acquire) || !logLines.Empty(); }

    // Programs: patches a MIDI program change (any channel) switches to,
    // program n playing patch n+1. Begin plays program 0. A change made
    // ready for a program (its `next` a prepared run) is taken by the
    // audio thread at the start of the period after the program change
    // asks for it, and handed back as an offered one is (Taken).
    static constexpr int kPrograms = 128;
    // How many programs there are (before Begin); 1: program changes do
    // nothing.
    void SetPrograms(int count) { programs = count < 1 ? 1 : count > kPrograms ? kPrograms : count; }
    // False when program's change is already there.
    bool Ready(int program, LiveChange* change);
    // Takes back a change made ready and not taken: false if it was taken.
    bool Withdraw(int program, LiveChange* change);

    // Another thread: hands the log lines waiting to `sink` and the recorded
    // samples waiting to `record` (either may be empty).
    template <typename LogFn, typename RecordFn>
    void Drain(LogFn&& sink, RecordFn&& record) {
        LiveLogLine line;
        while (logLines.Pop(&line)) sink(line);
        float chunk[1024];
        size_t n;
        while (recording && (n = recording->PopMany(chunk, 1024)) > 0) record(chunk, n);
    }

    // What the audio thread measures, read from any thread.
    struct Measures {
        double load = 0.0;      // the last period's computing time over its length
        double peakLoad = 0.0;  // the highest since Begin
        double meanLoad = 0.0;  // computing time since Begin over the time played
        int64_t frames = 0;     // played since Begin
        int keysSounding = 0;
        bool ended = false;     // the run is over (its length reached, or an error)
        int64_t recordDropped = 0;  // samples the recording ring had no room for
        int64_t logDropped = 0;
        int64_t overruns = 0;  // periods that took their whole time or more to compute
        int program = 0;       // the program playing
        double level = 0.0;    // the output's peak over the last tenth of a second
    };
    Measures Measure() const;
    // A period computed in this share of its time or more overran: the
    // device waited for it.
    static constexpr double kOverrun = 1.0;
    // The highest load of the periods that overran since the last call.
    double TakeOverrunPeak() { return overrunPeak.exchange(0.0, std::memory_order_relaxed); }
    // The frame (counted from Begin) at which the first note-on was applied,
    // and the first frame after it that was not silent: -1 until then. For
    // latency measurement.
    int64_t FirstNoteFrame() const { return firstNoteFrame.load(); }
    int64_t FirstSoundFrame() const { return firstSoundFrame.load(); }

    double Rate() const { return rate; }
    // Whether the run playing has a Hammer Bank for MIDI notes to strike
    // (not on the audio thread's time: before it starts, or to show).
    bool PlaysKeys() const;

private:
    // Applies the change offered, if any, and answers it (to be handed
    // back once the period is done); none when there was none.
    LiveChange* TakeChange();
    LiveChange* TakeProgram();
    void StrikeAgain();
    void Apply(const MidiMessage& m);
    void HoldPeak(const float* output, int n);
    void ReleaseKey(int bank, int key);
    void ReleaseHeld(int channel);
    void ReleaseAll(int bank);
    void ResetControllers(int channel);
    void KeepVoiceLimit();
    int CountKeys() const;
    static void LogSinkToRing(LogSeverity severity, const char* text, void* context);

    // The session the engine was made for, and the one playing now.
    PatchSession* home = nullptr;
    LiveSlot slot;
    PatchSession* session = nullptr;
    OutModule* out = nullptr;
    double rate = 48000.0;
    double seconds = 0.0;
    int capacity = 0;
    std::unique_ptr<double[]> computed;
    std::unique_ptr<float[]> fadeOut;
    std::atomic<LiveChange*> offered{nullptr};
    std::atomic<LiveChange*> taken{nullptr};
    std::atomic<LiveChange*> ready[kPrograms] = {};
    int programs = 1;
    int program = 0;
    int wantedProgram = -1;
    LiveControls controls;
    bool pedal[16] = {};
    // Keys whose note-off came while their channel's pedal was down; keys
    // down now, and the velocity each was last struck with: a new run that
    // replaces the one playing strikes them again.
    bool held[16][128] = {};
    bool down[16][128] = {};
    uint8_t velocity[16][128] = {};
    // When MIDI last struck each key of each bank (counting strikes; 0:
    // not since the run began, or released for the polyphony limit).
    uint64_t struckAt[kHammerBankCount][128] = {};
    uint64_t strikeCount = 0;
    SpscRing<LiveLogLine> logLines{256};
    std::unique_ptr<SpscRing<float>> recording;
    bool running = false;

    std::atomic<double> load{0.0};
    std::atomic<double> peakLoad{0.0};
    std::atomic<double> busySeconds{0.0};
    std::atomic<int64_t> frames{0};
    std::atomic<int> keysSounding{0};
    std::atomic<bool> ended{false};
    std::atomic<int64_t> recordDropped{0};
    std::atomic<int64_t> logDropped{0};
    std::atomic<int64_t> overruns{0};
    std::atomic<double> overrunPeak{0.0};
    std::atomic<int> programPlaying{0};
    // The output's peak, held for a tenth of a second (the audio thread's).
    float heldPeak = 0.0f;
    int64_t heldFor = 0;
    std::atomic<float> level{0.0f};
    std::atomic<int64_t> firstNoteFrame{-1};
    std::atomic<int64_t> firstSoundFrame{-1};
};
