// The picture on the help page about the patch: a small patch drawn as the
// pane draws it, with the four gestures that edit it marked and numbered.
#pragma once
#include <QImage>

// The picture at `scale` times its size in logical pixels (560 by 250).
QImage PatchGesturesPicture(double scale = 2.0);
