#include "VXNCropDescription.h"

#include "QRRect.h"

#include <algorithm>
#include <cmath>

VXNCropDescription::VXNCropDescription()
    : m_aspectRatio(VXAspectRatioFreeform)
{
}

std::shared_ptr<VXNCropDescription> VXNCropDescription::descriptionForImageSize(const gfx::Size& size)
{
    auto d = std::make_shared<VXNCropDescription>();
    d->m_imageSize = size;
    d->m_cropRect = gfx::Rect(0, 0, size.width, size.height);
    return d;
}

bool VXNCropDescription::isIdentity() const
{
    if (std::abs(m_rotation) > 1e-9)
        return false;
    if (m_cropRect.isEmpty())
        return true;
    if (m_imageSize.isEmpty())
        return false;
    return m_cropRect.isEqual(gfx::Rect(0, 0, m_imageSize.width, m_imageSize.height), 1e-6);
}

gfx::Rect VXNCropDescription::adjustCropRectForMinSize(const gfx::Size& minSize) const
{
    double w = std::max(m_cropRect.width(), minSize.width);
    double h = std::max(m_cropRect.height(), minSize.height);
    if (!m_imageSize.isEmpty()) {
        w = std::min(w, m_imageSize.width);
        h = std::min(h, m_imageSize.height);
    }
    gfx::Point c = m_cropRect.center();
    double x = c.x - w / 2, y = c.y - h / 2;
    if (!m_imageSize.isEmpty()) {
        x = std::clamp(x, 0.0, m_imageSize.width - w);
        y = std::clamp(y, 0.0, m_imageSize.height - h);
    }
    return { x, y, w, h };
}

std::shared_ptr<VXNCropDescription> VXNCropDescription::copy() const
{
    auto d = std::make_shared<VXNCropDescription>();
    d->m_cropRect = m_cropRect;
    d->m_rotation = m_rotation;
    d->m_aspectRatio = m_aspectRatio;
    d->m_guidesType = m_guidesType;
    d->m_imageSize = m_imageSize;
    d->m_isAdjustingRotation = m_isAdjustingRotation;
    return d;
}

bool VXNCropDescription::isEqual(const VXNCropDescription& o) const
{
    return m_cropRect == o.m_cropRect && m_rotation == o.m_rotation && m_aspectRatio == o.m_aspectRatio
        && m_guidesType == o.m_guidesType && m_imageSize == o.m_imageSize;
}
