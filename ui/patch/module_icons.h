// The pictures of the module kinds, drawn as vector artwork so that they stay
// crisp at any pixel density: one per icon index of the kinds table, for the
// palette cells (22 pixels) and the module icons (30 pixels inside their
// frame).
#pragma once
#include <QRectF>

class QPainter;

constexpr int kIconIndexCount = 29;

// Draws the picture of an icon index into the box (any size; the artwork is
// laid out on a 30-unit square). Indexes that belong to no kind draw a blank
// tile.
void DrawModuleIcon(QPainter& painter, int iconIndex, const QRectF& box);
