#include "VXSColor.h"

#include <algorithm>

gfx::Color VXSColor::vxColorWithRed(double red, double green, double blue, double alpha)
{
    const auto unit = [](double v) { return std::clamp(v / 255.0, 0.0, 1.0); };
    return gfx::Color::fromCalibratedRGBA(unit(red), unit(green), unit(blue), std::clamp(alpha, 0.0, 1.0));
}

std::optional<gfx::Color> VXSColor::vxColorWithCalibratedHEXString(const std::string& text)
{
    auto color = gfx::Color::fromHexString(text);
    if (!color)
        return std::nullopt;
    return gfx::Color::fromCalibratedRGBA(color->red(), color->green(), color->blue(), color->alpha());
}
