#include "BlendFilter.h"

#include <gtest/gtest.h>

#include <string>

using namespace gfx;

namespace {

struct BlendCase {
    BlendMode mode;
    gfx::Color top;
    gfx::Color bottom;
    double amount;
    int expected[4]; // 255ths
};

void PrintTo(const BlendCase& c, std::ostream* os)
{
    *os << blendModeName(c.mode) << " " << c.top.hexString() << " over " << c.bottom.hexString() << " amount "
        << c.amount;
}

std::string caseName(const testing::TestParamInfo<BlendCase>& info)
{
    return std::string(blendModeName(info.param.mode)) + "_" + std::to_string(info.index);
}

const gfx::Color kTop(0.5, 0.4, 0.1);
const gfx::Color kBottom(0.6, 0.2, 0.8);

} // namespace

class BlendPixel : public testing::TestWithParam<BlendCase> { };

TEST_P(BlendPixel, MatchesFormula)
{
    const BlendCase& c = GetParam();
    const gfx::Color result = BlendFilter(c.mode, c.amount).apply(c.top, c.bottom);
    const double got[4] = { result.red(), result.green(), result.blue(), result.alpha() };
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i] * 255, c.expected[i], 1.0) << "channel " << i;

    // Buffers and images give the same result.
    const float top[4] = { float(c.top.red()), float(c.top.green()), float(c.top.blue()), float(c.top.alpha()) };
    const float bottom[4] = { float(c.bottom.red()), float(c.bottom.green()), float(c.bottom.blue()),
                              float(c.bottom.alpha()) };
    float out[4];
    BlendFilter(c.mode, c.amount).apply(top, bottom, out, 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i] * 255, c.expected[i], 1.0) << "buffer channel " << i;

    Image topImage(2, 1, PixelFormat::RGBAFloat32), bottomImage(2, 1, PixelFormat::RGBA16);
    topImage.fill(c.top);
    bottomImage.fill(c.bottom);
    const Image blended = BlendFilter(c.mode, c.amount).apply(topImage, bottomImage);
    ASSERT_EQ(blended.format(), PixelFormat::RGBA16);
    const gfx::Color p = blended.pixel(1, 0);
    const double img[4] = { p.red(), p.green(), p.blue(), p.alpha() };
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(img[i] * 255, c.expected[i], 1.0) << "image channel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    BlendFilter, BlendPixel,
    testing::Values(
        // Opaque top (0.5, 0.4, 0.1) over opaque bottom (0.6, 0.2, 0.8).
        BlendCase { BlendMode::Normal, kTop, kBottom, 1, { 128, 102, 26, 255 } },
        BlendCase { BlendMode::Multiply, kTop, kBottom, 1, { 77, 20, 20, 255 } },
        BlendCase { BlendMode::ColorBurn, kTop, kBottom, 1, { 51, 0, 0, 255 } },
        BlendCase { BlendMode::Screen, kTop, kBottom, 1, { 204, 133, 209, 255 } },
        BlendCase { BlendMode::Overlay, kTop, kBottom, 1, { 153, 41, 163, 255 } },
        BlendCase { BlendMode::SoftLight, kTop, kBottom, 1, { 153, 43, 171, 255 } },
        BlendCase { BlendMode::Darken, kTop, kBottom, 1, { 128, 51, 26, 255 } },
        BlendCase { BlendMode::HardLight, kTop, kBottom, 1, { 153, 41, 41, 255 } },
        BlendCase { BlendMode::Lighten, kTop, kBottom, 1, { 153, 102, 204, 255 } },
        BlendCase { BlendMode::Difference, kTop, kBottom, 1, { 26, 51, 179, 255 } },
        BlendCase { BlendMode::Subtract, kTop, kBottom, 1, { 26, 0, 179, 255 } },
        BlendCase { BlendMode::Luminosity, kTop, kBottom, 1, { 156, 54, 207, 255 } },
        BlendCase { BlendMode::Hue, kTop, kBottom, 1, { 133, 99, 0, 255 } },
        BlendCase { BlendMode::Color, kTop, kBottom, 1, { 125, 99, 23, 255 } },
        // Other branches of the formulas.
        BlendCase { BlendMode::ColorBurn, gfx::Color(0, 0.5, 0.5), gfx::Color(0.5, 1, 0.75), 1, { 0, 255, 128, 255 } },
        BlendCase { BlendMode::SoftLight, gfx::Color(0.8, 0.8, 0.8), gfx::Color(0.2, 0.2, 0.2), 1, { 89, 89, 89, 255 } },
        BlendCase { BlendMode::Hue, gfx::Color(0.5, 0.5, 0.5), kBottom, 1, { 98, 98, 98, 255 } }, // grey top
        // Amount and alpha.
        BlendCase { BlendMode::Multiply, kTop, kBottom, 0.5, { 115, 36, 112, 255 } },
        BlendCase { BlendMode::Screen, kTop.withAlpha(0.5), kBottom.withAlpha(0.5), 1, { 162, 95, 146, 191 } },
        BlendCase { BlendMode::Subtract, kTop, kBottom, 0, { 153, 51, 204, 255 } },
        BlendCase { BlendMode::Darken, kTop, gfx::Color(), 1, { 128, 102, 26, 255 } }), // over nothing
    caseName);

TEST(BlendFilter, ModeNames)
{
    for (const char* name : { "Normal", "Multiply", "ColorBurn", "Screen", "Overlay", "SoftLight", "Darken",
                              "HardLight", "Lighten", "Difference", "Subtract", "Luminosity", "Hue", "Color" }) {
        const auto mode = blendModeFromName(name);
        ASSERT_TRUE(mode) << name;
        EXPECT_STREQ(blendModeName(*mode), name);
    }
    EXPECT_EQ(blendModeFromName("normal"), BlendMode::Normal);
    EXPECT_EQ(blendModeFromName("Dissolve"), std::nullopt);
    EXPECT_EQ(blendModeFromName(""), std::nullopt);
}

TEST(BlendFilter, ImagesOfDifferentSizesAreRefused)
{
    const Image a(2, 2, PixelFormat::RGBA8), b(3, 2, PixelFormat::RGBA8);
    EXPECT_TRUE(BlendFilter(BlendMode::Multiply).apply(a, b).isEmpty());
}
