#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"

#include <algorithm>
#include <cmath>

namespace {

ui::Transform3D zeroTransform()
{
    ui::Transform3D t;
    t.m11 = t.m22 = t.m33 = t.m44 = 0;
    return t;
}

} // namespace

void RunNoAnimationBlock(const std::function<void()>& block)
{
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    ui::Transaction::setAnimationDuration(0);
    block();
    ui::Transaction::commit();
}

void SetAnchorPointAdjustingPosition(ui::Layer& layer, ui::Point anchor)
{
    ui::Point old = layer.anchorPoint();
    ui::Size b = layer.bounds().size;
    gfx::AffineTransform a = layer.affineTransform();
    ui::Point before = a.apply(ui::Point { b.width * old.x, b.height * old.y });
    ui::Point after = a.apply(ui::Point { b.width * anchor.x, b.height * anchor.y });
    ui::Point position = layer.position() - before + after;
    RunNoAnimationBlock([&] {
        layer.setPosition(position);
        layer.setAnchorPoint(anchor);
    });
}

VXRestrictedBoundsLayer::VXRestrictedBoundsLayer()
    : m_oTransform(zeroTransform())
{
}

void VXRestrictedBoundsLayer::setOBounds(ui::Rect oBounds)
{
    if (oBounds == m_oBounds)
        return;
    m_oBounds = oBounds;
    double k = std::min({ kMaxSide / oBounds.width(), kMaxSide / oBounds.height(), 1.0 });
    if (!std::isfinite(k) || k <= 0)
        k = 1;
    setBounds(ui::Rect(std::round(oBounds.x() * k), std::round(oBounds.y() * k), std::round(oBounds.width() * k),
                       std::round(oBounds.height() * k)));
}

void VXRestrictedBoundsLayer::setOTransform(const ui::Transform3D& transform)
{
    if (transform == m_oTransform)
        return;
    m_oTransform = transform;
    setTransform(adaptTransform(transform));
}

ui::Transform3D VXRestrictedBoundsLayer::adaptTransform(const ui::Transform3D& transform) const
{
    ui::Rect b = bounds();
    if (!(b.width() > 0 && b.height() > 0))
        return transform;
    return transform.scaledBy(m_oBounds.width() / b.width(), m_oBounds.height() / b.height());
}

double VXRestrictedBoundsLayer::scaleX() const
{
    double w = bounds().width();
    return w > 0 ? m_oBounds.width() / w : 1;
}

double VXRestrictedBoundsLayer::scaleY() const
{
    double h = bounds().height();
    return h > 0 ? m_oBounds.height() / h : 1;
}

ui::Rect VXRestrictedBoundsLayer::convertRectToOriginal(ui::Rect r) const
{
    double sx = scaleX(), sy = scaleY();
    return ui::Rect(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
}

ui::Rect VXRestrictedBoundsLayer::convertRectFromOriginal(ui::Rect r) const
{
    double sx = scaleX(), sy = scaleY();
    return ui::Rect(r.x() / sx, r.y() / sy, r.width() / sx, r.height() / sy);
}

ui::Point VXRestrictedBoundsLayer::convertPointToOriginal(ui::Point p) const
{
    return { p.x * scaleX(), p.y * scaleY() };
}

ui::Point VXRestrictedBoundsLayer::convertPointFromOriginal(ui::Point p) const
{
    return { p.x / scaleX(), p.y / scaleY() };
}
