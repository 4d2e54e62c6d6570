// Helpers for the expression tests: a readable rendering of compiled code,
// and a way to put a module the test built into a patch.
#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/patch.h"
#include "engine/synth_module.h"
#include "expr/expr_code.h"
#include "tests/support/test_modules.h"

namespace expr_test {

// Label of each opcode in renderings.
inline const char* OpLabel(uint8_t op) {
    static const char* const labels[kOpCount] = {
        "?op0",  "int",    "sqrt",   "log",    "log10",   "abs",     "sign",    "exp",    "cos",    "sin",
        "tan",   "acos",   "asin",   "atan",   "cosh",    "sinh",    "tanh",    "sin2",   "cos2",   "sin3",
        "cos3",  "mand",   "manc",   "man3",   "julia",   "noise",   "turb",    "noise3d", "turb3d", "dragon",
        "fbm",   "gturb3d", "gnoise3d", "cond", "angle",   "dist",    "fib",     "prime",  "cpspch", "cpsoct",
        "octpch", "octcps", "pchoct", "octmidi", "cpsmidi", "ftab",   "ftabw",   "ftabp",  "ftabi",  "ftabiw",
        "ftabip", "linen", "linenr", "limit",  "neg",     "not",     "bnot",    "^",      "pow2",   "*",
        "/",     "%",      "+",      "-",      "&",       "|",       "xor",     "==",     ">",      "<",
        ">=",    "<=",     "!=",     "&&",     "||",
    };
    return op < kOpCount ? labels[op] : "?op";
}

inline std::string NumberText(double v) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

// Renders code as space-separated postfix items: numbers, variables (pi and
// pi2 for the two pi bytes), L1, P4, G3, F2 and operator labels. Decoding
// follows the item format strictly; anything else renders as "<bad ...>".
// `length`, when given, receives the number of bytes up to and including
// the end byte.
inline std::string Render(const uint8_t* code, size_t* length = nullptr, size_t capacity = kExprCodeSize) {
    std::string s;
    size_t i = 0;
    auto add = [&](const std::string& item) {
        if (!s.empty()) s += ' ';
        s += item;
    };
    while (i < capacity && code[i] != kTagEnd) {
        uint8_t tag = code[i];
        if (i + 1 >= capacity) {
            add("<cut>");
            break;
        }
        uint8_t b = code[i + 1];
        switch (tag) {
            case kTagValue:
                if (b == kValueConstant) {
                    uint64_t bits = 0;
                    for (int k = 7; k >= 0; k--) bits = (bits << 8) | code[i + 2 + k];
                    double v;
                    std::memcpy(&v, &bits, sizeof v);
                    add(NumberText(v));
                    i += kConstantItemSize;
                    continue;
                }
                if (b == kVarPi)
                    add("pi");
                else if (b == kVarTwoPi)
                    add("pi2");
                else if (std::strchr("?adegiknrtv", b) && b)
                    add(std::string(1, char(b)));
                else
                    add("<bad var " + std::to_string(b) + ">");
                break;
            case kTagInput: add("L" + std::to_string(b)); break;
            case kTagPField: add("P" + std::to_string(b)); break;
            case kTagGlobal: add("G" + std::to_string(b)); break;
            case kTagFolder: add("F" + std::to_string(b)); break;
            case kTagControl: add("C" + std::to_string(b)); break;
            case kTagOp: add(OpLabel(b)); break;
            default: add("<bad tag " + std::to_string(tag) + ">"); break;
        }
        i += kShortItemSize;
    }
    if (length) *length = i + 1;
    return s;
}

// Puts a module built by the test into a patch; the patch deletes it.
template <class M>
M* Adopt(Patch& patch, M* module) {
    patch.Adopt(module);
    return module;
}

// A module in `root` whose inputs are sig (slot 0), fm (slot 1) and fmgain
// (slot 2), as the texts of the tests name them.
inline SynthModule* AddModuleWithFmInputs(Patch* root) {
    SynthModule* m = root->AddModule(kMix);
    m->SetInputDesc(0, "Audio Signal", "sig", 0, 0, 0);
    m->SetInputDesc(1, "FM", "fm", 0, 0, 0);
    m->SetInputDesc(2, "FM Gain", "fmgain", 0, 0, 0);
    return m;
}

}  // namespace expr_test
