// What a run may take as it grows, and the ways a run is left at once.
//
// A patch file of a few lines can ask for more than the machine has: banks
// whose instruments are banks, scores of millions of notes, folders that
// play folders, tables and delay lines of any length. Every such growth is
// claimed from the run's budget first; past the budget the run stops at
// once, with one line that says who asked, for what and how much. The start
// of a run nests without bound (banks in banks, folders in folders), so a
// stop leaves it by unwinding to the run's guard (PatchSession::Guarded),
// the way the system's own refusal of memory (std::bad_alloc) does.
#pragma once
#include <cstdint>
#include <new>
#include <string>

// What the allocator adds to each block it hands out: counted with small
// blocks made by the million (score notes), where it is a good part of them.
constexpr uint64_t kAllocOverhead = 16;

// The smaller of 2 GiB and half the machine's physical memory.
uint64_t DefaultMemoryLimit();

// "512 B", "48.0 KB", "2.3 GB" (powers of 1024).
std::string FormatBytes(uint64_t bytes);

// A claim past the budget: unwinds to the run's guard, which logs `line`.
class RunMemoryExceeded : public std::bad_alloc {
public:
    explicit RunMemoryExceeded(std::string line) : line(std::move(line)) {}
    const char* what() const noexcept override { return line.c_str(); }
    std::string line;
};

// A stop asked for (Abort, a signal) while a run starts or computes:
// unwinds to the run's guard, which ends the run with what was written.
struct RunStopRequested {};

// The budget of one run.
struct RunMemory {
    uint64_t limit = DefaultMemoryLimit();
    uint64_t used = 0;
    uint64_t peak = 0;
    // How the user changes the limit, named in the line that says it was
    // reached ("--memory-limit" for the renderer).
    const char* limitSource = "--memory-limit";
};
