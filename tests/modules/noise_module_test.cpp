// The Noise Generator: its values against the minimal-standard generator
// computed here, seeding, and its RND line.
#include "modules/noise_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/modules/module_rig.h"

namespace {

// The generator written out directly: state × 16807 mod (2^31 − 1), a
// result of 0 or less brought up by the modulus.
int32_t Next(int32_t state) {
    // The 64-bit product cannot overflow, since (2^31 − 1) · 16807 is about 3.6e13. C++ % keeps
    // the sign of a negative state, so the result can be 0 or below; for example −1 gives −16807,
    // which becomes 2147483647 − 16807.
    int64_t v = (int64_t(state) * 16807) % 2147483647;
    if (v <= 0) v += 2147483647;
    return int32_t(v);
}
// Multiplies a state into the range (0, 1) that the test's bounds checks expect.
constexpr double kScale = 4.656612875245797e-10;

class Noise : public ModuleRig {
protected:
    // Sets randomize and the seed directly, bypassing any patch line.
    NoiseModule* AddNoise(int32_t randomize, int32_t seed) {
        NoiseModule* n = Add<NoiseModule>(kNoise);
        n->randomize = randomize;
        n->seed = seed;
        return n;
    }
};

// INT32_MIN is −2147483647 − 1, so it lands on the same first state as seed −1.
TEST_F(Noise, FirstValuesForFixedSeeds) {
    struct {
        const char* name;
        int32_t seed;
        int32_t first;  // the state the first value comes from
    } cases[] = {
        {"SeedOne", 1, 16807},
        {"SeedZeroIsSeedOne", 0, 16807},
        // The other seed the generator could not leave.
        {"MinusTheModulusIsSeedOne", -2147483647, 16807},
        {"NegativeSeed", -1, 2147483647 - 16807},
        {"LowestSeed", INT32_MIN, 2147483647 - 16807},
        {"OtherNegativeSeed", -123456789, Next(-123456789)},
        {"LargeSeed", 2147483646, Next(2147483646)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseModule* n = AddNoise(0, c.seed);
        Start();
        // Two pulls at two times: each value is the next state scaled, starting from the seed's
        // first state.
        const double first = Pull(n, 0);
        const double second = Pull(n, 1);
        EXPECT_EQ(first, c.first * kScale);
        EXPECT_EQ(second, Next(c.first) * kScale);
        EXPECT_GT(first, 0.0);
        EXPECT_LT(first, 1.0);
    }
    // The figures of seed 1 written out.
    NoiseModule* n = AddNoise(0, 1);
    Start();
    // 16807 · kScale, the first value of seed 1.
    EXPECT_EQ(Pull(n, 0), 7.826369259425611e-06);
    // 282475249 is 16807², still below the modulus, so it is the second state unchanged.
    EXPECT_EQ(Pull(n, 1), 282475249 * kScale);
}

TEST_F(Noise, RunsWithRandomizeOffAreAlike) {
    NoiseModule* n = AddNoise(0, 12345);
    Start();
    std::vector<double> first = Render(n, 5000);
    // EndAll then Start begins a second run, which restarts the generator from the seed.
    Root().EndAll();
    Start();
    EXPECT_EQ(Render(n, 5000), first);
    int32_t state = 12345;
    for (int i = 0; i < 5000; i++) {
        state = Next(state);
        ASSERT_EQ(first[i], state * kScale) << "value " << i;
    }
}

TEST_F(Noise, RandomizeSeedsFromTheClock) {
    NoiseModule* n = AddNoise(1, 1);
    // The clock is read on both sides of Start, so the loop below covers a second that ticks
    // during Start.
    const int32_t before = int32_t(std::time(nullptr));
    Start();
    const int32_t after = int32_t(std::time(nullptr));
    const double v = Pull(n, 0);
    bool fromClock = false;
    // Passes if the first value follows from any clock second in that span taken as the seed.
    for (int32_t t = before; t <= after; t++) fromClock = fromClock || v == Next(t) * kScale;
    EXPECT_TRUE(fromClock) << v;
}

TEST_F(Noise, EveryCallAdvances) {
    // Two inputs fed by one generator at one time get different values.
    NoiseModule* n = AddNoise(0, 1);
    Start();
    // Two calls at one time return successive states, not a cached value.
    EXPECT_EQ(n->EvaluateAt(nullptr, 0.0), 16807 * kScale);
    EXPECT_EQ(n->EvaluateAt(nullptr, 0.0), 282475249 * kScale);
}

TEST_F(Noise, RndLine) {
    // A new module writes randomize 1 and seed 1.
    EXPECT_EQ(LinesOf(Add<NoiseModule>(kNoise)), "MOD mNoise2 noise (10 60 42 92)\r\nRND 1 1\r\n");

    struct {
        const char* line;
        int32_t randomize;
        int32_t seed;
        const char* saved;
    } cases[] = {
        {"RND 0 -5", 0, -5, "RND 0 -5"},
        {"RND 7 3", 1, 3, "RND 1 3"},
        {"RND -2 3", 0, 3, "RND 0 3"},
        {"RND 0", 0, 0, "RND 0 0"},
        {"RND", 1, 0, "RND 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A separate session, so the rig's root patch is untouched by the loads.
        PatchSession other(nullptr);
        auto* back =
            LoadOne<NoiseModule>(other, kNoise, std::string("MOD mNoise1 noise (0 0 32 32)\r\n") + c.line + "\r\n");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->randomize, c.randomize);
        EXPECT_EQ(back->seed, c.seed);
        EXPECT_EQ(LinesOf(back), std::string("MOD mNoise1 noise (0 0 32 32)\r\n") + c.saved + "\r\n");
    }
}

}  // namespace
