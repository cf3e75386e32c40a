#include "Service/Settings/VXBaseSettings.h"

#include "GraphicsContext.h"

#include <algorithm>

namespace {

double clamped(double value, const VXSettingsRange& range)
{
    return std::clamp(value, static_cast<double>(range.min), static_cast<double>(std::max(range.min, range.max)));
}

} // namespace

VXBaseSettings::VXBaseSettings()
    : m_brushRadius(static_cast<double>(m_sizeValues.def))
    , m_opacity(static_cast<double>(m_opacityValues.def))
    , m_softness(static_cast<double>(m_softnessValues.def))
{
}

void VXBaseSettings::setBrushRadius(double radius)
{
    if (radius == m_brushRadius)
        return;
    m_brushRadius = clamped(radius, m_sizeValues);
}

void VXBaseSettings::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = clamped(opacity, m_opacityValues);
}

void VXBaseSettings::setSoftness(double softness)
{
    if (softness == m_softness)
        return;
    m_softness = clamped(softness, m_softnessValues);
}

gfx::Image VXBaseSettings::brushImagePushed(bool pushed) const
{
    constexpr int kSide = 100;
    constexpr double kCentre = 50;
    const double sizeMax = static_cast<double>(m_sizeValues.max);
    const double softnessMax = static_cast<double>(m_softnessValues.max);
    const double opacityMax = static_cast<double>(m_opacityValues.max);
    const double r = sizeMax != 0 ? m_brushRadius / sizeMax * 0.8 + 0.2 : 1;
    const double s = softnessMax != 0 ? (r - 0.1) * (softnessMax - m_softness) / softnessMax : 0;
    const double a = opacityMax != 0 ? m_opacity / opacityMax : 1;

    const gfx::Color colour = pushed ? gfx::Color::fromDeviceRGBA(1, 0.5372549, 0.0941176, a)
                                     : gfx::Color::fromDeviceRGBA(1, 1, 1, a);
    const gfx::Color clear = colour.withAlpha(0);

    gfx::Image image(kSide, kSide, gfx::PixelFormat::RGBA8Premultiplied);
    {
        gfx::GraphicsContext context(image);
        context.setAntialiasing(true);
        gfx::Gradient gradient({ { 0, colour }, { s, colour }, { r, clear }, { 1, clear } });
        context.drawRadialGradient(gradient, { kCentre, kCentre }, 0, { kCentre, kCentre }, kCentre, true);
        if (s != 0) {
            context.setFillColor(colour);
            context.fillPath(gfx::Path::oval({ kCentre - kCentre * s, kCentre - kCentre * s, 2 * kCentre * s, 2 * kCentre * s }));
        }
    }
    image.setBackingScale(kSide / 20.0);
    return image;
}
