// The shown part of a sound's time axis, as fractions of its length, and the
// zoom and scroll steps the waveform view takes on it. Every step leaves
// 0 <= start < end <= 1.
#pragma once
#include <cstdint>

struct WaveRange {
    double start = 0.0;
    double end = 1.0;

    double Span() const { return end - start; }
    // Zooms in by a quarter around the point x of a view `width` pixels
    // wide, but never so far that the view shows fewer samples than it has
    // pixel columns.
    void ZoomIn(double x, double width, int32_t sampleCount);
    // Widens the shown part by half around its centre, clipped to the sound.
    void ZoomOut();
    // Moves the shown part by four pixel columns, left (-1) or right (+1),
    // keeping its span.
    void Scroll(int direction, double width);
    void Full();
};
