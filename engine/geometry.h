// Integer rectangles and points of the patch canvas (zun/geometry.h).
#pragma once
#include "zun/geometry.h"

using ZPoint = zun::Point;
using ZRect = zun::Rect;
