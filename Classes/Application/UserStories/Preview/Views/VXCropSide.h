#pragma once

#include "UIGeometry.h"

#include <vector>

// Where a point lies relative to the crop frame, as a bit mask: 64 inside (move), 2 the
// rotation zone outside the frame, and the edge bits 32 left, 8 right, 16 bottom, 4 top
// near an edge. Edge bits alone are a resize handle (one for an edge, two for a corner).
// The bits name the image's edges as stored; side(_, orientation) turns them into the
// edges seen on screen.
class VXCropSide {
public:
    static constexpr unsigned kMove = 64;
    static constexpr unsigned kRotate = 2;
    static constexpr unsigned kLeft = 32;
    static constexpr unsigned kRight = 8;
    static constexpr unsigned kBottom = 16;
    static constexpr unsigned kTop = 4;

    // Points within 20 of an edge (inside or out) are on it; beyond 150 outside only the
    // rotation bit remains.
    static unsigned sideForPoint(ui::Point point, ui::Rect rect);
    // Remaps the edge bits for an EXIF orientation (2 to 8; others unchanged).
    static unsigned side(unsigned side, unsigned orientation);
    // Clears every bits[i] fully present in side, then sets withBits[i] for each of them.
    static unsigned sideByReplacingBits(const std::vector<unsigned>& bits, const std::vector<unsigned>& withBits, unsigned side);
};
