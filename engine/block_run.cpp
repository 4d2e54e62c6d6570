// Samples a block at a time: the helpers the kinds that can do it share.
// Everything here gives, sample for sample, what the pull model gives; a
// module or input it cannot handle answers 0 and the run goes on sample by
// sample.
#include <cstring>
#include <limits>

#include "engine/patch.h"
#include "engine/synth_module.h"
#include "engine/wide_loops.h"
#include "expr/expr_block.h"
#include "expr/expr_code.h"

namespace {
// Blocks nest as deep as modules pull each other; each level keeps a few
// blocks on the stack, so a deeper chain runs sample by sample. 24 levels of
// 128 samples take the stack 48 levels of 64 took (a few hundred KB at
// most, within an audio thread's).
constexpr int kMaxBlockDepth = 24;
thread_local int blockDepth = 0;

struct DepthGuard {
    bool ok;
    DepthGuard() : ok(blockDepth < kMaxBlockDepth) { blockDepth += 1; }
    ~DepthGuard() { blockDepth -= 1; }
};
}  // namespace

int SynthModule::PrepareBlock(SynthModule*, int) { return 0; }

void SynthModule::RunBlock(double* out, int n) {
    for (int j = 0; j < n; j++) out[j] = 0.0;
}

BlockClock SynthModule::Clock() const {
    if (!patch) return {};
    return {patch->blockTimes, patch->blockTimeOffset};
}

int SynthModule::PrepareInputBlock(int key, int most) {
    DepthGuard guard;
    if (!guard.ok) return 0;
    int n = most;
    for (int i = 0; i < linkCount && n > 0; i++) {
        const ModuleLink& link = links[i];
        if (key != -1 && link.key != key) continue;
        SynthModule* source = link.source;
        // A missing source logs on every sample; a source read elsewhere too
        // is pulled more than once per sample.
        if (!source || source->uses != 1 || source->patch != patch) return 0;
        n = source->PrepareBlock(this, n);
    }
    return n;
}

int SynthModule::PrepareSlotRead(int key, int most, uint64_t* read) {
    if (key < 0 || key >= 64) return 0;
    const uint64_t bit = uint64_t(1) << key;
    if (*read & bit) return 0;
    *read |= bit;
    return PrepareInputBlock(key, most);
}

ZUN_WIDE_LOOPS int SynthModule::SumInputsBlock(int key, double* out, int n) {
    // The sources' blocks in link order: ((0.0 + a) + b) + c. A sum of two
    // or more is never -0.0, so the reader's 0.0 + leaves it as it is.
    double part[kBlockSize];
    int sources = 0;
    for (int i = 0; i < linkCount; i++) {
        const ModuleLink& link = links[i];
        if (key != -1 && link.key != key) continue;
        link.source->RunBlock(sources == 0 ? out : part, n);
        if (sources == 1)
            for (int j = 0; j < n; j++) out[j] = (0.0 + out[j]) + part[j];
        else if (sources > 1)
            AddBlock(out, part, n);
        sources += 1;
    }
    if (sources == 0)
        for (int j = 0; j < n; j++) out[j] = 0.0;
    return sources;
}

int SynthModule::PrepareParamBlock(const ExprParam& p, int most, uint64_t* read) {
    if (IsKept(p)) return most;
    if (!p.blockCode) return 0;
    // The inputs in the order the text first reads them; one named twice
    // in one text is read once.
    uint8_t slots[kBlockInputSlots];
    const int inputs = ExprBlockInputs(p.code, slots);
    int n = most;
    for (int i = 0; i < inputs && n > 0; i++) n = PrepareSlotRead(slots[i], n, read);
    return n;
}

int SynthModule::PrepareReads(std::initializer_list<const ExprParam*> params, int slot, int most) {
    uint64_t read = 0;
    int n = most;
    for (const ExprParam* p : params)
        if (n > 0) n = PrepareParamBlock(*p, n, &read);
    if (n > 0 && slot >= 0) n = PrepareSlotRead(slot, n, &read);
    return n;
}

namespace {
// out[j] = x(j) op y(j), as the short path computes it.
template <typename X, typename Y>
[[gnu::always_inline]] inline void Combine(uint8_t op, X x, Y y, double* out, int n) {
    switch (op) {
        case kOpMul:
            EverySample(n, [&](int j) ZUN_INLINE_LOOP { out[j] = x(j) * y(j); });
            break;
        case kOpAdd:
            for (int j = 0; j < n; j++) out[j] = x(j) + y(j);
            break;
        case kOpSub:
            for (int j = 0; j < n; j++) out[j] = x(j) - y(j);
            break;
        default:
            for (int j = 0; j < n; j++) {
                const double d = y(j);
                out[j] = d == 0.0 ? std::numeric_limits<double>::infinity() : x(j) / d;
            }
            break;
    }
}
}  // namespace

void SynthModule::ParamBlock(ExprParam& p, double* out, int n) { ParamBlockAt(p, Clock(), out, n); }

ZUN_WIDE_LOOPS void SynthModule::ParamBlockAt(ExprParam& p, BlockClock clock, double* out, int n) {
    if (IsKept(p)) {
        for (int j = 0; j < n; j++) out[j] = p.value;
        return;
    }
    if (!p.shortCode) {
        ExprBlockSources sources;
        sources.times = clock.times;
        sources.timeOffset = clock.offset;
        sources.module = this;
        sources.context = this;
        sources.input = [](void* context, int slot, double* values, int count) {
            static_cast<SynthModule*>(context)->SumInputsBlock(slot, values, count);
            for (int j = 0; j < count; j++) values[j] = 0.0 + values[j];
        };
        ExprRunBlock(Compiler(), p.code, sources, out, n);
        p.value = out[n - 1];
        return;
    }
    // The short shapes (one operand, or two and an operator) in one pass.
    // Calls body(at) with at(j) the operand's value at sample j: a constant
    // in a register, the times, or the inputs' block computed into `values`.
    auto withOperand = [&](const uint8_t* item, double* values, auto body) ZUN_INLINE_LOOP {
        if (item[0] == kTagInput) {
            SumInputsBlock(item[1], values, n);
            body([values](int j) { return 0.0 + values[j]; });
        } else if (item[1] == 't') {
            body([clock](int j) { return clock[j]; });
        } else {
            const double c = ReadCodeConstant(item + 2);
            body([c](int) { return c; });
        }
    };
    const uint8_t* first = p.code;
    const uint8_t* second = first + ExprItemSize(first);
    double y[kBlockSize];
    withOperand(first, out, [&](auto x) ZUN_INLINE_LOOP {
        if (second[0] == kTagEnd) {
            for (int j = 0; j < n; j++) out[j] = x(j);
            return;
        }
        const uint8_t op = second[ExprItemSize(second) + 1];
        // An input named twice is read once.
        if (first[0] == kTagInput && second[0] == kTagInput && first[1] == second[1]) {
            Combine(op, x, x, out, n);
            return;
        }
        withOperand(second, y, [&](auto yAt) ZUN_INLINE_LOOP { Combine(op, x, yAt, out, n); });
    });
    p.value = out[n - 1];
}

static_assert(kBlockSize <= kExprBlockMost, "the block evaluator's buffers hold a block");
