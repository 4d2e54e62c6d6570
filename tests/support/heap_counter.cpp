#include "tests/support/heap_counter.h"

#include <cstdlib>
#include <new>

bool HeapCounter::armed = false;
long HeapCounter::allocations = 0;

void* operator new(size_t n) {
    if (HeapCounter::armed) HeapCounter::allocations++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
