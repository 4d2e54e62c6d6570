/*
 * WaveRange keeps the shown part of a sound as fractions from 0 to 1 in start and end, and each
 * method below moves or resizes it. All but ZoomOut and Full pass the result through ShiftInside,
 * so the part stays within the sound. MinSpan stops zooming in once a sample would take more than
 * kMostColumnsPerSample columns.
 */
#include "ui/wave/wave_range.h"

#include <algorithm>

namespace {
// Shifts a part that sticks out at either end back inside, keeping its span
// where the sound is long enough.
void ShiftInside(double& start, double& end) {
    if (start < 0.0) {
        // The overhang moves to the other side: [-0.1, 0.3] becomes [0, 0.4].
        end -= start;
        start = 0.0;
    }
    if (end > 1.0) {
        start -= end - 1.0;
        end = 1.0;
    }
    // Only a span over 1 still sticks out here, and the part then starts at 0.
    if (start < 0.0) start = 0.0;
}
}  // namespace

double WaveRange::MinSpan(double width, int32_t sampleCount) {
    // With no samples the limit is unbounded: the view stays whole.
    if (sampleCount <= 0 || width <= 0) return 1.0;
    // The span at which each sample takes kMostColumnsPerSample of the width's columns, never more
    // than the whole sound.
    return std::min(1.0, width / kMostColumnsPerSample / sampleCount);
}

void WaveRange::ZoomIn(double x, double width, int32_t sampleCount) {
    double span = Span();
    // The fraction of the sound under pixel x becomes the new middle.
    double centre = start + span * x / width;
    double newSpan = std::max(0.75 * span, MinSpan(width, sampleCount));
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

void WaveRange::ZoomAt(double factor, double x, double width, int32_t sampleCount) {
    if (width <= 0) return;
    const double span = Span();
    const double newSpan = std::clamp(span * factor, MinSpan(width, sampleCount), 1.0);
    const double at = std::clamp(x / width, 0.0, 1.0);
    // The fraction under x stays under x: start 0.2, span 0.4 and at 0.25 pin 0.3, and a new span
    // of 0.2 starts at 0.25.
    const double pinned = start + span * at;
    start = pinned - newSpan * at;
    end = start + newSpan;
    ShiftInside(start, end);
}

void WaveRange::Show(double from, double to, double width, int32_t sampleCount) {
    if (to < from) std::swap(from, to);
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    const double span = std::max(to - from, MinSpan(width, sampleCount));
    const double centre = (from + to) / 2.0;
    start = centre - span / 2.0;
    end = centre + span / 2.0;
    ShiftInside(start, end);
}

void WaveRange::Scroll(int direction, double width) {
    // Each step moves the part by four pixels' worth of the sound.
    double d = Span() * 4.0 / width;
    start += direction * d;
    end += direction * d;
    ShiftInside(start, end);
}

void WaveRange::MoveTo(double at) {
    const double span = Span();
    start = at;
    end = at + span;
    ShiftInside(start, end);
}

void WaveRange::Full() {
    start = 0.0;
    end = 1.0;
}
