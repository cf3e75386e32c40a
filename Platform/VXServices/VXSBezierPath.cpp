#include "VXSBezierPath.h"

unsigned VXSBezierPath::graphicsCorners(unsigned roundedCorners)
{
    unsigned corners = gfx::RectCornerNone;
    if (roundedCorners & VXSRectCornerTopLeft) corners |= gfx::RectCornerTopLeft;
    if (roundedCorners & VXSRectCornerTopRight) corners |= gfx::RectCornerTopRight;
    if (roundedCorners & VXSRectCornerBottomLeft) corners |= gfx::RectCornerBottomLeft;
    if (roundedCorners & VXSRectCornerBottomRight) corners |= gfx::RectCornerBottomRight;
    return corners;
}

gfx::Path VXSBezierPath::bezierPathWithRect(const gfx::Rect& rect, double cornerRadius, unsigned roundedCorners)
{
    return gfx::Path::roundedRect(rect, cornerRadius, cornerRadius, graphicsCorners(roundedCorners));
}
