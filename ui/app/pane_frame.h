// The frame round each of the window's three panes: the highlight colour on
// the active one, a quiet grey on the others, so the pane that takes the
// keys and the Edit commands can be seen.
#pragma once
#include <QRect>

class QPainter;

void DrawPaneFrame(QPainter& painter, const QRect& rect, bool active);
