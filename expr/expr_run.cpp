// The evaluator: a stack machine over the compiled byte code. It runs on the
// per-sample path, so it is one flat loop with one switch on the tag, reads
// operands in place and keeps all its state on the call's stack (it is
// re-entered whenever an input it reads runs expressions of its own).
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "engine/synth_run.h"
#include "expr/builtins.h"
#include "expr/expr_block.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/function_tables.h"
#include "expr/live_controls.h"
#include "expr/pure_ops.h"

using namespace zun_builtins;

namespace {

// The widest function (fbm) takes six arguments.
constexpr int kMaxArity = 6;
constexpr bool AritiesFit() {
    for (const auto& row : kOpTable.rows)
        if (row.arity > kMaxArity) return false;
    return true;
}
static_assert(AritiesFit(), "an operator takes more arguments than the padding holds");

double ReadConstant(const uint8_t* bytes) { return ReadCodeConstant(bytes); }

// The access mode of each table look-up.
int FTableModeOf(uint8_t op) {
    switch (op) {
        case kOpFTabW: return kFTableWrap;
        case kOpFTabP: return kFTableClamp;
        case kOpFTabI: return kFTableInterp;
        case kOpFTabIW: return kFTableInterp | kFTableWrap;
        case kOpFTabIP: return kFTableInterp | kFTableClamp;
        default: return 0;
    }
}

// The run a module computes in; a text run without a module uses the run
// of patches without a session.
SynthRun& RunOf(const SynthModule* module) { return module ? module->Run() : LooseRun(); }

}  // namespace

// The root patch carries the run's duration and rate; a patch without an
// editor stands in for its own root.
const Patch* ExprRootPatch(const SynthModule* module) {
    if (!module) return nullptr;
    if (PatchSession* editor = module->Session())
        if (Patch* root = editor->RootPatch()) return root;
    return module->GetPatch();
}

namespace {
// The size of an operand the short path reads (a p-field, an input, the
// time or a constant), or 0 for any other item.
int ShortOperandSize(const uint8_t* pc) {
    switch (pc[0]) {
        case kTagPField:
        case kTagInput: return kShortItemSize;
        case kTagValue:
            if (pc[1] == 't') return kShortItemSize;
            if (pc[1] == kValueConstant) return kConstantItemSize;
            return 0;
        default: return 0;
    }
}

double ShortOperand(SynthModule* m, const uint8_t* pc, double now) {
    switch (pc[0]) {
        case kTagPField: return m->caller ? m->caller->GetPField(pc[1]) : 0.0;
        case kTagInput: return m->SumInputs(pc[1], m->caller);
        default: return pc[1] == 't' ? now : ReadConstant(pc + 2);
    }
}
}  // namespace

bool ExprCompiler::IsShort(const uint8_t* code) {
    const int first = ShortOperandSize(code);
    if (first == 0) return false;
    const uint8_t* second = code + first;
    if (second[0] == kTagEnd) return true;
    const int secondSize = ShortOperandSize(second);
    if (secondSize == 0) return false;
    const uint8_t* opItem = second + secondSize;
    const uint8_t op = opItem[1];
    return opItem[0] == kTagOp && opItem[2] == kTagEnd &&
           (op == kOpMul || op == kOpAdd || op == kOpSub || op == kOpDiv);
}

double ExprCompiler::RunShort(SynthModule* module, const uint8_t* code) {
    // The time is read (before either operand, as always) only by a text
    // that names it.
    const int firstSize = code[0] == kTagValue && code[1] == kValueConstant ? kConstantItemSize : kShortItemSize;
    const bool usesTime = (code[0] == kTagValue && code[1] == 't') ||
                          (code[firstSize] == kTagValue && code[firstSize + 1] == 't');
    const double now = usesTime ? module->PatchTime() : 0.0;
    const double x = ShortOperand(module, code, now);
    const uint8_t* second = code + (code[0] == kTagValue && code[1] == kValueConstant ? kConstantItemSize
                                                                                      : kShortItemSize);
    if (second[0] == kTagEnd) return x;
    // An input named twice is evaluated once, as in the full evaluator.
    const bool sameInput = code[0] == kTagInput && second[0] == kTagInput && code[1] == second[1];
    const double y = sameInput ? x : ShortOperand(module, second, now);
    const uint8_t* opItem = second + (second[0] == kTagValue && second[1] == kValueConstant ? kConstantItemSize
                                                                                           : kShortItemSize);
    switch (opItem[1]) {
        case kOpMul: return x * y;
        case kOpAdd: return x + y;
        case kOpSub: return x - y;
        default: return y == 0.0 ? std::numeric_limits<double>::infinity() : x / y;
    }
}

double ExprCompiler::Run(SynthModule* module, const uint8_t* code) {
    double stack[kExprStackSize];
    int sp = 0;

    const double now = module ? module->PatchTime() : 0.0;

    // Within one run an input slot or folder input is evaluated once.
    uint64_t inputKnown = 0;
    double inputValue[64];
    // The folder memo is cleared when a text first names a folder input.
    bool folderMemoClear = false;
    uint64_t folderKnown[4];
    double folderValue[256];

    auto push = [&](double v) {
        if (sp < kExprStackSize) stack[sp++] = v;
    };

    const uint8_t* pc = code;
    for (;;) {
        switch (pc[0]) {
            case kTagEnd:
                return sp > 0 ? stack[sp - 1] : 0.0;

            case kTagValue: {
                const uint8_t var = pc[1];
                if (var == kValueConstant) {
                    push(ReadConstant(pc + 2));
                    pc += kConstantItemSize;
                    continue;
                }
                pc += kShortItemSize;
                switch (var) {
                    case '?': push(RunOf(module).Random().Uniform()); break;
                    case 'a': push(module ? module->GetKeyAmp() : 1.0); break;
                    case 'd': {
                        const Patch* root = ExprRootPatch(module);
                        push(root ? root->duration : 0.0);
                        break;
                    }
                    case 'e': push(kE); break;
                    case 'g': {
                        PatchSession* editor = module ? module->Session() : nullptr;
                        push(editor ? editor->Run().time : 0.0);
                        break;
                    }
                    case 'i': push(module ? module->GetEventIndex() : 0.0); break;
                    case 'k': push(module ? module->GetKeyNumber() : 0.0); break;
                    case 'n': push(module ? module->GetNoteTime() : 0.0); break;
                    case 'r': {
                        const Patch* root = ExprRootPatch(module);
                        push(root ? root->sampleRate : 0.0);
                        break;
                    }
                    case 't': push(now); break;
                    // Every v evaluates the sources again: it is not remembered.
                    case 'v': push(module ? module->SumInputs(-1, module->caller) : 0.0); break;
                    case kVarPi: push(kPi); break;
                    case kVarTwoPi: push(kTwoPi); break;
                    default: break;
                }
                continue;
            }

            case kTagInput: {
                const uint8_t slot = pc[1];
                pc += kShortItemSize;
                if (slot < 64 && (inputKnown >> slot) & 1) {
                    push(inputValue[slot]);
                    continue;
                }
                double v = module ? module->SumInputs(slot, module->caller) : 0.0;
                if (slot < 64) {
                    inputKnown |= uint64_t(1) << slot;
                    inputValue[slot] = v;
                }
                push(v);
                continue;
            }

            case kTagPField: {
                const uint8_t n = pc[1];
                pc += kShortItemSize;
                push(module && module->caller ? module->caller->GetPField(n) : 0.0);
                continue;
            }

            case kTagGlobal: {
                const uint8_t n = pc[1];
                pc += kShortItemSize;
                push(RunOf(module).globals[n]);
                continue;
            }

            case kTagControl:
                push(LiveControlValue(pc[1]));
                pc += kShortItemSize;
                continue;

            case kTagFolder: {
                const uint8_t n = pc[1];
                pc += kShortItemSize;
                if (!folderMemoClear) {
                    folderKnown[0] = folderKnown[1] = folderKnown[2] = folderKnown[3] = 0;
                    folderMemoClear = true;
                }
                uint64_t& word = folderKnown[n >> 6];
                const uint64_t bit = uint64_t(1) << (n & 63);
                if (!(word & bit)) {
                    double v = 0.0;
                    Patch* patch = module ? module->GetPatch() : nullptr;
                    if (SynthModule* first = patch ? patch->At(0) : nullptr) first->GetFolderInput(n, &v);
                    folderValue[n] = v;
                    word |= bit;
                }
                push(folderValue[n]);
                continue;
            }

            case kTagOp: {
                const uint8_t op = pc[1];
                pc += kShortItemSize;
                // The four arithmetic operators with both operands present,
                // which is nearly every operator a patch runs, go straight.
                if (op >= kOpMul && op <= kOpSub && op != kOpMod && sp >= 2) {
                    const double y = stack[--sp];
                    double& x = stack[sp - 1];
                    if (op == kOpMul)
                        x = x * y;
                    else if (op == kOpAdd)
                        x = x + y;
                    else if (op == kOpSub)
                        x = x - y;
                    else
                        x = y == 0.0 ? std::numeric_limits<double>::infinity() : x / y;
                    continue;
                }
                const int arity = kOpTable.rows[op].arity;
                if (arity == 0) continue;
                // Arguments in the order written: a[0] is the deepest. When
                // the stack holds too few, the missing deepest ones are 0.0.
                const int base = sp - arity;
                // No pointer may be formed before the stack's start, even
                // one that is never read through.
                double padded[kMaxArity];
                const double* a = padded;
                if (base >= 0)
                    a = stack + base;
                else
                    for (int i = 0; i < arity; i++) padded[i] = base + i >= 0 ? stack[base + i] : 0.0;
                const double x = a[0];
                const double y = arity > 1 ? a[1] : 0.0;
                double r = 0.0;
                if (!WithPureOp(*this, op, [&](auto fn) { r = fn(x, y, a); })) {
                    switch (op) {
                        case kOpGTurb3d:
                            RunOf(module).Draws().TakeGradientDraws();
                            r = GTurb3d(x, y, a[2]);
                            break;
                        case kOpGNoise3d:
                            RunOf(module).Draws().TakeGradientDraws();
                            r = GNoise3d(x, y, a[2]);
                            break;
                        case kOpFTab:
                        case kOpFTabW:
                        case kOpFTabP:
                        case kOpFTabI:
                        case kOpFTabIW:
                        case kOpFTabIP:
                            r = FTableValue(RunOf(module).tables, ToInt32(x), y, FTableModeOf(op));
                            break;
                        default: break;
                    }
                }
                sp = base < 0 ? 0 : base;
                stack[sp++] = r;
                continue;
            }

            default:
                // No tag the compiler writes; step over the byte.
                pc += 1;
                continue;
        }
    }
}
