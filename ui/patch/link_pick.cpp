/*
 * Finds the link line under a point: FindLinkAt walks each module's links in order, LinkEnds asks
 * the modules for a line's two end points, and LinkLinePicks tests the point against that segment.
 */
#include "ui/patch/link_pick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace {
// How far the slopes of the line and of the way to the point may differ.
constexpr double kSlopeTolerance = 0.1;
}  // namespace

bool LinkLinePicks(zun::Point p, zun::Point d, zun::Point s) {
    zun::Rect box{std::min(d.x, s.x) - 1, std::min(d.y, s.y) - 1, std::max(d.x, s.x) + 1, std::max(d.y, s.y) + 1};
    if (!box.Contains(p.x, p.y)) return false;
    if (p.x == d.x && p.y == d.y) return true;
    const int dx = s.x - d.x, dy = s.y - d.y;
    const int ex = p.x - d.x, ey = p.y - d.y;
    if (dx == 0 && dy == 0) return false;
    // A point behind the destination on either axis misses, even inside the box.
    if ((ex < 0) != (dx < 0) || (ey < 0) != (dy < 0)) return false;
    // The slopes are divided along the longer axis. For d=(0,0), s=(10,2) and p=(5,1), both slopes
    // are 0.2 and the point picks. For p=(5,2) the slope is 0.4 and the point misses, since the
    // allowed y error is 0.1 times ex.
    if (std::abs(dx) > std::abs(dy)) {
        if (ex == 0) return false;
        return std::fabs(double(dy) / dx - double(ey) / ex) < kSlopeTolerance;
    }
    if (ey == 0) return false;
    return std::fabs(double(dx) / dy - double(ex) / ey) < kSlopeTolerance;
}

bool LinkEnds(zun::Module* d, int link, zun::Point* destinationEnd, zun::Point* sourceEnd) {
    zun::Module* s = d->LinkSource(link);
    if (!s) return false;
    *destinationEnd = d->InputEnd(s);
    *sourceEnd = s->OutputStart(d);
    return true;
}

LinkHit FindLinkAt(const zun::Document& document, zun::Point p) {
    for (int i = 0; i < document.ModuleCount(); i++) {
        zun::Module* d = document.ModuleAt(i);
        for (int k = 0; k < d->LinkCount(); k++) {
            zun::Point a, b;
            if (LinkEnds(d, k, &a, &b) && LinkLinePicks(p, a, b)) return LinkHit{d, k};
        }
    }
    return LinkHit{};
}
