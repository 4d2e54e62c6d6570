#include "expr/expr_block.h"

#include "engine/patch.h"
#include "expr/builtins.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/pure_ops.h"

namespace {
// What a stack entry holds over the block: one value for every sample (a
// constant, or an operation on constants only), or a value per sample.
struct Entry {
    const double* values = nullptr;  // none: `constant` at every sample
    double constant = 0.0;
};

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

void ExprRunBlock(ExprCompiler& compiler, const uint8_t* code, const ExprBlockSources& sources, double* out, int n) {
    // The entry at stack position k keeps its values in buffer k (position
    // 0's is `out` itself), in an input's buffer, or holds a constant; an
    // operation writes its result into the buffer of the position it leaves
    // it at, reading its arguments sample by sample before each write.
    double stackValues[kBlockStackDepth - 1][kExprBlockMost];
    double inputValues[kBlockInputSlots][kExprBlockMost];
    uint8_t inputSlot[kBlockInputSlots];
    int inputs = 0;
    Entry stack[kBlockStackDepth];
    int sp = 0;
    auto buffer = [&](int position) { return position == 0 ? out : stackValues[position - 1]; };
    auto pushConstant = [&](double c) { stack[sp++] = Entry{nullptr, c}; };

    for (const uint8_t* pc = code; pc[0] != kTagEnd; pc += ExprItemSize(pc)) {
        switch (pc[0]) {
            case kTagValue:
                switch (pc[1]) {
                    case kValueConstant: pushConstant(ReadCodeConstant(pc + 2)); break;
                    case 't': {
                        double* values = buffer(sp);
                        const double* times = sources.times;
                        const double offset = sources.timeOffset;
                        for (int j = 0; j < n; j++) values[j] = times[j] - offset;
                        stack[sp++] = Entry{values, 0.0};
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
                // Each input is summed once per sample, however often the
                // text names it.
                int i = 0;
                while (i < inputs && inputSlot[i] != pc[1]) i++;
                if (i == inputs) {
                    inputSlot[inputs++] = pc[1];
                    sources.input(sources.context, pc[1], inputValues[i], n);
                }
                stack[sp++] = Entry{inputValues[i], 0.0};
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
                bool constant = true;
                for (int i = 0; i < arity; i++) {
                    args[i] = base + i >= 0 ? stack[base + i] : Entry{};
                    constant = constant && !args[i].values;
                }
                const int at = base < 0 ? 0 : base;
                double* result = buffer(at);
                Entry made{result, 0.0};
                WithPureOp(compiler, op, [&](auto fn) {
                    if (constant) {
                        double a[6];
                        for (int i = 0; i < arity; i++) a[i] = args[i].constant;
                        made = Entry{nullptr, fn(a[0], arity > 1 ? a[1] : 0.0, a)};
                    } else if (arity == 1) {
                        const double* xs = args[0].values;
                        for (int j = 0; j < n; j++) result[j] = fn(xs[j], 0.0, nullptr);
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
    const Entry last = sp > 0 ? stack[sp - 1] : Entry{};
    if (last.values == out) return;
    if (last.values) {
        for (int j = 0; j < n; j++) out[j] = last.values[j];
    } else {
        for (int j = 0; j < n; j++) out[j] = last.constant;
    }
}
