#include "Pipeline/VXBlendMath.h"
#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXPixelBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace vxcore;

namespace {

struct Rgb {
    float r, g, b;
};

EffectSettings settings(const std::string& id, std::map<std::string, double> values)
{
    EffectSettings s;
    s.identifier = id;
    s.values = std::move(values);
    return s;
}

// Runs one effect over a row of pixels, positioned in the middle of a frame.
std::vector<Rgb> applyEffect(const EffectSettings& s, const std::vector<Rgb>& in)
{
    PixelBuffer tile(static_cast<int>(in.size()), 1);
    for (size_t i = 0; i < in.size(); ++i) {
        float* p = tile.pixel(static_cast<int>(i), 0);
        p[0] = in[i].r; p[1] = in[i].g; p[2] = in[i].b; p[3] = 1;
    }
    TileGeometry g;
    g.u0 = 0.5; g.v0 = 0.5;
    const EffectKernel* k = kernelForEffect(s.identifier);
    EXPECT_NE(k, nullptr) << s.identifier;
    if (k)
        k->process(s, tile, g);
    std::vector<Rgb> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const float* p = tile.pixel(static_cast<int>(i), 0);
        out.push_back({ p[0], p[1], p[2] });
        EXPECT_FLOAT_EQ(p[3], 1.0f) << "alpha is left alone";
    }
    return out;
}

float lum(const Rgb& c) { return color::luminance(c.r, c.g, c.b); }

} // namespace

struct PixelCase {
    const char* name;
    EffectSettings settings;
    Rgb in;
    Rgb expected;
    float tolerance;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name;
}

class EffectPixelTable : public ::testing::TestWithParam<PixelCase> {};

TEST_P(EffectPixelTable, GivesTheExpectedPixel)
{
    const PixelCase& c = GetParam();
    Rgb out = applyEffect(c.settings, { c.in })[0];
    EXPECT_NEAR(out.r, c.expected.r, c.tolerance);
    EXPECT_NEAR(out.g, c.expected.g, c.tolerance);
    EXPECT_NEAR(out.b, c.expected.b, c.tolerance);
}

static float srgb(float e) { return color::srgbToLinear(e); }

INSTANTIATE_TEST_SUITE_P(
    Kernels, EffectPixelTable,
    ::testing::Values(
        // Exposure doubles per stop in linear light.
        PixelCase { "exposure up", settings("KAVOExposureEffect", { { "Exposure", 1 } }), { 0.1f, 0.2f, 0.3f }, { 0.2f, 0.4f, 0.6f }, 1e-5f },
        PixelCase { "exposure down", settings("KAVOExposureEffect", { { "Exposure", -2 } }), { 0.8f, 0.4f, 0.2f }, { 0.2f, 0.1f, 0.05f }, 1e-5f },
        // Contrast pivots on middle grey: grey stays, others move away (+) or towards it (-).
        // Saturation -100 leaves luminance grey; +100 doubles the distance from it.
        PixelCase { "desaturate", settings("KAVOSaturationEffect", { { "Saturation", -100 } }), { 0.5f, 0.2f, 0.1f },
                    { 0.25656f, 0.25656f, 0.25656f }, 1e-3f },
        PixelCase { "saturate", settings("KAVOSaturationEffect", { { "Saturation", 100 } }), { 0.3f, 0.2f, 0.2f },
                    { 0.3787f, 0.1787f, 0.1787f }, 1e-3f },
        // Vibrance leaves greys alone.
        PixelCase { "vibrance grey", settings("KAVOVibranceEffect", { { "Vibrance", 100 } }), { 0.4f, 0.4f, 0.4f }, { 0.4f, 0.4f, 0.4f }, 1e-5f },
        // Shadows lift black-ish pixels by up to 1.5 stops, not bright ones.
        PixelCase { "shadows dark", settings("KAVOShadowsEffect", { { "Shadows", 100 } }), { 0.001f, 0.001f, 0.001f },
                    { 0.001f * 2.7707f, 0.001f * 2.7707f, 0.001f * 2.7707f }, 2e-4f },
        PixelCase { "shadows bright", settings("KAVOShadowsEffect", { { "Shadows", 100 } }), { 0.8f, 0.8f, 0.8f }, { 0.8f, 0.8f, 0.8f }, 1e-5f },
        // Highlights move white by a full stop and leave dark tones.
        PixelCase { "highlights white", settings("KAVOHighlightsEffect", { { "Highlights", -100 } }), { 1, 1, 1 }, { 0.5f, 0.5f, 0.5f }, 1e-3f },
        PixelCase { "highlights dark", settings("KAVOHighlightsEffect", { { "Highlights", -100 } }), { 0.05f, 0.05f, 0.05f },
                    { 0.05f, 0.05f, 0.05f }, 1e-5f },
        // Whites anchor black, blacks anchor white.
        PixelCase { "whites black", settings("KAVOWhitesEffect", { { "Whites", 100 } }), { 0, 0, 0 }, { 0, 0, 0 }, 1e-6f },
        PixelCase { "whites white", settings("KAVOWhitesEffect", { { "Whites", -100 } }), { 1, 1, 1 }, { srgb(0.75f), srgb(0.75f), srgb(0.75f) }, 2e-3f },
        PixelCase { "blacks white", settings("KAVOBlacksEffect", { { "Blacks", 100 } }), { 1, 1, 1 }, { 1, 1, 1 }, 1e-4f },
        PixelCase { "blacks black", settings("KAVOBlacksEffect", { { "Blacks", 100 } }), { 0, 0, 0 }, { srgb(0.25f), srgb(0.25f), srgb(0.25f) }, 2e-3f },
        // White balance at the neutral point changes nothing.
        PixelCase { "wb neutral", settings("KAVOWhiteBalanceEffect", { { "Temperature", 0 }, { "Tint", 0 } }), { 0.3f, 0.5f, 0.7f },
                    { 0.3f, 0.5f, 0.7f }, 1e-4f },
        PixelCase { "raw wb neutral", settings("KAVORawWhiteBalanceEffect", { { "Temperature", 6500 }, { "Tint", 0 } }), { 0.3f, 0.5f, 0.7f },
                    { 0.3f, 0.5f, 0.7f }, 1e-4f },
        // Black and white: the channel weights mix into grey.
        PixelCase { "bw", settings("KAVOBWChannelsEffect", { { "Red", 100 }, { "Green", 0 }, { "Blue", 0 } }), { 0.6f, 0.1f, 0.2f },
                    { 0.6f, 0.6f, 0.6f }, 1e-5f }),
    [](const ::testing::TestParamInfo<PixelCase>& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(EffectKernels, WhiteBalanceWarmsCoolsAndKeepsLuminance)
{
    const Rgb grey { 0.3f, 0.3f, 0.3f };
    Rgb warm = applyEffect(settings("KAVOWhiteBalanceEffect", { { "Temperature", 60 } }), { grey })[0];
    Rgb cool = applyEffect(settings("KAVOWhiteBalanceEffect", { { "Temperature", -60 } }), { grey })[0];
    Rgb magenta = applyEffect(settings("KAVOWhiteBalanceEffect", { { "Tint", 80 } }), { grey })[0];
    EXPECT_GT(warm.r, warm.b);
    EXPECT_LT(cool.r, cool.b);
    EXPECT_LT(magenta.g, magenta.r);
    EXPECT_NEAR(lum(warm), 0.3f, 1e-3f);
    EXPECT_NEAR(lum(cool), 0.3f, 1e-3f);
    // A raw picture lit at 3000 K is corrected the same way as the slider value for 3000 K.
    Rgb raw = applyEffect(settings("KAVORawWhiteBalanceEffect", { { "Temperature", 3000 } }), { grey })[0];
    Rgb slider = applyEffect(settings("KAVOWhiteBalanceEffect", { { "Temperature", kelvinToTemperatureSlider(3000) } }), { grey })[0];
    EXPECT_NEAR(raw.r, slider.r, 1e-4f);
    EXPECT_NEAR(raw.b, slider.b, 1e-4f);
}

TEST(EffectKernels, TemperatureScaleAnchors)
{
    EXPECT_NEAR(temperatureSliderToKelvin(-100), 2000, 1e-6);
    EXPECT_NEAR(temperatureSliderToKelvin(0), 6500, 1e-6);
    EXPECT_NEAR(temperatureSliderToKelvin(100), 25000, 1e-6);
    for (double s : { -80.0, -10.0, 0.0, 35.0, 99.0 })
        EXPECT_NEAR(kelvinToTemperatureSlider(temperatureSliderToKelvin(s)), s, 1e-9);
}

TEST(EffectKernels, VibranceFavoursMutedColours)
{
    auto s = settings("KAVOVibranceEffect", { { "Vibrance", 100 } });
    Rgb muted { 0.30f, 0.25f, 0.25f }, vivid { 0.6f, 0.05f, 0.05f };
    auto out = applyEffect(s, { muted, vivid });
    float mutedGain = (out[0].r - out[0].g) / (muted.r - muted.g);
    float vividGain = (out[1].r - out[1].g) / (vivid.r - vivid.g);
    EXPECT_GT(mutedGain, vividGain);
    EXPECT_GT(vividGain, 1.0f);
}

TEST(EffectKernels, CurveMapsEncodedLevels)
{
    auto s = settings("KAVOCurveEffect", {});
    // Master curve through (0.5, 0.75); the blue curve inverts.
    s.lists["RGBCurve"] = { 0.5, 0, 0, 0.5, 0.75, 1, 1 };
    s.lists["BlueCurve"] = { 0.5, 0, 1, 1, 0 };
    Rgb mid { srgb(0.5f), srgb(0.5f), srgb(0.5f) };
    Rgb out = applyEffect(s, { mid })[0];
    EXPECT_NEAR(color::linearToSrgb(out.r), 0.75f, 2e-3f);
    EXPECT_NEAR(color::linearToSrgb(out.g), 0.75f, 2e-3f);
    EXPECT_NEAR(color::linearToSrgb(out.b), 0.25f, 2e-3f);
    // Identity curves are neutral.
    auto identity = settings("KAVOCurveEffect", {});
    identity.lists["RGBCurve"] = { 0.5, 0, 0, 1, 1 };
    EXPECT_TRUE(kernelForEffect("KAVOCurveEffect")->isNeutral(identity));
    EXPECT_FALSE(kernelForEffect("KAVOCurveEffect")->isNeutral(s));
}

TEST(EffectKernels, SharpenLeavesFlatAreasAndSteepensEdges)
{
    auto s = settings("KAVOSharpenEffect", { { "Amount", 100 }, { "Radius", 30 }, { "Threshold", 0 } });
    std::vector<Rgb> row;
    for (int i = 0; i < 40; ++i)
        row.push_back(i < 20 ? Rgb { 0.2f, 0.2f, 0.2f } : Rgb { 0.6f, 0.6f, 0.6f });
    auto out = applyEffect(s, row);
    EXPECT_NEAR(out[2].r, 0.2f, 1e-4f);
    EXPECT_NEAR(out[37].r, 0.6f, 1e-4f);
    EXPECT_LT(out[19].r, 0.2f); // undershoot before the edge
    EXPECT_GT(out[20].r, 0.6f); // overshoot after it
    // At a tenth of the size the radius shrinks below a pixel: nothing to sharpen.
    EXPECT_EQ(kernelForEffect("KAVOSharpenEffect")->margin(s, 0.1), 0);
    EXPECT_GT(kernelForEffect("KAVOSharpenEffect")->margin(s, 1.0), 0);
}

TEST(EffectKernels, VignetteDarkensCornersNotTheCentre)
{
    auto s = settings("KAVOVignetteEffect", { { "Amount", 80 }, { "Vignette Size", 30 }, { "Feather", 30 } });
    PixelBuffer tile(9, 9);
    for (auto& v : tile.data)
        v = 0.5f;
    TileGeometry g;
    g.u0 = 0; g.du = 1.0 / 8; g.v0 = 0; g.dv = 1.0 / 8;
    kernelForEffect("KAVOVignetteEffect")->process(s, tile, g);
    EXPECT_NEAR(tile.pixel(4, 4)[0], 0.5f, 1e-5f);
    EXPECT_NEAR(tile.pixel(0, 0)[0], 0.5f * 0.2f, 1e-3f);
    EXPECT_LT(tile.pixel(0, 4)[0], 0.5f);
    // Moving the centre to the left edge leaves that edge untouched.
    auto moved = s;
    moved.values["Offset X"] = -100;
    PixelBuffer tile2(9, 9);
    for (auto& v : tile2.data)
        v = 0.5f;
    kernelForEffect("KAVOVignetteEffect")->process(moved, tile2, g);
    EXPECT_NEAR(tile2.pixel(0, 4)[0], 0.5f, 1e-5f);
}

TEST(EffectKernels, GraduatedDensityDarkensTheTopSideOfItsBand)
{
    auto s = settings("KAVOToolGraduatedNaturalDensityEffect", { { "Density", 2 }, { "Blend", 40 } });
    PixelBuffer tile(3, 9);
    for (auto& v : tile.data)
        v = 0.4f;
    TileGeometry g;
    g.u0 = 0; g.du = 0.5; g.v0 = 0; g.dv = 1.0 / 8;
    kernelForEffect(s.identifier)->process(s, tile, g);
    EXPECT_NEAR(tile.pixel(1, 0)[0], 0.1f, 1e-4f);  // top: two stops down
    EXPECT_NEAR(tile.pixel(1, 8)[0], 0.4f, 1e-4f);  // bottom: untouched
    EXPECT_NEAR(tile.pixel(1, 4)[0], 0.2f, 1e-3f);  // middle of the band: one stop
    // Turned half round, the other side darkens.
    auto turned = s;
    turned.values["Rotation"] = 180;
    PixelBuffer tile2(3, 9);
    for (auto& v : tile2.data)
        v = 0.4f;
    kernelForEffect(s.identifier)->process(turned, tile2, g);
    EXPECT_NEAR(tile2.pixel(1, 0)[0], 0.4f, 1e-4f);
    EXPECT_NEAR(tile2.pixel(1, 8)[0], 0.1f, 1e-4f);
}

TEST(BlendModes, AmountMixesTheModeResultOverTheBase)
{
    // Normal mixes in linear light.
    float base[4] = { 0.2f, 0.4f, 0.6f, 1 }, top[4] = { 0.6f, 0.0f, 0.2f, 1 };
    blendPixels(base, top, 1, gfx::BlendMode::Normal, 0.5f);
    EXPECT_NEAR(base[0], 0.4f, 1e-6f);
    EXPECT_NEAR(base[1], 0.2f, 1e-6f);
    // Multiply by white and Screen with black change nothing; Multiply by black gives black.
    float b1[4] = { 0.3f, 0.5f, 0.7f, 1 }, white[4] = { 1, 1, 1, 1 }, black[4] = { 0, 0, 0, 1 };
    blendPixels(b1, white, 1, gfx::BlendMode::Multiply, 1.0f);
    EXPECT_NEAR(b1[0], 0.3f, 2e-3f);
    blendPixels(b1, black, 1, gfx::BlendMode::Screen, 1.0f);
    EXPECT_NEAR(b1[2], 0.7f, 2e-3f);
    float b2[4] = { 0.3f, 0.5f, 0.7f, 1 };
    blendPixels(b2, black, 1, gfx::BlendMode::Multiply, 0.25f);
    EXPECT_NEAR(color::linearToSrgb(b2[0]), 0.75f * color::linearToSrgb(0.3f), 3e-3f);
    // Zero amount leaves the base alone.
    float b3[4] = { 0.3f, 0.5f, 0.7f, 1 };
    blendPixels(b3, black, 1, gfx::BlendMode::Difference, 0.0f);
    EXPECT_FLOAT_EQ(b3[1], 0.5f);
}

// Every mode other than Normal: values outside 0..1 (colours beyond the working primaries,
// light above white) survive where the layer does not reach, and mix as Normal mixes where
// it does; values inside 0..1 blend exactly as the mode's formula on display-encoded values.
class BlendModeRange : public ::testing::TestWithParam<gfx::BlendMode> {};

TEST_P(BlendModeRange, KeepsValuesBeyondTheRangeAndBlendsTheRangeAsBefore)
{
    const gfx::BlendMode mode = GetParam();
    // Pixels 0 and 1: wide base colours with no coverage; 2: the same at half coverage;
    // 3: an in-range base and top at half coverage.
    float base[16] = { 1.4f, -0.08f, 0.3f, 1, 0.02f, 2.5f, -0.3f, 1, 1.4f, -0.08f, 0.3f, 1, 0.3f, 0.5f, 0.7f, 1 };
    const float top[16] = { 0.2f, 0.6f, 0.9f, 1, 0.2f, 0.6f, 0.9f, 1, 0.2f, 0.6f, 0.9f, 1, 0.6f, 0.1f, 0.4f, 1 };
    const float coverage[4] = { 0, 0, 0.5f, 0.5f };
    float before[16];
    std::copy(base, base + 16, before);
    blendPixels(base, top, 4, mode, 0.8f, coverage);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(base[k], before[k]) << "untouched where the mask is empty, channel " << k;

    // In range: the mode's formula on encoded values, as it always was.
    auto encoded = [](const float* v) {
        return std::array<float, 4> { color::linearToSrgbFast(v[0]), color::linearToSrgbFast(v[1]),
                                      color::linearToSrgbFast(v[2]), v[3] };
    };
    auto b = encoded(before + 12), t = encoded(top + 12);
    t[3] *= 0.5f;
    float expected[4];
    gfx::BlendFilter(mode, 0.8).apply(t.data(), b.data(), expected, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(base[12 + c], color::srgbToLinearFast(expected[c]), 1e-6f) << "in range, channel " << c;

    // Beyond the range: the in-range part blends, the rest fades as Normal would fade it.
    b = encoded(std::array<float, 4> { 1, 0, 0.3f, 1 }.data());
    t = encoded(top + 8);
    t[3] *= 0.5f;
    gfx::BlendFilter(mode, 0.8).apply(t.data(), b.data(), expected, 1);
    const float mix = 0.8f * 0.5f;
    EXPECT_NEAR(base[8], color::srgbToLinearFast(expected[0]) + 0.4f * (1 - mix), 1e-5f);
    EXPECT_NEAR(base[9], color::srgbToLinearFast(expected[1]) - 0.08f * (1 - mix), 1e-5f);
    EXPECT_NEAR(base[10], color::srgbToLinearFast(expected[2]), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Modes, BlendModeRange,
                         ::testing::Values(gfx::BlendMode::Multiply, gfx::BlendMode::ColorBurn, gfx::BlendMode::Screen,
                                           gfx::BlendMode::Overlay, gfx::BlendMode::SoftLight, gfx::BlendMode::Darken,
                                           gfx::BlendMode::HardLight, gfx::BlendMode::Lighten,
                                           gfx::BlendMode::Difference, gfx::BlendMode::Subtract,
                                           gfx::BlendMode::Luminosity, gfx::BlendMode::Hue, gfx::BlendMode::Color),
                         [](const auto& info) { return std::string(gfx::blendModeName(info.param)); });

// Contrast is a tone curve on luminance: black and white stay, the curve rises, colours keep
// their hue.
namespace {

float hueDegrees(const Rgb& linear)
{
    const float r = color::linearToSrgbFast(linear.r), g = color::linearToSrgbFast(linear.g),
                b = color::linearToSrgbFast(linear.b);
    const float mx = std::max({ r, g, b }), mn = std::min({ r, g, b }), d = mx - mn;
    if (d <= 0)
        return 0;
    float h = mx == r ? std::fmod((g - b) / d, 6.0f) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
    return std::fmod(h * 60 + 360, 360.0f);
}

class ContrastRamp : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(ContrastRamp, KeepsTheEndsRisesAndKeepsHue)
{
    const int contrast = GetParam();
    const auto s = settings("KAVOContrastEffect", { { "Contrast", double(contrast) } });
    const int levels[] = { 0, 64, 128, 192, 224, 255 };
    std::vector<Rgb> ramp;
    for (int level : levels) {
        const float v = srgb(level / 255.0f);
        ramp.push_back({ v, v, v });
    }
    const auto out = applyEffect(s, ramp);
    auto encoded = [](float v) { return color::linearToSrgbFast(std::clamp(v, 0.0f, 1.0f)) * 255.0f; };
    EXPECT_NEAR(encoded(out.front().r), 0.0f, 0.5f);
    EXPECT_NEAR(encoded(out.back().r), 255.0f, 0.5f);
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_GT(out[i].r, out[i - 1].r) << "input " << levels[i];
        EXPECT_FLOAT_EQ(out[i].r, out[i].g) << "greys stay grey";
    }
    // More contrast spreads the middle apart, less pulls it together.
    const float spread = encoded(out[4].r) - encoded(out[1].r);
    if (contrast > 0)
        EXPECT_GT(spread, 224 - 64);
    else
        EXPECT_LT(spread, 224 - 64);
    for (Rgb yellow : { Rgb { 1.0f, 1.0f, 0.0f }, Rgb { srgb(0.94f), srgb(0.78f), srgb(0.12f) } }) {
        const Rgb after = applyEffect(s, { yellow })[0];
        EXPECT_NEAR(hueDegrees(after), hueDegrees(yellow), 3.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ContrastRamp, ::testing::Values(-100, -50, 50, 100),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? "Minus" + std::to_string(-info.param) : "Plus" + std::to_string(info.param);
                         });
