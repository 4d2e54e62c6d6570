// A lock-free ring for one producer thread and one consumer thread, its
// storage made once: the audio thread hands log lines, recorded samples and
// MIDI messages to other threads through it without a lock or an
// allocation.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

template <typename T>
class SpscRing {
public:
    // Holds up to capacity - 1 items.
    explicit SpscRing(size_t capacity) : size(capacity < 2 ? 2 : capacity), items(new T[size]) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Producer side. False when the ring is full (the item is dropped).
    bool Push(const T& item) {
        const size_t w = write.load(std::memory_order_relaxed);
        const size_t next = w + 1 == size ? 0 : w + 1;
        if (next == read.load(std::memory_order_acquire)) return false;
        items[w] = item;
        write.store(next, std::memory_order_release);
        return true;
    }
    // Producer side: as many of `n` items as fit; answers how many.
    size_t PushMany(const T* from, size_t n) {
        size_t done = 0;
        while (done < n && Push(from[done])) done++;
        return done;
    }

    // Either side: nothing is waiting (as seen from that side just now).
    bool Empty() const { return read.load(std::memory_order_acquire) == write.load(std::memory_order_acquire); }

    // Consumer side. False when the ring is empty.
    bool Pop(T* item) {
        const size_t r = read.load(std::memory_order_relaxed);
        if (r == write.load(std::memory_order_acquire)) return false;
        *item = items[r];
        read.store(r + 1 == size ? 0 : r + 1, std::memory_order_release);
        return true;
    }
    // Consumer side: up to `most` items into `to`; answers how many.
    size_t PopMany(T* to, size_t most) {
        size_t done = 0;
        while (done < most && Pop(&to[done])) done++;
        return done;
    }

private:
    const size_t size;
    std::unique_ptr<T[]> items;
    alignas(64) std::atomic<size_t> write{0};
    alignas(64) std::atomic<size_t> read{0};
};
