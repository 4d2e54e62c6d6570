#include "modules/wave_tables.h"

#include <cmath>
#include <mutex>

#include "engine/runtime.h"

double* sineTable = nullptr;
double* blSquareTable = nullptr;

int InitWaveTables() {
    // Runs in several threads start at once; the first builds the tables,
    // the others wait for them. Once built they are only read.
    static std::mutex building;
    std::lock_guard<std::mutex> lock(building);
    if (sineTable && blSquareTable) return 0;
    LogPrint("Initializing wave tables\n");
    const size_t bytes = sizeof(double) * kWaveTableSize;
    if (!sineTable) sineTable = static_cast<double*>(AllocPtr(bytes));
    if (!blSquareTable) blSquareTable = static_cast<double*>(AllocPtr(bytes));
    if (!sineTable || !blSquareTable) {
        // Keep nothing half made: the next start tries again from scratch.
        if (sineTable) DisposePtr(sineTable);
        if (blSquareTable) DisposePtr(blSquareTable);
        sineTable = nullptr;
        blSquareTable = nullptr;
        ReportError("Couldn't allocate the wave tables");
        return 1;
    }

    // The angle is accumulated step by step rather than computed per entry,
    // so every run of every build reads the very same table.
    double angle = 0.0;
    for (int32_t i = 0; i < kWaveTableSize; i++) {
        sineTable[i] = std::sin(angle);
        angle += 0.0003834951969714103;
        blSquareTable[i] = 0.0;
    }

    for (int h = 1; h <= 9; h += 2)
        for (int32_t j = 0; j < kWaveTableSize; j++)
            blSquareTable[j] += (1.0 / h) * std::sin(h * 2.0 * j * 3.141592653589793 * 0.00006103515625);

    double peak = 0.0;
    for (int32_t j = 0; j < kWaveTableSize; j++)
        if (std::fabs(blSquareTable[j]) > peak) peak = std::fabs(blSquareTable[j]);
    for (int32_t j = 0; j < kWaveTableSize; j++) blSquareTable[j] /= peak;
    return 0;
}
