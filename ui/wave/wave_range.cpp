#include "ui/wave/wave_range.h"

#include <algorithm>

namespace {
// Shifts a part that sticks out at either end back inside, keeping its span
// where the sound is long enough.
void ShiftInside(double& start, double& end) {
    if (start < 0.0) {
        end -= start;
        start = 0.0;
    }
    if (end > 1.0) {
        start -= end - 1.0;
        end = 1.0;
    }
    if (start < 0.0) start = 0.0;
}
}  // namespace

void WaveRange::ZoomIn(double x, double width, int32_t sampleCount) {
    double span = Span();
    double centre = start + span * x / width;
    // With no samples the limit is unbounded: the view stays whole.
    double minSpan = sampleCount > 0 ? std::min(1.0, width / sampleCount) : 1.0;
    double newSpan = std::max(0.75 * span, minSpan);
    start = centre - newSpan / 2.0;
    end = centre + newSpan / 2.0;
    ShiftInside(start, end);
}

void WaveRange::ZoomOut() {
    double span = Span();
    double newSpan = std::min(1.5 * span, 1.0);
    double centre = start + span / 2.0;
    // Clipped, not shifted: near the ends the part grows by less.
    start = std::max(0.0, centre - newSpan / 2.0);
    end = std::min(1.0, centre + newSpan / 2.0);
}

void WaveRange::Scroll(int direction, double width) {
    double d = Span() * 4.0 / width;
    start += direction * d;
    end += direction * d;
    ShiftInside(start, end);
}

void WaveRange::Full() {
    start = 0.0;
    end = 1.0;
}
