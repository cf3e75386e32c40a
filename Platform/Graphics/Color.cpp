#include "Color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace gfx {

Color::Color(double r, double g, double b, double a, Space space)
    : m_r(r), m_g(g), m_b(b), m_a(a), m_space(space)
{
}

Color Color::fromDeviceRGBA(double r, double g, double b, double a) { return Color(r, g, b, a, Space::Device); }

Color Color::fromCalibratedRGBA(double r, double g, double b, double a)
{
    return Color(r, g, b, a, Space::Calibrated);
}

Color Color::from255(int r, int g, int b, int a) { return Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0); }

Color Color::white(double w, double a) { return Color(w, w, w, a); }

std::optional<Color> Color::fromHexString(const std::string& text)
{
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; };
    int v[4] = { 0, 0, 0, 255 };
    if (hex.size() <= 4) {
        for (size_t i = 0; i < hex.size(); ++i) v[i] = digit(hex[i]) * 17;
    } else {
        for (size_t i = 0; i < hex.size() / 2; ++i) v[i] = digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]);
    }
    return from255(v[0], v[1], v[2], v[3]);
}

Color Color::withAlpha(double alpha) const { return Color(m_r, m_g, m_b, alpha, m_space); }

Color Color::interpolated(const Color& other, double t) const
{
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return Color(mix(m_r, other.m_r), mix(m_g, other.m_g), mix(m_b, other.m_b), mix(m_a, other.m_a), m_space);
}

std::string Color::hexString() const
{
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(m_r), byte(m_g), byte(m_b), byte(m_a));
    return buffer;
}

bool Color::isEqual(const Color& other, double tolerance) const
{
    return std::fabs(m_r - other.m_r) <= tolerance && std::fabs(m_g - other.m_g) <= tolerance
        && std::fabs(m_b - other.m_b) <= tolerance && std::fabs(m_a - other.m_a) <= tolerance;
}

} // namespace gfx
