// The text check: the text is compiled aside with a trace, and its code is
// read back the way the evaluator runs it, into the text it computes. Each
// value on the way keeps its written form, how loosely it binds and whether
// it is surely a whole number.
#include "expr/expr_findings.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/synth_module.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/expr_param.h"
#include "expr/live_controls.h"

namespace {

// A value of the code read back: its text, the precedence level of its
// outermost operator (-1: an operand or a call, which never needs
// parentheses) and whether it is surely a whole number.
struct Term {
    std::string text;
    int level = -1;
    bool whole = false;
};

std::string Quoted(const std::string& s) { return "`" + s + "`"; }
std::string At(int offset) { return "at character " + std::to_string(offset + 1); }

const char* InfixSymbol(uint8_t op) {
    switch (op) {
        case kOpPower: return "^";
        case kOpMul: return "*";
        case kOpDiv: return "/";
        case kOpMod: return "%";
        case kOpAdd: return "+";
        case kOpSub: return "-";
        case kOpBitAnd: return "&";
        case kOpBitOr: return "|";
        case kOpBitXor: return "xor";
        case kOpEq: return "==";
        case kOpGt: return ">";
        case kOpLt: return "<";
        case kOpGe: return ">=";
        case kOpLe: return "<=";
        case kOpNe: return "!=";
        case kOpAnd: return "&&";
        case kOpOr: return "||";
        default: return nullptr;
    }
}

const char* PrefixSymbol(uint8_t op) {
    switch (op) {
        case kOpNegate: return "-";
        case kOpNot: return "!";
        case kOpBitNot: return "~";
        default: return nullptr;
    }
}

// How an operator is written where the user reads of it.
std::string OpWord(uint8_t op) {
    if (const char* s = InfixSymbol(op)) return s;
    if (const char* s = PrefixSymbol(op)) return s;
    if (const char* s = ExprOpName(op)) return s;
    return "operator " + std::to_string(op);
}

// The precedence a reader brings from school, where it and the language's
// differ: *, / and % bind alike, and so do == and the comparisons.
int ReadersLevel(int level) {
    if (level == 4 || level == 5) return 3;
    if (level == 8) return 9;
    return level;
}

// Operators whose result is a whole number whenever their operands are.
bool KeepsWhole(uint8_t op) {
    switch (op) {
        case kOpAdd: case kOpSub: case kOpMul: case kOpNegate: case kOpAbs: case kOpLimit: case kOpCond:
            return true;
        default: return false;
    }
}

// Operators whose result is always a whole number.
bool AlwaysWhole(uint8_t op) {
    switch (op) {
        case kOpInt: case kOpSign: case kOpFib: case kOpPrime: case kOpMod: case kOpNot: case kOpBitNot:
        case kOpBitAnd: case kOpBitOr: case kOpBitXor: case kOpEq: case kOpGt: case kOpLt: case kOpGe:
        case kOpLe: case kOpNe: case kOpAnd: case kOpOr:
            return true;
        default: return false;
    }
}

std::string ListWords(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); i++) {
        if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
        out += words[i];
    }
    return out;
}

std::string VariableText(uint8_t var) {
    if (var == kVarPi) return "pi";
    if (var == kVarTwoPi) return "pi2";
    return std::string(1, char(var));
}

std::string ControlText(uint8_t which) {
    if (which == kControlBend) return "bend";
    if (which == kControlPressure) return "press";
    return "cc" + std::to_string(which);
}

std::string InputText(SynthModule* module, uint8_t slot) {
    if (module && slot < module->inputCount)
        if (const ModuleInput* in = module->GetInputDesc(slot); in && in->shortName && *in->shortName)
            return in->shortName;
    return "input " + std::to_string(slot);
}

// Reads the code back as the evaluator runs it.
class Reader {
public:
    Reader(SynthModule* module, std::vector<ExprFinding>* findings) : module(module), findings(findings) {}

    // Values left over when operators were dropped are told by that finding.
    std::string Read(const uint8_t* code, bool operatorsDropped) {
        for (const uint8_t* pc = code; *pc != kTagEnd; pc += ExprItemSize(pc)) Item(pc);
        if (overflowed)
            Add(ExprFindingKind::LeftoverValues, -1,
                "more than " + std::to_string(kExprStackSize) + " values wait at once; the ones past that are lost");
        if (stack.empty()) return "0";
        if (stack.size() > 1 && !operatorsDropped) {
            std::vector<std::string> all;
            for (const Term& t : stack) all.push_back(Quoted(t.text));
            Add(ExprFindingKind::LeftoverValues, -1,
                ListWords(all) + " stand without an operator between them; only the last, " +
                    Quoted(stack.back().text) + ", counts");
        }
        return stack.back().text;
    }

private:
    void Add(ExprFindingKind kind, int offset, std::string words) {
        findings->push_back({kind, offset, std::move(words)});
    }

    void Push(Term t) {
        if (stack.size() >= size_t(kExprStackSize)) {
            overflowed = true;
            return;
        }
        stack.push_back(std::move(t));
    }

    void Item(const uint8_t* pc) {
        switch (pc[0]) {
            case kTagValue:
                if (pc[1] == kValueConstant) {
                    const double v = ReadCodeConstant(pc + 2);
                    Push({ExprNumberText(v), -1, std::isfinite(v) && v == std::trunc(v)});
                } else {
                    Push({VariableText(pc[1]), -1, pc[1] == 'i' || pc[1] == 'k'});
                }
                return;
            case kTagInput: Push({InputText(module, pc[1])}); return;
            case kTagPField: Push({"p" + std::to_string(pc[1])}); return;
            case kTagGlobal: Push({"g" + std::to_string(pc[1])}); return;
            case kTagFolder: Push({"f" + std::to_string(pc[1])}); return;
            case kTagControl: Push({ControlText(pc[1])}); return;
            case kTagOp: Operator(pc[1]); return;
            default: return;
        }
    }

    void Operator(uint8_t op) {
        const OpInfo& info = kOpTable.rows[op];
        if (info.arity == 0) return;
        // The evaluator takes the missing deepest values as 0.
        const int missing = std::max(0, int(info.arity) - int(stack.size()));
        std::vector<Term> a(size_t(missing), Term{"0", -1, true});
        for (size_t i = stack.size() - (info.arity - missing); i < stack.size(); i++) a.push_back(stack[i]);
        stack.resize(stack.size() - (info.arity - missing));
        if (missing > 0)
            Add(ExprFindingKind::MissingValue, -1,
                Quoted(OpWord(op)) + " takes " + std::to_string(info.arity) +
                    (info.arity == 1 ? " value" : " values") + " and finds " +
                    std::to_string(info.arity - missing) + "; 0 stands in for the missing");

        bool whole = AlwaysWhole(op);
        if (KeepsWhole(op)) {
            whole = true;
            // cond's test need not be whole; its two answers must.
            for (size_t i = op == kOpCond ? 1 : 0; i < a.size(); i++) whole = whole && a[i].whole;
        }

        Term r;
        r.whole = whole;
        if (const char* symbol = InfixSymbol(op)) {
            // Parentheses where the language needs them, and where a reader
            // would take the text otherwise: a/(b*c), (a^b)^c, (-a)^b.
            const int level = info.level;
            const bool power = op == kOpPower;
            const bool wrapLeft = a[0].level > level || ReadersLevel(a[0].level) > ReadersLevel(level) ||
                                  (power && a[0].level >= 1);
            const bool wrapRight = a[1].level >= level || ReadersLevel(a[1].level) >= ReadersLevel(level);
            const std::string left = wrapLeft ? "(" + a[0].text + ")" : a[0].text;
            const std::string right = wrapRight ? "(" + a[1].text + ")" : a[1].text;
            r.text = left + " " + symbol + " " + right;
            r.level = level;
            if (op == kOpMod && !(a[0].whole && a[1].whole)) {
                std::vector<std::string> cut;
                for (const Term& t : a)
                    if (!t.whole) cut.push_back(Quoted(t.text));
                Add(ExprFindingKind::WholeNumberRemainder, -1,
                    Quoted(r.text) + " is a remainder of whole numbers: " + ListWords(cut) +
                        (cut.size() == 1 ? " is" : " are") + " cut to a whole number first");
            }
        } else if (const char* prefix = PrefixSymbol(op)) {
            // A number right after a minus would read as a negative number,
            // another code than a minus before it.
            const char first = a[0].text[0];
            const bool number = (first >= '0' && first <= '9') || first == '.' || first == '-';
            const bool wrap = a[0].level > info.level || (a[0].level < 0 && number);
            r.text = std::string(prefix) + (wrap ? "(" + a[0].text + ")" : a[0].text);
            r.level = info.level;
        } else {
            const char* name = ExprOpName(op);
            r.text = std::string(name ? name : "?") + "(";
            for (size_t i = 0; i < a.size(); i++) r.text += (i ? ", " : "") + a[i].text;
            r.text += ")";
        }
        Push(std::move(r));
    }

    SynthModule* module;
    std::vector<ExprFinding>* findings;
    std::vector<Term> stack;
    bool overflowed = false;
};

// The findings of the trace, in the order of the text.
void TraceFindings(const char* text, const CompileTrace& trace, std::vector<ExprFinding>* out) {
    if (!trace.openParentheses.empty()) {
        std::vector<std::string> where;
        for (int offset : trace.openParentheses) where.push_back(std::to_string(offset + 1));
        const bool one = where.size() == 1;
        out->push_back({ExprFindingKind::UnclosedParenthesis, trace.openParentheses.front(),
                        std::string(one ? "the ( at character " : "the ( at characters ") + ListWords(where) +
                            (one ? " is" : " are") + " never closed"});
    }
    if (!trace.dropped.empty()) {
        std::vector<std::string> ops;
        for (uint8_t op : trace.dropped) ops.push_back(Quoted(OpWord(op)));
        const bool one = ops.size() == 1;
        out->push_back({ExprFindingKind::DroppedOperators, -1,
                        "the text ends before " + ListWords(ops) + (one ? " is" : " are") + " computed: " +
                            (one ? "it is" : "they are") + " dropped"});
    }
    auto insideName = [&](int offset) {
        for (const CompileTrace::Span& n : trace.unknownNames)
            if (offset >= n.offset && offset < n.offset + n.length) return true;
        return false;
    };
    for (const CompileTrace::Span& n : trace.unknownNames) {
        // What of the word is read: its characters that were not skipped.
        std::string read;
        for (int i = n.offset; i < n.offset + n.length; i++) {
            bool skipped = false;
            for (const CompileTrace::Span& s : trace.skipped)
                skipped = skipped || (i >= s.offset && i < s.offset + s.length);
            if (!skipped) read += text[i];
        }
        const std::string word(text + n.offset, size_t(n.length));
        std::string words = Quoted(word) + " " + At(n.offset) + " is not a name the language knows; ";
        if (read.empty())
            words += "it is skipped";
        else if (int(read.size()) == n.length)
            words += "it is read as one-letter names and numbers";
        else
            words += "only " + Quoted(read) + " of it is read, the rest skipped";
        out->push_back({ExprFindingKind::UnknownName, n.offset, words});
    }
    for (const CompileTrace::Span& s : trace.skipped) {
        if (insideName(s.offset)) continue;
        out->push_back({ExprFindingKind::SkippedCharacters, s.offset,
                        Quoted(std::string(text + s.offset, size_t(s.length))) + " " + At(s.offset) +
                            (s.length == 1 ? " is" : " are") + " skipped"});
    }
    if (trace.cutChars > 0) {
        const int total = kMaxExprChars + trace.cutChars;
        out->push_back({ExprFindingKind::TextCut, kMaxExprChars,
                        "the text is " + std::to_string(total) + " characters; the first " +
                            std::to_string(kMaxExprChars) + " are used"});
    }
}

}  // namespace

std::string ExprNumberText(double v) {
    // Fixed notation: the language reads no exponent (1e3 is 1, e and 3).
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

ExprCheck CheckExprText(ExprCompiler& compiler, SynthModule* module, const char* text) {
    if (!text) text = "";
    ExprCheck check;
    CompileTrace trace;
    uint8_t code[kExprCodeSize];
    int32_t flags = 0;
    const long compiled = compiler.compileCount;
    compiler.trace = &trace;
    const int result = compiler.Compile(module, text, code, &flags);
    compiler.trace = nullptr;
    compiler.compileCount = compiled;
    if (result != 0) {
        // Parentheses that do not pair make the setting the constant 0;
        // the dialog says why and where.
        check.compiles = false;
        check.computes = "0";
        check.constant = true;
        return check;
    }
    TraceFindings(text, trace, &check.findings);
    Reader reader(module, &check.findings);
    check.computes = reader.Read(code, !trace.dropped.empty());
    if (flags & kExprConstant) {
        check.constant = true;
        check.value = compiler.Run(module, code);
    }
    return check;
}
