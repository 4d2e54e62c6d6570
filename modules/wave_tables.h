// The two wave tables of the Oscillator, shared by every run of the program.
// They are built once, at the first synthesis start, and only read after.
#pragma once
#include <cstdint>

constexpr int32_t kWaveTableSize = 16384;

// One cycle of a sine, and one cycle of a square made of its first five odd
// harmonics scaled to a peak of 1. None until InitWaveTables has run.
extern double* sineTable;
extern double* blSquareTable;

// Builds both tables if they do not exist yet; logs "Initializing wave
// tables" when it first takes their memory. 0 when both tables exist
// afterwards, 1 when they could not be allocated (reported here).
int InitWaveTables();

// What a run's start does: the tables' memory and their log line, as
// InitWaveTables would, but their entries (some 98,000 sines) wait for the
// first oscillator that reads them, which calls InitWaveTables as it
// starts. A run without one never computes them.
int ReserveWaveTables();

// Index of phase p (in cycles) into a wave table. A negative phase (from a
// negative frequency) is wrapped into [0, 1) first; a phase that is not a
// number reads entry 0.
inline int32_t WaveTableIndex(double p) {
    if (p < 0.0) p += 1.0;
    double x = p * kWaveTableSize;
    // A tiny negative phase wraps to exactly 1.0, which is entry 0 again.
    if (!(x >= 0.0 && x < kWaveTableSize)) return 0;
    return int32_t(x);
}
