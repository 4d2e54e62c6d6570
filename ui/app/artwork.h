// Zun's own artwork, drawn with QPainter at whatever size and pixel density
// it is shown: the application icon, the toolbar buttons and the magnifier
// cursors of the waveform view.
#pragma once
#include <QCursor>
#include <QIcon>
#include <QPainterPath>
#include <QPen>
#include <initializer_list>

enum class Glyph {
    New,
    Open,
    Save,
    Synthesize,
    Play,
    Abort,
    ZoomIn,
    ZoomOut,
    ZoomFullyOut,
    GraphDots,
    GraphLines,
    Application,
};

QIcon GlyphIcon(Glyph glyph);
QIcon ApplicationIcon();
// The magnifier with a plus sign (zoom in) or a minus sign (zoom out); the
// hot spot sits in the lens.
QCursor MagnifierCursor(bool plus);

// A solid pen with round ends and joins: the stroke of every drawing of ours.
QPen RoundStroke(const QColor& color, double width);
// The straight lines through the points, closed back to the first when asked.
QPainterPath PathThrough(std::initializer_list<QPointF> points, bool closed);
// A sine of `cycles` periods across x0..x1 around `centre`, of amplitude
// `height` (up first), in `steps` straight pieces.
QPainterPath SinePath(double x0, double x1, double centre, double height, double cycles, int steps = 48);
