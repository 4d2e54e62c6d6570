// The operators and functions whose value depends on their arguments alone:
// no draw, no table, nothing of the run. The evaluator runs them one value
// at a time and the block evaluator over a block of values; both take the
// formula from here, so the two cannot differ by a bit.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "expr/builtins.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"

// Calls body(fn) with fn(x, y, a) giving op's value, where x and y are its
// first two arguments (0.0 when it takes fewer) and a[2], a[3], ... the
// rest; answers false, without calling body, for any other op (a draw, a
// table look-up, no opcode). The fractals and fbm remember their last
// arguments in the compiler, but only to answer the same value sooner.
template <typename Body>
inline bool WithPureOp(ExprCompiler& c, uint8_t op, Body body) {
    using namespace zun_builtins;
    using A = const double*;
    // body receives a different closure type in each case, so it must be a generic callable,
    // instantiated once per op; each case returns true only after body has run.
    switch (op) {
        case kOpInt: body([](double x, double, A) { return Trunc32(x); }); return true;
        // Library functions keep their own domain rules: sqrt or acos of an x outside their range
        // gives NaN, and log of 0 gives minus infinity.
        case kOpSqrt: body([](double x, double, A) { return std::sqrt(x); }); return true;
        case kOpLog: body([](double x, double, A) { return std::log(x); }); return true;
        case kOpLog10: body([](double x, double, A) { return std::log10(x); }); return true;
        case kOpAbs: body([](double x, double, A) { return std::fabs(x); }); return true;
        case kOpSign: body([](double x, double, A) { return Sign(x); }); return true;
        case kOpExp: body([](double x, double, A) { return std::exp(x); }); return true;
        case kOpCos: body([](double x, double, A) { return std::cos(x); }); return true;
        case kOpSin: body([](double x, double, A) { return std::sin(x); }); return true;
        case kOpTan: body([](double x, double, A) { return std::tan(x); }); return true;
        case kOpAcos: body([](double x, double, A) { return std::acos(x); }); return true;
        case kOpAsin: body([](double x, double, A) { return std::asin(x); }); return true;
        case kOpAtan: body([](double x, double, A) { return std::atan(x); }); return true;
        case kOpCosh: body([](double x, double, A) { return std::cosh(x); }); return true;
        case kOpSinh: body([](double x, double, A) { return std::sinh(x); }); return true;
        case kOpTanh: body([](double x, double, A) { return std::tanh(x); }); return true;
        // The sine is computed once and squared, so the result is never negative: x = π/6 gives s
        // = 0.5 and 0.25.
        case kOpSin2:
            body([](double x, double, A) {
                const double s = std::sin(x);
                return s * s;
            });
            return true;
        case kOpCos2:
            body([](double x, double, A) {
                const double k = std::cos(x);
                return k * k;
            });
            return true;
        // Cubing keeps the sine's sign: x = -π/6 gives s = -0.5 and -0.125.
        case kOpSin3:
            body([](double x, double, A) {
                const double s = std::sin(x);
                return s * s * s;
            });
            return true;
        case kOpCos3:
            body([](double x, double, A) {
                const double k = std::cos(x);
                return k * k * k;
            });
            return true;
        // The fractal and noise closures hold c by reference, so fn is only usable while the
        // compiler lives; these two-argument ones ignore a.
        case kOpMand: body([&c](double x, double y, A) { return c.Mand(x, y); }); return true;
        case kOpManc: body([&c](double x, double y, A) { return c.Manc(x, y); }); return true;
        case kOpMan3: body([&c](double x, double y, A) { return c.Man3(x, y); }); return true;
        // Julia takes four arguments, so a must reach at least a[3] here.
        case kOpJulia: body([&c](double x, double y, A a) { return c.Julia(x, y, a[2], a[3]); }); return true;
        case kOpNoise: body([&c](double x, double y, A) { return c.Noise(x, y); }); return true;
        case kOpTurb: body([&c](double x, double y, A) { return c.Turb(x, y); }); return true;
        case kOpNoise3d: body([&c](double x, double y, A a) { return c.Noise3d(x, y, a[2]); }); return true;
        case kOpTurb3d: body([&c](double x, double y, A a) { return c.Turb3d(x, y, a[2]); }); return true;
        case kOpDragon: body([&c](double x, double y, A a) { return c.Dragon(x, y, a[2], a[3]); }); return true;
        // Fbm reads six arguments, a[2] through a[5] beyond x and y.
        case kOpFbm: body([&c](double x, double y, A a) { return c.Fbm(x, y, a[2], a[3], a[4], a[5]); }); return true;
        // Both branches arrive already computed and only x chooses; a NaN x is not equal to 0.0,
        // so it picks y.
        case kOpCond: body([](double x, double y, A a) { return x != 0.0 ? y : a[2]; }); return true;
        case kOpAngle: body([](double x, double y, A) { return Angle(x, y); }); return true;
        case kOpDist: body([](double x, double y, A) { return Dist(x, y); }); return true;
        case kOpFib: body([](double x, double, A) { return Fib(x); }); return true;
        case kOpPrime: body([](double x, double, A) { return Prime(x); }); return true;
        case kOpCpsPch: body([](double x, double, A) { return CpsPch(x); }); return true;
        case kOpCpsOct: body([](double x, double, A) { return CpsOct(x); }); return true;
        case kOpOctPch: body([](double x, double, A) { return OctPch(x); }); return true;
        case kOpOctCps: body([](double x, double, A) { return OctCps(x); }); return true;
        case kOpPchOct: body([](double x, double, A) { return PchOct(x); }); return true;
        case kOpOctMidi: body([](double x, double, A) { return OctMidi(x); }); return true;
        case kOpCpsMidi: body([](double x, double, A) { return CpsMidi(x); }); return true;
        // Linen and Linenr read four arguments, a[2] and a[3] beyond x and y.
        case kOpLinen: body([](double x, double y, A a) { return Linen(x, y, a[2], a[3]); }); return true;
        case kOpLinenr: body([](double x, double y, A a) { return Linenr(x, y, a[2], a[3]); }); return true;
        // Limit reads three: x, y and a[2].
        case kOpLimit: body([](double x, double y, A a) { return Limit(x, y, a[2]); }); return true;
        case kOpNegate: body([](double x, double, A) { return -x; }); return true;
        // -0.0 equals 0.0 and gives 1.0; NaN equals nothing and gives 0.0.
        case kOpNot: body([](double x, double, A) { return x == 0.0 ? 1.0 : 0.0; }); return true;
        // The complement is taken on the int32 from ToInt32; an int32 of 5 gives -6, which
        // converts back to double exactly.
        case kOpBitNot: body([](double x, double, A) { return double(~ToInt32(x)); }); return true;
        case kOpPower: body([](double x, double y, A) { return std::pow(x, y); }); return true;
        // Two to the power x: x = 3 gives 8, x = -1 gives 0.5.
        case kOpPow2: body([](double x, double, A) { return std::pow(2.0, x); }); return true;
        case kOpMul: body([](double x, double y, A) { return x * y; }); return true;
        // Division by zero is positive infinity, whatever the sign of x.
        case kOpDiv:
            // -0.0 compares equal to 0.0, so it too gives infinity, and 0 / 0 gives infinity
            // rather than NaN.
            body([](double x, double y, A) { return y == 0.0 ? std::numeric_limits<double>::infinity() : x / y; });
            return true;
        case kOpMod:
            body([](double x, double y, A) {
                // Both operands become int32 before %, so the remainder takes the dividend's sign:
                // ix = -7 and iy = 3 give -1.
                const int32_t ix = ToInt32(x), iy = ToInt32(y);
                // INT32_MIN % -1 overflows; the remainder is 0 anyway.
                return (iy == 0 || iy == -1) ? 0.0 : double(ix % iy);
            });
            return true;
        case kOpAdd: body([](double x, double y, A) { return x + y; }); return true;
        case kOpSub: body([](double x, double y, A) { return x - y; }); return true;
        // Bitwise ops work on the int32 values; any int32 result is held exactly by a double.
        case kOpBitAnd: body([](double x, double y, A) { return double(ToInt32(x) & ToInt32(y)); }); return true;
        case kOpBitOr: body([](double x, double y, A) { return double(ToInt32(x) | ToInt32(y)); }); return true;
        case kOpBitXor: body([](double x, double y, A) { return double(ToInt32(x) ^ ToInt32(y)); }); return true;
        // Comparisons answer 1.0 or 0.0; with a NaN operand every one of them answers 0.0 except
        // kOpNe, which answers 1.0.
        case kOpEq: body([](double x, double y, A) { return x == y ? 1.0 : 0.0; }); return true;
        case kOpGt: body([](double x, double y, A) { return x > y ? 1.0 : 0.0; }); return true;
        case kOpLt: body([](double x, double y, A) { return x < y ? 1.0 : 0.0; }); return true;
        case kOpGe: body([](double x, double y, A) { return x >= y ? 1.0 : 0.0; }); return true;
        case kOpLe: body([](double x, double y, A) { return x <= y ? 1.0 : 0.0; }); return true;
        case kOpNe: body([](double x, double y, A) { return x != y ? 1.0 : 0.0; }); return true;
        // Any nonzero value, NaN included, counts as true; both operands are already values, so
        // nothing is skipped.
        case kOpAnd: body([](double x, double y, A) { return (x != 0.0 && y != 0.0) ? 1.0 : 0.0; }); return true;
        case kOpOr: body([](double x, double y, A) { return (x != 0.0 || y != 0.0) ? 1.0 : 0.0; }); return true;
        // kOpGTurb3d and kOpGNoise3d, which have no case above, end here, matching what IsPureOp
        // excludes.
        default: return false;
    }
}

// Whether WithPureOp knows op, without calling it: what the block
// evaluator's check at compile time asks.
constexpr bool IsPureOp(uint8_t op) {
    // An op counts when its table row gives it arguments, so arity 0 answers false, leaving out
    // kOpGTurb3d, kOpGNoise3d and every opcode from kOpFTab to kOpFTabIP; op indexes kOpTable.rows
    // directly, so the table needs a row for it.
    return kOpTable.rows[op].arity > 0 && op != kOpGTurb3d && op != kOpGNoise3d && !(op >= kOpFTab && op <= kOpFTabIP);
}
