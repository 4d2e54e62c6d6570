/*
 * Works out how light a colour looks and how far two colours stand apart, and from that picks
 * colours that keep their contrast on a palette's grounds. ContrastRatio is built on Luminance,
 * and Readable and the problem colours are built on ContrastRatio.
 */
#include "ui/app/palette_colors.h"

#include <algorithm>
#include <cmath>

namespace {
// Undoes the sRGB gamma curve for one channel in 0..1, so that luminance is summed in linear
// light; very dark values below the threshold use the curve's straight-line part.
double Channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

// A straight blend of each channel: t = 0 gives a, t = 1 gives b, and t = 0.25 moves a quarter of
// the way from a to b.
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
}  // namespace

// A palette counts as dark when its window ground is darker than the text drawn on it, whatever
// the absolute values are.
bool IsDarkPalette(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Window)) < Luminance(palette.color(QPalette::WindowText));
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Readable(const QColor& wanted, const QColor& ground, double ratio) {
    // A colour that already reads comes back untouched.
    if (ContrastRatio(wanted, ground) >= ratio) return wanted;
    // Toward white on a dark ground, toward black on a light one, in small
    // steps: the hue stays recognisable as long as it can.
    const QColor away = Luminance(ground) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Twenty steps of 5% each: if a 15% mix already passes the ratio, step 3 returns it and 85% of
    // the wanted colour remains.
    for (int step = 1; step <= 20; step++) {
        const QColor c = Mix(wanted, away, step / 20.0);
        if (ContrastRatio(c, ground) >= ratio) return c;
    }
    // Not even a 100% mix passed, so pure white or black is returned, the most contrast that side
    // offers.
    return away;
}

QColor ProblemFieldColor(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    // A tenth of red over the field's own ground: pale pink on white, a dark
    // wine red under a dark palette, and the typed text keeps its contrast.
    const QColor tinted = Mix(base, QColor(220, 40, 40), IsDarkPalette(palette) ? 0.25 : 0.1);
    const QColor text = palette.color(QPalette::Text);
    // If the tint would leave the palette's text below 4.5 against it, a 5% tint is used instead,
    // for light and dark palettes alike.
    return ContrastRatio(text, tinted) >= 4.5 ? tinted : Mix(base, QColor(220, 40, 40), 0.05);
}

QColor ProblemTextColor(const QPalette& palette) {
    return Readable(QColor(0xb0, 0x1c, 0x1c), palette.color(QPalette::Window));
}

QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(220, 220, 220), disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(30, 30, 30));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Disabled text falls to mid grey in each of the three text roles.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}
