#include "VXExportHelper.h"

#include <algorithm>
#include <cmath>

namespace {

gfx::Size roundedDown(gfx::Size size)
{
    return { std::floor(size.width), std::floor(size.height) };
}

// Products are taken before quotients so that whole-pixel results stay exact.
gfx::Size sideLengthSize(double W, double H, double L, bool lengthIsWidth)
{
    const double max = VXExportHelper::kMaxExportSide;
    if (lengthIsWidth) {
        double height = L * H / W;
        if (height > max)
            return { W * max / H, max };
        return { L, height };
    }
    double width = L * W / H;
    if (width > max)
        return { max, H * max / W };
    return { width, L };
}

gfx::Size fitBoxSize(double W, double H, gfx::Size constraint)
{
    const double cw = std::min(constraint.width, VXExportHelper::kMaxExportSide);
    const double ch = std::min(constraint.height, VXExportHelper::kMaxExportSide);
    const double cMax = std::max(cw, ch);
    const double cMin = std::min(cw, ch);
    const double longOriginal = std::max(W, H);
    const double shortOriginal = std::min(W, H);
    // The short side becomes cMin, the long side follows the ratio long ÷ short.
    double shortSide = cMin;
    double longSide = cMin * longOriginal / shortOriginal;
    if (longSide > cMax) {
        longSide = cMax;
        shortSide = cMax * shortOriginal / longOriginal;
    }
    if (W > H)
        return { longSide, shortSide };
    return { shortSide, longSide };
}

} // namespace

gfx::Size VXExportHelper::imageSizeFromOriginalSize(gfx::Size originalSize, gfx::Size constraintSize, int resizeType,
                                                    bool doNotEnlarge)
{
    const double W = originalSize.width;
    const double H = originalSize.height;
    // Nothing to scale (and no ratio to keep) without area.
    if (!(W > 0 && H > 0))
        return roundedDown(originalSize);

    const double L = std::min(constraintSize.height, kMaxExportSide);
    gfx::Size size;
    switch (resizeType) {
    case VXResizeTypeLongSide:
        size = sideLengthSize(W, H, L, W > H);
        break;
    case VXResizeTypeShortSide:
        size = sideLengthSize(W, H, L, W <= H);
        break;
    case VXResizeTypeFitBox:
        size = fitBoxSize(W, H, constraintSize);
        break;
    default:
        return roundedDown(originalSize);
    }

    if (doNotEnlarge && size.width > W) {
        // The width becomes exactly W; the height keeps the computed proportions.
        size = { W, size.height * W / size.width };
    }
    return roundedDown(size);
}
