// What a recording says about a steady sine in it: where it sounds, its
// frequency, its level and the longest stretch of silence inside it.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct ToneCheck {
    bool found = false;
    double seconds = 0.0;    // from the first to the last loud sample
    double frequency = 0.0;  // from the upward zero crossings
    double rms = 0.0;
    double longestQuietMs = 0.0;  // inside the tone
};

// `loud` marks the tone (well below its peak); a sample below a twentieth of
// it counts as quiet. A sine is that quiet for a few samples at each zero
// crossing, a dropout for much longer.
inline ToneCheck CheckTone(const std::vector<int16_t>& samples, double rate, int loud) {
    ToneCheck check;
    int64_t first = -1, last = -1;
    for (size_t i = 0; i < samples.size(); i++)
        if (std::abs(samples[i]) >= loud) {
            if (first < 0) first = int64_t(i);
            last = int64_t(i);
        }
    if (first < 0) return check;
    check.found = true;
    check.seconds = double(last - first + 1) / rate;

    double sum = 0.0;
    int quiet = loud / 20;
    int64_t quietRun = 0, longestQuiet = 0;
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (int64_t i = first; i <= last; i++) {
        double x = samples[size_t(i)];
        sum += x * x;
        quietRun = std::abs(samples[size_t(i)]) < quiet ? quietRun + 1 : 0;
        if (quietRun > longestQuiet) longestQuiet = quietRun;
        if (i > first && samples[size_t(i - 1)] < 0 && samples[size_t(i)] >= 0) {
            double before = samples[size_t(i - 1)];
            double at = double(i - 1) + -before / (x - before);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            crossings++;
        }
    }
    check.rms = std::sqrt(sum / double(last - first + 1));
    check.longestQuietMs = 1000.0 * double(longestQuiet) / rate;
    if (crossings > 1) check.frequency = (crossings - 1) * rate / (lastCrossing - firstCrossing);
    return check;
}
