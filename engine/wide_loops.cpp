#include "engine/wide_loops.h"

ZUN_WIDE_LOOPS void AddBlock(double* out, const double* part, int n) {
    EverySample(n, [=](int j) ZUN_INLINE_LOOP { out[j] += part[j]; });
}

ZUN_WIDE_LOOPS void PlusZeroBlock(double* out, int n) {
    EverySample(n, [=](int j) ZUN_INLINE_LOOP { out[j] = 0.0 + out[j]; });
}
