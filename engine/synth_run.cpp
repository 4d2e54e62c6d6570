#include "engine/synth_run.h"

#include "expr/expr_compiler.h"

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
    static const int32_t after = StateAfter(ExprCompiler::kGradientSeed, ExprCompiler::kGradientDraws);
    random.Seed(after);
    gradientsDrawn = true;
}

SynthRun::SynthRun(SessionDraws& d, RunLog* parentLog) : log(parentLog), draws(d) {}

SynthRun& LooseRun() {
    thread_local SessionDraws draws;
    thread_local SynthRun run(draws, nullptr);
    return run;
}
