#include "engine/wide_loops.h"

ZUN_WIDE_LOOPS void AddBlock(double* out, const double* part, int n) {
    EverySample(n, [=](int j) ZUN_INLINE_LOOP { out[j] += part[j]; });
}

ZUN_WIDE_LOOPS void PlusZeroBlock(double* out, int n) {
    EverySample(n, [=](int j) ZUN_INLINE_LOOP { out[j] = 0.0 + out[j]; });
}

ZUN_WIDE_LOOPS void BlockTimes(double* times, int32_t first, double rate, int n) {
    // A plain loop: the compiler's own vector steps count the j's in a
    // register, where EverySample's groups of eight spill them.
    for (int j = 0; j < n; j++) times[j] = (first + j) / rate;
}
