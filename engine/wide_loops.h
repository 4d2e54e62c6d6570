// ZUN_WIDE_LOOPS before a function whose loops run over a block's samples:
// on x86-64 with GCC the function is built twice, once for any such
// processor and once for one with AVX2 (four doubles to an instruction
// instead of two), and the loader picks the one the machine can run. Only
// the width changes: each sample gets the same additions, multiplications
// and divisions, in the same order, rounded alike (AVX2 alone brings no
// fused multiply-add), so the samples are bit for bit the same either way.
// GCC cannot build a virtual function twice, so a kind's RunBlock hands its
// loop to a helper that carries the mark.
//
// A lambda or helper holding such a loop is built for the width of the
// function it is written into only when inlined there: ZUN_INLINE_LOOP after
// a lambda's parameters (or [[gnu::always_inline]] on a helper) sees to it.
//
// Under the thread sanitizer the loader's choice would run instrumented code
// before the sanitizer is set up (the program ends at once): those builds
// take the plain width.
#pragma once
#include <cstdint>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define ZUN_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#define ZUN_INLINE_LOOP __attribute__((always_inline))
#else
#define ZUN_WIDE_LOOPS
#define ZUN_INLINE_LOOP
#endif

// body(j) for j from 0 to n - 1, in the same order, eight at a time while
// eight remain: a loop the compiler runs on several samples at once with
// half the loop's own steps.
template <typename Body>
[[gnu::always_inline]] inline void EverySample(int n, Body body) {
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; k++) body(j + k);
    for (; j < n; j++) body(j);
}

// body(j) for j from `from` to n - 1, in order, four to a turn of the loop:
// for chains of steps that each wait for the one before (a phase, a decay),
// where the loop's own steps would otherwise be a good part of each.
template <typename Body>
[[gnu::always_inline]] inline void InFours(int from, int n, Body body) {
    int j = from;
    for (; j + 4 <= n; j += 4) {
        body(j);
        body(j + 1);
        body(j + 2);
        body(j + 3);
    }
    for (; j < n; j++) body(j);
}

// out[j] += part[j] for n samples: a sum of blocks, one block at a time.
void AddBlock(double* out, const double* part, int n);
// out[j] = 0.0 + out[j] for n samples: what a sum starting from 0.0 makes
// of a lone value (-0.0 becomes 0.0).
void PlusZeroBlock(double* out, int n);
// times[j] = (first + j) / rate for n samples: the times of a block's
// samples, each by its own division.
void BlockTimes(double* times, int32_t first, double rate, int n);
