// The expression compiler: text to postfix byte code in one pass, with a
// pending-operator stack per parenthesis level. Characters it does not
// understand are skipped without a word, and only parentheses can make it
// fail; the module that sets the text reports a failure with its reason.
#include "expr/expr_compiler.h"

#include <bit>
#include <cstring>

#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_code.h"
#include "expr/live_controls.h"

namespace {

// Names of functions and word operators, and the two named constants.
enum NameKind : uint8_t { kNameOp, kNamePi, kNameTwoPi };
struct NameRow {
    const char* name;
    NameKind kind;
    uint8_t op;
};

const NameRow nameTable[] = {
    {"int", kNameOp, kOpInt},         {"sqrt", kNameOp, kOpSqrt},       {"log", kNameOp, kOpLog},
    {"log10", kNameOp, kOpLog10},     {"abs", kNameOp, kOpAbs},         {"fabs", kNameOp, kOpAbs},
    {"sign", kNameOp, kOpSign},       {"exp", kNameOp, kOpExp},         {"cos", kNameOp, kOpCos},
    {"sin", kNameOp, kOpSin},         {"tan", kNameOp, kOpTan},         {"acos", kNameOp, kOpAcos},
    {"asin", kNameOp, kOpAsin},       {"atan", kNameOp, kOpAtan},       {"cosh", kNameOp, kOpCosh},
    {"sinh", kNameOp, kOpSinh},       {"tanh", kNameOp, kOpTanh},       {"sin2", kNameOp, kOpSin2},
    {"cos2", kNameOp, kOpCos2},       {"sin3", kNameOp, kOpSin3},       {"cos3", kNameOp, kOpCos3},
    {"mand", kNameOp, kOpMand},       {"mandel", kNameOp, kOpMand},     {"manc", kNameOp, kOpManc},
    {"mcpm", kNameOp, kOpManc},       {"man3", kNameOp, kOpMan3},       {"julia", kNameOp, kOpJulia},
    {"noise", kNameOp, kOpNoise},     {"turb", kNameOp, kOpTurb},       {"noise3d", kNameOp, kOpNoise3d},
    {"turb3d", kNameOp, kOpTurb3d},   {"dragon", kNameOp, kOpDragon},   {"fbm", kNameOp, kOpFbm},
    {"gturb3d", kNameOp, kOpGTurb3d}, {"gnoise3d", kNameOp, kOpGNoise3d}, {"cond", kNameOp, kOpCond},
    {"angle", kNameOp, kOpAngle},     {"dist", kNameOp, kOpDist},       {"distance", kNameOp, kOpDist},
    {"fib", kNameOp, kOpFib},         {"prime", kNameOp, kOpPrime},     {"cpspch", kNameOp, kOpCpsPch},
    {"cpsoct", kNameOp, kOpCpsOct},   {"octpch", kNameOp, kOpOctPch},   {"octcps", kNameOp, kOpOctCps},
    {"pchoct", kNameOp, kOpPchOct},   {"octmidi", kNameOp, kOpOctMidi}, {"cpsmidi", kNameOp, kOpCpsMidi},
    {"ftab", kNameOp, kOpFTab},       {"ftabw", kNameOp, kOpFTabW},     {"ftabp", kNameOp, kOpFTabP},
    {"ftabi", kNameOp, kOpFTabI},     {"ftabiw", kNameOp, kOpFTabIW},   {"ftabip", kNameOp, kOpFTabIP},
    {"linen", kNameOp, kOpLinen},     {"linenr", kNameOp, kOpLinenr},   {"limit", kNameOp, kOpLimit},
    {"pow2", kNameOp, kOpPow2},       {"not", kNameOp, kOpNot},         {"mod", kNameOp, kOpMod},
    {"and", kNameOp, kOpBitAnd},      {"or", kNameOp, kOpBitOr},        {"xor", kNameOp, kOpBitXor},
    {"pow", kNameOp, kOpPower},       {"pi", kNamePi, 0},               {"pi2", kNameTwoPi, 0},
};

// Identifiers longer than this never match a name (31 characters and a
// terminator, like module names).
constexpr int kMaxIdentifier = 31;

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(uint8_t c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c; }

bool IsVariableLetter(uint8_t c) {
    switch (c) {
        case '?': case 'a': case 'd': case 'e': case 'g': case 'i':
        case 'k': case 'n': case 'r': case 't': case 'v': case kVarPi:
            return true;
        default:
            return false;
    }
}

// Variables that leave the flags alone: the run's duration and rate count as
// constant (taken once per run), and so do e and pi.
// The live control a whole word names (cc0 ... cc127, bend, press), or -1.
int LiveControlOf(const char* ident) {
    if (std::strcmp(ident, "bend") == 0) return kControlBend;
    if (std::strcmp(ident, "press") == 0) return kControlPressure;
    if (ident[0] != 'c' || ident[1] != 'c' || !ident[2]) return -1;
    int n = 0;
    for (const char* d = ident + 2; *d; d++) {
        if (!IsDigit(uint8_t(*d)) || d - ident > 4) return -1;
        n = n * 10 + (*d - '0');
    }
    return n < LiveControls::kControllers ? n : -1;
}

bool KeepsFlags(uint8_t var) { return var == 'd' || var == 'e' || var == 'r' || var == kVarPi; }

// The input slot of `module` whose short name is `ident`, or -1.
int InputSlotNamed(SynthModule* module, const char* ident) {
    if (!module) return -1;
    for (int slot = 0; slot < module->inputCount && slot < kMaxInputSlots; slot++) {
        const ModuleInput* in = module->GetInputDesc(slot);
        if (in && in->shortName && std::strcmp(ident, in->shortName) == 0) return slot;
    }
    return -1;
}

// Whether one name rule takes the whole word of `length` characters at
// `start` (`ident` is it in lower case when `usable`): an input's short
// name, a function, a live control, or a letter f, p or g and its digits.
bool TakesWholeWord(SynthModule* module, const char* ident, bool usable, uint8_t first, const char* start,
                    int length) {
    if (usable) {
        if (InputSlotNamed(module, ident) >= 0) return true;
        for (const NameRow& row : nameTable)
            if (std::strcmp(ident, row.name) == 0) return true;
        if (LiveControlOf(ident) >= 0) return true;
    }
    const uint8_t letter = Lower(first);
    if (letter != 'f' && letter != 'p' && letter != 'g') return false;
    for (int i = 1; i < length; i++)
        if (!IsDigit(uint8_t(start[i]))) return false;
    return true;
}

}  // namespace

ExprCompiler::ExprCompiler() {
    // The value-noise lattice depends only on the generator's sequence from
    // state 1, so every compiler builds the same tables.
    RandomGenerator random(1);
    for (int i = 0; i < 256; i++) {
        noiseTables[0][i] = random.Long();
        noiseTables[1][i] = random.Long();
        noiseTables[2][i] = random.Long();
    }
}

ExprCompiler::~ExprCompiler() {}

int ExprCompiler::Compile(SynthModule* module, const char* text, uint8_t* code, int32_t* flags) {
    compileCount += 1;
    CompileState& s = state;
    if (!text) text = "";
    int n = 0;
    while (n < kMaxExprChars && text[n] && text[n] != '\r' && text[n] != '\n') n++;
    s.text = text;
    s.cursor = text;
    s.end = text + n;
    s.code = code;
    s.out = code;
    s.codeEnd = code + kExprCodeSize - 1;
    s.level = 0;
    s.pendingCount[0] = 0;
    s.emittedCount[0] = 0;
    s.expecting = true;
    *flags = kExprConstant | kExprFixedPerNote;
    bool brackets = false;
    failure = nullptr;
    failureOffset = -1;
    readsRun = false;
    while (s.cursor < s.end) {
        const char* stepStart = s.cursor;
        if (!Step(module, flags, &brackets)) {
            // Only parentheses can fail a text that fits; the code area and
            // operator lists are sized for the longest one.
            if (!failure) failure = "too many items to compile";
            failureOffset = int32_t(stepStart - text);
            // The parameter becomes the constant 0.0: an empty code that the
            // evaluator cannot run past.
            code[0] = kTagEnd;
            *flags = kExprConstant | kExprFixedPerNote;
            return -1;
        }
    }
    *s.out = kTagEnd;
    if (brackets) *flags |= kExprFixedPerNote;
    if (trace) TraceEnd(text, n);
    return 0;
}

void ExprCompiler::TraceSkip(const char* at) {
    const uint8_t c = uint8_t(*at);
    if (c == ' ' || c == '\t') return;
    const int offset = int(at - state.text);
    std::vector<CompileTrace::Span>& runs = trace->skipped;
    if (!runs.empty() && runs.back().offset + runs.back().length == offset)
        runs.back().length += 1;
    else
        runs.push_back({offset, 1});
}

void ExprCompiler::TraceEnd(const char* text, int readChars) {
    const CompileState& s = state;
    for (int level = 1; level <= s.level; level++) trace->openParentheses.push_back(s.openedAt[level]);
    for (int level = 0; level <= s.level; level++)
        for (int i = 0; i < s.pendingCount[level]; i++) trace->dropped.push_back(s.pending[level][i]);
    int total = readChars;
    while (text[total] && text[total] != '\r' && text[total] != '\n') total++;
    trace->cutChars = total - readChars;
}

const char* ExprOpName(uint8_t op) {
    for (const NameRow& row : nameTable)
        if (row.kind == kNameOp && row.op == op) return row.name;
    return nullptr;
}

bool ExprCompiler::Step(SynthModule* module, int32_t* flags, bool* brackets) {
    CompileState& s = state;
    const uint8_t c = uint8_t(*s.cursor);
    const uint8_t next = (s.cursor + 1 < s.end) ? uint8_t(s.cursor[1]) : 0;

    if (IsLetter(c) || c == '?' || c == kVarPi) {
        bool matched = false;
        if (!NameStep(module, flags, &matched)) return false;
        if (matched) return true;
    }

    if (IsDigit(c) || c == '.' || ((c == '+' || c == '-') && s.expecting && (IsDigit(next) || next == '.')))
        return ReadNumber();

    const uint8_t lc = Lower(c);
    switch (lc) {
        case '*':
            if (next == '*') {
                s.cursor += 2;
                return PushOperator(kOpPower);
            }
            s.cursor += 1;
            return PushOperator(kOpMul);
        case '/': s.cursor += 1; return PushOperator(kOpDiv);
        case '%': s.cursor += 1; return PushOperator(kOpMod);
        case '+': s.cursor += 1; return PushOperator(kOpAdd);
        case '-': s.cursor += 1; return PushOperator(s.expecting ? kOpNegate : kOpSub);
        case '^': s.cursor += 1; return PushOperator(kOpPower);
        case '~': s.cursor += 1; return PushOperator(kOpBitNot);
        case '!':
            if (next == '=') {
                s.cursor += 2;
                return PushOperator(kOpNe);
            }
            s.cursor += 1;
            return PushOperator(kOpNot);
        case '&':
            if (next == '&') {
                s.cursor += 2;
                return PushOperator(kOpAnd);
            }
            s.cursor += 1;
            return PushOperator(kOpBitAnd);
        case '|':
            if (next == '|') {
                s.cursor += 2;
                return PushOperator(kOpOr);
            }
            s.cursor += 1;
            return PushOperator(kOpBitOr);
        case '=':
            s.cursor += (next == '=') ? 2 : 1;
            return PushOperator(kOpEq);
        case '<':
            if (next == '>') {
                s.cursor += 2;
                return PushOperator(kOpNe);
            }
            if (next == '=') {
                s.cursor += 2;
                return PushOperator(kOpLe);
            }
            s.cursor += 1;
            return PushOperator(kOpLt);
        case '>':
            if (next == '=') {
                s.cursor += 2;
                return PushOperator(kOpGe);
            }
            s.cursor += 1;
            return PushOperator(kOpGt);
        case '(':
            s.cursor += 1;
            if (s.level >= kExprLevels - 1) {
                failure = "more than 15 levels of parentheses";
                return false;
            }
            s.level += 1;
            s.pendingCount[s.level] = 0;
            s.emittedCount[s.level] = 0;
            s.openedAt[s.level] = int16_t(s.cursor - 1 - s.text);
            return true;
        case ')':
            s.cursor += 1;
            if (s.level == 0) {
                failure = "unbalanced parentheses";
                return false;
            }
            s.level -= 1;
            // The group just closed is an operand of the enclosing level.
            return Reduce();
        case ',':
            s.cursor += 1;
            s.expecting = true;
            return true;
        case '[':
        case ']':
            s.cursor += 1;
            *brackets = true;
            return true;
        default:
            if (trace) TraceSkip(s.cursor);
            s.cursor += 1;
            return true;
    }
}

bool ExprCompiler::NameStep(SynthModule* module, int32_t* flags, bool* matched) {
    CompileState& s = state;
    const char* start = s.cursor;
    const uint8_t c = uint8_t(*start);
    const uint8_t next = (start + 1 < s.end) ? uint8_t(start[1]) : 0;

    int length = 0;
    while (start + length < s.end && IsIdentChar(uint8_t(start[length]))) length++;
    char ident[kMaxIdentifier + 1];
    const bool usable = length > 0 && length <= kMaxIdentifier;
    if (usable) {
        for (int i = 0; i < length; i++) ident[i] = char(Lower(uint8_t(start[i])));
        ident[length] = 0;
    }

    // Reads the digits after a one-letter prefix (f3, p300, g12), modulo 256.
    auto readIndex = [&]() {
        s.cursor += 1;
        uint32_t value = 0;
        while (s.cursor < s.end && IsDigit(uint8_t(*s.cursor))) {
            value = (value * 10 + uint32_t(*s.cursor - '0')) % 256;
            s.cursor += 1;
        }
        return uint8_t(value);
    };

    // A word no rule below takes whole is told to the trace once, however
    // its letters are then read.
    if (trace && length > 1) {
        std::vector<CompileTrace::Span>& names = trace->unknownNames;
        const int offset = int(start - s.text);
        const bool inside = !names.empty() && offset < names.back().offset + names.back().length;
        if (!inside && !TakesWholeWord(module, ident, usable, c, start, length))
            names.push_back({offset, length});
    }

    *matched = true;

    // 1. An input slot's short name; it hides a function of the same name.
    if (const int slot = usable ? InputSlotNamed(module, ident) : -1; slot >= 0) {
        if (!EmitShort(kTagInput, uint8_t(slot))) return false;
        *flags = 0;
        s.cursor += length;
        return Reduce();
    }

    // 2. Folder input.
    if ((c == 'f' || c == 'F') && IsDigit(next)) {
        uint8_t n = readIndex();
        if (!EmitShort(kTagFolder, n)) return false;
        *flags = 0;
        return Reduce();
    }

    // 3. Function, word operator, pi or pi2.
    if (usable) {
        for (const NameRow& row : nameTable) {
            if (std::strcmp(ident, row.name) != 0) continue;
            s.cursor += length;
            if (row.kind == kNameOp) {
                // A constant text that reads a table is taken again once the
                // run has filled its tables.
                if (row.op >= kOpFTab && row.op <= kOpFTabIP) readsRun = true;
                return PushOperator(row.op);
            }
            if (!EmitShort(kTagValue, row.kind == kNamePi ? kVarPi : kVarTwoPi)) return false;
            return Reduce();
        }
    }

    // 3b. A live control, by its whole word. After the input slots, so a
    // slot of that name keeps its meaning; it changes with every period of a
    // live run, so the text is computed on every sample.
    if (usable) {
        const int control = LiveControlOf(ident);
        if (control >= 0) {
            s.cursor += length;
            if (!EmitShort(kTagControl, uint8_t(control))) return false;
            *flags = 0;
            return Reduce();
        }
    }

    // 4. P-field and 5. global variable.
    if ((c == 'p' || c == 'P' || c == 'g' || c == 'G') && IsDigit(next)) {
        uint8_t tag = Lower(c) == 'p' ? kTagPField : kTagGlobal;
        uint8_t n = readIndex();
        if (!EmitShort(tag, n)) return false;
        *flags = 0;
        return Reduce();
    }

    // 6. A single-letter variable: exactly one character, whatever follows.
    const uint8_t var = Lower(c);
    if (IsVariableLetter(var)) {
        s.cursor += 1;
        if (!EmitShort(kTagValue, var)) return false;
        if (!KeepsFlags(var)) *flags = 0;
        // The duration and rate are the run's: a constant text that reads
        // them is taken again at the start of every run.
        if (var == 'd' || var == 'r') readsRun = true;
        return Reduce();
    }

    *matched = false;
    return true;
}

bool ExprCompiler::EmitShort(uint8_t tag, uint8_t operand) {
    CompileState& s = state;
    if (s.codeEnd - s.out < kShortItemSize) return false;
    s.out[0] = tag;
    s.out[1] = operand;
    s.out += kShortItemSize;
    return true;
}

bool ExprCompiler::EmitConstant(double value) {
    CompileState& s = state;
    if (s.codeEnd - s.out < kConstantItemSize) return false;
    WriteCodeConstant(s.out, value);
    s.out += kConstantItemSize;
    return true;
}

bool ExprCompiler::Reduce() {
    CompileState& s = state;
    const int level = s.level;
    while (s.pendingCount[level] > 0) {
        uint8_t op = s.pending[level][--s.pendingCount[level]];
        if (s.codeEnd - s.out < kShortItemSize || s.emittedCount[level] >= kExprLevelOps) return false;
        s.out[0] = kTagOp;
        s.emittedPos[level][s.emittedCount[level]++] = uint16_t(s.out + 1 - s.code);
        s.out[1] = op;
        s.out += kShortItemSize;
    }
    s.expecting = false;
    return true;
}

bool ExprCompiler::PushOperator(uint8_t op) {
    CompileState& s = state;
    const int level = s.level;
    const OpInfo& a = kOpTable.rows[op];
    // The pull-back: an operator emitted just before, and looser than the
    // new one, waits again until the new operator's right operand is done.
    while (!a.prefix && s.emittedCount[level] > 0 &&
           s.out - 1 == s.code + s.emittedPos[level][s.emittedCount[level] - 1]) {
        uint8_t emitted = s.out[-1];
        if (kOpTable.rows[emitted].level <= a.level) break;
        if (s.pendingCount[level] >= kExprLevelOps) return false;
        s.out -= kShortItemSize;
        s.emittedCount[level] -= 1;
        s.pending[level][s.pendingCount[level]++] = emitted;
    }
    if (s.pendingCount[level] >= kExprLevelOps) return false;
    s.pending[level][s.pendingCount[level]++] = op;
    s.expecting = true;
    return true;
}

bool ExprCompiler::ReadNumber() {
    CompileState& s = state;
    bool negative = false;
    uint8_t c = uint8_t(*s.cursor);
    if (c == '+' || c == '-') {
        negative = c == '-';
        s.cursor += 1;
    }
    double value = 0.0;
    double scale = 0.0;
    bool fraction = false;
    while (s.cursor < s.end) {
        c = uint8_t(*s.cursor);
        if (c == '.') {
            fraction = true;
            scale = 1.0;
        } else if (IsDigit(c)) {
            double digit = double(c - '0');
            if (!fraction) {
                value = value * 10.0 + digit;
            } else {
                scale *= 10.0;
                value += digit / scale;
            }
        } else {
            break;
        }
        s.cursor += 1;
    }
    if (negative) value = -value;
    if (!EmitConstant(value)) return false;
    return Reduce();
}
