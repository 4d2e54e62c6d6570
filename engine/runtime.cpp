#include "engine/runtime.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

std::atomic<int32_t> liveAllocCount{0};

void* AllocPtr(size_t size) {
    liveAllocCount += 1;  // counted even when the allocation fails
    void* block = std::calloc(size ? size : 1, 1);
    if (!block) DebugMessage("NULL Ptr Allocation");
    return block;
}

void DisposePtr(void* block) {
    if (!block) DebugMessage("Dispose NULL Ptr Problem");
    liveAllocCount -= 1;
    if (liveAllocCount < 0) DebugMessage("DisposePtr Problem");
    std::free(block);
}

int32_t NextParkMiller(int32_t state) {
    // Schrage's method: 16807 * state mod (2^31 - 1) without overflow. A
    // negative state gives a negative product, which the correction brings
    // into range too.
    int32_t hi = state / 127773;
    int32_t lo = state % 127773;
    int64_t t = int64_t(16807) * lo - int64_t(2836) * hi;
    if (t <= 0) t += 2147483647;
    return int32_t(t);
}

int64_t ClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CopyText(char* dest, size_t capacity, const char* src) {
    if (capacity == 0) return;
    size_t n = 0;
    if (src) {
        while (n + 1 < capacity && src[n]) n++;
        std::memcpy(dest, src, n);
    }
    dest[n] = 0;
}
