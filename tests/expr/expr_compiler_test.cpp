/*
 * Tests the expression compiler, which turns infix text into postfix byte code and a flags word. A
 * fixture module names three inputs. Each Compile call pre-fills the code area and the flags, so
 * any byte or flag the compiler leaves unwritten shows up as a mismatch. The tests check the exact
 * bytes of numbers and operands, and the rendered postfix order for precedence, signs, names, live
 * controls and inputs. They also check how a module's input slots shadow other names, how a
 * failure reports its reason and offset, and the limits on identifier length, nesting depth, text
 * length and code size.
 */
#include "expr/expr_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/patch.h"
#include "engine/synth_module.h"
#include "tests/expr/expr_test_util.h"

using expr_test::Render;

namespace {

// A module whose expressions can name the inputs sig (slot 0), fm (slot 1)
// and fmgain (slot 2).
class CompilerTest : public ::testing::Test {
protected:
    // The members initialise in declaration order (compiler, patch, module), so AddModule runs on
    // a patch that is already constructed.
    CompilerTest() : patch(nullptr), module(patch.AddModule(kMix)) {
        module->SetInputDesc(0, "Audio Signal", "sig", 0, 0, 0);
        module->SetInputDesc(1, "FM", "fm", 0, 0, 0);
        module->SetInputDesc(2, "FM Gain", "fmgain", 0, 0, 0);
    }

    // Fills the whole code area with a marker byte and sets flags to -1 first, so a test only
    // passes if this compile wrote the end byte and the flags itself. The result is 0 on success
    // and -1 on failure, as the failure tests show.
    int Compile(const std::string& text, SynthModule* owner) {
        std::fill(std::begin(code), std::end(code), 0xEE);
        flags = -1;
        return compiler.Compile(owner, text.c_str(), code, &flags);
    }
    int Compile(const std::string& text) { return Compile(text, module); }

    ExprCompiler compiler;
    Patch patch;
    SynthModule* module;
    uint8_t code[kExprCodeSize];
    int32_t flags = 0;
};

// The flags a text gets when nothing in it changes per note or per sample, as in "2+3*4". "[t]"
// gets only the fixed-per-note bit, and plain "t" or "?" gets 0.
constexpr int32_t kConst = kExprConstant | kExprFixedPerNote;

TEST_F(CompilerTest, WritesTheExactBytesOfAConstantAndOperators) {
    // A value item is 'V' followed by '#' and eight bytes holding the number, or by a
    // one-character variable tag such as '?'. An operator item is 'O' followed by one code byte,
    // and a zero byte ends the code. The flags stay 0 because of the random '?'.
    ASSERT_EQ(Compile("55*2**(?*4.0)"), 0);
    const uint8_t expected[] = {
        'V', '#', 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x4B, 0x40,  // 55.0
        'V', '#', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 2.0
        'V', '?',                                                  // random
        'V', '#', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x40,  // 4.0
        'O', 59,                                                   // *
        'O', 57,                                                   // **
        'O', 59,                                                   // *
        0x00,
    };
    // Only the first sizeof expected bytes are compared, so the bytes after the end byte may still
    // hold the marker.
    EXPECT_EQ(std::vector<uint8_t>(code, code + sizeof expected),
              std::vector<uint8_t>(expected, expected + sizeof expected));
    EXPECT_EQ(flags, 0);
}

TEST_F(CompilerTest, WritesOperandBytesOfInputsPFieldsGlobalsAndFolderInputs) {
    // Each operand here is a tag letter and one byte: fmgain is input slot 2, and p300 becomes 44
    // because 300 − 256 = 44. Six operands with no operator between them still compile.
    ASSERT_EQ(Compile("fmgain p300 G7 f2 pi pi2"), 0);
    const uint8_t expected[] = {'L', 2, 'P', 44, 'G', 7, 'F', 2, 'V', 0xB9, 'V', 0xBA, 0};
    EXPECT_EQ(std::vector<uint8_t>(code, code + sizeof expected),
              std::vector<uint8_t>(expected, expected + sizeof expected));
}

// One row: the text, the expected rendering of its code as space-separated postfix items, and the
// expected flags.
struct CompileCase {
    const char* text;
    const char* code;  // rendered postfix items
    int32_t flags;
};

// In "8/2*2" the right side groups first, giving 8/(2*2) = 2, while "^" and "-" group to the left.
// Unknown words are read as their single-letter variables with the other letters skipped: "time"
// gives t, i, e.
TEST_F(CompilerTest, TranslatesTextsToPostfixCode) {
    const CompileCase cases[] = {
        // Precedence and association.
        {"55*2**(?*4.0)", "55 2 ? 4 * ^ *", 0},
        {"2+3*4", "2 3 4 * +", kConst},
        {"2*3+4", "2 3 * 4 +", kConst},
        {"8/2+pow(2,3)", "8 2 2 3 ^ / +", kConst},
        {"8/2*2", "8 2 2 * /", kConst},
        {"2^3^2", "2 3 ^ 2 ^", kConst},
        {"2-3-4", "2 3 - 4 -", kConst},
        {"t+n%i", "t n i % +", 0},
        {"t<n==i", "t n i == <", 0},
        {"t<1 && n<2", "t 1 < n 2 < &&", 0},
        {"t&&n||i", "t n && i ||", 0},
        {"t&n|i xor k", "t n & i | k xor", 0},
        {"1**2", "1 2 ^", kConst},
        // Signs: a literal when an operand is expected, else an operator.
        {"-2^2", "-2 2 ^", kConst},
        {"-t^2", "t neg 2 ^", 0},
        {"2*3+-4", "2 3 * -4 +", kConst},
        {"2*-3", "2 -3 *", kConst},
        {"-(t)", "t neg", 0},
        {"+5", "5", kConst},
        {"2-3", "2 3 -", kConst},
        {"2 -3", "2 3 -", kConst},
        {"-.5", "-0.5", kConst},
        // Number literals: no exponent, every '.' restarts the fraction.
        {"1e3", "1 e 3", kConst},
        {"1.2.3", "1.5", kConst},
        {".", "0", kConst},
        {"0.25", "0.25", kConst},
        // Names: case, identifier boundaries, skipped characters.
        {"sin(t)", "t sin", 0},
        {"SIN(T)", "t sin", 0},
        {"sinx", "i n", 0},
        {"time", "t i e", 0},
        {"tx", "t", 0},
        {"foo", "", kConst},
        {"sin(t)*2", "t sin 2 *", 0},
        {"cond(t<1, 1, 0)", "t 1 < 1 0 cond", 0},
        {"not t", "t not", 0},
        {"!t", "t not", 0},
        {"~0", "0 bnot", kConst},
        {"7 mod 2", "7 2 %", kConst},
        {"5 and 3 or 1", "5 3 & 1 |", kConst},
        {"t<>1", "t 1 !=", 0},
        {"t!=1", "t 1 !=", 0},
        {"t=1", "t 1 ==", 0},
        {"t==1", "t 1 ==", 0},
        {"t>=1", "t 1 >=", 0},
        {"t<=1", "t 1 <=", 0},
        {"t>1", "t 1 >", 0},
        {"mandel(1,2) mcpm(1,2) fabs(1) distance(1,2)", "1 2 mand 1 2 manc 1 abs 1 2 dist", kConst},
        // Operand prefixes take their number modulo 256.
        {"p4/128", "P4 128 /", 0},
        {"P4/128", "P4 128 /", 0},
        {"p300", "P44", 0},
        {"g12", "G12", 0},
        {"F300", "F44", 0},
        {"p", "", kConst},
        // Variables and what they do to the flags.
        {"?", "?", 0},
        {"a", "a", 0},
        {"g", "g", 0},
        {"i k n v", "i k n v", 0},
        {"e+d+r", "e d + r +", kConst},
        {"pi*2", "pi 2 *", kConst},
        {"pi2", "pi2", kConst},
        {"\xB9", "pi", kConst},
        {"ftab(1,0.5)", "1 0.5 ftab", kConst},
        {"[t]", "t", kExprFixedPerNote},
        {"[?]", "?", kExprFixedPerNote},
        // Live controls: whole words only, computed on every sample.
        {"440*pow2(bend/6)", "440 C128 6 / pow2 *", 0},
        {"cc1 + CC127 + press", "C1 C127 + C129 +", 0},
        {"cc0*2", "C0 2 *", 0},
        {"cc128", "128", kConst},
        {"cc", "", kConst},
        {"bends", "e n d", 0},
        {"[cc74]", "C74", kExprFixedPerNote},
        {"2]", "2", kConst},
        // Inputs of the module.
        {"fm*fmgain+440", "L1 L2 * 440 +", 0},
        {"sig*sig", "L0 L0 *", 0},
        {"FM", "L1", 0},
        // Empty texts, missing operators, unfinished texts.
        {"", "", kConst},
        {"   ", "", kConst},
        {"1 2", "1 2", kConst},
        {"2*", "2", kConst},
        {"(1+", "1", kConst},
        {"sin()", "sin", kConst},
        // Translation ends at a line end.
        {"1+2\r+3", "1 2 +", kConst},
        {"1+2\n+3", "1 2 +", kConst},
    };
    for (const CompileCase& c : cases) {
        // ASSERT stops at the first text that fails to compile, so no later row is checked against
        // code left over from an earlier compile.
        ASSERT_EQ(Compile(c.text), 0) << c.text;
        EXPECT_EQ(Render(code), c.code) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
    }
}

TEST_F(CompilerTest, InputNamesOnlyMatchTheOwnersSlots) {
    ASSERT_EQ(Compile("fm+1", nullptr), 0);
    // With no owner, no input names exist. "fm" matches nothing, and its letters are not
    // variables, so only the 1 remains.
    EXPECT_EQ(Render(code), "1");  // f, m skipped; + takes the 1
    EXPECT_EQ(flags, kConst);

    // A slot named like a live control keeps its meaning in that module.
    module->SetInputDesc(4, "Bend", "bend", 0, 0, 0);
    ASSERT_EQ(Compile("bend+bend"), 0);
    // The slot wins over the live control bend, which would otherwise render as C128.
    EXPECT_EQ(Render(code), "L4 L4 +");

    // A slot named like a function hides the function in that module.
    module->SetInputDesc(3, "Sine", "sin", 0, 0, 0);
    ASSERT_EQ(Compile("sin(t)"), 0);
    // The slot is read as an operand, so the parentheses hold only t and no sin item is emitted.
    EXPECT_EQ(Render(code), "L3 t");

    // Only slots below the input count are compared.
    SynthModule* plain = patch.AddModule(kAmp);
    plain->inputCount = 1;
    ASSERT_EQ(Compile("fm", plain), 0);
    // The name matches no compared slot, and f and m are not variables, so the code is empty.
    EXPECT_EQ(Render(code), "");
}

TEST_F(CompilerTest, IdentifiersLongerThan31CharactersNeverMatch) {
    const std::string name31(31, 'q');
    const std::string name32(32, 'q');
    module->SetInputDesc(3, "Long", name31.c_str(), 0, 0, 0);
    // At 31 characters the name still matches slot 3. One more character makes it match nothing.
    ASSERT_EQ(Compile(name31), 0);
    EXPECT_EQ(Render(code), "L3");
    module->SetInputDesc(3, "Long", name32.c_str(), 0, 0, 0);
    ASSERT_EQ(Compile(name32), 0);
    EXPECT_EQ(Render(code), "");  // every q skipped
    // A long run still yields its single-letter variables.
    ASSERT_EQ(Compile("t" + std::string(40, 'x')), 0);
    EXPECT_EQ(Render(code), "t");
}

TEST_F(CompilerTest, ParenthesesNestFifteenDeep) {
    // Fifteen levels compile; the failure table shows that a sixteenth level fails.
    ASSERT_EQ(Compile(std::string(15, '(') + "1" + std::string(15, ')')), 0);
    EXPECT_EQ(Render(code), "1");
    EXPECT_EQ(flags, kConst);
}

// A failure leaves an empty code (code[0] is 0) with constant flags. The offset points at the
// character where the compile stopped: in "sin(t))+2" it is 6, the second ')', and with sixteen
// '(' it is 15, the last '('.
TEST_F(CompilerTest, FailedCompilesLeaveTheConstantZeroAndSayWhy) {
    struct Failing {
        const char* text;
        const char* reason;
        int offset;  // of the character the compile stopped at
    };
    const Failing failing[] = {
        {"1)", "unbalanced parentheses", 1},
        {")", "unbalanced parentheses", 0},
        {"sin(t))+2", "unbalanced parentheses", 6},
        {"((((((((((((((((1))))))))))))))))", "more than 15 levels of parentheses", 15},  // a sixteenth level
    };
    for (const Failing& f : failing) {
        EXPECT_EQ(Compile(f.text), -1) << f.text;
        EXPECT_EQ(code[0], 0) << f.text;
        EXPECT_EQ(flags, kConst) << f.text;
        ASSERT_NE(compiler.FailureReason(), nullptr) << f.text;
        EXPECT_STREQ(compiler.FailureReason(), f.reason);
        EXPECT_EQ(compiler.FailureOffset(), f.offset) << f.text;
    }
    // A success clears the reason of the failure before it.
    ASSERT_EQ(Compile("(t+1)*2"), 0);
    // After a success, FailureReason returns null and FailureOffset returns -1.
    EXPECT_EQ(compiler.FailureReason(), nullptr);
    EXPECT_EQ(compiler.FailureOffset(), -1);
}

// A number item takes 10 bytes ('V', '#' and eight bytes), an operator 2 bytes and the end byte 1.
// For example, 128 ones joined by 127 '+' take 128·10 + 127·2 + 1 = 1535 bytes. With 254 '-'
// before a 1, the last '-' joins the 1 as the literal -1, and the other 253 become negation
// operators. A lone '.' reads as a number, so dots make as much code as ones.
TEST_F(CompilerTest, LongTextsFitTheLevelListsAndTheCodeArea) {
    struct LongCase {
        std::string text;
        size_t codeLength;  // bytes including the end byte
    };
    std::string sum = "1";
    for (int i = 0; i < 127; i++) sum += "+1";
    std::string dots = ".";
    for (int i = 0; i < 127; i++) dots += "+.";
    std::string prefixes(254, '~');
    const LongCase cases[] = {
        {std::string(255, '-'), 1},          // 255 pending negations, never emitted
        {std::string(254, '-') + "1", 10 + 253 * 2 + 1},
        {prefixes + "1", 10 + 254 * 2 + 1},
        {sum, 128 * 10 + 127 * 2 + 1},       // 127 emitted additions on one level
        {dots, 128 * 10 + 127 * 2 + 1},      // the most code a text can make
    };
    for (const LongCase& c : cases) {
        // Every text must stay within 255 characters, so no case is cut short before it reaches
        // the compiler.
        ASSERT_LE(c.text.size(), 255u);
        ASSERT_EQ(Compile(c.text), 0) << c.text.size();
        size_t length = 0;
        std::string rendered = Render(code, &length);
        EXPECT_EQ(length, c.codeLength) << c.text.substr(0, 20);
        // The case fails if the rendering contains "<bad".
        EXPECT_EQ(rendered.find("<bad"), std::string::npos);
    }
}

TEST_F(CompilerTest, TextsAreCutAfter255Characters) {
    std::string sum = "1";
    // 1 + 127·2 = 255 characters, exactly the length that is kept.
    for (int i = 0; i < 127; i++) sum += "+1";  // 255 characters
    uint8_t shortCode[kExprCodeSize];
    ASSERT_EQ(Compile(sum), 0);
    std::copy(std::begin(code), std::end(code), shortCode);

    for (const char* tail : {"+1000", ")", "*t"}) {
        // Everything past character 255 is ignored. "+1000" adds nothing, ")" does not unbalance
        // the text, and "*t" does not clear the constant flags.
        ASSERT_EQ(Compile(sum + tail), 0) << tail;
        size_t length = 0;
        Render(code, &length);
        // Only the rendered length of the new code is compared, which includes its end byte.
        EXPECT_TRUE(std::equal(code, code + length, shortCode)) << tail;
        EXPECT_EQ(flags, kConst) << tail;
    }
}

}  // namespace
