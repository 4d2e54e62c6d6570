// What belongs to one synthesis run: the registries modules find each other
// through (function tables, hammer banks), the score carry, the global
// variables, the log and its error count, the Folder files being started.
// Modules reach their run through their root patch's session
// (SynthModule::Run), so two runs in two threads share nothing but
// read-only tables.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_log.h"
#include "engine/run_memory.h"
#include "engine/runtime.h"
#include "expr/function_tables.h"

struct HammerVoice;
class FolderFiles;

constexpr int kGlobalCount = 256;
constexpr int kHammerBankCount = 64;
// The carry memory behind "." and "+" of scores: one value per field 0..15.
constexpr int kCarryFields = 16;

// What the runs of one session share: the generator they go on drawing
// from. A new session starts where a new program started: the generator's
// state after the value-noise tables' draws, gradient draws not yet taken.
struct SessionDraws {
    SessionDraws();
    RandomGenerator random;
    // The gradient-noise table is drawn from the generator reseeded at 665;
    // the first gradient noise a session computes leaves its generator
    // where those draws left it, as it did when each program drew the table
    // itself.
    bool gradientsDrawn = false;
    void TakeGradientDraws();
};

class SynthModule;
class PatchSession;
class SoundStream;

class SynthRun {
public:
    enum State : int32_t { Idle = 0, Synthesizing = 1, Failed = 3 };

    // A run drawing from `draws`, its log forwarding to `parentLog`.
    SynthRun(SessionDraws& draws, RunLog* parentLog);
    ~SynthRun();
    SynthRun(const SynthRun&) = delete;
    SynthRun& operator=(const SynthRun&) = delete;

    RandomGenerator& Random() { return draws.random; }
    SessionDraws& Draws() { return draws; }

    // Function tables by number, entered by Function Table modules at start.
    FunctionTable tables[kFunctionTableCount];
    // The voice arrays of the running banks, by bank number; empty slots
    // are none.
    HammerVoice* hammerBanks[kHammerBankCount] = {};
    // Strikes and releases of any bank so far: a bank whose keys were left
    // alone since its last block knows which of them sound.
    uint64_t hammerStrikes = 0;
    // The carry of every score statement and every CSound Score of the run.
    double scoreCarry[kCarryFields] = {};
    // g0..g255.
    double globals[kGlobalCount] = {};
    // The Folder files being started, outermost first: a file met again
    // while its own start is still going would nest without end.
    std::vector<std::string> openFolderFiles;
    // The Folder files parsed in this run, kept for the Folders of later
    // notes (scores/folder_files.h); made when first asked for, emptied
    // when the run ends.
    FolderFiles& ParsedFolderFiles();
    void ForgetFolderFiles();
    // The run's lines; its error count says whether the run failed.
    RunLog log;
    // An error stopped the run (AbortSynth).
    bool aborted = false;
    // A stop asked for from outside (Abort, a signal) ended the run early.
    bool stopped = false;

    // What the run has taken as it grew, against its limit; the run's
    // number among all runs, so that a module knows the run it claimed from.
    RunMemory memory;
    const uint64_t serial;
    // Counts `bytes` that `who` is about to take for `what` (count of them,
    // or -1 for one thing named in `what`) against the run's budget. Past
    // the budget the run stops at once: RunMemoryExceeded unwinds to the
    // run's guard with the line that says so.
    void Claim(const SynthModule* who, uint64_t bytes, const char* what, int64_t count = -1);
    // Gives back bytes claimed earlier in this run.
    void Release(uint64_t bytes) { memory.used -= bytes < memory.used ? bytes : memory.used; }

    // Whether a stop was asked for; set from any thread.
    bool StopAsked() const { return stopFlag && stopFlag->load(std::memory_order_relaxed); }
    // The long loops of a run's start (note generation, table fills, bank
    // copies, folder loads) call this: a stop asked for leaves the start at
    // once (RunStopRequested unwinds to the run's guard). Now and then it
    // lets the session's poll run (a window answers its events there, its
    // Abort among them).
    void CheckStop() {
        if (startPoll && ++checks % 64 == 0) PollDuringStart();
        if (StopAsked()) throw RunStopRequested{};
    }
    // Called from the start phase at most every 50 ms; none: never.
    void (*startPoll)(void*) = nullptr;
    void* startPollContext = nullptr;

    // The clock of the run: where it stands, in samples and seconds.
    State state = Idle;
    SynthModule* outputModule = nullptr;
    double time = 0.0;
    double secondsPerSample = 0.0;
    int32_t totalSamples = 0;
    int32_t sampleCounter = 0;
    // After a block could not be made, samples are pulled one by one up to
    // here before blocks are tried again.
    int32_t blockRetryAt = 0;
    // How many samples of the run were computed a block at a time.
    int32_t blockSampleCount = 0;
    // The slices: the clock they are read from, how long each may take.
    int64_t (*clock)() = &ClockMs;
    int64_t sliceMs = 500;
    int64_t startClock = 0;
    int64_t lastProgressClock = 0;
    // Where the clock is read next within a slice, and how many samples
    // apart the reads are: fewer when samples are cheap, every sample when
    // one costs a millisecond or more.
    bool clockReads = false;
    int32_t nextClockRead = 0;
    int32_t clockStride = 1;
    int64_t lastClockRead = 0;
    // The flag a stop is asked for through (PatchSession::RequestStop).
    const std::atomic<bool>* stopFlag = nullptr;
    // The session's sample tap (PatchSession::sampleTap).
    double* sampleTap = nullptr;
    int32_t sampleTapSize = 0;

    // The driver. Start begins computing the session's root patch into its
    // current stream (0, or non-zero when the run cannot start); each Step
    // computes one slice, and the run ends by itself after its last sample.
    int Start(PatchSession& session);
    void Step();
    // Computes and writes the next samples as one block, when the patch
    // allows it; answers how many (0: the next sample is to be pulled on
    // its own).
    int32_t StepBlock();
    // Computes the next samples, at most n, into out (they go to the stream
    // as well); answers how many and ends the run after its last sample.
    int32_t ComputeInto(double* out, int32_t n);
    // Ends the run at once: the stream is closed, every module ended.
    void End();
    // An error met while computing: the next step ends the run as failed.
    void Abort();

private:
    void PollDuringStart();
    uint32_t checks = 0;
    int64_t lastPoll = 0;
    // Computes samples until `end`, or until the slice that began at
    // sliceStart (-1: no slice) is used up.
    void ComputeUntil(int32_t end, int64_t sliceStart);
    // Hands n computed samples to the tap, the caller's buffer and the
    // stream.
    void Deliver(const double* x, int32_t n);

    PatchSession* session = nullptr;
    SoundStream* stream = nullptr;
    std::unique_ptr<FolderFiles> folderFiles;
    // Where ComputeInto puts the samples; the end blocks may reach.
    double* deliverTo = nullptr;
    int32_t computeEnd = 0;
    SessionDraws& draws;
};

// The run of patches that belong to no session (a patch a test or a tool
// drives by hand). Such patches all share it, in the thread that made them.
SynthRun& LooseRun();
