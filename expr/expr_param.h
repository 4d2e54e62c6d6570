// One expression-valued setting of a module: the text the user typed, the
// byte code compiled from it, its flags and the last value computed.
#pragma once
#include <cstdint>

enum ExprFlags : int32_t {
    kExprConstant = 1,      // computed once, when compiled
    kExprFixedPerNote = 4,  // computed once per preparation pass ('[' or ']')
};

constexpr int kExprTextSize = 256;   // 255 characters and a terminator
constexpr int kExprCodeSize = 2058;

struct ExprParam {
    char text[kExprTextSize] = {};
    uint8_t code[kExprCodeSize] = {};
    int32_t flags = 0;
    double value = 0.0;
    // Set when the code was compiled: the code is one of the short shapes
    // the evaluator reads without its stack machine. Only compiling writes
    // the code, so the mark never goes stale.
    bool shortCode = false;
};
