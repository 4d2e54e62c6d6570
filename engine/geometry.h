// Integer rectangles and points of the patch canvas.
#pragma once
#include <cstdint>

struct ZPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct ZRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
    void Unite(const ZRect& o) {
        if (o.left < left) left = o.left;
        if (o.top < top) top = o.top;
        if (o.right > right) right = o.right;
        if (o.bottom > bottom) bottom = o.bottom;
    }
    bool operator==(const ZRect&) const = default;
};
