// The colours of the waveform pane, its ruler and its axis, taken from the
// window's palette: the paper is the palette's ground for text, the ink
// leans from its text colour toward its highlight, and every line between
// lies between the two, so a dark palette gets a dark pane with light ink.
#pragma once
#include <QColor>
#include <QPalette>

struct WaveColours {
    QRgb paper;        // the graph's ground
    QRgb ink;          // the samples
    QRgb grid;         // the lines at 0, +-0.5 and +-1 of full scale
    QRgb margin;       // the ruler's and the axis's ground
    QRgb tick;         // their ticks
    QColor label;      // their figures
    QColor hatch;      // the band over samples memory did not keep
    QColor selection;  // the selected range, laid over the graph
    QColor playhead;
    bool dark;

    static WaveColours From(const QPalette& palette);
    // a mixed toward b by t (0: a, 1: b).
    static QRgb Mix(QRgb a, QRgb b, double t);
};
