// Compiles expression texts into postfix byte code and runs that code. One
// compiler, owned by the patch editor, serves every module of every patch and
// carries the state of the built-in functions.
#pragma once
#include <cstdint>

class SynthModule;

class ExprCompiler {
public:
    ExprCompiler();
    ~ExprCompiler();
    ExprCompiler(const ExprCompiler&) = delete;
    ExprCompiler& operator=(const ExprCompiler&) = delete;

    // Translates `text` into `code` and sets `*flags`; 0 on success, -1 on
    // unbalanced or too deeply nested parentheses.
    int Compile(SynthModule* module, const char* text, uint8_t* code, int32_t* flags);
    // Runs compiled code for `module`; the value on top of the stack, or 0.0.
    double Run(SynthModule* module, const uint8_t* code);
};
