// The pure built-in functions of the expression language: integer
// conversion, pitch converters, envelope shapes and the small integer
// functions. They sit in a header so the evaluator's loop inlines them.
#pragma once
#include <cmath>
#include <cstdint>

namespace zun_builtins {

constexpr double kPitchBase = 1.0219748644554634;  // 55 * 2^0.25 / 64 Hz: octave 0.0
constexpr double kLn2 = 0.6931471805599453;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kE = 2.718281828459045;
// One unit in the last place below the double nearest 100/12 (bit pattern
// 0x4020AAAAAAAAAAAA); cpspch and octpch depend on exactly this factor.
constexpr double kPchToOct = 8.333333333333332;

// Truncates toward zero to 64 bits and keeps the low 32 bits, so 3000000000
// becomes -1294967296. A value with no 64-bit integer part (NaN, infinities,
// magnitudes of 2^63 and up) gives 0, which is also what the processor's
// 64-bit conversion leaves in the low word.
inline int32_t ToInt32(double v) {
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

// The truncated value as a double; used by int, frac and the pitch converters.
inline double Trunc32(double v) { return static_cast<double>(ToInt32(v)); }

inline double Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }

inline double Dist(double x, double y) { return std::sqrt(x * x + y * y); }

// Clockwise from the positive x axis, 0 .. 2 pi.
inline double Angle(double x, double y) {
    double r = Dist(x, y);
    return y <= 0.0 ? std::acos(x / r) : kTwoPi - std::acos(x / r);
}

// 1, 1, 2, 3, 5, ...: start with a = 1, b = 0 and step (a, b) := (a + b, a)
// n times, in wrapping 32-bit arithmetic. After n steps a is F(n + 1) of the
// usual Fibonacci numbers, which fast doubling reaches in log n steps with the
// same wrapped result, so a huge count costs no more than a small one. A
// negative count stops at once.
inline double Fib(double x) {
    int32_t n = ToInt32(x);
    if (n <= 0) return 1.0;
    uint32_t m = static_cast<uint32_t>(n) + 1;  // want F(m)
    uint32_t f = 0, g = 1;                      // F(k), F(k + 1) with k = 0
    for (int bit = 31; bit >= 0; bit--) {
        uint32_t f2 = f * (2 * g - f);  // F(2k)
        uint32_t g2 = f * f + g * g;    // F(2k + 1)
        f = f2;
        g = g2;
        if ((m >> bit) & 1) {
            uint32_t next = f + g;
            f = g;
            g = next;
        }
    }
    return static_cast<double>(static_cast<int32_t>(f));
}

inline double Prime(double x) {
    int32_t n = ToInt32(x);
    if (n < 4) return 1.0;
    if (n % 2 == 0) return 0.0;
    for (int32_t d = 3; d <= n / d; d += 2)
        if (n % d == 0) return 0.0;
    return 1.0;
}

inline double CpsOct(double o) { return kPitchBase * std::pow(2.0, o); }

inline double OctPch(double p) {
    double whole = Trunc32(p);
    return whole + (p - whole) * kPchToOct;
}

inline double CpsPch(double p) { return kPitchBase * std::pow(2.0, OctPch(p)); }

inline double PchOct(double o) {
    double whole = Trunc32(o);
    return whole + (o - whole) * 0.12;
}

inline double OctCps(double c) { return std::log(c / kPitchBase) / kLn2; }

inline double OctMidi(double m) { return 3.0 - m * -0.08333333333333333; }

inline double CpsMidi(double m) { return CpsOct(OctMidi(m)); }

// A trapezoid over dur seconds: linear rise, flat top, linear decay.
inline double Linen(double t, double rise, double dur, double dec) {
    if (t < 0.0 || t > dur) return 0.0;
    double d = dec > dur ? dur : dec;
    if (rise > 0.0 && t < rise) return t / rise;
    double s = dur - d;
    if (s < 0.0) s = 0.0;
    if (d > 0.0 && t >= s) return 1.0 - (t - s) / d;
    return 1.0;
}

// A linear rise, then an exponential decay reaching `factor` after dec seconds.
inline double Linenr(double t, double rise, double dec, double factor) {
    if (t < 0.0 || t > rise + dec) return 0.0;
    if (rise > 0.0 && t < rise) return t / rise;
    return std::pow(factor, (t - rise) / dec);
}

inline double Limit(double x, double lo, double hi) {
    if (hi < lo) return (hi - lo) * 0.5;
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

}  // namespace zun_builtins
