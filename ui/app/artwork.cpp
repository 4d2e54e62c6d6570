/*
 * Draws the application's toolbar glyphs, its icon and its magnifier cursor with QPainter vector
 * paths, so nothing here depends on bitmap files. DrawGlyph paints each glyph into a 24 x 24 unit
 * box using the shared stroke and path helpers defined at the end. GlyphEngine scales that box to
 * whatever size and device pixel ratio QIcon asks for, and GlyphIcon wraps one engine per glyph.
 * MagnifierCursor paints its own 32-unit picture at the screen's pixel ratio.
 */
#include "ui/app/artwork.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QScreen>
#include <cmath>

namespace {
// The palette shared by every glyph and by the cursor. Glyphs often darken these colours to get a
// matching outline.
const QColor kInk(0x2b, 0x36, 0x45);
const QColor kBlue(0x2f, 0x7d, 0xe1);
const QColor kGreen(0x2e, 0x9e, 0x5b);
const QColor kRed(0xd6, 0x45, 0x41);
const QColor kOrange(0xe8, 0x8a, 0x1e);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kFolder(0xf2, 0xbd, 0x45);



// The handle is drawn first so that the filled lens, drawn over it, hides the handle's inner end.
// (14.2, 14.2) lies about 6.65 units from the centre (9.5, 9.5), just past the 6.5 radius.
void DrawMagnifier(QPainter& p, const QColor& ring) {
    p.setPen(RoundStroke(kInk, 2.6));
    p.drawLine(QPointF(14.2, 14.2), QPointF(21, 21));
    p.setPen(RoundStroke(ring, 1.8));
    p.setBrush(QColor(0xea, 0xf3, 0xfd));
    p.drawEllipse(QPointF(9.5, 9.5), 6.5, 6.5);
}

// Each glyph is drawn in a 24 x 24 box.
void DrawGlyph(QPainter& p, Glyph glyph) {
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case Glyph::New: {
        // A page whose top-right corner is cut off between (14.5, 2.5) and (19.5, 7.5). The
        // polyline below draws the fold crease in that corner.
        const QPainterPath page = PathThrough({{5, 2.5}, {14.5, 2.5}, {19.5, 7.5}, {19.5, 21.5}, {5, 21.5}}, true);
        p.setPen(RoundStroke(kInk, 1.4));
        p.setBrush(kPaper);
        p.drawPath(page);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(14.5, 2.5), QPointF(14.5, 7.5), QPointF(19.5, 7.5)}));
        p.setPen(RoundStroke(kBlue, 1.4));
        // One and a half cycles of sine across the page, 2.6 units high about row 14.5.
        p.drawPath(SinePath(8, 16.5, 14.5, 2.6, 1.5, 24));
        break;
    }
    case Glyph::Open: {
        p.setPen(RoundStroke(kInk.darker(110), 1.3));
        p.setBrush(kFolder.darker(115));
        // This back panel is an open path, so its outline stops short of closing, while the fill
        // still covers the enclosed area. The front flap, drawn next, overlaps it.
        p.drawPath(PathThrough({{2.5, 19.5}, {2.5, 5}, {8.5, 5}, {10.5, 7}, {18.5, 7}, {18.5, 10}}, false));
        p.setBrush(kFolder);
        p.drawPath(PathThrough({{2.5, 19.5}, {6, 10.5}, {22, 10.5}, {18.5, 19.5}}, true));
        break;
    }
    case Glyph::Save: {
        p.setPen(RoundStroke(kInk, 1.5));
        p.setBrush(Qt::NoBrush);
        // A tray open at the top, with a downward arrow into it.
        p.drawPolyline(QPolygonF({QPointF(3.5, 14), QPointF(3.5, 20.5), QPointF(20.5, 20.5), QPointF(20.5, 14)}));
        p.setPen(RoundStroke(kBlue, 2.0));
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
        break;
    }
    case Glyph::Synthesize: {
        p.setPen(RoundStroke(kOrange, 2.2));
        p.drawPath(SinePath(2.5, 21.5, 13, 6.5, 1.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange.darker(120));
        // Four quadratic curves through the tips (19, 1.5), (22, 4.5), (19, 7.5) and (16, 4.5)
        // give a four-pointed star centred at (19, 4.5).
        QPainterPath spark;
        spark.moveTo(19, 1.5);
        spark.quadTo(19.4, 4.1, 22, 4.5);
        spark.quadTo(19.4, 4.9, 19, 7.5);
        spark.quadTo(18.6, 4.9, 16, 4.5);
        spark.quadTo(18.6, 4.1, 19, 1.5);
        p.drawPath(spark);
        break;
    }
    case Glyph::Play: {
        p.setPen(RoundStroke(kGreen.darker(115), 1.4));
        p.setBrush(kGreen);
        p.drawPath(PathThrough({{7, 4}, {19.5, 12}, {7, 20}}, true));
        break;
    }
    case Glyph::Abort:
        p.setPen(RoundStroke(kRed.darker(115), 1.4));
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(5.5, 5.5, 13, 13), 2.2, 2.2);
        break;
    case Glyph::ZoomIn:
    case Glyph::ZoomOut:
    case Glyph::ZoomFullyOut:
        DrawMagnifier(p, kBlue);
        p.setPen(RoundStroke(kInk, 1.6));
        // A double-headed horizontal arrow stands for showing everything. ZoomOut draws only the
        // minus bar, and ZoomIn adds a vertical bar to make a plus.
        if (glyph == Glyph::ZoomFullyOut) {
            p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
            p.drawPolyline(QPolygonF({QPointF(8, 7.5), QPointF(6, 9.5), QPointF(8, 11.5)}));
            p.drawPolyline(QPolygonF({QPointF(11, 7.5), QPointF(13, 9.5), QPointF(11, 11.5)}));
        } else {
            p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
            if (glyph == Glyph::ZoomIn) p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        }
        break;
    case Glyph::GraphDots: {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        // Eleven dots trace one full sine cycle from x 2.5 to 21.5, 7 units about row 12. The
        // minus makes the first half rise, because y grows downward.
        for (int i = 0; i <= 10; i++) {
            double u = i / 10.0;
            p.drawEllipse(QPointF(2.5 + 19 * u, 12 - 7 * std::sin(u * 2 * M_PI)), 1.25, 1.25);
        }
        break;
    }
    case Glyph::GraphLines: {
        p.setPen(RoundStroke(QColor(0xc3, 0xcb, 0xd6), 1.0));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        p.setPen(RoundStroke(kBlue, 1.5));
        for (int i = 0; i <= 10; i++) {
            double u = i / 10.0;
            double x = 2.5 + 19 * u;
            // Each stem runs from the grey baseline at row 12 to the sine's value at that x.
            p.drawLine(QPointF(x, 12), QPointF(x, 12 - 7 * std::sin(u * 2 * M_PI)));
        }
        break;
    }
    case Glyph::Application: {
        QLinearGradient fill(0, 0, 0, 24);
        fill.setColorAt(0, QColor(0x3b, 0x8c, 0xf0));
        fill.setColorAt(1, QColor(0x1b, 0x4f, 0xa8));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
        // A translucent white centre line, with the white wave drawn over it.
        p.setPen(RoundStroke(QColor(0xff, 0xff, 0xff, 110), 1.0));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.setPen(RoundStroke(kPaper, 2.2));
        p.drawPath(SinePath(4, 20, 12, 5.5, 1.5));
        break;
    }
    }
}

// Paints a glyph at any size and device pixel ratio, so the buttons stay
// crisp on high-density screens; disabled buttons are drawn faded.
class GlyphEngine : public QIconEngine {
public:
    explicit GlyphEngine(Glyph g) : glyph(g) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        // The painter is moved and scaled so the 24-unit box fills the rect. A 48 x 48 rect gives
        // a factor of 2, and a non-square rect stretches the glyph. save and restore leave the
        // caller's painter as it was.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        // Only Disabled changes the drawing. Every other mode, and every state, paints the same.
        if (mode == QIcon::Disabled) painter->setOpacity(0.35);
        DrawGlyph(*painter, glyph);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The buffer is size times scale in device pixels, with that ratio set on it. Painting at
        // the logical size then fills it: a 24 x 24 request at scale 2 gives a 48 x 48 pixel
        // buffer. The transparent fill keeps the area around the glyph clear.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(scale);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // A clone carries only the glyph, since the engine has no other state.
    QIconEngine* clone() const override { return new GlyphEngine(glyph); }
    QString key() const override { return QStringLiteral("ZunGlyph"); }

private:
    Glyph glyph;
};
}  // namespace

QPainterPath PathThrough(std::initializer_list<QPointF> points, bool closed) {
    QPainterPath path;
    // addPolygon starts a subpath at the first point. closeSubpath then adds the segment back to
    // that point, but only when closed is true.
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    if (closed) path.closeSubpath();
    return path;
}

QPainterPath SinePath(double x0, double x1, double centre, double height, double cycles, int steps) {
    QPainterPath path;
    // The path is built from steps + 1 points with u running from 0 to 1. With 1.5 cycles and 24
    // steps, each step advances 1/16 of a cycle. Subtracting the sine makes the wave rise first on
    // screen.
    for (int i = 0; i <= steps; i++) {
        const double u = double(i) / steps;
        const QPointF point(x0 + u * (x1 - x0), centre - height * std::sin(u * cycles * 2 * M_PI));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    return path;
}

QPen RoundStroke(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QIcon GlyphIcon(Glyph glyph) { return QIcon(new GlyphEngine(glyph)); }

QIcon ApplicationIcon() { return GlyphIcon(Glyph::Application); }

QCursor MagnifierCursor(bool plus) {
    // The ratio falls back to 1 when there is no application object, and is never allowed below 1.
    qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio < 1.0) ratio = 1.0;
    QPixmap pm(QSize(32, 32) * ratio);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A white rim keeps the cursor visible on the dark graph and on white.
    const QPointF lens(22, 10);
    // On the first pass, white strokes 2 units wider are drawn with no fill. The ink pass then
    // draws over them with a translucent white lens, leaving a white rim about one unit wide
    // around the ink.
    for (int pass = 0; pass < 2; pass++) {
        QColor c = pass == 0 ? kPaper : kInk;
        double extra = pass == 0 ? 2.0 : 0.0;
        p.setPen(RoundStroke(c, 3.0 + extra));
        p.drawLine(QPointF(16.3, 15.7), QPointF(6, 26));
        p.setPen(RoundStroke(c, 1.6 + extra));
        p.setBrush(pass == 0 ? Qt::NoBrush : QBrush(QColor(255, 255, 255, 200)));
        p.drawEllipse(lens, 7.5, 7.5);
    }
    p.setPen(RoundStroke(kInk, 1.6));
    p.drawLine(QPointF(18.5, 10), QPointF(25.5, 10));
    if (plus) p.drawLine(QPointF(22, 6.5), QPointF(22, 13.5));
    p.end();
    // Painting is ended before the pixmap is used. The hot spot (23, 7) lies inside the lens, near
    // its centre at (22, 10), while the handle points away to the lower left.
    return QCursor(pm, 23, 7);
}
