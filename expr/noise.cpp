// Noise, turbulence and escape-time fractals. All of them are deterministic:
// the same arguments give the same value whatever else has drawn from the
// shared random generator.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/runtime.h"
#include "expr/builtins.h"
#include "expr/expr_compiler.h"

namespace {

// One step of the Park–Miller generator from `seed`, exactly as RandomLong
// takes it (Schrage's method; a seed of 0 counts as 1). The lattice hash
// reseeds, draws once and restores the shared generator, so computing that
// single step here gives the same value and leaves the generator untouched.
inline int32_t ParkMillerStep(int32_t seed) {
    if (seed == 0) seed = 1;
    int32_t hi = seed / 127773;
    int32_t lo = seed % 127773;
    int64_t t = int64_t(16807) * lo - int64_t(2836) * hi;
    if (t <= 0) t += 2147483647;
    return int32_t(t);
}

constexpr double kUniformScale = 4.656612875245797e-10;  // as RandomUniform

// Table index of a lattice coordinate: its low 16 bits as a signed number,
// made positive, modulo 256.
inline int LatticeIndex(int64_t v) {
    int v16 = int16_t(uint16_t(uint64_t(v) & 0xFFFF));
    if (v16 < 0) v16 = -v16;
    return v16 % 256;
}

// Smoothstep weight of a fraction in [0, 1).
inline double Smooth(double f) { return (3.0 - 2.0 * f) * f * f; }

// Above this magnitude a double has no fractional part and no 64-bit
// integer part; only its low lattice bits matter.
constexpr double kLatticeRange = 4611686018427387904.0;  // 2^62

// Splits a non-negative coordinate into its integer lattice cell and the
// fraction within it. Infinite or NaN coordinates give a NaN fraction, so
// the noise of such a point is NaN rather than a read of garbage.
inline double SplitAbs(double v, int64_t* cell) {
    if (v < kLatticeRange) {
        *cell = int64_t(v);
        return v - double(*cell);
    }
    if (std::isfinite(v)) {
        *cell = int64_t(std::fmod(v, 65536.0));
        return 0.0;
    }
    *cell = 0;
    return std::numeric_limits<double>::quiet_NaN();
}

// The same for gradient noise, which takes the floor of a signed coordinate
// (cells enter modulo 256).
inline double SplitFloor(double v, int64_t* cell) {
    if (v > -kLatticeRange && v < kLatticeRange) {
        double f = std::floor(v);
        *cell = int64_t(f);
        return v - f;
    }
    if (std::isfinite(v)) {
        *cell = int64_t(std::fmod(v, 256.0));
        return 0.0;
    }
    *cell = 0;
    return std::numeric_limits<double>::quiet_NaN();
}

// The permutation of 0..255 that scrambles gradient-noise lattice points.
const uint8_t permutation[256] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252,
    5,   82,  173, 133, 222, 139, 174, 27,  9,   71,  90,  246, 75,  130, 91,  191,
    169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159, 205, 253, 134, 142,
    248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129,
    36,  8,   165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218,
    170, 163, 51,  172, 157, 47,  80,  212, 176, 250, 87,  49,  99,  242, 136, 189,
    162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223, 255, 72,
    53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202,
    18,  215, 153, 24,  76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188,
    106, 34,  187, 140, 164, 73,  112, 182, 244, 195, 227, 13,  35,  77,  196, 185,
    26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,
    184, 149, 171, 178, 101, 66,  29,  59,  146, 61,  254, 107, 42,  86,  154, 4,
    236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,  206, 14,  118, 127,
    48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109,
    137, 214, 145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52,
};

struct Gradient {
    double x, y, z;
};

// Unit vectors for gradient noise, drawn once per program on first use
// from the generator seeded at 665 (the session whose run first computes
// gradient noise takes the same draws from its own generator: see
// SessionDraws::TakeGradientDraws).
struct GradientTable {
    Gradient g[256];

    GradientTable() {
        RandomGenerator random(ExprCompiler::kGradientSeed);
        for (int k = 0; k < 256; k++) {
            double z = 1.0 - 2.0 * random.Uniform();
            double r = std::sqrt(1.0 - z * z);
            double theta = zun_builtins::kTwoPi * random.Uniform();
            g[k] = Gradient{r * std::cos(theta), r * std::sin(theta), z};
        }
    }
};

const GradientTable& Gradients() {
    static const GradientTable table;
    return table;
}

inline double Corner(int64_t i, int64_t j, int64_t k, double u, double v, double s) {
    int h = permutation[(i + permutation[(j + permutation[k & 255]) & 255]) & 255];
    const Gradient& g = Gradients().g[h];
    return g.x * u + g.y * v + g.z * s;
}

}  // namespace

double ExprCompiler::LatticeHash(int64_t ix, int64_t iy) const {
    int32_t s = noiseTables[0][LatticeIndex(ix)] ^ noiseTables[1][LatticeIndex(iy)];
    return ParkMillerStep(s) * kUniformScale;
}

double ExprCompiler::LatticeHash(int64_t ix, int64_t iy, int64_t iz) const {
    int32_t s = noiseTables[0][LatticeIndex(ix)] ^ noiseTables[1][LatticeIndex(iy)] ^
                noiseTables[2][LatticeIndex(iz)];
    return ParkMillerStep(s) * kUniformScale;
}

double ExprCompiler::Noise(double x, double y) const {
    int64_t ix, iy;
    double fx = SplitAbs(std::fabs(x), &ix);
    double fy = SplitAbs(std::fabs(y), &iy);
    double wx = Smooth(fx), wy = Smooth(fy);
    return (1.0 - wy) * ((1.0 - wx) * LatticeHash(ix, iy) + wx * LatticeHash(ix + 1, iy)) +
           wy * ((1.0 - wx) * LatticeHash(ix, iy + 1) + wx * LatticeHash(ix + 1, iy + 1));
}

double ExprCompiler::Noise3d(double x, double y, double z) const {
    int64_t ix, iy, iz;
    double fx = SplitAbs(std::fabs(x), &ix);
    double fy = SplitAbs(std::fabs(y), &iy);
    double fz = SplitAbs(std::fabs(z), &iz);
    double wx = Smooth(fx), wy = Smooth(fy), wz = Smooth(fz);
    double lower = (1.0 - wy) * ((1.0 - wx) * LatticeHash(ix, iy, iz) + wx * LatticeHash(ix + 1, iy, iz)) +
                   wy * ((1.0 - wx) * LatticeHash(ix, iy + 1, iz) + wx * LatticeHash(ix + 1, iy + 1, iz));
    // On a lattice layer the upper layer has no weight: skip its four hashes.
    if (wz == 0.0) return lower;
    double upper =
        (1.0 - wy) * ((1.0 - wx) * LatticeHash(ix, iy, iz + 1) + wx * LatticeHash(ix + 1, iy, iz + 1)) +
        wy * ((1.0 - wx) * LatticeHash(ix, iy + 1, iz + 1) + wx * LatticeHash(ix + 1, iy + 1, iz + 1));
    return (1.0 - wz) * lower + wz * upper;
}

// Eight octaves: scale 1, 1/2, ... 1/128, each at 1/scale the frequency.
double ExprCompiler::Turb(double x, double y) const {
    double t = -1.0;
    for (double s = 1.0; s > 0.00390625; s *= 0.5) t += s * Noise(x / s, y / s);
    return t;
}

double ExprCompiler::Turb3d(double x, double y, double z) const {
    double t = -1.0;
    for (double s = 1.0; s > 0.00390625; s *= 0.5) t += s * Noise3d(x / s, y / s, z / s);
    return t;
}

double ExprCompiler::Fbm(double x, double y, double z, double h, double lacunarity, double octaves) {
    // Octaves beyond any audible use are cut, so that a stray large number
    // in a patch cannot stall synthesis for minutes on one sample.
    if (octaves > kMaxFbmOctaves) octaves = kMaxFbmOctaves;
    if (octaves < -kMaxFbmOctaves) octaves = -kMaxFbmOctaves;
    const int32_t n = zun_builtins::ToInt32(octaves);
    // Weights f^-H with f the octave's frequency; kept for the last H,
    // lacunarity and octave count when they fit the cache.
    const bool cached = n >= 0 && n <= kFbmCachedWeights;
    if (cached && !(fbmWeights.valid && fbmWeights.count == n &&
                    std::memcmp(&fbmWeights.h, &h, sizeof h) == 0 &&
                    std::memcmp(&fbmWeights.lacunarity, &lacunarity, sizeof lacunarity) == 0)) {
        double f = 1.0;
        for (int i = 0; i <= n; i++) {
            fbmWeights.w[i] = std::pow(f, -h);
            f *= lacunarity;
        }
        fbmWeights.valid = true;
        fbmWeights.h = h;
        fbmWeights.lacunarity = lacunarity;
        fbmWeights.count = n;
    }
    double sum = 0.0;
    double f = 1.0;
    for (int32_t i = 0; i < n; i++) {
        double w = cached ? fbmWeights.w[i] : std::pow(f, -h);
        sum += (2.0 * Noise3d(x, y, z) - 1.0) * w;
        x *= lacunarity;
        y *= lacunarity;
        z *= lacunarity;
        f *= lacunarity;
    }
    const double rest = octaves - n;
    if (rest != 0.0) {
        // With a negative count no octave ran and f is still 1.
        double w = cached ? fbmWeights.w[n] : std::pow(f, -h);
        sum += (2.0 * Noise3d(x, y, z) - 1.0) * w * rest;
    }
    return sum;
}

double ExprCompiler::GNoise3d(double x, double y, double z) {
    int64_t ix, iy, iz;
    const double fx0 = SplitFloor(x, &ix), fx1 = fx0 - 1.0;
    const double fy0 = SplitFloor(y, &iy), fy1 = fy0 - 1.0;
    const double fz0 = SplitFloor(z, &iz), fz1 = fz0 - 1.0;
    const double wx = Smooth(fx0), wy = Smooth(fy0), wz = Smooth(fz0);

    double g0 = Corner(ix, iy, iz, fx0, fy0, fz0);
    const double a = g0 + wx * (Corner(ix + 1, iy, iz, fx1, fy0, fz0) - g0);
    g0 = Corner(ix, iy + 1, iz, fx0, fy1, fz0);
    const double b = g0 + wx * (Corner(ix + 1, iy + 1, iz, fx1, fy1, fz0) - g0);
    g0 = Corner(ix, iy, iz + 1, fx0, fy0, fz1);
    const double c = g0 + wx * (Corner(ix + 1, iy, iz + 1, fx1, fy0, fz1) - g0);
    g0 = Corner(ix, iy + 1, iz + 1, fx0, fy1, fz1);
    const double d = g0 + wx * (Corner(ix + 1, iy + 1, iz + 1, fx1, fy1, fz1) - g0);

    const double e = a + wy * (b - a);
    const double f = c + wy * (d - c);
    return e + wz * (f - e);
}

double ExprCompiler::GTurb3d(double x, double y, double z) {
    double t = 0.0;
    for (double s = 1.0; s > 0.00390625; s *= 0.5) t += s * GNoise3d(x / s, y / s, z / s);
    return 0.5 * t;
}

bool ExprCompiler::FractalMemo::Matches(double a, double b, double c, double d) const {
    // Compared bit for bit: NaN arguments never match, -0 and 0 are distinct.
    const double probe[4] = {a, b, c, d};
    return valid && std::memcmp(args, probe, sizeof probe) == 0;
}

void ExprCompiler::FractalMemo::Store(double a, double b, double c, double d, double r) {
    args[0] = a;
    args[1] = b;
    args[2] = c;
    args[3] = d;
    result = r;
    valid = true;
}

double ExprCompiler::Mand(double x, double y) {
    if (mandMemo.Matches(x, y, 0.0, 0.0)) return mandMemo.result;
    double zr = 0.0, zi = 0.0, k = 0.0;
    for (int i = 1; i <= kFractalLimit; i++) {
        double r = zr * zr - zi * zi + x;
        zi = 2.0 * zr * zi + y;
        zr = r;
        if (zr * zr + zi * zi >= 4.0) {
            k = i;
            break;
        }
    }
    mandMemo.Store(x, y, 0.0, 0.0, k);
    return k;
}

double ExprCompiler::Manc(double x, double y) {
    if (mancMemo.Matches(x, y, 0.0, 0.0)) return mancMemo.result;
    double zr = 0.0, zi = 0.0, result = 0.0;
    for (int i = 1; i <= kFractalLimit; i++) {
        double r = zr * zr - zi * zi + x;
        zi = 2.0 * zr * zi + y;
        zr = r;
        double m = zr * zr + zi * zi;
        if (m >= 10000.0) {
            // A continuous escape value instead of the bare count.
            result = -std::log(std::log10(m) / std::ldexp(1.0, i));
            break;
        }
    }
    mancMemo.Store(x, y, 0.0, 0.0, result);
    return result;
}

double ExprCompiler::Man3(double x, double y) {
    if (man3Memo.Matches(x, y, 0.0, 0.0)) return man3Memo.result;
    double zr = 0.0, zi = 0.0, k = 0.0;
    for (int i = 1; i <= kFractalLimit; i++) {
        double r = zr * zr * zr - 3.0 * zr * zi * zi + x;
        zi = 3.0 * zr * zr * zi - zi * zi * zi + y;
        zr = r;
        if (zr * zr + zi * zi >= 4.0) {
            k = i;
            break;
        }
    }
    man3Memo.Store(x, y, 0.0, 0.0, k);
    return k;
}

double ExprCompiler::Julia(double x, double y, double cr, double ci) {
    if (juliaMemo.Matches(x, y, cr, ci)) return juliaMemo.result;
    double zr = x, zi = y, k = 0.0;
    for (int i = 1; i <= kFractalLimit; i++) {
        double r = zr * zr - zi * zi + cr;
        zi = 2.0 * zr * zi + ci;
        zr = r;
        if (zr * zr + zi * zi >= 4.0) {
            k = i;
            break;
        }
    }
    juliaMemo.Store(x, y, cr, ci, k);
    return k;
}

double ExprCompiler::Dragon(double a, double b, double x0, double y0) {
    if (dragonMemo.Matches(a, b, x0, y0)) return dragonMemo.result;
    double X = x0, Y = y0, k = 0.0;
    for (int i = 1; i <= kFractalLimit; i++) {
        double p = X * a - Y * b;
        double q = Y * a + X * b;
        double nx = p - X * p + q * Y;
        double ny = q - q * nx + q * Y - p * Y;
        X = nx;
        Y = ny;
        // The plain sum of the coordinates, not their squares.
        if (X + Y >= 4.0) {
            k = i;
            break;
        }
    }
    dragonMemo.Store(a, b, x0, y0, k);
    return k;
}
