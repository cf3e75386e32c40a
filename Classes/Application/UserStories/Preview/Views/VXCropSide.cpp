#include "Application/UserStories/Preview/Views/VXCropSide.h"

namespace {

constexpr double kEdge = 20;
constexpr double kReach = 150;

} // namespace

unsigned VXCropSide::sideForPoint(ui::Point p, ui::Rect r)
{
    if (r.insetBy(kEdge, kEdge).contains(p))
        return kMove;
    unsigned side = 0;
    if (!r.insetBy(-kEdge, -kEdge).contains(p))
        side |= kRotate;
    if (!r.insetBy(-kReach, -kReach).contains(p))
        return kRotate;
    if (p.x < r.minX() + kEdge)
        side |= kLeft;
    if (p.x > r.maxX() - kEdge)
        side |= kRight;
    if (p.y < r.minY() + kEdge)
        side |= kBottom;
    if (p.y > r.maxY() - kEdge)
        side |= kTop;
    return side;
}

unsigned VXCropSide::sideByReplacingBits(const std::vector<unsigned>& bits, const std::vector<unsigned>& withBits, unsigned side)
{
    unsigned result = side;
    for (unsigned b : bits)
        if ((side & b) == b)
            result &= ~b;
    for (size_t i = 0; i < bits.size() && i < withBits.size(); ++i)
        if ((side & bits[i]) == bits[i])
            result |= withBits[i];
    return result;
}

unsigned VXCropSide::side(unsigned s, unsigned orientation)
{
    const std::vector<unsigned> from { kLeft, kRight, kBottom, kTop };
    std::vector<unsigned> to;
    switch (orientation) {
    case 2: {
        unsigned r = sideByReplacingBits({ kLeft, kRight }, { kRight, kLeft }, s);
        return r ? r : s;
    }
    case 3: to = { kRight, kLeft, kTop, kBottom }; break;
    case 4: {
        unsigned r = sideByReplacingBits({ kTop, kBottom }, { kBottom, kTop }, s);
        return r ? r : s;
    }
    case 5: to = { kTop, kBottom, kRight, kLeft }; break;
    case 6: to = { kTop, kBottom, kLeft, kRight }; break;
    case 7: to = { kBottom, kTop, kLeft, kRight }; break;
    case 8: to = { kBottom, kTop, kRight, kLeft }; break;
    default: return s;
    }
    unsigned result = sideByReplacingBits(from, to, s);
    return result ? result : s;
}
