#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"

#include <algorithm>
#include <cmath>

ui::Rect VXCroppedImageLayer::rotatingBounds() const
{
    auto rotating = rotatingLayer();
    return rotating ? rotating->bounds() : ui::Rect();
}

double VXCroppedImageLayer::viewContentsScale() const
{
    auto view = viewLayer();
    return view ? view->contentsScale() : 1.0;
}

double VXCroppedImageLayer::fitToContainerScale() const
{
    ui::Rect r = rotatingBounds();
    ui::Rect o = oBounds();
    return std::min((r.width() - 2 * kMargin) / o.width(), (r.height() - 2 * kMargin) / o.height()) * viewContentsScale();
}

ui::Rect VXCroppedImageLayer::overlayerFrame() const
{
    ui::Rect i = rotatingBounds().intersection(frame());
    if (i.isNull())
        return ui::Rect();
    double x0 = std::round(i.x());
    double y0 = std::round(i.y());
    return ui::Rect(x0, y0, std::ceil(x0 + i.width()) - x0, std::ceil(y0 + i.height()) - y0);
}

ui::Rect VXCroppedImageLayer::visibleRegion() const
{
    ui::Rect r = rotatingBounds();
    if (r.contains(frame()))
        return oBounds();
    auto view = viewLayer();
    if (!view)
        return oBounds();
    ui::Rect inLayer = convertRectFromLayer(view->bounds(), view.get()).intersection(bounds());
    if (inLayer.isNull())
        return ui::Rect();
    return convertRectToOriginal(inLayer);
}

ui::Size VXCroppedImageLayer::visibleSize() const
{
    double cs = viewContentsScale();
    ui::Rect o = overlayerFrame();
    ui::Size size { o.width() * cs, o.height() * cs };
    ui::Rect v = visibleRegion();
    if (size.width > v.width() || size.height > v.height())
        return { std::round(v.width()), std::round(v.height()) };
    return size;
}

double VXCroppedImageLayer::visibleSizeScale() const
{
    return overlayerFrame().width() * viewContentsScale() / visibleSize().width;
}

ui::Point VXCroppedImageLayer::anchorPointForVisibleCenter() const
{
    ui::Rect f = frame();
    if (f.width() == 0 || f.height() == 0)
        return { 0, 0 };
    ui::Rect r = rotatingBounds();
    return { (r.width() / 2 - f.x()) / f.width(), (r.height() / 2 - f.y()) / f.height() };
}

bool VXCroppedImageLayer::isAnimating() const
{
    for (const auto& key : animationKeys()) {
        if (key != "contents")
            return true;
    }
    return false;
}

bool VXCroppedImageLayer::isParametersNotChange() const
{
    return visibleRegion() == m_previous.visibleRegion && overlayerFrame() == m_previous.overlayerFrame
        && currentScale() * viewContentsScale() == m_previous.currentScale;
}

void VXCroppedImageLayer::updatePreviuosParameters()
{
    m_previous = { overlayerFrame(), visibleRegion(), currentScale() * viewContentsScale() };
}

void VXCroppedImageLayer::resetPreviuosParameters()
{
    m_previous = {};
}

bool VXCroppedImageLayer::canMoveInOffsetDirection(ui::Point d) const
{
    ui::Rect r = rotatingBounds();
    ui::Rect f = frame();
    if (r.contains(f))
        return false;
    bool vertical = false;
    if (d.y > 0)
        vertical = f.minY() <= r.minY() + kMargin;
    else if (d.y < 0)
        vertical = f.maxY() >= r.maxY() - kMargin;
    bool horizontal = false;
    if (d.x > 0)
        horizontal = f.minX() <= r.minX() + kMargin;
    else if (d.x < 0)
        horizontal = f.maxX() >= r.maxX() - kMargin;
    return vertical || horizontal;
}

bool VXCroppedImageLayer::isImageMoveable() const
{
    return canMoveInOffsetDirection({ 1, 0 }) || canMoveInOffsetDirection({ -1, 0 })
        || canMoveInOffsetDirection({ 0, 1 }) || canMoveInOffsetDirection({ 0, -1 });
}

namespace {

double axisOffset(double rOrigin, double rSize, double fOrigin, double fSize, double margin)
{
    if (rSize > fSize)
        return (rSize - fSize) / 2 - fOrigin;
    if (fOrigin - margin > rOrigin)
        return margin - fOrigin + rOrigin;
    if (rSize + rOrigin > fSize + fOrigin + margin)
        return rSize + rOrigin - (fSize + fOrigin) - margin;
    return 0;
}

} // namespace

ui::Point VXCroppedImageLayer::offsetForFrame(ui::Rect f) const
{
    ui::Rect r = rotatingBounds();
    return { axisOffset(r.x(), r.width(), f.x(), f.width(), kMargin),
             axisOffset(r.y(), r.height(), f.y(), f.height(), kMargin) };
}

ui::Point VXCroppedImageLayer::newPosition(ui::Point wanted) const
{
    ui::Point shift = wanted - position();
    ui::Rect moved = frame().offsetBy(shift.x, shift.y);
    return wanted + offsetForFrame(moved);
}

void VXCroppedImageLayer::updatePosition(ui::Point wanted)
{
    ui::Point p = newPosition(wanted);
    RunNoAnimationBlock([&] { setPosition(p); });
}

ui::Point VXCroppedImageLayer::adjustedDeltaForDeltaPoint(ui::Point delta) const
{
    auto rotating = rotatingLayer();
    auto view = viewLayer();
    if (!rotating || !view)
        return delta;
    ui::Point p0 = rotating->convertPointFromLayer({ 0, 0 }, view.get());
    ui::Point p1 = rotating->convertPointFromLayer({ delta.x, -delta.y }, view.get());
    return { p1.x - p0.x, p0.y - p1.y };
}
