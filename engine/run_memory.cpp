/*
 * Sets the default budget of a run from the machine's memory and formats byte counts for the lines
 * that report it.
 */
#include "engine/run_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

uint64_t DefaultMemoryLimit() {
    constexpr uint64_t kMost = uint64_t(2) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Where sysconf cannot tell, the 2 GiB cap stands.
    if (pages <= 0 || pageSize <= 0) return kMost;
    return std::min(kMost, uint64_t(pages) * uint64_t(pageSize) / 2);
}

std::string FormatBytes(uint64_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Stops at TB: larger counts show as thousands of TB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        unit++;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}
