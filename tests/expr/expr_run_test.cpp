// The evaluator and the expression-parameter operations of a module.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/test_random.h"
#include "modules/exp_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "expr/live_controls.h"
#include "modules/exp_module.h"
#include "tests/expr/expr_test_util.h"

using expr_test::Adopt;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// An editor's root patch with a module whose inputs are sig (slot 0), fm
// (slot 1) and fmgain (slot 2); its parameter is evaluated with the root
// Output module as the caller, as at the top level of a synthesis run.
class RunTest : public ::testing::Test {
protected:
    RunTest() : editor(nullptr) {
        root = editor.RootPatch();
        output = root->At(0);
        module = expr_test::AddModuleWithFmInputs(root);
    }

    double Eval(const std::string& text, SynthModule* caller = nullptr) {
        EXPECT_EQ(module->SetParamText(param, text.c_str()), 0) << text;
        return module->EvalParam(param, caller ? caller : output, true);
    }

    PatchSession editor;
    Patch* root;
    SynthModule* output;
    SynthModule* module;
    ExprParam param;
};

struct ValueCase {
    const char* text;
    double value;
};

TEST_F(RunTest, OperatorsFollowTheirPrecedenceAndIntegerRules) {
    const ValueCase cases[] = {
        {"2^3^2", 64},
        {"-2^2", 4},
        {"8/2*2", 2},
        {"2*3+-4", 2},
        {"2*-3", -6},
        {"2+3*4", 14},
        {"2*3+4", 10},
        {"2-3-4", -5},
        {"8/2+pow(2,3)", 8.25},
        {"pow(2,3)", 8},
        {"1 2", 2},
        {"", 0},
        {"1/0", kInf},
        {"-1/0", kInf},
        {"0/0", kInf},
        {"7%0", 0},
        {"7%0.5", 0},
        {"-7%2", -1},
        {"7%-2", 1},
        {"7.9%2.9", 1},
        {"-2147483648%-1", 0},
        {"int(3000000000)", -1294967296},
        {"int(-2.7)", -2},
        {"~0", -1},
        {"~3000000000", 1294967295},
        {"5&3", 1},
        {"5|3", 7},
        {"5 xor 3", 6},
        {"5 and 3", 1},
        {"5 or 3", 7},
        {"!0", 1},
        {"!5", 0},
        {"not 0", 1},
        {"-(2)", -2},
        {"3 && 0", 0},
        {"3 && -1", 1},
        {"0 || 0", 0},
        {"0 || 2", 1},
        {"1<2==0", 0},
        {"2==2", 1},
        {"2=3", 0},
        {"2>1", 1},
        {"2<1", 0},
        {"2>=2", 1},
        {"2<=1", 0},
        {"2!=2", 0},
        {"2<>3", 1},
        {"pi", 3.141592653589793},
        {"pi2", 6.283185307179586},
        {"e", 2.718281828459045},
        {"1.2.3", 1.5},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(Eval(c.text), c.value) << c.text;
        EXPECT_EQ(param.flags, kExprConstant | kExprFixedPerNote) << c.text;
    }
}

TEST_F(RunTest, TheStackNeverReadsOrWritesOutsideItself) {
    std::string many;
    for (int i = 1; i <= 40; i++) many += std::to_string(i) + " ";
    struct StackCase {
        std::string text;
        double value;
    };
    const StackCase cases[] = {
        {"sin()", 0},               // sin of a missing 0
        {"()*3", 0},                // 0 * 3
        {"()-3", -3},               // 0 - 3
        {"fbm()", 0},
        {"julia(,,,3)", 1},         // julia(0, 0, 0, 3): |3i|^2 >= 4 at once
        {"*", 0},                   // pending only, nothing emitted
        {many, 32},                 // pushes beyond 32 are refused
        {many + "+1", 63},          // the 1 is refused too: 31 + 32
    };
    for (const StackCase& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

TEST_F(RunTest, VariablesReadTheClockThePatchAndTheCallerChain) {
    root->duration = 3.0;
    root->sampleRate = 44100.0;
    editor.Run().time = 1.5;
    root->SetTime(0.25);
    ContextCaller* caller = Adopt(*root, new ContextCaller(root));
    const ValueCase cases[] = {
        {"t*4", 1.0},
        {"g", 1.5},
        {"d", 3.0},
        {"r", 44100.0},
        {"n", 0.125},
        {"i", 7.0},
        {"a", 0.5},
        {"k", 60.0},
        {"p5", 105.0},
        {"p300", 144.0},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(Eval(c.text, caller), c.value) << c.text;

    // Without anyone answering: the defaults of the chain's end.
    EXPECT_EQ(Eval("p5"), 440.0);  // the Output module's default
    EXPECT_EQ(Eval("a"), 1.0);
    EXPECT_EQ(Eval("n"), 1.5);
    module->SetParamText(param, "p5");
    module->caller = nullptr;
    EXPECT_EQ(editor.Compiler().Run(module, param.code), 0.0);
}

TEST_F(RunTest, DurationAndRateAreFixedWhenCompiled) {
    root->duration = 3.0;
    EXPECT_EQ(Eval("d*2"), 6.0);
    root->duration = 5.0;
    EXPECT_EQ(module->EvalParam(param, output, true), 6.0);
    EXPECT_EQ(module->EvalParam(param, output, false), 6.0);
}

TEST_F(RunTest, GlobalsComeFromTheEditor) {
    editor.SetGlobal(3, 1.5);
    editor.SetGlobal(255, -2.0);
    EXPECT_EQ(Eval("g3*2"), 3.0);
    EXPECT_EQ(Eval("g255"), -2.0);
    EXPECT_EQ(Eval("g4"), 0.0);

    Patch loose(nullptr);
    SynthModule* orphan = loose.AddModule(kMix);
    ExprParam p;
    orphan->SetParamText(p, "g3+1");
    EXPECT_EQ(orphan->EvalParam(p, nullptr, true), 1.0);
}

TEST_F(RunTest, LiveControlsReadTheCurrentValuesAndZeroWithoutALiveRun) {
    EXPECT_EQ(Eval("cc1+bend+press"), 0.0);
    LiveControls controls;
    controls.controller[1] = 0.5;
    controls.controller[127] = 1.0;
    controls.bend = -1.0;
    controls.pressure = 0.25;
    {
        LiveControlsScope scope(&controls);
        EXPECT_EQ(Eval("440*pow2(bend*6/6)"), 220.0);
        EXPECT_EQ(Eval("cc1*4 + cc127 + press"), 3.25);
        // Read on every evaluation: a change between two samples is heard.
        controls.controller[1] = 0.25;
        EXPECT_EQ(module->EvalParam(param, output, true), 2.25);
    }
    EXPECT_EQ(Eval("cc1"), 0.0);
}

TEST_F(RunTest, AnInputNamedTwiceIsEvaluatedOncePerRun) {
    TestSource* fm = Adopt(*root, new TestSource(root, Constant(3.0)));
    TestSource* gain = Adopt(*root, new TestSource(root, Constant(0.5)));
    TestSource* sig = Adopt(*root, new TestSource(root, Constant(2.0)));
    module->AddLink(fm, 1);
    module->AddLink(gain, 2);
    module->AddLink(sig, 0);
    module->AddLink(sig, 0);  // a duplicate link is summed twice

    EXPECT_EQ(Eval("fm*fmgain+440"), 441.5);
    EXPECT_EQ(fm->evaluations, 1);
    EXPECT_EQ(fm->caller, module);  // sources are pulled on the module's behalf
    EXPECT_EQ(module->caller, output);

    sig->evaluations = 0;
    EXPECT_EQ(Eval("sig*sig+sig"), 20.0);
    EXPECT_EQ(sig->evaluations, 2);  // once per link, once per run
    EXPECT_EQ(module->EvalParam(param, output, true), 20.0);
    EXPECT_EQ(sig->evaluations, 4);

    // The short path keeps the memo too.
    sig->evaluations = 0;
    module->SetParamText(param, "sig*sig");
    ASSERT_TRUE(param.shortCode);
    EXPECT_EQ(module->EvalParam(param, output, true), 16.0);
    EXPECT_EQ(sig->evaluations, 2);

    // v sums every link and is not remembered.
    fm->evaluations = 0;
    EXPECT_EQ(Eval("v+v"), 2 * (3.0 + 0.5 + 2.0 + 2.0));
    EXPECT_EQ(fm->evaluations, 2);
}

TEST_F(RunTest, EvaluationReentersForInputsWithExpressions) {
    // A source whose own output is an expression (an Expression module),
    // run by the same compiler while the outer run waits for it.
    root->SetTime(0.5);
    auto* inner = static_cast<ExpModule*>(root->AddModule(kExp));
    inner->SetParamText(inner->expression, "t*10+1 2 3");
    module->AddLink(inner, 1);
    EXPECT_EQ(Eval("(1 2 fm 4) + fm*100"), 304.0);
}

TEST_F(RunTest, FolderInputsAskTheFirstModuleOfThePatchOncePerRun) {
    Patch inside(&editor);
    FolderProbe* first = Adopt(inside, new FolderProbe(&inside));
    SynthModule* m = Adopt(inside, new SynthModule(kMix, &inside, 0, 0));
    ExprParam p;
    ASSERT_EQ(m->SetParamText(p, "f2+f2*f300"), 0);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(m->EvalParam(p, first, true), 2.5 + 2.5 * 44.5);
    EXPECT_EQ(first->questions, 2);

    // Outside any folder nobody answers: 0.
    EXPECT_EQ(Eval("f2+1"), 1.0);
}

TEST_F(RunTest, FlagsDecideWhenCodeRunsAgain) {
    SeedRandom(42);
    module->SetParamText(param, "?");
    double a = module->EvalParam(param, output, true);
    double b = module->EvalParam(param, output, true);
    EXPECT_NE(a, b);
    EXPECT_GT(a, 0.0);
    EXPECT_LT(a, 1.0);

    module->SetParamText(param, "[?]");
    double first = module->EvalParam(param, output, false);
    EXPECT_EQ(module->EvalParam(param, output, true), first);
    EXPECT_EQ(module->EvalParam(param, output, true), first);
    double second = module->EvalParam(param, output, false);
    EXPECT_NE(second, first);
    EXPECT_EQ(module->EvalParam(param, output, true), second);

    // A constant is computed when compiled and never again.
    module->SetParamText(param, "2+2");
    param.value = 9.0;
    EXPECT_EQ(module->EvalParam(param, output, false), 9.0);
}

TEST_F(RunTest, FailedCompileIsTheConstantZero) {
    EXPECT_EQ(module->SetParamText(param, "(t+1))*5"), -1);
    EXPECT_EQ(param.value, 0.0);
    EXPECT_TRUE(param.flags & kExprConstant);
    EXPECT_EQ(module->EvalParam(param, output, true), 0.0);
    EXPECT_EQ(editor.Compiler().Run(module, param.code), 0.0);
    EXPECT_STREQ(param.text, "(t+1))*5");  // the text is kept for editing
}

TEST_F(RunTest, ParameterOperationsKeepTextCodeFlagsAndValue) {
    // Clear.
    module->SetParamText(param, "t+1");
    SynthModule::ClearParam(param);
    EXPECT_STREQ(param.text, "");
    EXPECT_EQ(param.code[0], 0);
    EXPECT_EQ(param.flags, 0);
    EXPECT_EQ(param.value, 0.0);

    // Texts end at a line end and are cut to 255 characters.
    EXPECT_EQ(module->SetParamText(param, "2*3\r\n+4"), 0);
    EXPECT_STREQ(param.text, "2*3");
    EXPECT_EQ(param.value, 6.0);
    std::string longText = "1" + std::string(300, ' ') + "+5";
    module->SetParamText(param, longText.c_str());
    EXPECT_EQ(std::string(param.text), longText.substr(0, 255));
    EXPECT_EQ(param.value, 1.0);

    // Formatted texts.
    EXPECT_EQ(module->SetParamTextf(param, "%lg*%d", 0.5, 3), 0);
    EXPECT_STREQ(param.text, "0.5*3");
    EXPECT_EQ(param.value, 1.5);

    // A copy carries the code as compiled for the original owner.
    module->SetParamText(param, "fm+1");
    ExprParam copy;
    SynthModule::CopyParam(param, copy);
    EXPECT_STREQ(copy.text, "fm+1");
    EXPECT_EQ(copy.flags, param.flags);
    ASSERT_EQ(ExprCodeLength(copy.code), ExprCodeLength(param.code));
    EXPECT_EQ(std::memcmp(copy.code, param.code, ExprCodeLength(param.code)), 0);
    SynthModule* other = root->AddModule(kAmp);
    TestSource* src = Adopt(*root, new TestSource(root, Constant(4.0)));
    other->AddLink(src, 1);
    EXPECT_EQ(other->EvalParam(copy, output, true), 5.0);
}

}  // namespace

// Parameters that are one operand, or two operands and an arithmetic
// operator, skip the stack machine; they must give exactly what running
// their code gives.
TEST(ParamShortcuts, SingleItemTextsMatchTheStackMachine) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    SynthModule* out = root->FindOutput();
    auto* source = static_cast<ExpModule*>(root->AddModule(kExp));
    source->SetParamText(source->expression, "0.375");
    SynthModule* m = root->AddModule(kExp);
    m->AddLink(source, 0);
    m->AddLink(source, 1);
    root->SetTime(0.125);
    for (const char* text : {"p5", "p3", "P0", "p300", "t", "sig", "sig2", "sig9", "n", "0.5 t", "p4 * sig", "sig*sig",
                             "t*440", "p5 - 3.5", "sig + sig2", "1/sig", "2/0", "-2/0", "p4*sig*2", "p4 % 3"}) {
        ExprParam p;
        m->SetParamText(p, text);
        double direct = m->EvalParam(p, out, true);
        m->caller = out;
        EXPECT_EQ(direct, editor.Compiler().Run(m, p.code)) << text;
    }
}
