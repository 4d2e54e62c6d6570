// What belongs to one synthesis run: the registries modules find each other
// through (function tables, hammer banks), the score carry, the global
// variables, the log and its error count, the Folder files being started.
// Modules reach their run through their root patch's session
// (SynthModule::Run), so two runs in two threads share nothing but
// read-only tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_log.h"
#include "engine/runtime.h"
#include "expr/function_tables.h"

struct HammerVoice;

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

class SynthRun {
public:
    // A run drawing from `draws`, its log forwarding to `parentLog`.
    SynthRun(SessionDraws& draws, RunLog* parentLog);
    SynthRun(const SynthRun&) = delete;
    SynthRun& operator=(const SynthRun&) = delete;

    RandomGenerator& Random() { return draws.random; }
    SessionDraws& Draws() { return draws; }

    // Function tables by number, entered by Function Table modules at start.
    FunctionTable tables[kFunctionTableCount];
    // The voice arrays of the running banks, by bank number; empty slots
    // are none.
    HammerVoice* hammerBanks[kHammerBankCount] = {};
    // The carry of every score statement and every CSound Score of the run.
    double scoreCarry[kCarryFields] = {};
    // g0..g255.
    double globals[kGlobalCount] = {};
    // The Folder files being started, outermost first: a file met again
    // while its own start is still going would nest without end.
    std::vector<std::string> openFolderFiles;
    // The run's lines; its error count says whether the run failed.
    RunLog log;
    // An error stopped the run (AbortSynth).
    bool aborted = false;

private:
    SessionDraws& draws;
};

// The run of patches that belong to no session (a patch a test or a tool
// drives by hand). Such patches all share it, in the thread that made them.
SynthRun& LooseRun();
