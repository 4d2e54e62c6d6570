// The built-in mathematical, pitch, table and envelope functions, called
// through expression texts as a patch would call them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/synth_run.h"
#include "engine/patch.h"
#include "engine/synth_module.h"
#include "expr/builtins.h"
#include "expr/expr_compiler.h"
#include "expr/function_tables.h"

namespace {

// An expected value for one expression text; a nonzero tolerance switches the check from equality
// to EXPECT_NEAR.
struct FunctionCase {
    const char* text;
    double value;
    double tolerance;  // 0: exact
};

class BuiltinTest : public ::testing::Test {
protected:
    // The patch has no session; every Eval recompiles text into the one ExprParam of the mix
    // module added here.
    BuiltinTest() : patch(nullptr), module(patch.AddModule(kMix)) {}
    ~BuiltinTest() override {
        // Clears every table slot reached through LooseRun(), so a table registered in one test is
        // gone in the next.
        for (int n = 0; n < kFunctionTableCount; n++) ClearFunctionTable(LooseRun().tables, n);
    }

    double Eval(const char* text) {
        // A nonzero result from compiling fails the test, but the parameter is still evaluated.
        EXPECT_EQ(module->SetParamText(param, text), 0) << text;
        return module->EvalParam(param, nullptr, true);
    }

    template <size_t N>
    void CheckAll(const FunctionCase (&cases)[N]) {
        for (const FunctionCase& c : cases) {
            double v = Eval(c.text);
            if (c.tolerance == 0.0)
                EXPECT_EQ(v, c.value) << c.text;
            else
                EXPECT_NEAR(v, c.value, c.tolerance) << c.text;
        }
    }

    Patch patch;
    SynthModule* module;
    ExprParam param;
};

TEST_F(BuiltinTest, MathematicalFunctions) {
    const double pi = 3.141592653589793;
    // int keeps 32 bits: 3000000000 - 2^32 = -1294967296. sign(0) is 1. angle grows as y goes
    // negative, so (1,-1) gives pi/4 and (1,1) gives 7pi/4. cond takes its second argument for any
    // nonzero test, -0.1 included.
    const FunctionCase cases[] = {
        {"int(-2.7)", -2, 0},
        {"int(2.7)", 2, 0},
        {"int(3000000000)", -1294967296, 0},
        {"sqrt(16)", 4, 0},
        {"log(e)", 1, 1e-15},
        {"log10(1000)", 3, 1e-15},
        {"abs(-2.5)", 2.5, 0},
        {"fabs(-2.5)", 2.5, 0},
        {"sign(0)", 1, 0},
        {"sign(-0.5)", -1, 0},
        {"sign(3)", 1, 0},
        {"exp(0)", 1, 0},
        {"cos(pi)", -1, 0},
        {"sin(pi/2)", 1, 0},
        {"tan(pi/4)", 1, 1e-15},
        {"acos(-1)", pi, 0},
        {"asin(1)", pi / 2, 0},
        {"atan(1)", pi / 4, 0},
        {"cosh(0)", 1, 0},
        {"sinh(0)", 0, 0},
        {"tanh(0)", 0, 0},
        {"sin2(pi/2)", 1, 0},
        {"cos2(pi)", 1, 0},
        {"sin3(-pi/2)", -1, 0},
        {"cos3(pi)", -1, 0},
        {"sin2(1)+cos2(1)", 1, 1e-15},
        {"pow2(10)", 1024, 0},
        {"pow2(-1)", 0.5, 0},
        {"dist(3,4)", 5, 0},
        {"distance(3,-4)", 5, 0},
        {"angle(1,-1)", pi / 4, 1e-15},
        {"angle(1,1)", 7 * pi / 4, 1e-15},
        {"angle(-1,0)", pi, 0},
        {"angle(1,0)", 0, 0},
        {"cond(0, 1, 2)", 2, 0},
        {"cond(-0.1, 1, 2)", 1, 0},
        {"cond(t<1, 1, 0)", 1, 0},
    };
    CheckAll(cases);
    // Arguments outside a function's domain give NaN, and angle(0,0) does too.
    EXPECT_TRUE(std::isnan(Eval("sqrt(-1)")));
    EXPECT_TRUE(std::isnan(Eval("acos(2)")));
    EXPECT_TRUE(std::isnan(Eval("angle(0,0)")));
    EXPECT_EQ(Eval("log(0)"), -INFINITY);
}

TEST_F(BuiltinTest, IntegerFunctionsWrapAt32Bits) {
    // fib truncates its count (10.9 acts as 10), answers 1 for negatives and wraps at 32 bits from
    // fib(46) on; prime answers 1 for every value below 2.
    const FunctionCase cases[] = {
        {"fib(0)", 1, 0},
        {"fib(1)", 1, 0},
        {"fib(2)", 2, 0},
        {"fib(5)", 8, 0},
        {"fib(10)", 89, 0},
        {"fib(10.9)", 89, 0},
        {"fib(46)", -1323752223, 0},
        {"fib(-1)", 1, 0},
        {"fib(-2147483648)", 1, 0},
        {"prime(2)", 1, 0},
        {"prime(3)", 1, 0},
        {"prime(4)", 0, 0},
        {"prime(9)", 0, 0},
        {"prime(25)", 0, 0},
        {"prime(49)", 0, 0},
        {"prime(97)", 1, 0},
        {"prime(1)", 1, 0},
        {"prime(0)", 1, 0},
        {"prime(-7)", 1, 0},
        {"prime(2147483647)", 1, 0},
        {"prime(2147395600)", 0, 0},  // 46340 squared
        {"prime(2147302921)", 0, 0},  // 46339 squared
    };
    CheckAll(cases);
}

TEST_F(BuiltinTest, FibFollowsTheStepwiseSequence) {
    // The closed form must agree with stepping (a, b) := (a + b, a) n times.
    uint32_t a = 1, b = 0;
    // Both halves wrap at 32 bits as fib does: n = 0 reads a = 1, one step gives (1, 1) so fib(1)
    // = 1, the next (2, 1) so fib(2) = 2.
    for (int n = 0; n <= 2000; n++) {
        ASSERT_EQ(zun_builtins::Fib(n), double(int32_t(a))) << n;
        uint32_t next = a + b;
        b = a;
        a = next;
    }
    // A count of 2^31 - 1 is answered at once.
    double huge = zun_builtins::Fib(2147483647.0);
    // The result must survive a round trip through a 32-bit integer, so it is a wrapped whole
    // number.
    EXPECT_EQ(huge, double(int32_t(uint32_t(huge))));
}

TEST_F(BuiltinTest, PitchConversions) {
    // 8.09 is octave 8 plus 9 semitones, 8 + 9/12 = 8.75 in octave form; pchoct takes the fraction
    // toward zero, so -1.5 gives -(1 + 0.06); MIDI key 60 is octave 8.
    const FunctionCase cases[] = {
        {"cpsoct(8)", 261.6255653005986, 0},
        {"cpsoct(0)", 1.0219748644554634, 0},
        {"cpsmidi(69)", 440, 1e-9},
        {"cpspch(8.09)", 440, 1e-9},
        {"octcps(440)", 8.75, 0},
        {"octpch(8.09)", 8.749999999999998, 0},
        {"pchoct(8.75)", 8.09, 0},
        {"pchoct(-1.5)", -1.06, 1e-15},
        {"octmidi(60)", 8, 0},
        {"octmidi(69)", 8.75, 0},
    };
    CheckAll(cases);
    // The pitch-class factor sits one unit below the double nearest 100/12,
    // so cpspch lands just under 440.
    EXPECT_LT(Eval("cpspch(8.09)"), 440.0);
}

TEST_F(BuiltinTest, EnvelopeShapesAndLimit) {
    // linen rises over 0.1, holds, then falls over the last 0.2 of the duration 1: 0.05 is halfway
    // up and 0.9 halfway down; outside 0 to the duration it is 0. linenr goes on past the
    // duration: 0.1 at its end, 0.01 half a second later, 0 at t = 2.
    const FunctionCase cases[] = {
        {"linen(0.05, 0.1, 1, 0.2)", 0.5, 1e-15},
        {"linen(0.5, 0.1, 1, 0.2)", 1, 0},
        {"linen(0.9, 0.1, 1, 0.2)", 0.5, 1e-12},
        {"linen(1.1, 0.1, 1, 0.2)", 0, 0},
        {"linen(-0.1, 0.1, 1, 0.2)", 0, 0},
        {"linen(0.5, 0, 1, 2)", 0.5, 0},  // the decay is limited to the duration
        {"linen(1, 0.1, 1, 0.2)", 0, 1e-15},
        {"linenr(1.5, 0.5, 1, 0.01)", 0.01, 1e-15},
        {"linenr(1.0, 0.5, 1, 0.01)", 0.1, 1e-15},
        {"linenr(2, 0.5, 1, 0.01)", 0, 0},
        {"linenr(0.25, 0.5, 1, 0.01)", 0.5, 0},
        {"linenr(-1, 0.5, 1, 0.01)", 0, 0},
        {"limit(5, 0, 1)", 1, 0},
        {"limit(-5, 0, 1)", 0, 0},
        {"limit(0.3, 0, 1)", 0.3, 0},
        {"limit(0.3, 1, 0)", -0.5, 0},
    };
    CheckAll(cases);
}

TEST_F(BuiltinTest, TableLookupsReadTheRegistry) {
    std::vector<double> table(100);
    for (int i = 0; i < 100; i++) table[i] = i * i;
    // Entry i holds i squared, so a position p reads index p * 99: 0.5 gives 49.5, which the
    // nearest lookup truncates to 49 and the interpolating one takes halfway from 49 squared to 50
    // squared.
    RegisterFunctionTable(LooseRun().tables, 3, table.data(), 100);
    // Out of range, ftab gives 0, the p forms hold to the end entries, and the w forms wrap, -1.25
    // landing on the same entry as 1.25; a slot of 3.9 reads slot 3.
    const FunctionCase cases[] = {
        {"ftab(3, 0.5)", 49 * 49, 0},
        {"ftab(3, 0)", 0, 0},
        {"ftab(3, 1)", 99 * 99, 0},
        {"ftab(3, 1.01)", 0, 0},
        {"ftab(3, -0.01)", 0, 0},
        {"ftab(3.9, 0.5)", 49 * 49, 0},
        {"ftabp(3, 1.01)", 99 * 99, 0},
        {"ftabp(3, -5)", 0, 0},
        {"ftabw(3, 1.25)", 24 * 24, 0},
        {"ftabw(3, -1.25)", 24 * 24, 0},
        {"ftabi(3, 0.5)", 49 * 49 + 0.5 * (50 * 50 - 49 * 49), 0},
        {"ftabi(3, 1)", 99 * 99, 0},
        {"ftabi(3, 1.5)", 0, 0},
        {"ftabip(3, 1.5)", 99 * 99, 0},
        {"ftabiw(3, 1.5)", 49 * 49 + 0.5 * (50 * 50 - 49 * 49), 0},
        {"ftab(4, 0.5)", 0, 0},   // nothing registered
        {"ftab(32, 0.5)", 0, 0},  // no such slot
        {"ftab(-1, 0.5)", 0, 0},
        {"ftabw(3, (0/0)*0)", 0, 0},  // a NaN position reads entry 0
    };
    CheckAll(cases);

    // A table without entries gives 0 and reads nothing.
    RegisterFunctionTable(LooseRun().tables, 5, table.data(), 0);
    // With zero entries each lookup kind answers 0.
    EXPECT_EQ(Eval("ftab(5, 0.5)+ftabi(5, 0.5)+ftabp(5, 2)"), 0.0);
    ClearFunctionTable(LooseRun().tables, 3);
    EXPECT_EQ(Eval("ftab(3, 0.5)"), 0.0);
    RegisterFunctionTable(LooseRun().tables, 40, table.data(), 100);  // ignored
}

TEST_F(BuiltinTest, TableLookupsAtTheEdgesStayInside) {
    const double entries[4] = {1, 2, 3, 4};
    const FunctionTable t{entries, 4};
    struct EdgeCase {
        double p;
        double nearest;
        double interp;
    };
    // With 4 entries a position scales by 3: 1/3 lands on index 1, and 0.5 on 1.5, which is entry
    // 2 when truncated and 2.5 interpolated; positions past either end read the first or last
    // entry.
    const EdgeCase cases[] = {
        {0.0, 1, 1},
        {1.0 / 3, 2, 2},
        {0.5, 2, 2.5},
        {1.0, 4, 4},
        {1.7, 4, 4},
        {-0.5, 1, 1},
        {1e300, 4, 4},
        {-1e300, 1, 1},
        {NAN, 1, 4},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_DOUBLE_EQ(FTableLookup(t, c.p), c.nearest) << c.p;
        EXPECT_DOUBLE_EQ(FTableLookupInterp(t, c.p), c.interp) << c.p;
    }
    const FunctionTable one{entries, 1};
    // A single entry has nothing to interpolate toward, so any position inside reads it.
    EXPECT_EQ(FTableLookupInterp(one, 0.5), 1.0);
}

}  // namespace
