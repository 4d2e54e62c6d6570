// One expression-valued setting of a module: the text the user typed, the
// byte code compiled from it, its flags and the last value computed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

enum ExprFlags : int32_t {
    kExprConstant = 1,      // computed once, when compiled (see runConstant)
    kExprFixedPerNote = 4,  // computed once per preparation pass ('[' or ']')
};

constexpr int kExprTextSize = 256;   // 255 characters and a terminator
constexpr int kExprCodeSize = 2058;  // the compiler's work area for one text

// The code of a text that compiled to nothing: the end byte, with room for
// the widest item a reader may look at past it.
extern const uint8_t kEmptyExprCode[16];

struct ExprParam {
    // Read on every sample, so they come first and share a cache line.
    int32_t flags = 0;
    // Set when the code was compiled: the code is one of the short shapes
    // the evaluator reads without its stack machine. Only compiling (or a
    // note's copy specializing it) writes the code, so the mark never goes
    // stale.
    bool shortCode = false;
    // Set with shortCode: the code has no side effects and asks nothing
    // that changes per sample but the time and its inputs, so a block of
    // its values can be computed at once (expr/expr_block.h).
    bool blockCode = false;
    // A constant whose value depends on the run (its duration d, its rate
    // r, a function table): computed again when a patch starts and once
    // more after its tables are filled.
    bool runConstant = false;
    double value = 0.0;
    const uint8_t* code = kEmptyExprCode;  // into codeStore, or the empty code

    // The text the user typed, a C string: into textStore, or "".
    const char* text = "";

    // Out of the way: the storage of the code and of the text, shared
    // read-only between an instrument and its note copies (a copy of the
    // setting shares them; a new text or code replaces the block whole).
    std::shared_ptr<const uint8_t[]> codeStore;
    std::shared_ptr<const char[]> textStore;

    // Keeps the first n characters of `typed` as this setting's text.
    void StoreText(const char* typed, size_t n);

    // Keeps the first `length` bytes of a compiled code (its end byte
    // included) as this setting's code.
    void StoreCode(const uint8_t* compiled, size_t length);
    // Forgets the code: the setting reads the empty code.
    void ClearCode() {
        codeStore.reset();
        code = kEmptyExprCode;
    }
};

// The bytes of a compiled code up to and including its end byte.
size_t ExprCodeLength(const uint8_t* code);
