// Finding the link line under a point. A line is picked in a thin wedge
// that opens from its destination end toward its source end, so a point
// near the destination must lie close to the line and one near the source
// may stray a little further.
#pragma once
#include "zun/document.h"

// Whether a point picks the line drawn from `destination` (its end on the
// destination module) to `source` (its end on the source module).
bool LinkLinePicks(zun::Point p, zun::Point destination, zun::Point source);

// The two ends of link `link` of module `d`: on d's edge and on its source's.
// False when the link has no source to draw from.
bool LinkEnds(zun::Module* d, int link, zun::Point* destinationEnd, zun::Point* sourceEnd);

struct LinkHit {
    zun::Module* destination = nullptr;
    int link = -1;
    explicit operator bool() const { return destination != nullptr; }
};

// The first link whose line picks the point, module by module in patch
// order and link by link within a module.
LinkHit FindLinkAt(const zun::Document& document, zun::Point p);
