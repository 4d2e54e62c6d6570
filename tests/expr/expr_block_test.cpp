// The block evaluator against the stack machine: every text it takes gives,
// bit for bit, the values the evaluator gives one sample at a time, over
// inputs that pass through zero, -0, infinities and NaN; and it takes no
// text that draws, reads a global, a table or anything that changes per
// sample besides the time and its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "expr/expr_block.h"
#include "expr/expr_compiler.h"
#include "expr/pure_ops.h"
#include "tests/expr/expr_test_util.h"

using expr_test::Adopt;

namespace {

constexpr int kSamples = 64;
constexpr double kRate = 8000.0;

// Input values at sample j: ordinary ones and every special case.
const double kSpecial[] = {0.0,  -0.0, 1.0,      -1.0,  0.5,      3.0,     -2.5,     1e300, -1e300,
                           1e-310, INFINITY, -INFINITY, NAN, 440.0, 8.09, 2147483648.0, -7.0, 0.25};

// Equal bit for bit, any NaN being the same as any other: which of two NaN
// operands a sum or product passes on depends on the order in which the
// compiler hands them to the processor (x * y is y * x to it), in either
// evaluator; no NaN reaches a sound (its sample is 0).
bool SameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class ExprBlock : public ::testing::Test {
protected:
    ExprBlock() : editor(nullptr) {
        root = editor.RootPatch();
        root->sampleRate = kRate;
        root->duration = 3.0;
        output = root->At(0);
        module = expr_test::AddModuleWithFmInputs(root);
        for (int slot = 0; slot < 3; slot++)
            module->AddLink(Adopt(*root, new TestSource(root,
                                                        [slot](int j, int) {
                                                            const int n = int(std::size(kSpecial));
                                                            return kSpecial[(j * (slot + 2) + slot) % n] +
                                                                   (j % 5 == 0 ? 0.0 : j * 0.37);
                                                        })),
                            slot);
        for (int j = 0; j < kSamples; j++) times[j] = j / kRate;
    }

    // The values the evaluator gives, sample by sample.
    std::vector<double> PerSample(const ExprParam& p) {
        std::vector<double> values(kSamples);
        for (int j = 0; j < kSamples; j++) {
            root->SetTime(times[j]);
            module->caller = output;
            values[size_t(j)] = editor.Compiler().Run(module, p.code);
        }
        return values;
    }

    // The values the block evaluator gives; each input's block is the
    // inputs' sum sample by sample, as a source's block would be.
    std::vector<double> InBlocks(const ExprParam& p, int n) {
        std::vector<double> values(kSamples);
        ExprBlockSources sources;
        sources.times = times;
        sources.module = module;
        sources.context = this;
        sources.input = [](void* context, int slot, double* out, int count) {
            auto* self = static_cast<ExprBlock*>(context);
            for (int j = 0; j < count; j++) {
                self->root->SetTime(self->times[self->first + j]);
                out[j] = self->module->SumInputs(slot, self->output);
            }
        };
        for (first = 0; first < kSamples; first += n) {
            sources.times = times + first;
            ExprRunBlock(editor.Compiler(), p.code, sources, values.data() + first, std::min(n, kSamples - first));
        }
        return values;
    }

    ::testing::AssertionResult SameValues(const std::string& text) {
        ExprParam p;
        module->SetParamText(p, text.c_str());
        if (!p.blockCode) return ::testing::AssertionFailure() << "not a block text";
        const std::vector<double> expected = PerSample(p);
        for (int n : {kSamples, 7, 1}) {
            const std::vector<double> got = InBlocks(p, n);
            for (int j = 0; j < kSamples; j++)
                if (!SameBits(expected[size_t(j)], got[size_t(j)]))
                    return ::testing::AssertionFailure() << "sample " << j << " in blocks of " << n << ": "
                                                         << expected[size_t(j)] << " one by one, "
                                                         << got[size_t(j)] << " in a block";
        }
        return ::testing::AssertionSuccess();
    }

    PatchSession editor;
    Patch* root;
    SynthModule* output;
    SynthModule* module;
    double times[kSamples];
    int first = 0;
};

TEST_F(ExprBlock, TakesTextsWithoutSideEffectsOnly) {
    const struct {
        const char* text;
        bool block;
    } cases[] = {
        {"440 + 220 * fm", true},
        {"sin(t*2*pi*440)*0.5", true},
        {"cpsoct(8 + fm)", true},
        {"sin(t*2*pi)", true},
        {"cond(t < d/2, sig, fmgain) * r + e", true},
        {"fbm(t, 1, 2, 0.5, 2, 4) + noise(t, fm) + mand(t, sig)", true},
        {"sig * ?", false},                  // a draw
        {"gnoise3d(t, 1, 2)", false},        // draws once per run
        {"g1 + t", false},                   // a global
        {"ftab(1, t)", false},               // a table another note may fill
        {"p4 * t", false},                   // a p-field asked up the chain
        {"f2 * t", false},                   // a folder input
        {"cc7 * t", false},                  // a live control
        {"v * 2", false},                    // pulls the inputs at every mention
        {"n + t", false},                    // the note's time
        {"k + a + i + g", false},            // the key's and the run's
        {"1+(2+(3+(4+(5+(6+(7+(8+t)))))))", false},  // deeper than the block's stack
    };
    for (const auto& c : cases) {
        ExprParam p;
        module->SetParamText(p, c.text);
        EXPECT_EQ(p.blockCode, c.block) << c.text;
    }
    // The check at compile time and the formulas agree on every byte.
    for (int op = 0; op < 256; op++)
        EXPECT_EQ(IsPureOp(uint8_t(op)), WithPureOp(editor.Compiler(), uint8_t(op), [](auto) {})) << op;
}

TEST_F(ExprBlock, GivesTheStackMachinesValuesBitForBit) {
    const char* texts[] = {
        "440 + 220 * fm", "sin(t*2*pi*440)*0.5", "cpsoct(8 + fm)", "sin(t*2*pi)", "1/fm", "-fm", "fm/0",
        "fm % sig", "fm + fm * fm", "cond(fm, sig, 1/fmgain)", "fm && sig || !fmgain", "int(fm) & 3 | ~sig",
        "limit(fm, -1, 1) + linen(t, 0.001, 0.005, 0.002)", "sqrt(fm) + log(sig) + pow(fm, sig)",
        "octcps(fm) + cpspch(sig) + fib(fm) + prime(sig)", "fm == sig", "* 3", "3 4", "sin()", "t t t +",
        "julia(t, fm, 0.3, sig) + dragon(t, sig, 0, 1)", "sin(t)+cos(t)+tan(t)+sin3(fm)+cos2(sig)",
    };
    for (const char* text : texts) EXPECT_TRUE(SameValues(text)) << text;
}

// Random trees of the pure functions over the time, the inputs and
// constants, the special ones among them.
std::string PureText(std::mt19937& rng, int depth) {
    auto pick = [&](std::initializer_list<const char*> items) {
        return std::string(items.begin()[rng() % items.size()]);
    };
    if (depth == 0 || rng() % 4 == 0)
        return pick({"t", "sig", "fm", "fmgain", "0", "-0", "1", "2.5", "-3", "1e308", "pi", "e", "d", "r", "0.001"});
    switch (rng() % 4) {
        case 0:
            return "(" + PureText(rng, depth - 1) +
                   pick({"+", "-", "*", "/", "%", "^", "<", ">=", "==", "!=", "&&", "||", "&", "|"}) +
                   PureText(rng, depth - 1) + ")";
        case 1:
            return pick({"sin", "cos", "abs", "int", "sqrt", "log", "exp", "cpsoct", "cpspch", "octcps", "sign",
                         "tanh", "atan", "-", "!", "~", "pow2", "fib", "cpsmidi"}) +
                   "(" + PureText(rng, depth - 1) + ")";
        case 2:
            return pick({"cond", "limit", "noise3d"}) + "(" + PureText(rng, depth - 1) + "," +
                   PureText(rng, depth - 1) + "," + PureText(rng, depth - 1) + ")";
        default:
            return pick({"noise", "pow", "angle", "dist", "turb"}) + "(" + PureText(rng, depth - 1) + "," +
                   PureText(rng, depth - 1) + ")";
    }
}

TEST_F(ExprBlock, RandomPureTextsGiveTheStackMachinesValues) {
    std::mt19937 rng(2712);
    int taken = 0;
    for (int n = 0; n < 400; n++) {
        const std::string text = PureText(rng, 4);
        ExprParam p;
        module->SetParamText(p, text.c_str());
        if (!p.blockCode) continue;  // deeper than the block's stack, or constant
        taken++;
        ASSERT_TRUE(SameValues(text)) << text;
    }
    EXPECT_GT(taken, 200);
}

// ExprRunLong: a text of the time alone over many times in one pass (a
// Hammer Bank's waveform at the phases of all its keys) gives the
// evaluator's values; the texts, multiplications by constants
// carried to the next operation or not, and random pure texts of the time.
TEST_F(ExprBlock, LongRunsOfTextsOfTheTimeGiveTheStackMachinesValues) {
    std::vector<double> at(kExprLongMost);
    for (int j = 0; j < kExprLongMost; j++)
        at[size_t(j)] = j % 9 == 0 ? kSpecial[size_t(j / 9) % std::size(kSpecial)] : std::fmod(j * 0.0371, 1.0);
    std::vector<std::string> texts = {"sin(t*2*pi)", "sin(t*2*pi*440)*0.5", "cos(2*pi*t)", "t*3*2*0.5",
                                      "sin(t*2*pi*3)*0.5+cos(t*pi*2)", "2*t*(t*3)", "0.5*(t*3)*(t*2)-sin(t*pi*2*0.5*3)",
                                      "-(t*2)*3", "sin(t*2)*(t*4)", "t"};
    std::mt19937 rng(6113);
    while (texts.size() < 300) {
        const std::string text = PureText(rng, 4);
        if (text.find("sig") == std::string::npos && text.find("fm") == std::string::npos) texts.push_back(text);
    }
    int taken = 0;
    for (const std::string& text : texts) {
        ExprParam p;
        module->SetParamText(p, text.c_str());
        if (!p.blockCode) continue;
        taken++;
        for (int n : {kExprLongMost, 301}) {
            std::vector<double> got(size_t(n), 0.0);
            ExprBlockSources sources;
            sources.times = at.data();
            sources.module = module;
            ExprRunLong(editor.Compiler(), p.code, sources, got.data(), n);
            for (int j = 0; j < n; j++) {
                root->SetTime(at[size_t(j)]);
                module->caller = output;
                const double expected = editor.Compiler().Run(module, p.code);
                ASSERT_TRUE(SameBits(expected, got[size_t(j)]))
                    << text << " at " << at[size_t(j)] << " (value " << j << " of " << n << "): " << expected
                    << " one by one, " << got[size_t(j)] << " in a run";
            }
        }
    }
    EXPECT_GT(taken, 150);
}

}  // namespace
