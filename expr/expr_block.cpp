#include "expr/expr_block.h"

#include <cstdint>

#include "engine/patch.h"
#include "expr/builtins.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/pure_ops.h"

namespace {
// What a stack entry holds over the block: one value for every sample (a
// constant, or an operation on constants only), or a value per sample:
// values[j], multiplied by scale[0] and then by scale[1] when `scales` says
// so. Those multiplications by constants are carried to the loop of the
// operation that takes the entry (or to a pass of their own), so that
// sin(t*2*pi) makes one pass over the block, not three; each value gets
// the same multiplications in the same order.
// Entries are made by Block and Constant alone: the stack's arrays are
// left unset, which a block's start pays for otherwise.
struct Entry {
    const double* values;  // none: `constant` at every sample
    double constant;
    int scales;
    double scale[2];
};
Entry Block(const double* values) {
    Entry e;
    e.values = values;
    e.constant = 0.0;
    e.scales = 0;
    return e;
}
Entry Constant(double c) {
    Entry e;
    e.values = nullptr;
    e.constant = c;
    e.scales = 0;
    return e;
}

// Calls body(at), where at(x) applies an entry's multiplications to x.
template <typename Body>
void WithScales(const Entry& e, Body body) {
    const double c0 = e.scale[0], c1 = e.scale[1];
    switch (e.scales) {
        case 0: body([](double x) { return x; }); break;
        case 1: body([c0](double x) { return x * c0; }); break;
        default: body([c0, c1](double x) { return x * c0 * c1; }); break;
    }
}

// The entry's values with its multiplications done, into `to` (which may
// be its own values).
Entry Settled(const Entry& e, double* to, int n) {
    if (!e.values || e.scales == 0) return e;
    const double* xs = e.values;
    WithScales(e, [&](auto at) {
        for (int j = 0; j < n; j++) to[j] = at(xs[j]);
    });
    return Block(to);
}

// Whether a variable byte is the same at every sample of a run, or is t.
bool BlockVariable(uint8_t var) {
    return var == 't' || var == 'd' || var == 'r' || var == 'e' || var == kVarPi || var == kVarTwoPi;
}

// out[j] = fn(x(j), y(j)) for the four mixes of constant and block operands.
template <typename Fn>
void Binary(Fn fn, const Entry& x, const Entry& y, double* out, int n) {
    const double* xs = x.values;
    const double* ys = y.values;
    if (xs && ys) {
        for (int j = 0; j < n; j++) out[j] = fn(xs[j], ys[j], nullptr);
    } else if (xs) {
        const double c = y.constant;
        for (int j = 0; j < n; j++) out[j] = fn(xs[j], c, nullptr);
    } else {
        const double c = x.constant;
        for (int j = 0; j < n; j++) out[j] = fn(c, ys[j], nullptr);
    }
}
}  // namespace

bool ExprBlockPure(const uint8_t* code) {
    int sp = 0;
    uint8_t slots[kBlockInputSlots];
    int inputs = 0;
    // The evaluator drops a value pushed on a full stack; the block's
    // stack is far smaller, so a text that deep is not taken at all.
    auto push = [&]() {
        if (sp < kExprStackSize) sp++;
        return sp <= kBlockStackDepth;
    };
    for (const uint8_t* pc = code;;) {
        switch (pc[0]) {
            case kTagEnd: return true;
            case kTagValue:
                if (pc[1] != kValueConstant && !BlockVariable(pc[1])) return false;
                if (!push()) return false;
                break;
            case kTagInput: {
                bool known = false;
                for (int i = 0; i < inputs; i++) known = known || slots[i] == pc[1];
                if (!known) {
                    if (inputs == kBlockInputSlots || pc[1] >= 64) return false;
                    slots[inputs++] = pc[1];
                }
                if (!push()) return false;
                break;
            }
            case kTagOp: {
                const int arity = kOpTable.rows[pc[1]].arity;
                if (arity == 0) break;  // no opcode: the evaluator steps over it
                if (!IsPureOp(pc[1])) return false;
                sp = (sp - arity < 0 ? 0 : sp - arity) + 1;
                break;
            }
            case kTagPField:
            case kTagGlobal:
            case kTagFolder:
            case kTagControl: return false;
            default: break;
        }
        pc += ExprItemSize(pc);
    }
}

int ExprBlockInputs(const uint8_t* code, uint8_t slots[kBlockInputSlots]) {
    int inputs = 0;
    for (const uint8_t* pc = code; pc[0] != kTagEnd; pc += ExprItemSize(pc)) {
        if (pc[0] != kTagInput) continue;
        bool known = false;
        for (int i = 0; i < inputs; i++) known = known || slots[i] == pc[1];
        if (!known && inputs < kBlockInputSlots) slots[inputs++] = pc[1];
    }
    return inputs;
}

namespace {
// ExprRunBlock over up to Most values. A run longer than a block reads no
// input (ExprRunLong sees to it), so it keeps no room for inputs.
template <int Most>
void RunBlockOf(ExprCompiler& compiler, const uint8_t* code, const ExprBlockSources& sources, double* out, int n) {
    constexpr bool kLong = Most > kExprBlockMost;
    // The entry at stack position k keeps its values in buffer k (position
    // 0's is `out` itself), in an input's buffer, or holds a constant; an
    // operation writes its result into the buffer of the position it leaves
    // it at, reading its arguments sample by sample before each write.
    double stackValues[kBlockStackDepth - 1][Most];
    double inputValues[kBlockInputSlots][kLong ? 1 : Most];
    uint8_t inputSlot[kBlockInputSlots];
    int inputs = 0;
    Entry stack[kBlockStackDepth];
    int sp = 0;
    auto buffer = [&](int position) { return position == 0 ? out : stackValues[position - 1]; };
    auto pushConstant = [&](double c) { stack[sp++] = Constant(c); };
    // Whether values live in the buffer of a position above `position`,
    // which the next push there overwrites: buffers 1, 2, ... are one array.
    auto above = [&](const double* values, int position) {
        const auto at = reinterpret_cast<uintptr_t>(values);
        return at >= reinterpret_cast<uintptr_t>(stackValues[position]) &&
               at < reinterpret_cast<uintptr_t>(stackValues[kBlockStackDepth - 1]);
    };

    for (const uint8_t* pc = code; pc[0] != kTagEnd; pc += ExprItemSize(pc)) {
        switch (pc[0]) {
            case kTagValue:
                switch (pc[1]) {
                    case kValueConstant: pushConstant(ReadCodeConstant(pc + 2)); break;
                    case 't': {
                        // Times read as they are when nothing is taken off
                        // them (x - 0.0 is x).
                        const double* times = sources.times;
                        const double offset = sources.timeOffset;
                        if (offset == 0.0) {
                            stack[sp++] = Block(times);
                            break;
                        }
                        double* values = buffer(sp);
                        for (int j = 0; j < n; j++) values[j] = times[j] - offset;
                        stack[sp++] = Block(values);
                        break;
                    }
                    case 'd':
                    case 'r': {
                        const Patch* root = ExprRootPatch(sources.module);
                        pushConstant(!root ? 0.0 : pc[1] == 'd' ? root->duration : root->sampleRate);
                        break;
                    }
                    case 'e': pushConstant(zun_builtins::kE); break;
                    case kVarPi: pushConstant(zun_builtins::kPi); break;
                    default: pushConstant(zun_builtins::kTwoPi); break;
                }
                break;
            case kTagInput: {
                if constexpr (!kLong) {
                    // Each input is summed once per sample, however often
                    // the text names it.
                    int i = 0;
                    while (i < inputs && inputSlot[i] != pc[1]) i++;
                    if (i == inputs) {
                        inputSlot[inputs++] = pc[1];
                        sources.input(sources.context, pc[1], inputValues[i], n);
                    }
                    stack[sp++] = Block(inputValues[i]);
                }
                break;
            }
            case kTagOp: {
                const uint8_t op = pc[1];
                const int arity = kOpTable.rows[op].arity;
                if (arity == 0) break;
                // As the evaluator: arguments in the order written, the
                // missing deepest ones 0.0 when the stack holds too few.
                const int base = sp - arity;
                Entry args[6];
                int blocks = 0;
                for (int i = 0; i < arity; i++) {
                    args[i] = base + i >= 0 ? stack[base + i] : Constant(0.0);
                    blocks += args[i].values ? 1 : 0;
                }
                const bool constant = blocks == 0;
                const int at = base < 0 ? 0 : base;
                double* result = buffer(at);
                // A block times a constant is carried to the entry's next
                // operation, while its values stay where no push reaches.
                if (op == kOpMul && arity == 2 && blocks == 1) {
                    Entry x = args[0].values ? args[0] : args[1];
                    if (x.scales < 2 && !above(x.values, at)) {
                        x.scale[x.scales++] = args[0].values ? args[1].constant : args[0].constant;
                        sp = at;
                        stack[sp++] = x;
                        break;
                    }
                }
                // Any other operation but one of a single argument takes its
                // blocks settled, each in its own position's buffer.
                if (arity > 1)
                    for (int i = 0; i < arity; i++)
                        if (args[i].values) args[i] = Settled(args[i], buffer(base + i), n);
                Entry made = Block(result);
                WithPureOp(compiler, op, [&](auto fn) {
                    if (constant) {
                        double a[6];
                        for (int i = 0; i < arity; i++) a[i] = args[i].constant;
                        made = Constant(fn(a[0], arity > 1 ? a[1] : 0.0, a));
                    } else if (arity == 1) {
                        const double* xs = args[0].values;
                        WithScales(args[0], [&](auto scaled) {
                            // Two values a turn: when fn is a call (sin),
                            // the loop's own steps are a good part of each.
                            int j = 0;
                            for (; j + 2 <= n; j += 2) {
                                result[j] = fn(scaled(xs[j]), 0.0, nullptr);
                                result[j + 1] = fn(scaled(xs[j + 1]), 0.0, nullptr);
                            }
                            if (j < n) result[j] = fn(scaled(xs[j]), 0.0, nullptr);
                        });
                    } else if (arity == 2) {
                        Binary(fn, args[0], args[1], result, n);
                    } else {
                        for (int j = 0; j < n; j++) {
                            double a[6];
                            for (int i = 0; i < arity; i++) a[i] = args[i].values ? args[i].values[j] : args[i].constant;
                            result[j] = fn(a[0], a[1], a);
                        }
                    }
                });
                sp = at;
                stack[sp++] = made;
                break;
            }
            default: break;
        }
    }
    const Entry last = sp > 0 ? Settled(stack[sp - 1], out, n) : Constant(0.0);
    if (last.values == out) return;
    if (last.values) {
        for (int j = 0; j < n; j++) out[j] = last.values[j];
    } else {
        for (int j = 0; j < n; j++) out[j] = last.constant;
    }
}
}  // namespace

void ExprRunBlock(ExprCompiler& compiler, const uint8_t* code, const ExprBlockSources& sources, double* out, int n) {
    RunBlockOf<kExprBlockMost>(compiler, code, sources, out, n);
}

void ExprRunLong(ExprCompiler& compiler, const uint8_t* code, const ExprBlockSources& sources, double* out, int n) {
    uint8_t slots[kBlockInputSlots];
    if (ExprBlockInputs(code, slots) == 0) {
        RunBlockOf<kExprLongMost>(compiler, code, sources, out, n);
        return;
    }
    // Inputs are pulled a block at a time.
    for (int start = 0; start < n; start += kExprBlockMost) {
        ExprBlockSources part = sources;
        part.times = sources.times + start;
        const int count = n - start < kExprBlockMost ? n - start : kExprBlockMost;
        RunBlockOf<kExprBlockMost>(compiler, code, part, out + start, count);
    }
}
