#include "ui/app/pane_frame.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

void DrawPaneFrame(QPainter& painter, const QRect& rect, bool active) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QPalette palette = QApplication::palette();
    if (active) {
        // Two pixels wide: it reads at a glance on any of the panes' grounds.
        painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    } else {
        painter.setPen(palette.color(QPalette::Mid));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}
