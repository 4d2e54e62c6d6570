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

// The other forms go through the same counted allocator, so memory from any
// of them may be released by any matching delete.
void* operator new[](size_t n) { return ::operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (HeapCounter::armed) HeapCounter::allocations++;
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
