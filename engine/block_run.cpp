// Samples a block at a time: the helpers the kinds that can do it share.
// Everything here gives, sample for sample, what the pull model gives; a
// module or input it cannot handle answers 0 and the run goes on sample by
// sample.
#include <cstring>
#include <limits>

#include "engine/patch.h"
#include "engine/synth_module.h"
#include "expr/expr_code.h"

namespace {
// Blocks nest as deep as modules pull each other; each level keeps a few
// blocks on the stack, so a deeper chain runs sample by sample.
constexpr int kMaxBlockDepth = 48;
thread_local int blockDepth = 0;

struct DepthGuard {
    bool ok;
    DepthGuard() : ok(blockDepth < kMaxBlockDepth) { blockDepth += 1; }
    ~DepthGuard() { blockDepth -= 1; }
};

int OperandSize(const uint8_t* item) {
    return item[0] == kTagValue && item[1] == kValueConstant ? kConstantItemSize : kShortItemSize;
}
}  // namespace

int SynthModule::PrepareBlock(SynthModule*, int) { return 0; }

void SynthModule::RunBlock(double* out, int n) {
    for (int j = 0; j < n; j++) out[j] = 0.0;
}

const double* SynthModule::BlockTimes() const { return patch ? patch->blockTimes : nullptr; }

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

void SynthModule::SumInputsBlock(int key, double* out, int n) {
    // The sum starts from 0.0 as SumInputs does (so a lone -0.0 becomes 0.0).
    for (int j = 0; j < n; j++) out[j] = 0.0;
    double part[kBlockSize];
    for (int i = 0; i < linkCount; i++) {
        const ModuleLink& link = links[i];
        if (key != -1 && link.key != key) continue;
        link.source->RunBlock(part, n);
        for (int j = 0; j < n; j++) out[j] += part[j];
    }
}

int SynthModule::PrepareParamBlock(const ExprParam& p, int most, uint64_t* read) {
    if (IsKept(p)) return most;
    if (!p.shortCode) return 0;
    const uint8_t* first = p.code;
    const uint8_t* second = first + OperandSize(first);
    int n = most;
    for (const uint8_t* item : {first, second}) {
        if (item[0] == kTagEnd) break;
        if (item[0] == kTagInput) {
            // An input named twice in one text is read once.
            if (item == second && first[0] == kTagInput && first[1] == second[1]) continue;
            n = PrepareSlotRead(item[1], n, read);
            if (n == 0) return 0;
        } else if (item[0] != kTagValue) {
            return 0;  // a p-field: its answer comes up the caller chain
        }
    }
    return n;
}

void SynthModule::ParamBlock(ExprParam& p, double* out, int n) {
    if (IsKept(p)) {
        for (int j = 0; j < n; j++) out[j] = p.value;
        return;
    }
    const double* times = BlockTimes();
    auto operand = [&](const uint8_t* item, double* to) {
        if (item[0] == kTagInput) {
            SumInputsBlock(item[1], to, n);
        } else if (item[1] == 't') {
            for (int j = 0; j < n; j++) to[j] = times[j];
        } else {
            const double c = ReadCodeConstant(item + 2);
            for (int j = 0; j < n; j++) to[j] = c;
        }
    };
    const uint8_t* first = p.code;
    const uint8_t* second = first + OperandSize(first);
    operand(first, out);
    if (second[0] != kTagEnd) {
        double y[kBlockSize];
        if (first[0] == kTagInput && second[0] == kTagInput && first[1] == second[1])
            std::memcpy(y, out, sizeof(double) * size_t(n));
        else
            operand(second, y);
        switch (second[OperandSize(second) + 1]) {
            case kOpMul:
                for (int j = 0; j < n; j++) out[j] = out[j] * y[j];
                break;
            case kOpAdd:
                for (int j = 0; j < n; j++) out[j] = out[j] + y[j];
                break;
            case kOpSub:
                for (int j = 0; j < n; j++) out[j] = out[j] - y[j];
                break;
            default:
                for (int j = 0; j < n; j++)
                    out[j] = y[j] == 0.0 ? std::numeric_limits<double>::infinity() : out[j] / y[j];
                break;
        }
    }
    p.value = out[n - 1];
}
