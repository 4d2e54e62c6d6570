// Random texts through the compiler and the evaluator. Built with
// -DZUN_SANITIZE=ON this is the check that no text, however odd, makes
// either of them read or write outside their buffers: texts, code and the
// evaluated code each sit in a heap block of exactly their size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_random.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "expr/function_tables.h"
#include "tests/expr/expr_test_util.h"

using expr_test::Adopt;
using expr_test::Render;

namespace {

// Pieces that real texts are made of, so random texts reach deep into the
// grammar rather than being skipped character by character.
const char* const pieces[] = {
    "(", "(", ")", ")", ",", "[", "]", " ", "+", "-", "*", "/", "%", "^", "**", "~", "!", "!=", "&", "&&",
    "|", "||", "=", "==", "<", "<=", "<>", ">", ">=", "?", "t", "n", "i", "a", "k", "d", "e", "g", "r", "v",
    "pi", "pi2", "\xB9", "0", "1", "2.5", ".", "-3", "17", "0.001", "255", "p4", "p300", "g9", "f1", "f2",
    "sig", "fm", "fmgain", "sin", "cos", "int", "sqrt", "log", "abs", "sign", "exp", "tan", "sin3",
    "mand", "manc", "man3", "julia", "noise", "turb", "noise3d", "turb3d", "dragon", "fbm", "gturb3d",
    "gnoise3d", "cond", "angle", "dist", "fib", "prime", "cpspch", "cpsoct", "octcps", "pchoct", "cpsmidi",
    "ftab", "ftabw", "ftabp", "ftabi", "ftabiw", "ftabip", "linen", "linenr", "limit", "pow2", "not", "mod",
    "and", "or", "xor", "pow", "x", "_", "Q", "\x80", "\xFF", "\t",
};

std::string RandomText(std::mt19937& rng, size_t length) {
    std::string text;
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> coin(0, 9);
    while (text.size() < length) {
        if (coin(rng) == 0)
            text += char(byte(rng));  // any byte but NUL, line ends included
        else
            text += pieces[pick(rng)];
    }
    text.resize(length);
    return text;
}

class ExprRandom : public ::testing::Test {
protected:
    ExprRandom() : editor(nullptr) {
        root = editor.RootPatch();
        output = root->At(0);
        module = expr_test::AddModuleWithFmInputs(root);
        module->AddLink(Adopt(*root, new TestSource(root, Constant(0.25))), 0);
        module->AddLink(Adopt(*root, new TestSource(root, Constant(-3.0))), 1);
        module->AddLink(Adopt(*root, new TestSource(root, Constant(2.0))), 2);
        for (int i = 0; i < 64; i++) table[i] = i * 0.5;
        RegisterFunctionTable(editor.Run().tables, 1, table, 64);
    }
    ~ExprRandom() override { ClearFunctionTable(editor.Run().tables, 1); }

    // Compiles a text held in a heap block of exactly its size into a code
    // block of exactly the code area's size.
    int CompileExact(const std::string& text, std::vector<uint8_t>& code, int32_t* flags) {
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.c_str(), text.size() + 1);
        code.assign(kExprCodeSize, 0xEE);
        return editor.Compiler().Compile(module, exact.get(), code.data(), flags);
    }

    // Runs the code copied into a heap block that ends at its end byte.
    double RunExact(const std::vector<uint8_t>& code) {
        size_t length = 0;
        Render(code.data(), &length);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[length]);
        std::memcpy(exact.get(), code.data(), length);
        module->caller = output;
        return editor.Compiler().Run(module, exact.get());
    }

    PatchSession editor;
    Patch* root;
    SynthModule* output;
    SynthModule* module;
    double table[64];
};

TEST_F(ExprRandom, TextsUpTo255CharactersCompileAndRunSafely) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<size_t> length(0, 255);
    SeedRandom(1);
    int failures = 0;
    for (int n = 0; n < 20000; n++) {
        const std::string text = RandomText(rng, length(rng));
        std::vector<uint8_t> code;
        int32_t flags = -1;
        const int result = CompileExact(text, code, &flags);
        ASSERT_TRUE(result == 0 || result == -1) << text;
        size_t used = 0;
        const std::string rendered = Render(code.data(), &used);
        ASSERT_LE(used, size_t(kExprCodeSize)) << text;
        ASSERT_EQ(rendered.find("<bad"), std::string::npos) << text;
        if (result == -1) {
            failures++;
            ASSERT_EQ(code[0], 0) << text;
            ASSERT_EQ(flags, kExprConstant | kExprFixedPerNote) << text;
        } else {
            ASSERT_EQ(flags & ~(kExprConstant | kExprFixedPerNote), 0) << text;
        }
        root->SetTime(n * 0.001);
        RunExact(code);
    }
    // The generator makes both outcomes common enough to matter.
    EXPECT_GT(failures, 1000);
    EXPECT_LT(failures, 19000);
}

TEST_F(ExprRandom, LongerTextsAreCutTo255Characters) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<size_t> length(256, 600);
    for (int n = 0; n < 3000; n++) {
        std::string text = RandomText(rng, length(rng));
        // Keep line ends out of the first 255 characters so the cut is what ends the text.
        for (size_t i = 0; i < 255; i++)
            if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
        std::vector<uint8_t> full, cut;
        int32_t fullFlags = -1, cutFlags = -1;
        const int fullResult = CompileExact(text, full, &fullFlags);
        const int cutResult = CompileExact(text.substr(0, 255), cut, &cutFlags);
        ASSERT_EQ(fullResult, cutResult) << text;
        ASSERT_EQ(fullFlags, cutFlags) << text;
        size_t used = 0;
        Render(cut.data(), &used);
        ASSERT_EQ(std::memcmp(full.data(), cut.data(), used), 0) << text;
        RunExact(full);

        ExprParam p;
        module->SetParamText(p, text.c_str());
        ASSERT_EQ(std::strlen(p.text), 255u);
    }
}

}  // namespace

TEST_F(ExprRandom, ShortCodesGiveWhatTheStackMachineGives) {
    const char* operands[] = {"p0", "p3", "p5", "p9", "sig", "fm", "fmgain", "t", "0", "2.5", "-7", ".25", "pi", "r"};
    const char* joins[] = {"*", "+", "-", "/", " ", "%", "^", "*-", ""};
    std::mt19937 rng(99);
    int shortOnes = 0;
    for (int n = 0; n < 5000; n++) {
        std::string text = operands[rng() % std::size(operands)];
        if (rng() % 4) {
            text += joins[rng() % std::size(joins)];
            text += operands[rng() % std::size(operands)];
        }
        ExprParam p;
        module->SetParamText(p, text.c_str());
        shortOnes += p.shortCode;
        root->SetTime(n * 0.01);
        double viaParam = module->EvalParam(p, output, true);
        module->caller = output;
        double viaRun = editor.Compiler().Run(module, p.code);
        if (std::isnan(viaRun))
            EXPECT_TRUE(std::isnan(viaParam)) << text;
        else
            EXPECT_EQ(viaParam, viaRun) << text;
    }
    EXPECT_GT(shortOnes, 1000);
}
