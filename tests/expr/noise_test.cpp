// Value noise, gradient noise, their octave sums and the escape-time
// fractals.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/test_random.h"
#include "engine/runtime.h"
#include "expr/expr_compiler.h"

namespace {

// The lattice value for a seed: one generator step from it.
double StepFrom(int32_t seed) {
    // Reseeding replaces the shared generator's state, so the single RandomUniform call returns
    // exactly one step from that seed, and the generator is left at the new state afterwards.
    SeedRandom(seed);
    return RandomUniform();
}

// A fresh ExprCompiler must fill each of its three tables with these leading values, so any change
// to how the tables are seeded or filled shows up here.
TEST(ValueNoise, TablesComeFromTheGeneratorSeededWithOne) {
    ExprCompiler c;
    const int32_t expected[3][3] = {
        {16807, 984943658, 101027544},
        {282475249, 1144108930, 1457850878},
        {1622650073, 470211272, 1458777923},
    };
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < 3; i++) EXPECT_EQ(c.NoiseTable(t)[i], expected[t][i]) << t << " " << i;
}

// The cases pin how an integer coordinate reduces to a table index: 256 wraps to 0, a negative
// value uses its magnitude (-3 gives 3), and values from 32768 up behave as 65536 minus the value,
// so 40000 gives 25536 % 256 = 192.
TEST(ValueNoise, LatticeHashIsOneStepFromTheXorOfTheTables) {
    ExprCompiler c;
    const int32_t* t0 = c.NoiseTable(0);
    const int32_t* t1 = c.NoiseTable(1);
    const int32_t* t2 = c.NoiseTable(2);
    struct HashCase {
        int64_t ix, iy;
        int i, j;  // table indexes the coordinates reduce to
    };
    const HashCase cases[] = {
        {0, 0, 0, 0},         {1, 2, 1, 2},     {255, 256, 255, 0},  {32767, 3, 255, 3},
        {32768, 0, 0, 0},     {65535, 0, 1, 0}, {65536 + 7, 0, 7, 0}, {-3, 0, 3, 0},
        {40000, 0, (65536 - 40000) % 256, 0},
    };
    for (const HashCase& h : cases) {
        // The expected hash seeds the generator with the XOR of the two table entries and takes
        // one step.
        double expected = StepFrom(t0[h.i] ^ t1[h.j]);
        EXPECT_EQ(c.LatticeHash(h.ix, h.iy), expected) << h.ix << "," << h.iy;
    }
    // The three-coordinate hash adds the third table's entry to the XOR.
    EXPECT_EQ(c.LatticeHash(2, 3, 4), StepFrom(t0[2] ^ t1[3] ^ t2[4]));
    // noise(0, 0) is H(0, 0): one step after seeding with 16807 ^ 282475249.
    EXPECT_EQ(c.Noise(0, 0), StepFrom(16807 ^ 282475249));
}

// Noise, Turb3d and Fbm must leave the shared seed as they found it, so expressions using them do
// not shift the values other code draws.
TEST(ValueNoise, LeavesTheSharedGeneratorAlone) {
    ExprCompiler c;
    SeedRandom(12345);
    c.Noise(0.3, 0.7);
    c.Turb3d(1.5, 2.5, 3.5);
    c.Fbm(0.1, 0.2, 0.3, 1, 2, 4);
    EXPECT_EQ(GetRandomSeed(), 12345);
}

// At integer points the noise equals the lattice hash, and halfway between two points it is their
// average. Negative coordinates are mirrored, so -0.5 reads the cells 0 and 1.
TEST(ValueNoise, InterpolatesBetweenLatticeValues) {
    ExprCompiler c;
    struct PointCase {
        double x, y;
        double expected;
    };
    const PointCase cases[] = {
        {3, 5, c.LatticeHash(3, 5)},
        {-3, 5, c.LatticeHash(3, 5)},
        {3.5, 5, 0.5 * c.LatticeHash(3, 5) + 0.5 * c.LatticeHash(4, 5)},
        {-0.5, 0, 0.5 * c.LatticeHash(0, 0) + 0.5 * c.LatticeHash(1, 0)},  // cells 0 and 1 of |x|
        {0, 2.5, 0.5 * c.LatticeHash(0, 2) + 0.5 * c.LatticeHash(0, 3)},
    };
    // EXPECT_DOUBLE_EQ allows for rounding in the interpolation weights.
    for (const PointCase& p : cases) EXPECT_DOUBLE_EQ(c.Noise(p.x, p.y), p.expected) << p.x << "," << p.y;

    EXPECT_EQ(c.Noise(-3.5, 2), c.Noise(3.5, 2));
    EXPECT_EQ(c.Noise(1.25, -7.75), c.Noise(1.25, 7.75));
    EXPECT_EQ(c.Noise3d(2, 3, 4), c.LatticeHash(2, 3, 4));
    EXPECT_DOUBLE_EQ(c.Noise3d(2, 3, 4.5), 0.5 * c.LatticeHash(2, 3, 4) + 0.5 * c.LatticeHash(2, 3, 5));
    EXPECT_EQ(c.Noise3d(-2, 3, -4), c.Noise3d(2, 3, 4));
    // Along this sampled line every value stays in (0, 1].
    for (double x = 0.05; x < 4; x += 0.37) {
        double v = c.Noise(x, 1.3 * x);
        EXPECT_GT(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    // Coordinates without a fractional part or beyond any integer.
    EXPECT_EQ(c.Noise(1e300, 0), c.Noise(1e300, 0));
    // An infinite or NaN coordinate yields NaN, not a lattice value.
    EXPECT_TRUE(std::isnan(c.Noise(INFINITY, 0)));
    EXPECT_TRUE(std::isnan(c.Noise3d(0, NAN, 0)));
}

// Turb is the sum over k = 0..7 of 2^-k times the noise sampled at the coordinates divided by
// 2^-k, minus 1. For k = 3 the weight is 0.125 and the sample is taken at 8x.
TEST(ValueNoise, TurbulenceSumsEightOctaves) {
    ExprCompiler c;
    struct TurbCase {
        double x, y;
    };
    const TurbCase cases[] = {{0.3, 0.7}, {12.25, -3.5}, {0, 0}};
    for (const TurbCase& p : cases) {
        double sum = 0.0, sum3 = 0.0;
        for (int k = 0; k < 8; k++) {
            double s = std::ldexp(1.0, -k);
            sum += s * c.Noise(p.x / s, p.y / s);
            sum3 += s * c.Noise3d(p.x / s, p.y / s, 0.4 / s);
        }
        EXPECT_NEAR(c.Turb(p.x, p.y) + 1.0, sum, 1e-14) << p.x;
        EXPECT_NEAR(c.Turb3d(p.x, p.y, 0.4) + 1.0, sum3, 1e-14) << p.x;
        EXPECT_GT(c.Turb(p.x, p.y), -1.0);
        EXPECT_LT(c.Turb(p.x, p.y), 1.0);
    }
}

// Octave i samples at 2^i times the point, maps the noise from [0, 1] to [-1, 1] and weighs it by
// 2^(-H*i). A fractional count adds the next octave scaled by the fraction, so 2.5 adds octave 2
// at 0.25 * 0.5.
TEST(ValueNoise, FbmWeightsOctavesByFrequency) {
    ExprCompiler c;
    const double x = 0.3, y = 0.6, z = 0.9;
    auto octave = [&](int i) {
        double f = std::ldexp(1.0, i);
        return 2.0 * c.Noise3d(x * f, y * f, z * f) - 1.0;
    };
    struct FbmCase {
        double h, octaves;
        double expected;
    };
    // Changing H and then returning to 1 checks that the kept weights are rebuilt for each new H.
    const FbmCase cases[] = {
        {1, 0, 0},
        {1, 1, octave(0)},
        {1, 2, octave(0) + octave(1) * 0.5},
        {1, 2.5, octave(0) + octave(1) * 0.5 + octave(2) * 0.25 * 0.5},
        {0.5, 2, octave(0) + octave(1) * std::pow(2.0, -0.5)},  // H changed: new weights
        {1, 2, octave(0) + octave(1) * 0.5},                     // and back
        {0, 0.5, octave(0) * 0.5},
        {1, 100, 0},  // beyond the kept weights: computed per octave
    };
    for (const FbmCase& f : cases) {
        // For 100 octaves the expected sum is built octave by octave with weight 2^-i.
        if (f.octaves > 64) {
            double sum = 0.0;
            for (int i = 0; i < 100; i++) {
                double fi = std::ldexp(1.0, i);
                sum += (2.0 * c.Noise3d(x * fi, y * fi, z * fi) - 1.0) * std::pow(fi, -1.0);
            }
            EXPECT_DOUBLE_EQ(c.Fbm(x, y, z, f.h, 2, f.octaves), sum);
            continue;
        }
        EXPECT_DOUBLE_EQ(c.Fbm(x, y, z, f.h, 2, f.octaves), f.expected) << f.h << " " << f.octaves;
    }
    EXPECT_EQ(c.Fbm(5, 6, 7, 1, 2, 0), 0.0);
    // Octave counts are cut to 256, so a huge count costs no more than that.
    EXPECT_EQ(c.Fbm(x, y, z, 0.5, 1.01, 1e12), c.Fbm(x, y, z, 0.5, 1.01, 256));
    // A negative octave count gives 0. Together with the line above, this shows that the count is
    // clamped at both ends.
    EXPECT_EQ(c.Fbm(x, y, z, 0.5, 1.01, -3e9), 0.0);
}

// Gradient noise is exactly 0 at every lattice point, including negative coordinates and
// coordinates past 256.
TEST(GradientNoise, VanishesAtLatticePointsAndIsNotMirrored) {
    ExprCompiler c;
    const double points[][3] = {{0, 0, 0}, {1, 2, 3}, {-1, -7, 300}, {255, 256, -257}};
    for (const auto& p : points) EXPECT_EQ(ExprCompiler::GNoise3d(p[0], p[1], p[2]), 0.0);
    // floor(-0.5) is -1: the cells left of 0 are used, not the mirror image.
    EXPECT_NE(ExprCompiler::GNoise3d(-0.5, 0.3, 0.2), ExprCompiler::GNoise3d(0.5, 0.3, 0.2));
    // Lattice cells repeat every 256 units.
    EXPECT_NEAR(ExprCompiler::GNoise3d(0.25, 0.5, 0.75), ExprCompiler::GNoise3d(256.25, 0.5, 0.75), 1e-12);
    for (double x = 0.01; x < 5; x += 0.13) {
        double v = ExprCompiler::GNoise3d(x, 0.7 * x, 0.3);
        EXPECT_LT(std::fabs(v), 1.5);
    }
    // GTurb3d is half of the eight-octave sum weighted like Turb, without Turb's -1 offset.
    double sum = 0.0;
    for (int k = 0; k < 8; k++) {
        double s = std::ldexp(1.0, -k);
        sum += s * ExprCompiler::GNoise3d(0.3 / s, 0.6 / s, 0.9 / s);
    }
    EXPECT_NEAR(ExprCompiler::GTurb3d(0.3, 0.6, 0.9), 0.5 * sum, 1e-15);
    // A NaN coordinate yields NaN.
    EXPECT_TRUE(std::isnan(ExprCompiler::GNoise3d(NAN, 0, 0)));
}

TEST(GradientNoise, LeavesTheGeneratorAloneOnceBuilt) {
    // The first call builds a static table and may draw from the shared generator. The seed is
    // therefore set only afterwards, and only the calls made after that must leave it alone.
    ExprCompiler::GNoise3d(0.5, 0.5, 0.5);  // builds the table if needed
    SeedRandom(777);
    ExprCompiler::GTurb3d(0.1, 0.2, 0.3);
    EXPECT_EQ(GetRandomSeed(), 777);
}

TEST(Fractals, EscapeCounts) {
    ExprCompiler c;
    struct FractalCase {
        const char* name;
        double value;
        double expected;
    };
    // manc(1, 1): z runs 1+i, 1+3i, -7+7i, 1-97i, -9407-193i; the fifth
    // iterate is the first with |z|^2 >= 10000.
    const double manc11 = -std::log(std::log10(9407.0 * 9407.0 + 193.0 * 193.0) / 32.0);
    // Mand, Julia and Man3 return the iterate count at escape, or 0 for points that stay bounded.
    // For example, mand(2, 0) escapes on its first iterate. Manc instead returns the smoothed
    // value computed in manc11.
    const FractalCase cases[] = {
        {"mand(0, 0)", c.Mand(0, 0), 0},
        {"mand(2, 0)", c.Mand(2, 0), 1},
        {"mand(-2, -2)", c.Mand(-2, -2), 1},
        {"mand(-1, 0)", c.Mand(-1, 0), 0},
        {"mand(0.5, 0.5)", c.Mand(0.5, 0.5), 5},
        {"julia(0, 0, 0, 0)", c.Julia(0, 0, 0, 0), 0},
        {"julia(3, 0, 0, 0)", c.Julia(3, 0, 0, 0), 1},
        {"julia(0, 0, 0, 3)", c.Julia(0, 0, 0, 3), 1},
        {"man3(0, 0)", c.Man3(0, 0), 0},
        {"man3(2, 0)", c.Man3(2, 0), 1},
        {"man3(1, 0)", c.Man3(1, 0), 2},  // 1, then 1 + 1 = 2
        {"manc(1, 1)", c.Manc(1, 1), manc11},
        {"manc(0, 0)", c.Manc(0, 0), 0},
        {"dragon(0, 0, 0, 0)", c.Dragon(0, 0, 0, 0), 0},
        {"dragon(1, 0, 0.5, -3)", c.Dragon(1, 0, 0.5, -3), 1},
    };
    // The comparison is exact, because counts and the manc formula are reproduced bit for bit.
    for (const FractalCase& f : cases) EXPECT_EQ(f.value, f.expected) << f.name;
}

// Each fractal function remembers its last point and result separately. Computing Mand first must
// not change what Man3 returns for the same point, and a changed argument must force a fresh
// computation.
TEST(Fractals, EachFunctionRemembersItsOwnPoint) {
    ExprCompiler fresh;
    const double man3Alone = fresh.Man3(-0.75, 0.1);
    ExprCompiler c;
    const double mand = c.Mand(-0.75, 0.1);
    // The two functions differ at this point, so a cache shared between them would be detected.
    ASSERT_NE(mand, man3Alone);
    EXPECT_EQ(c.Man3(-0.75, 0.1), man3Alone);
    EXPECT_EQ(c.Mand(-0.75, 0.1), mand);
    EXPECT_EQ(c.Julia(-0.75, 0.1, 0, 0), fresh.Julia(-0.75, 0.1, 0, 0));
    EXPECT_EQ(c.Julia(-0.75, 0.1, 3, 0), 1.0);  // a changed argument is recomputed
}

}  // namespace
