#pragma once

#include "Path.h"

// Corners for the services' rounded rectangles, as a bit mask. "Top" is the edge at the larger
// y; exchanging bits 0 and 2 and bits 1 and 3 mirrors a set top to bottom.
enum VXSRectCorner : unsigned {
    VXSRectCornerNone = 0,
    VXSRectCornerTopLeft = 1 << 0,
    VXSRectCornerTopRight = 1 << 1,
    VXSRectCornerBottomLeft = 1 << 2,
    VXSRectCornerBottomRight = 1 << 3,
    VXSRectCornerAll = 0xF,
};

// Path additions.
class VXSBezierPath {
public:
    // The rectangle with the given corners rounded by radius and the others square.
    static gfx::Path bezierPathWithRect(const gfx::Rect& rect, double cornerRadius, unsigned roundedCorners);
    // The same corner set in the graphics library's own bits.
    static unsigned graphicsCorners(unsigned roundedCorners);
};
