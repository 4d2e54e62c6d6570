#include "engine/wide_loops.h"

ZUN_WIDE_LOOPS void AddBlock(double* out, const double* part, int n) {
    for (int j = 0; j < n; j++) out[j] += part[j];
}
