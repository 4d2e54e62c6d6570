/*
 * Shows the status bar's level meter, which holds one peak value. SetLevel clamps it to 0..1 and
 * repaints only when it changes, Fill turns it into decibels for the width to light, and
 * paintEvent draws that width over a dark box.
 */
#include "ui/app/level_meter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setToolTip(QStringLiteral("The peak level of what plays"));
    setMinimumWidth(80);
}

void LevelMeter::SetLevel(double peak) {
    peak = std::clamp(peak, 0.0, 1.0);
    if (peak == level) return;
    level = peak;
    update();
}

double LevelMeter::Fill() const {
    if (level <= 0.0) return 0.0;
    // Fill maps -60 dB to 0 and 0 dB to 1 linearly. A peak of 0.1 is -20 dB, which gives (-20 +
    // 60) / 60, about 0.67.
    const double db = 20.0 * std::log10(level);
    return std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box = QRectF(rect()).adjusted(1, 2, -1, -2);
    p.fillRect(box, QColor(0x2b, 0x2f, 0x36));
    const double fill = Fill();
    if (fill > 0.0) {
        // The gradient spans the whole box, not just the lit part, so each colour stays at its own
        // level. 0.80 of the width is -12 dB and 0.95 is -3 dB.
        QLinearGradient ramp(box.topLeft(), box.topRight());
        ramp.setColorAt(0.0, QColor(0x3c, 0xb3, 0x71));
        ramp.setColorAt(0.79, QColor(0x3c, 0xb3, 0x71));
        ramp.setColorAt(0.80, QColor(0xe0, 0xc2, 0x3a));
        ramp.setColorAt(0.94, QColor(0xe0, 0xc2, 0x3a));
        ramp.setColorAt(0.95, QColor(0xd6, 0x45, 0x3d));
        ramp.setColorAt(1.0, QColor(0xd6, 0x45, 0x3d));
        p.fillRect(QRectF(box.left(), box.top(), box.width() * fill, box.height()), ramp);
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(box);
}
