// The text check: what a text computes that its author rarely means, and
// the text it really computes, which must itself compile to the same code.
#include "expr/expr_findings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/patch.h"
#include "engine/synth_module.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/expr_param.h"
#include "tests/expr/expr_test_util.h"

namespace {

using Kind = ExprFindingKind;

class ExprFindings : public ::testing::Test {
protected:
    // The fixture names only two inputs, sig and fm.
    ExprFindings() : patch(nullptr), module(patch.AddModule(kMix)) {
        module->SetInputDesc(0, "Audio Signal", "sig", 0, 0, 0);
        module->SetInputDesc(1, "FM", "fm", 0, 0, 0);
    }
    // The check gets the fixture's compiler and module, so the module's input names count as known
    // names.
    ExprCheck Check(const std::string& text) { return CheckExprText(compiler, module, text.c_str()); }

    ExprCompiler compiler;
    Patch patch;
    SynthModule* module;
};

// Kinds are kept in the order the check reports them, and the cases compare that order exactly.
std::vector<Kind> KindsOf(const ExprCheck& c) {
    std::vector<Kind> kinds;
    for (const ExprFinding& f : c.findings) kinds.push_back(f.kind);
    return kinds;
}

// The findings' words are joined with line ends, so a case's piece is searched for across all
// findings. An empty piece always matches, because find("") returns 0.
std::string AllWords(const ExprCheck& c) {
    std::string all;
    for (const ExprFinding& f : c.findings) all += f.words + "\n";
    return all;
}

struct Case {
    const char* text;
    const char* computes;
    std::vector<Kind> kinds;
    const char* words;  // a piece of the findings' words, or ""
};

TEST_F(ExprFindings, SaysWhatATextComputesAndWhyItIsNotWhatItSays) {
    // "*3" is written back as "0 * 3", with the missing value shown as 0; julia with two arguments
    // gets two zeros in front. "8/2*2" is written back as "8 / (2 * 2)", matching how the compiler
    // groups it.
    const Case cases[] = {
        {"sin(t*2*pi*440)", "sin(t * 2 * pi * 440)", {}, ""},
        {"0.1 + (0.2", "0.2", {Kind::UnclosedParenthesis, Kind::DroppedOperators},
         "the ( at character 7 is never closed"},
        {"0.1 + (0.2", "0.2", {Kind::UnclosedParenthesis, Kind::DroppedOperators}, "`+` is computed: it is dropped"},
        {"0.5*sin(t*2*pi*440", "t * 2 * pi * 440", {Kind::UnclosedParenthesis, Kind::DroppedOperators},
         "`*` and `sin` are computed"},
        {"1 +", "1", {Kind::DroppedOperators}, "the text ends before `+` is computed"},
        {"0.1 * ctll + 0.2", "0.1 * t + 0.2", {Kind::UnknownName},
         "`ctll` at character 7 is not a name the language knows; only `t` of it is read"},
        {"0.1 * foo", "0.1", {Kind::DroppedOperators, Kind::UnknownName}, "`foo` at character 7 is not a name the language knows; it is skipped"},
        {"1e3", "3", {Kind::UnknownName, Kind::LeftoverValues}, "`1`, `e` and `3` stand without an operator"},
        {"2 $# 3", "3", {Kind::SkippedCharacters, Kind::LeftoverValues}, "`$#` at character 3 are skipped"},
        {"*3", "0 * 3", {Kind::MissingValue}, "`*` takes 2 values and finds 1"},
        {"julia(t, 1)", "julia(0, 0, t, 1)", {Kind::MissingValue}, "`julia` takes 4 values and finds 2"},
        {"exp(-2 * mod(t, 1))", "exp(-2 * (t % 1))", {Kind::WholeNumberRemainder},
         "`t % 1` is a remainder of whole numbers: `t` is cut to a whole number first"},
        {"p4 % 2.5", "p4 % 2.5", {Kind::WholeNumberRemainder}, "`p4` and `2.5` are cut"},
        {"int(p4) % 12 + k % 12", "int(p4) % 12 + k % 12", {}, ""},
        {"8/2*2", "8 / (2 * 2)", {}, ""},
        {"8/(2*2)", "8 / (2 * 2)", {}, ""},
        {"8*2/2", "8 * 2 / 2", {}, ""},
        {"2^3^2", "(2 ^ 3) ^ 2", {}, ""},
        {"2^(3^2)", "2 ^ (3 ^ 2)", {}, ""},
        {"-t^2 + - 3", "(-t) ^ 2 + -(3)", {}, ""},
        {"t < 1 == 0", "t < (1 == 0)", {}, ""},
        {"fm * sig", "fm * sig", {}, ""},
        {"p300 + \xB9", "p44 + pi", {}, ""},
        {"", "0", {}, ""},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with its text. Every case must compile, even the ones with
        // findings.
        SCOPED_TRACE(c.text);
        const ExprCheck check = Check(c.text);
        EXPECT_TRUE(check.compiles);
        EXPECT_EQ(check.computes, c.computes);
        EXPECT_EQ(KindsOf(check), c.kinds) << AllWords(check);
        EXPECT_NE(AllWords(check).find(c.words), std::string::npos) << AllWords(check);
    }
}

TEST_F(ExprFindings, GivesTheValueOfAConstantText) {
    // The value is that of the part that is really computed: "0.01 * (2 + 3" yields 5.0, the value
    // of the unclosed group alone. The comparison is exact.
    const ExprCheck open = Check("0.1 + (0.2");
    EXPECT_TRUE(open.constant);
    EXPECT_EQ(open.value, 0.2);
    const ExprCheck unclosedSum = Check("0.01 * (2 + 3");
    EXPECT_TRUE(unclosedSum.constant);
    EXPECT_EQ(unclosedSum.value, 5.0);
    EXPECT_FALSE(Check("t + 1").constant);
}

TEST_F(ExprFindings, SaysATextPastItsLengthIsCutAndUnpairedParenthesesFail) {
    // 1 + 879 spaces makes 880 characters, and the only finding is the cut.
    const std::string longText = "1" + std::string(879, ' ');
    const ExprCheck cut = Check(longText);
    ASSERT_EQ(KindsOf(cut), std::vector<Kind>{Kind::TextCut});
    EXPECT_EQ(cut.findings[0].words, "the text is 880 characters; the first 255 are used");
    // The doubled ')' fails the compile, and the check then reports that the text computes "0".
    const ExprCheck unpaired = Check("(1))");
    EXPECT_FALSE(unpaired.compiles);
    EXPECT_EQ(unpaired.computes, "0");
}

TEST_F(ExprFindings, LeavesTheCompilerAsAPlainCompileDoes) {
    // The check must leave the compile counter unchanged and the trace null.
    const long before = compiler.compileCount;
    Check("0.1 + (0.2");
    EXPECT_EQ(compiler.compileCount, before);
    EXPECT_EQ(compiler.trace, nullptr);
}

// The items of two renderings match, numbers to within their last digits:
// the language reads a number digit by digit, so a number written back in
// its shortest form may read one unit in the last place away.
bool SameCode(const std::string& a, const std::string& b) {
    // The two renderings are read item by item; if one runs out before the other, they differ.
    std::istringstream sa(a), sb(b);
    std::string x, y;
    while (true) {
        const bool moreA = bool(sa >> x), moreB = bool(sb >> y);
        if (moreA != moreB) return false;
        if (!moreA) return true;
        // Equal items, such as operators and names, pass without being read as numbers.
        if (x == y) continue;
        char* endX = nullptr;
        char* endY = nullptr;
        const double vx = std::strtod(x.c_str(), &endX), vy = std::strtod(y.c_str(), &endY);
        // An item that is not wholly a number leaves strtod's end short of the terminating NUL, so
        // two different non-numbers fail. Numbers pass within a relative 1e-12, with a floor of
        // 1.0.
        if (*endX || *endY || std::fabs(vx - vy) > 1e-12 * std::fmax(1.0, std::fabs(vx))) return false;
    }
}

// Random texts of the language's pieces: what the check says a text
// computes compiles to the code of the text itself, wherever no value is
// left over or made up.
TEST_F(ExprFindings, WhatATextComputesCompilesToItsOwnCode) {
    const char* const pieces[] = {"(", ")", ",", " ", "+", "-", "*", "/", "%", "^", "**", "~", "!", "!=", "&",
                                  "&&", "|", "||", "=", "<", "<=", "<>", ">", ">=", "t", "n", "i", "k", "e", "pi",
                                  "pi2", "0", "1", "2.5", "-3", "0.001", "p4", "g9", "f1", "sig", "fm", "sin",
                                  "int", "abs", "julia", "cond", "limit", "mod", "and", "or", "xor", "pow", "not",
                                  "cc7", "bend", "x", "$"};
    // The fixed seed makes every run test the same texts.
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1), count(1, 24);
    int compared = 0;
    for (int round = 0; round < 40000; round++) {
        std::string text;
        for (int n = count(rng); n > 0; n--) text += pieces[pick(rng)];
        const ExprCheck check = Check(text);
        // Texts with leftover, missing or dropped values are skipped, because their written-back
        // form differs from their code by design.
        bool faithful = check.compiles;
        for (const ExprFinding& f : check.findings)
            faithful = faithful && f.kind != Kind::LeftoverValues && f.kind != Kind::MissingValue &&
                       f.kind != Kind::DroppedOperators;
        if (!faithful) continue;
        uint8_t original[kExprCodeSize], again[kExprCodeSize];
        int32_t flags = 0;
        ASSERT_EQ(compiler.Compile(module, text.c_str(), original, &flags), 0);
        // An empty code is skipped because the check writes it back as "0", which compiles to a
        // number item rather than to empty code.
        if (original[0] == kTagEnd) continue;  // an empty code computes 0
        ASSERT_EQ(compiler.Compile(module, check.computes.c_str(), again, &flags), 0) << text;
        ASSERT_TRUE(SameCode(expr_test::Render(original), expr_test::Render(again)))
            << "text: " << text << "\ncomputes: " << check.computes << "\n"
            << expr_test::Render(original) << "\n" << expr_test::Render(again);
        compared++;
    }
    // At least 1000 comparisons are required, so the filtering cannot leave the property untested.
    EXPECT_GT(compared, 1000);
}

}  // namespace
