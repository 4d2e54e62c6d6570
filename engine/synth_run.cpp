/*
 * Keeps a run's shared state: a random generator started past the draws the compiler's noise and
 * gradient tables take, a serial number per run, folder files parsed on demand, and a memory
 * budget that throws once passed. LooseRun gives each thread one run for patches without a
 * session.
 */
#include "engine/synth_run.h"

#include <cinttypes>
#include <cstdio>

#include "engine/module_names.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "scores/folder_files.h"

namespace {
// The generator's state after n draws from `seed`.
int32_t StateAfter(int32_t seed, int n) {
    RandomGenerator g(seed);
    for (int i = 0; i < n; i++) g.Long();
    return g.State();
}
}  // namespace

SessionDraws::SessionDraws() : random(StateAfter(1, ExprCompiler::kNoiseTableDraws)) {}

void SessionDraws::TakeGradientDraws() {
    if (gradientsDrawn) return;
    // Static, so these draws are computed once per program; gradientsDrawn keeps a second call
    // from resetting draws made since.
    static const int32_t after = StateAfter(ExprCompiler::kGradientSeed, ExprCompiler::kGradientDraws);
    random.Seed(after);
    gradientsDrawn = true;
}

namespace {
std::atomic<uint64_t> runSerials{0};
}  // namespace

// ++runSerials gives the first run serial 1 and each later run a new one, which claimedRun
// compares against.
SynthRun::SynthRun(SessionDraws& d, RunLog* parentLog) : log(parentLog), serial(++runSerials), draws(d) {}

SynthRun::~SynthRun() = default;

FolderFiles& SynthRun::ParsedFolderFiles() {
    if (!folderFiles) folderFiles = std::make_unique<FolderFiles>();
    return *folderFiles;
}

void SynthRun::ForgetFolderFiles() {
    if (folderFiles) Release(folderFiles->Clear());
}

void SynthRun::Claim(const SynthModule* who, uint64_t bytes, const char* what, int64_t count) {
    // Testing bytes <= limit first keeps limit - bytes from wrapping; with limit 100 and used 90,
    // 10 bytes pass and 11 throw.
    if (bytes <= memory.limit && memory.used <= memory.limit - bytes) {
        memory.used += bytes;
        if (memory.used > memory.peak) memory.peak = memory.used;
        return;
    }
    char asked[96];
    if (count >= 0)
        std::snprintf(asked, sizeof asked, "%" PRId64 " %s need", count, what);
    else
        std::snprintf(asked, sizeof asked, "%s needs", what);
    std::string line = (who ? ShownModuleName(who) : std::string("The run")) + ": " + asked + " " + FormatBytes(bytes);
    if (memory.used > 0) line += " more than the " + FormatBytes(memory.used) + " in use";
    line += "; the run's memory limit is " + FormatBytes(memory.limit) + " (" + memory.limitSource + ")";
    throw RunMemoryExceeded(std::move(line));
}

void SynthRun::PollDuringStart() {
    constexpr int64_t kPollEveryMs = 50;
    const int64_t now = clock();
    if (now - lastPoll < kPollEveryMs) return;
    lastPoll = now;
    startPoll(startPollContext);
}

SynthRun& LooseRun() {
    thread_local SessionDraws draws;
    // Each thread builds its own draws and run on its first call.
    thread_local SynthRun run(draws, nullptr);
    return run;
}
