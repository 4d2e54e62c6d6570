#include "ui/patch/module_icons.h"

#include "ui/app/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace {
// The palette of the artwork: dark ink on a light tile, one accent per
// family of kinds.
const QColor kInk(0x26, 0x32, 0x38);
const QColor kTileTop(0xfb, 0xfb, 0xf7);
const QColor kTileBottom(0xe4, 0xe6, 0xdf);
const QColor kTileEdge(0xa8, 0xad, 0xa4);
const QColor kSource(0x1f, 0x6f, 0xc5);   // things that make sound
const QColor kShaper(0x2e, 0x8b, 0x57);   // things that change it
const QColor kScore(0x7b, 0x4f, 0xb0);    // scores and folders
const QColor kValue(0xc0, 0x6a, 0x12);    // inputs, tables, globals
const QColor kRed(0xd3, 0x2f, 0x2f);


void Text(QPainter& p, const QRectF& box, const QString& text, double size, const QColor& c, bool bold = true,
          Qt::Alignment align = Qt::AlignCenter, bool italic = false) {
    // Pixel sizes are whole numbers: the text is laid out ten times as large
    // and scaled down, which also keeps it the same on screens and printers.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(std::lround(size * 10)));
    f.setBold(bold);
    f.setItalic(italic);
    p.save();
    p.scale(0.1, 0.1);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(box.x() * 10, box.y() * 10, box.width() * 10, box.height() * 10), align, text);
    p.restore();
}


void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double width = 1.6) {
    p.setPen(RoundStroke(c, width));
    p.drawLine(from, to);
    QLineF line(to, from);
    QLineF wing1 = line;
    wing1.setLength(4.2);
    wing1.setAngle(line.angle() + 32);
    QLineF wing2 = line;
    wing2.setLength(4.2);
    wing2.setAngle(line.angle() - 32);
    p.setBrush(c);
    p.drawPolygon(QPolygonF{to, wing1.p2(), wing2.p2()});
    p.setBrush(Qt::NoBrush);
}

void Staff(QPainter& p, const QColor& c) {
    p.setPen(RoundStroke(c, 0.9));
    for (int i = 0; i < 5; i++) p.drawLine(QPointF(3, 9 + 3.5 * i), QPointF(27, 9 + 3.5 * i));
}

void Note(QPainter& p, double x, double y, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), 2.3, 1.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(RoundStroke(c, 1.1));
    p.drawLine(QPointF(x + 2.1, y), QPointF(x + 2.1, y - 8));
}

void Keyboard(QPainter& p, double top, double bottom) {
    p.setPen(RoundStroke(kInk, 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, top, 24, bottom - top));
    for (int i = 1; i < 6; i++) p.drawLine(QPointF(3 + 4 * i, top), QPointF(3 + 4 * i, bottom));
    p.setBrush(kInk);
    for (int i : {1, 2, 4, 5}) p.drawRect(QRectF(3 + 4 * i - 1.3, top, 2.6, (bottom - top) * 0.58));
    p.setBrush(Qt::NoBrush);
}

void Tile(QPainter& p) {
    QLinearGradient g(0, 0, 0, 30);
    g.setColorAt(0, kTileTop);
    g.setColorAt(1, kTileBottom);
    p.setPen(QPen(kTileEdge, 0.8));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.4, 0.4, 29.2, 29.2), 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
}

void DrawArt(QPainter& p, int index) {
    switch (index) {
    case 0: {  // Output: a loudspeaker
        p.setPen(RoundStroke(kInk, 1.3));
        p.setBrush(kInk);
        p.drawRect(QRectF(4, 11, 5, 8));
        p.setBrush(QColor(0x90, 0xa4, 0xae));
        p.drawPolygon(QPolygonF{{9, 11}, {16, 5}, {16, 25}, {9, 19}});
        p.setBrush(Qt::NoBrush);
        p.setPen(RoundStroke(kSource, 1.5));
        p.drawArc(QRectF(13, 10, 8, 10), -50 * 16, 100 * 16);
        p.drawArc(QRectF(13, 6, 13, 18), -50 * 16, 100 * 16);
        break;
    }
    case 1:  // Oscillator: a sine
        p.setPen(RoundStroke(kInk, 0.7));
        p.drawLine(QPointF(3, 15), QPointF(27, 15));
        p.setPen(RoundStroke(kSource, 2.0));
        p.drawPath(SinePath(4, 26, 15, 8, 1));
        break;
    case 2:  // Amplifier: a triangle
        p.setPen(RoundStroke(kInk, 1.3));
        p.drawLine(QPointF(2, 15), QPointF(8, 15));
        p.drawLine(QPointF(23, 15), QPointF(28, 15));
        p.setBrush(QColor(0xc8, 0xe6, 0xc9));
        p.setPen(RoundStroke(kShaper, 1.6));
        p.drawPolygon(QPolygonF{{8, 5}, {23, 15}, {8, 25}});
        p.setBrush(Qt::NoBrush);
        break;
    case 3: {  // Envelope Generator: attack, decay, sustain, release
        p.setPen(RoundStroke(kInk, 0.7));
        p.drawLine(QPointF(3, 25), QPointF(27, 25));
        const QPainterPath env = PathThrough({{3, 25}, {9, 5}, {14, 13}, {21, 13}, {27, 25}}, false);
        p.setBrush(QColor(0x1f, 0x6f, 0xc5, 40));
        p.setPen(RoundStroke(kSource, 1.8));
        p.drawPath(env);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case 4:  // Inverter: a red minus bar
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(5, 12.5, 20, 5), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        break;
    case 5: {  // Noise Generator: a question mark over a jagged line
        QPainterPath noise;
        const double ys[] = {20, 15, 23, 17, 25, 14, 22, 19, 24, 16, 21, 18};
        for (int i = 0; i < 12; i++) {
            QPointF pt(3 + i * 2.2, ys[i]);
            i == 0 ? noise.moveTo(pt) : noise.lineTo(pt);
        }
        p.setPen(RoundStroke(QColor(0x90, 0xa4, 0xae), 1.0));
        p.drawPath(noise);
        Text(p, QRectF(0, 0, 30, 30), QStringLiteral("?"), 22, kSource);
        break;
    }
    case 6:  // Threshhold Unit: a square split into low and high
        p.setPen(RoundStroke(kInk, 1.4));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 5, 20, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(kShaper);
        p.drawRect(QRectF(15, 5, 10, 20));
        p.setBrush(Qt::NoBrush);
        p.setPen(RoundStroke(kInk, 1.4));
        p.drawRect(QRectF(5, 5, 20, 20));
        break;
    case 7:  // Sample and Hold
        p.setPen(RoundStroke(QColor(0x90, 0xa4, 0xae), 1.0));
        p.drawPolyline(QPolygonF{{3, 26}, {3, 22}, {10, 22}, {10, 24}, {17, 24}, {17, 21}, {27, 21}});
        Text(p, QRectF(0, 1, 30, 20), QStringLiteral("S/H"), 12, kShaper);
        break;
    case 8:  // Smoother: a soft S
        Text(p, QRectF(0, 0, 30, 30), QStringLiteral("S"), 23, kShaper, false, Qt::AlignCenter, true);
        break;
    case 9:  // Reverb / Effects: rings
        p.setPen(RoundStroke(kShaper, 1.4));
        for (double r : {3.0, 6.5, 10.0, 13.0}) {
            QColor c = kShaper;
            c.setAlphaF(1.0 - r / 18.0);
            p.setPen(RoundStroke(c, 1.4));
            p.drawEllipse(QPointF(15, 15), r, r);
        }
        break;
    case 10: {  // 2nd-Order Filter: a resonance peak
        QPainterPath curve;
        curve.moveTo(3, 25);
        curve.cubicTo(14, 25, 15, 7, 19, 7);
        curve.cubicTo(23, 7, 24, 25, 27, 25);
        p.setPen(RoundStroke(kShaper, 1.8));
        p.drawPath(curve);
        // The letters sit left of the peak, clear of the tile's rim.
        Text(p, QRectF(2, 1.5, 14, 9), QStringLiteral("2os"), 6.5, kInk, true, Qt::AlignLeft | Qt::AlignTop);
        break;
    }
    case 11:  // Mixer: three faders
        for (int i = 0; i < 3; i++) {
            double x = 8 + 7 * i;
            p.setPen(RoundStroke(kInk, 1.4));
            p.drawLine(QPointF(x, 4), QPointF(x, 26));
            const double knob[] = {18, 9, 14};
            p.setPen(RoundStroke(kInk, 0.8));
            p.setBrush(kShaper);
            p.drawRoundedRect(QRectF(x - 3, knob[i] - 2, 6, 4), 1, 1);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case 14:  // Random Score: a staff with question marks
        Staff(p, kInk);
        Text(p, QRectF(2, 4, 13, 22), QStringLiteral("?"), 13, kScore);
        Text(p, QRectF(15, 4, 13, 22), QStringLiteral("?"), 13, kScore);
        break;
    case 15: {  // Folder
        const QPainterPath folder = PathThrough({{3, 8}, {11, 8}, {13, 10}, {27, 10}, {27, 24}, {3, 24}}, true);
        p.setPen(RoundStroke(kInk, 1.2));
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawPath(folder);
        p.setBrush(QColor(0xf7, 0xd7, 0x7c));
        p.drawRect(QRectF(3, 13, 24, 11));
        p.setBrush(Qt::NoBrush);
        break;
    }
    case 16:  // CSound Score: a staff with notes
        Staff(p, kInk);
        Note(p, 9, 19.5, kScore);
        Note(p, 16, 16, kScore);
        Note(p, 23, 12.5, kScore);
        break;
    case 17:  // Expression
        Text(p, QRectF(0, 0, 30, 30), QStringLiteral("f(x)"), 11.5, kValue, true, Qt::AlignCenter, true);
        break;
    case 18:  // Folder Input: F and an arrow (the number sits in the middle)
        Text(p, QRectF(2, 1, 10, 11), QStringLiteral("F"), 10, kValue, true, Qt::AlignLeft | Qt::AlignTop);
        Arrow(p, QPointF(24, 4), QPointF(24, 26), kValue);
        break;
    case 19:  // Score Parameter: P and an arrow
        Text(p, QRectF(2, 1, 10, 11), QStringLiteral("P"), 10, kScore, true, Qt::AlignLeft | Qt::AlignTop);
        Arrow(p, QPointF(24, 4), QPointF(24, 26), kScore);
        break;
    case 20:  // Function Table: ftab over a wave
        Text(p, QRectF(0, 2, 30, 12), QStringLiteral("ftab"), 9, kValue);
        p.setPen(RoundStroke(kSource, 1.5));
        p.drawPath(SinePath(4, 26, 21, 4.5, 1.5));
        break;
    case 21:  // Karplus/Strong plucked string
        Text(p, QRectF(0, 1, 30, 14), QStringLiteral("KS"), 11, kSource);
        Text(p, QRectF(0, 15, 30, 12), QStringLiteral("pluck"), 7.5, kInk, false);
        break;
    case 22:  // Sample File: file over a waveform
        Text(p, QRectF(0, 2, 30, 12), QStringLiteral("file"), 9, kInk);
        p.setPen(RoundStroke(kSource, 1.0));
        for (int i = 0; i < 12; i++) {
            double h = 1.0 + 4.0 * std::fabs(std::sin(i * 1.3)) * (1.0 - i / 14.0);
            p.drawLine(QPointF(4 + i * 2, 21 - h), QPointF(4 + i * 2, 21 + h));
        }
        break;
    case 23: {  // maraca
        p.setPen(RoundStroke(kInk, 1.2));
        p.setBrush(QColor(0xe5, 0x8e, 0x26));
        p.save();
        p.translate(12, 12);
        p.rotate(-40);
        p.drawEllipse(QRectF(-6, -8.5, 12, 17));
        p.restore();
        p.setPen(RoundStroke(QColor(0x79, 0x55, 0x48), 2.4));
        p.drawLine(QPointF(17, 18), QPointF(26, 27));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xf3, 0xe0));
        for (QPointF d : {QPointF(10, 9), QPointF(14, 12), QPointF(9, 14), QPointF(13, 7)}) p.drawEllipse(d, 1.1, 1.1);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case 25: {  // Butterworth Filter: a flat pass band falling away
        QPainterPath curve;
        curve.moveTo(3, 11);
        curve.lineTo(13, 11);
        curve.cubicTo(19, 11, 20, 25, 27, 26);
        p.setPen(RoundStroke(kShaper, 1.8));
        p.drawPath(curve);
        Text(p, QRectF(3, 14, 14, 12), QStringLiteral("but"), 8, kInk);
        break;
    }
    case 26:  // Hammer Bank: a keyboard
        Keyboard(p, 7, 24);
        break;
    case 27:  // Hammer Actuator: a keyboard struck from above
        Keyboard(p, 14, 27);
        Arrow(p, QPointF(13, 2), QPointF(13, 12), kRed);
        break;
    case 28:  // Global Variable Assignment: G and an arrow into the number
        Text(p, QRectF(2, 1, 12, 12), QStringLiteral("G"), 11, kValue, true, Qt::AlignLeft | Qt::AlignTop);
        Arrow(p, QPointF(3, 22), QPointF(17, 22), kValue);
        break;
    default:  // an index no kind uses
        break;
    }
}
}  // namespace

void DrawModuleIcon(QPainter& painter, int iconIndex, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Antialiased edges stay inside the box: the module's frame around it
    // keeps its exact colour.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 30.0, box.height() / 30.0);
    Tile(painter);
    DrawArt(painter, iconIndex);
    painter.restore();
}
