// The block evaluator: a text without side effects run once per block of
// samples, each operation over the block's values, with the operations of
// the stack machine (expr_run.cpp) in the same order for every sample, so
// each value is bit for bit what the evaluator gives sample by sample.
//
// A text qualifies, when it is compiled, if it reads only constants, e, pi,
// the time t, the run's duration d and rate r, and linked inputs (each
// summed once per sample, as the evaluator does), and calls only the pure
// functions (expr/pure_ops.h). A draw (?, gnoise3d, gturb3d), a global, a
// table, a p-field asked up the caller chain, a folder input, a live control,
// the note's or key's values (n, i, k, a), the run's time g or v (which pulls
// the inputs again at every mention) keep a text on the evaluator's per-
// sample path. The code's stack machine has no jumps (cond evaluates all its
// arguments), so what each step reads and writes is known before the block.
#pragma once
#include <cstdint>

class ExprCompiler;
class Patch;
class SynthModule;

// Stack entries a block text may use, and distinct inputs it may read: the
// block's values live on the caller's stack, a block of doubles each.
constexpr int kBlockStackDepth = 8;
constexpr int kBlockInputSlots = 4;
// The longest block the evaluator takes (kBlockSize, engine/synth_module.h).
constexpr int kExprBlockMost = 128;

// Whether `code` can be run a block at a time.
bool ExprBlockPure(const uint8_t* code);
// The input slots a block text reads, each once, in the order it first
// reads them; answers how many (at most kBlockInputSlots).
int ExprBlockInputs(const uint8_t* code, uint8_t slots[kBlockInputSlots]);

// What a block text reads besides its constants.
struct ExprBlockSources {
    // The time at sample j: times[j] - timeOffset.
    const double* times = nullptr;
    double timeOffset = 0.0;
    // The module whose run gives d and r (as the evaluator finds them).
    const SynthModule* module = nullptr;
    // Writes SumInputs' value of input `slot` for n samples into out.
    void (*input)(void* context, int slot, double* out, int n) = nullptr;
    void* context = nullptr;
};

// Runs a code ExprBlockPure accepts over n samples (1 to kExprBlockMost)
// into out[0..n-1].
void ExprRunBlock(ExprCompiler& compiler, const uint8_t* code, const ExprBlockSources& sources, double* out, int n);

// The longest run ExprRunLong takes.
constexpr int kExprLongMost = 512;
// As ExprRunBlock over n values (1 to kExprLongMost) in one pass of the
// code: a text of the time alone evaluated at many times at once (a Hammer
// Bank's waveform at the phases of all its keys sounding). A text that reads
// inputs runs a block at a time, each block pulling its inputs.
void ExprRunLong(ExprCompiler& compiler, const uint8_t* code, const ExprBlockSources& sources, double* out, int n);

// The patch carrying the run's duration and rate for a module: its session's
// root patch, or its own patch without a session.
const Patch* ExprRootPatch(const SynthModule* module);
