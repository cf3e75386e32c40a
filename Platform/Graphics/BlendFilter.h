#pragma once

#include "Color.h"
#include "Image.h"

#include <cstddef>
#include <optional>
#include <string>

namespace gfx {

// Blend modes with the standard compositing formulas (separable modes per channel,
// Hue/Color/Luminosity through luminosity and saturation of the whole colour).
enum class BlendMode {
    Normal,
    Multiply,
    ColorBurn,
    Screen,
    Overlay,
    SoftLight,
    Darken,
    HardLight,
    Lighten,
    Difference,
    Subtract, // bottom minus top, clamped at 0
    Luminosity,
    Hue,
    Color,
};

// The editor's names: "Normal", "Multiply", "ColorBurn", ..., "Color" (case-insensitive
// when reading). Unknown names give nullopt.
const char* blendModeName(BlendMode mode);
std::optional<BlendMode> blendModeFromName(const std::string& name);

// Composites a top layer over a bottom one: the blend result replaces the top colour
// where both are present, and the top's alpha, times amount (0..1), decides how much of
// it covers the bottom (source-over). Works on straight-alpha colours.
class BlendFilter {
public:
    explicit BlendFilter(BlendMode mode = BlendMode::Normal, double amount = 1.0);

    BlendMode mode() const { return m_mode; }
    double amount() const { return m_amount; }

    // pixelCount straight-alpha RGBA float pixels; out may alias top or bottom.
    // Colour values are clamped to 0..1 for the blend.
    void apply(const float* top, const float* bottom, float* out, size_t pixelCount) const;
    Color apply(const Color& top, const Color& bottom) const;
    // Images of the same pixel size; the result has the bottom's format and scale.
    // Different sizes log an error and give an empty image.
    Image apply(const Image& top, const Image& bottom) const;

private:
    BlendMode m_mode;
    double m_amount;
};

} // namespace gfx
