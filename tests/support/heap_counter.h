// Counts heap allocations made through operator new while armed, so a test
// can show that a path allocates nothing.
#pragma once

struct HeapCounter {
    static bool armed;
    static long allocations;
};
