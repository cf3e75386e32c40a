#include "BlendFilter.h"

#include "Log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gfx {

namespace {

struct ModeName {
    BlendMode mode;
    const char* name;
};

constexpr ModeName kModeNames[] = {
    { BlendMode::Normal, "Normal" },         { BlendMode::Multiply, "Multiply" },
    { BlendMode::ColorBurn, "ColorBurn" },   { BlendMode::Screen, "Screen" },
    { BlendMode::Overlay, "Overlay" },       { BlendMode::SoftLight, "SoftLight" },
    { BlendMode::Darken, "Darken" },         { BlendMode::HardLight, "HardLight" },
    { BlendMode::Lighten, "Lighten" },       { BlendMode::Difference, "Difference" },
    { BlendMode::Subtract, "Subtract" },     { BlendMode::Luminosity, "Luminosity" },
    { BlendMode::Hue, "Hue" },               { BlendMode::Color, "Color" },
};

float multiply(float b, float s) { return b * s; }
float screen(float b, float s) { return b + s - b * s; }
float hardLight(float b, float s) { return s <= 0.5f ? multiply(b, 2 * s) : screen(b, 2 * s - 1); }

float colorBurn(float b, float s)
{
    if (b >= 1) return 1;
    if (s <= 0) return 0;
    return 1 - std::min(1.0f, (1 - b) / s);
}

float softLight(float b, float s)
{
    if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
    const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
}

float separable(BlendMode mode, float b, float s)
{
    switch (mode) {
    case BlendMode::Multiply:
        return multiply(b, s);
    case BlendMode::ColorBurn:
        return colorBurn(b, s);
    case BlendMode::Screen:
        return screen(b, s);
    case BlendMode::Overlay:
        return hardLight(s, b);
    case BlendMode::SoftLight:
        return softLight(b, s);
    case BlendMode::Darken:
        return std::min(b, s);
    case BlendMode::HardLight:
        return hardLight(b, s);
    case BlendMode::Lighten:
        return std::max(b, s);
    case BlendMode::Difference:
        return std::fabs(b - s);
    case BlendMode::Subtract:
        return std::max(0.0f, b - s);
    default:
        return s;
    }
}

// Non-separable helpers.
float lum(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

void clipColor(float c[3])
{
    const float l = lum(c);
    const float n = std::min({ c[0], c[1], c[2] });
    const float x = std::max({ c[0], c[1], c[2] });
    for (int i = 0; i < 3; ++i) {
        if (n < 0 && l - n > 0) c[i] = l + (c[i] - l) * l / (l - n);
        if (x > 1 && x - l > 0) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
    }
}

void setLum(const float c[3], float l, float out[3])
{
    const float d = l - lum(c);
    for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
    clipColor(out);
}

float sat(const float c[3]) { return std::max({ c[0], c[1], c[2] }) - std::min({ c[0], c[1], c[2] }); }

void setSat(const float c[3], float s, float out[3])
{
    int maxI = 0, minI = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[maxI]) maxI = i;
        if (c[i] < c[minI]) minI = i;
    }
    if (maxI == minI) { // grey
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const int midI = 3 - maxI - minI;
    const float range = c[maxI] - c[minI];
    out[midI] = (c[midI] - c[minI]) * s / range;
    out[maxI] = s;
    out[minI] = 0;
}

void blendColor(BlendMode mode, const float b[3], const float s[3], float out[3])
{
    switch (mode) {
    case BlendMode::Hue: {
        float t[3];
        setSat(s, sat(b), t);
        setLum(t, lum(b), out);
        return;
    }
    case BlendMode::Color:
        setLum(s, lum(b), out);
        return;
    case BlendMode::Luminosity:
        setLum(b, lum(s), out);
        return;
    default:
        for (int i = 0; i < 3; ++i) out[i] = separable(mode, b[i], s[i]);
        return;
    }
}

} // namespace

const char* blendModeName(BlendMode mode)
{
    for (const ModeName& m : kModeNames)
        if (m.mode == mode) return m.name;
    return "Normal";
}

std::optional<BlendMode> blendModeFromName(const std::string& name)
{
    for (const ModeName& m : kModeNames) {
        const std::string candidate = m.name;
        if (candidate.size() == name.size()
            && std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               }))
            return m.mode;
    }
    return std::nullopt;
}

BlendFilter::BlendFilter(BlendMode mode, double amount)
    : m_mode(mode)
    , m_amount(std::clamp(amount, 0.0, 1.0))
{
}

void BlendFilter::apply(const float* top, const float* bottom, float* out, size_t pixelCount) const
{
    const float amount = static_cast<float>(m_amount);
    for (size_t p = 0; p < pixelCount; ++p, top += 4, bottom += 4, out += 4) {
        float s[3], b[3];
        for (int i = 0; i < 3; ++i) {
            s[i] = std::clamp(top[i], 0.0f, 1.0f);
            b[i] = std::clamp(bottom[i], 0.0f, 1.0f);
        }
        const float as = std::clamp(top[3], 0.0f, 1.0f) * amount;
        const float ab = std::clamp(bottom[3], 0.0f, 1.0f);
        float mixed[3];
        blendColor(m_mode, b, s, mixed);
        const float ao = as + ab * (1 - as);
        float result[4] = { 0, 0, 0, ao };
        if (ao > 0) {
            for (int i = 0; i < 3; ++i) {
                // The top colour where it is alone, the blend where both are present.
                const float sPrime = (1 - ab) * s[i] + ab * std::clamp(mixed[i], 0.0f, 1.0f);
                result[i] = (as * sPrime + (1 - as) * ab * b[i]) / ao;
            }
        }
        std::copy(result, result + 4, out);
    }
}

Color BlendFilter::apply(const Color& top, const Color& bottom) const
{
    const float t[4] = { static_cast<float>(top.red()), static_cast<float>(top.green()),
                         static_cast<float>(top.blue()), static_cast<float>(top.alpha()) };
    const float b[4] = { static_cast<float>(bottom.red()), static_cast<float>(bottom.green()),
                         static_cast<float>(bottom.blue()), static_cast<float>(bottom.alpha()) };
    float o[4];
    apply(t, b, o, 1);
    return Color(o[0], o[1], o[2], o[3], bottom.space());
}

Image BlendFilter::apply(const Image& top, const Image& bottom) const
{
    if (top.pixelWidth() != bottom.pixelWidth() || top.pixelHeight() != bottom.pixelHeight() || bottom.isEmpty()) {
        VXLogError("cannot blend a ", top.pixelWidth(), "x", top.pixelHeight(), " image over a ",
                   bottom.pixelWidth(), "x", bottom.pixelHeight(), " one");
        return Image();
    }
    const Image t = top.converted(PixelFormat::RGBAFloat32);
    Image b = bottom.converted(PixelFormat::RGBAFloat32);
    for (int y = 0; y < b.pixelHeight(); ++y) {
        float* row = b.mutableRowFloat(y);
        apply(t.rowFloat(y), row, row, static_cast<size_t>(b.pixelWidth()));
    }
    return b.converted(bottom.format());
}

} // namespace gfx
