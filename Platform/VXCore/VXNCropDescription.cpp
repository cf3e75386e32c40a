#include "VXNCropDescription.h"

#include "QRRect.h"
#include "VXImageUtils.h"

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

base::Value VXNCropDescription::cropDescriptionDictionary() const
{
    base::Value d = base::Value::Dictionary();
    d.set("CropRect", base::Value::Array { m_cropRect.x(), m_cropRect.y(), m_cropRect.width(), m_cropRect.height() });
    d.set("Rotation", m_rotation);
    d.set("AspectRatio", base::Value::Array { m_aspectRatio.width, m_aspectRatio.height });
    d.set("GuidesType", static_cast<int64_t>(m_guidesType));
    d.set("ImageSize", base::Value::Array { m_imageSize.width, m_imageSize.height });
    return d;
}

std::shared_ptr<VXNCropDescription> VXNCropDescription::initWithDictionary(const base::Value& d)
{
    if (!d.isDictionary() || d["CropRect"].count() != 4)
        return nullptr;
    auto number = [](const base::Value& v, double fallback, bool* ok) {
        const double x = v.isNull() ? fallback : v.asDouble(std::nan(""));
        if (!std::isfinite(x))
            *ok = false;
        return x;
    };
    bool ok = true;
    const auto& r = d["CropRect"];
    auto c = std::make_shared<VXNCropDescription>();
    c->m_cropRect = { number(r.at(0), 0, &ok), number(r.at(1), 0, &ok), number(r.at(2), 0, &ok), number(r.at(3), 0, &ok) };
    c->m_rotation = number(d["Rotation"], 0, &ok);
    if (d["AspectRatio"].count() == 2)
        c->m_aspectRatio = { number(d["AspectRatio"].at(0), 0, &ok), number(d["AspectRatio"].at(1), 0, &ok) };
    const int64_t guides = d["GuidesType"].asInt(0);
    c->m_guidesType = guides == 0 ? 0u : 1u;
    if (d["ImageSize"].count() == 2)
        c->m_imageSize = { number(d["ImageSize"].at(0), 0, &ok), number(d["ImageSize"].at(1), 0, &ok) };
    if (!ok || c->m_cropRect.width() < 0 || c->m_cropRect.height() < 0)
        return nullptr;
    return c;
}

gfx::AffineTransform VXNCropDescription::appropriateAffineTransform() const
{
    if (isIdentity() || m_cropRect.isEmpty())
        return {};
    const gfx::Point c = m_cropRect.center();
    // Points go: centre to the origin, the crop's turn undone, then the frame's centre.
    return gfx::AffineTransform::translation(-c.x, -c.y)
        .concatenated(gfx::AffineTransform::rotation(-m_rotation))
        .concatenated(gfx::AffineTransform::translation(m_cropRect.width() / 2, m_cropRect.height() / 2));
}

bool VXNCropDescription::cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other)
{
    return VXImageUtils::cropRatioIsEqualToRatio(ratio, other);
}

bool VXNCropDescription::cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other, bool respectOrientation)
{
    return VXImageUtils::cropRatioIsEqualToRatio(ratio, other, respectOrientation);
}
