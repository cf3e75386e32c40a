#pragma once

#include "Color.h"

#include <optional>
#include <string>

// Colour additions.
class VXSColor {
public:
    // Calibrated RGB from components 0 to 255 and alpha 0 to 1 (values outside are clamped).
    static gfx::Color vxColorWithRed(double red, double green, double blue, double alpha);
    // Calibrated RGB from "#RRGGBB", "RRGGBB", "#RGB", or with an alpha pair; none when the
    // text is not such a colour.
    static std::optional<gfx::Color> vxColorWithCalibratedHEXString(const std::string& text);
};
