// Finding the link line under a point. A line is picked in a thin wedge
// that opens from its destination end toward its source end, so a point
// near the destination must lie close to the line and one near the source
// may stray a little further.
#pragma once
#include "engine/geometry.h"

class Patch;
class SynthModule;

// Whether a point picks the line drawn from `destination` (its end on the
// destination module) to `source` (its end on the source module).
bool LinkLinePicks(ZPoint p, ZPoint destination, ZPoint source);

// The two ends of link `link` of module `d`: on d's edge and on its source's.
// False when the link has no source to draw from.
bool LinkEnds(SynthModule* d, int link, ZPoint* destinationEnd, ZPoint* sourceEnd);

struct LinkHit {
    SynthModule* destination = nullptr;
    int link = -1;
    explicit operator bool() const { return destination != nullptr; }
};

// The first link whose line picks the point, module by module in patch
// order and link by link within a module.
LinkHit FindLinkAt(const Patch* patch, ZPoint p);
