/*
 * Builds the patch pane's pointer shapes: four are painted paths turned into pixmap cursors, and
 * the rest are Qt's stock cursors. Each path function returns one outline in 32-unit coordinates.
 * Drawn strokes that outline twice, a wide white halo and then a thin black line over a white
 * fill, on a transparent pixmap at twice the density. PatchCursor builds each painted cursor once,
 * on its first request, in a function-local static and returns copies of it afterwards.
 */
#include "ui/patch/patch_cursors.h"

#include "ui/app/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kSize = 32;
constexpr qreal kDensity = 2.0;

// A 32-pixel cursor drawn by `draw` in logical pixels, with a white halo
// around dark strokes so it shows on any ground.
template <typename Draw>
QCursor Drawn(int hotX, int hotY, Draw draw) {
    // The pixmap has 64 device pixels per side, and a device pixel ratio of 2 lets the painter
    // draw in 32 logical units.
    QPixmap pixmap(int(kSize * kDensity), int(kSize * kDensity));
    pixmap.setDevicePixelRatio(kDensity);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape = draw();
    // The halo is drawn first and wider, so the black stroke over it leaves a white rim outside.
    p.setPen(RoundStroke(Qt::white, 2.6));
    p.drawPath(shape);
    p.setPen(RoundStroke(Qt::black, 1.1));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    p.end();
    return QCursor(pixmap, hotX, hotY);
}

QPainterPath Finger(qreal x, qreal top, qreal bottom, qreal width = 3.4) {
    QPainterPath f;
    f.addRoundedRect(QRectF(x, top, width, bottom - top), width / 2, width / 2);
    return f;
}

QPainterPath Palm(qreal top) {
    QPainterPath palm;
    palm.addRoundedRect(QRectF(8, top, 15, 24 - top + 4), 4, 4);
    return palm;
}

QPainterPath Pen() {
    // The tip at the hot spot, the pen lying toward the lower left.
    QPainterPath pen = PathThrough({{25, 6}, {22, 14}, {9, 27}, {4, 22}, {17, 9}}, true);
    pen.moveTo(20, 12);
    pen.lineTo(18, 10);
    return pen;
}

QPainterPath OpenHand() {
    QPainterPath hand = Palm(13);
    // The two middle fingers start at 4 and the outer ones at 6, so the fingertips form an arch.
    for (qreal x : {8.5, 12.3, 16.1, 19.9}) hand = hand.united(Finger(x, x == 12.3 || x == 16.1 ? 4 : 6, 16));
    QPainterPath thumb;
    thumb.moveTo(9, 20);
    thumb.lineTo(4, 14);
    thumb.cubicTo(3, 12, 5, 11, 6.5, 12.5);
    thumb.lineTo(10, 16);
    thumb.closeSubpath();
    return hand.united(thumb);
}

QPainterPath ClosedHand() {
    QPainterPath hand = Palm(14);
    for (qreal x : {8.5, 12.3, 16.1, 19.9}) hand = hand.united(Finger(x, 11, 16));
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(5.5, 15, 5, 4.5), 2, 2);
    return hand.united(thumb);
}

QPainterPath PointingHand() {
    // The index finger's tip at the hot spot.
    QPainterPath hand = Palm(15);
    hand = hand.united(Finger(11.3, 5.5, 17));
    for (qreal x : {15.1, 18.9}) hand = hand.united(Finger(x, 13, 18));
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(5.5, 16, 5, 4.5), 2, 2);
    return hand.united(thumb);
}
}  // namespace

QCursor PatchCursor(CursorKind kind) {
    switch (kind) {
    case CursorKind::kPen: {
        static const QCursor pen = Drawn(25, 6, Pen);
        return pen;
    }
    case CursorKind::kOpenHand: {
        static const QCursor open = Drawn(14, 14, OpenHand);
        return open;
    }
    case CursorKind::kClosedHand: {
        static const QCursor closed = Drawn(14, 14, ClosedHand);
        return closed;
    }
    case CursorKind::kPointingHand: {
        static const QCursor pointing = Drawn(13, 7, PointingHand);
        return pointing;
    }
    case CursorKind::kCross:
        return QCursor(Qt::CrossCursor);
    case CursorKind::kWait:
        // The window still answers during a run: the arrow with a busy sign.
        return QCursor(Qt::BusyCursor);
    // kArrow falls through to the stock arrow after the switch, which also serves any value
    // outside the enumerators.
    case CursorKind::kArrow:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}
