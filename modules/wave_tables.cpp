#include "modules/wave_tables.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "engine/runtime.h"

double* sineTable = nullptr;
double* blSquareTable = nullptr;

namespace {
// Runs in several threads start at once; the first makes the tables, the
// others wait for them. Once filled they are only read, and `filled` lets
// later callers (an oscillator starting on a live run's audio thread) pass
// without the lock.
std::mutex building;
std::atomic<bool> filled{false};
// The tables' memory between a run's start and their first reader.
double* reservedSine = nullptr;
double* reservedSquare = nullptr;

// With `building` held: the memory of both tables and the log line, once.
int Reserve() {
    if (reservedSine && reservedSquare) return 0;
    LogPrint("Initializing wave tables\n");
    const size_t bytes = sizeof(double) * kWaveTableSize;
    if (!reservedSine) reservedSine = static_cast<double*>(AllocPtr(bytes));
    if (!reservedSquare) reservedSquare = static_cast<double*>(AllocPtr(bytes));
    if (!reservedSine || !reservedSquare) {
        // Keep nothing half made: the next start tries again from scratch.
        if (reservedSine) DisposePtr(reservedSine);
        if (reservedSquare) DisposePtr(reservedSquare);
        reservedSine = nullptr;
        reservedSquare = nullptr;
        ReportError("Couldn't allocate the wave tables");
        return 1;
    }
    return 0;
}

void Fill(double* sine, double* square) {
    // The angle is accumulated step by step rather than computed per entry,
    // so every run of every build reads the very same table.
    double angle = 0.0;
    for (int32_t i = 0; i < kWaveTableSize; i++) {
        sine[i] = std::sin(angle);
        angle += 0.0003834951969714103;
        square[i] = 0.0;
    }

    for (int h = 1; h <= 9; h += 2)
        for (int32_t j = 0; j < kWaveTableSize; j++)
            square[j] += (1.0 / h) * std::sin(h * 2.0 * j * 3.141592653589793 * 0.00006103515625);

    double peak = 0.0;
    for (int32_t j = 0; j < kWaveTableSize; j++)
        if (std::fabs(square[j]) > peak) peak = std::fabs(square[j]);
    for (int32_t j = 0; j < kWaveTableSize; j++) square[j] /= peak;
}
}  // namespace

int ReserveWaveTables() {
    if (filled.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(building);
    return Reserve();
}

int InitWaveTables() {
    if (filled.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(building);
    if (filled.load(std::memory_order_relaxed)) return 0;
    if (Reserve() != 0) return 1;
    Fill(reservedSine, reservedSquare);
    // Readers see the tables only once they are whole.
    sineTable = reservedSine;
    blSquareTable = reservedSquare;
    filled.store(true, std::memory_order_release);
    return 0;
}
