#pragma once

#include <optional>
#include <string>

namespace gfx {

// An RGBA colour with components from 0 to 1 and straight (unpremultiplied) alpha.
// The tag says whether the components are device values or calibrated (sRGB) values;
// drawing treats both alike, the tag only travels with the colour.
class Color {
public:
    enum class Space { Device, Calibrated };

    Color() = default; // transparent black, device
    Color(double r, double g, double b, double a = 1.0, Space space = Space::Device);

    static Color fromDeviceRGBA(double r, double g, double b, double a = 1.0);
    static Color fromCalibratedRGBA(double r, double g, double b, double a = 1.0);
    static Color from255(int r, int g, int b, int a = 255);
    static Color white(double w, double a = 1.0);
    // "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA", with or without the '#'.
    static std::optional<Color> fromHexString(const std::string& text);

    static Color clear() { return {}; }
    static Color black() { return { 0, 0, 0, 1 }; }
    static Color whiteColor() { return { 1, 1, 1, 1 }; }

    double red() const { return m_r; }
    double green() const { return m_g; }
    double blue() const { return m_b; }
    double alpha() const { return m_a; }
    Space space() const { return m_space; }

    Color withAlpha(double alpha) const;
    // Linear interpolation of every component (straight alpha): t = 0 gives this, 1 gives other.
    Color interpolated(const Color& other, double t) const;
    // "#RRGGBBAA", components rounded to 255ths.
    std::string hexString() const;

    // Exact equality of components and tag; isEqual compares components within a tolerance.
    bool operator==(const Color&) const = default;
    bool isEqual(const Color& other, double tolerance = 0.5 / 255.0) const;

private:
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0;
    Space m_space = Space::Device;
};

} // namespace gfx
