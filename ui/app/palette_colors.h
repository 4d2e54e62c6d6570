// Colours that stay readable under any palette the desktop gives the window,
// light or dark: a colour of our own is checked against the ground it is
// drawn on and made lighter or darker until it reads, and the marks of a
// problem come from the palette's own text and base colours.
#pragma once
#include <QColor>
#include <QPalette>

// Whether a palette draws light text on dark grounds.
bool IsDarkPalette(const QPalette& palette);

// The contrast of two colours as the web's accessibility rules count it:
// 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted`, or the nearest colour of its hue lighter or darker (away from
// `ground`) that has at least `ratio` contrast against `ground`.
QColor Readable(const QColor& wanted, const QColor& ground, double ratio = 4.5);

// A field whose text is wrong: its ground, tinted red from the palette's
// base, and the text of the reason under it, red that reads on the
// palette's window colour.
QColor ProblemFieldColor(const QPalette& palette);
QColor ProblemTextColor(const QPalette& palette);

// A dark palette like the desktop's dark themes, for pictures and tests of
// the window under one.
QPalette DarkPalette();
