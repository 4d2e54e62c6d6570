// Placeholder until the expression language lands: every text compiles to an
// empty constant code that runs to 0.0.
#include "expr/expr_compiler.h"

#include "engine/synth_module.h"

ExprCompiler::ExprCompiler() {}
ExprCompiler::~ExprCompiler() {}

int ExprCompiler::Compile(SynthModule*, const char*, uint8_t* code, int32_t* flags) {
    code[0] = 0;
    *flags = kExprConstant;
    return 0;
}

double ExprCompiler::Run(SynthModule*, const uint8_t*) { return 0.0; }
