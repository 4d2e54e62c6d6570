#include "ui/wave/wave_colours.h"

#include <cmath>

QRgb WaveColours::Mix(QRgb a, QRgb b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

WaveColours WaveColours::From(const QPalette& palette) {
    WaveColours c;
    const QRgb base = palette.color(QPalette::Base).rgb();
    const QRgb text = palette.color(QPalette::Text).rgb();
    const QRgb highlight = palette.color(QPalette::Highlight).rgb();
    c.dark = qGray(base) < qGray(text);
    c.paper = base;
    // Text leaning to the highlight: dark blue on white, pale blue on black.
    c.ink = Mix(text, highlight, c.dark ? 0.45 : 0.3);
    c.grid = Mix(base, text, 0.12);
    c.margin = Mix(base, text, 0.05);
    c.tick = Mix(base, text, 0.45);
    c.label = QColor(Mix(base, text, 0.7));
    c.hatch = QColor(Mix(base, text, 0.3));
    c.selection = QColor(highlight);
    c.selection.setAlpha(c.dark ? 90 : 70);
    // A red that stands out from either ground.
    c.playhead = c.dark ? QColor(0xff, 0x6b, 0x5e) : QColor(0xd6, 0x45, 0x3d);
    return c;
}
