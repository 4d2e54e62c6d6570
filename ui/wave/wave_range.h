// The shown part of a sound's time axis, as fractions of its length, and the
// zoom and scroll steps the waveform view takes on it. Every step leaves
// 0 <= start < end <= 1.
#pragma once
#include <cstdint>

struct WaveRange {
    // The closest zoom: this many pixel columns per sample, so that single
    // samples stand apart as points joined by lines.
    static constexpr double kMostColumnsPerSample = 16.0;

    double start = 0.0;
    double end = 1.0;

    double Span() const { return end - start; }
    // The shortest span a view `width` columns wide shows of `sampleCount`
    // samples (1 with no samples: the view stays whole).
    static double MinSpan(double width, int32_t sampleCount);
    // Zooms in by a quarter around the point x of a view `width` pixels
    // wide, but never closer than kMostColumnsPerSample columns a sample.
    void ZoomIn(double x, double width, int32_t sampleCount);
    // Widens the shown part by half around its centre, clipped to the sound.
    void ZoomOut();
    // Scales the span by `factor` (below 1 zooms in) keeping the time under
    // the point x where it is, as a wheel does; within MinSpan and the
    // whole sound.
    void ZoomAt(double factor, double x, double width, int32_t sampleCount);
    // Shows the part [from, to) (fractions), widened about its middle to
    // MinSpan when shorter.
    void Show(double from, double to, double width, int32_t sampleCount);
    // Moves the shown part by four pixel columns, left (-1) or right (+1),
    // keeping its span.
    void Scroll(int direction, double width);
    // Moves the shown part so that it starts at `at`, keeping its span
    // (stopped at either end of the sound).
    void MoveTo(double at);
    void Full();
};
