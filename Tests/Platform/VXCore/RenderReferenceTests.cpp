// Renders of a small picture through six filters, compared with references made before the
// renderer was reorganised for speed (tiles, samplers, output conversion): every channel
// must stay within one 8-bit level. The picture is wider and taller than one render tile,
// so tile seams and the effects' margins are covered.

#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "RowName.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace vxcore;

namespace {

constexpr int kWidth = 328;
constexpr int kHeight = 200;

// Light, fine texture and a hard edge, with a reproducible sprinkle of noise.
gfx::Image fixturePicture()
{
    gfx::Image image(kWidth, kHeight, gfx::PixelFormat::RGBA8);
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 29) - 4;
            const double u = double(x) / kWidth, v = double(y) / kHeight;
            const double texture = 30 * std::sin(x * 0.45) * std::cos(y * 0.31);
            const double edge = x > 2 * y ? 40 : -20;
            auto put = [&](int c, double value) { row[x * 4 + c] = static_cast<uint8_t>(std::clamp(value + noise, 0.0, 255.0)); };
            put(0, 50 + 160 * u + texture + edge);
            put(1, 30 + 180 * (1 - v) + texture);
            put(2, 100 + 90 * std::sin(3 * u + 2 * v) + edge);
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

EffectSettings effect(const std::string& id, std::map<std::string, double> values,
                      std::map<std::string, std::vector<double>> lists = {})
{
    EffectSettings s;
    s.identifier = id;
    s.values = std::move(values);
    s.lists = std::move(lists);
    return s;
}

RenderRecipe sixFilters()
{
    RenderRecipe recipe;
    LayerRecipe layer;
    auto add = [&](EffectSettings s) {
        FilterRecipe filter;
        filter.effects.push_back(std::move(s));
        layer.filters.push_back(std::move(filter));
    };
    add(effect("KAVOExposureEffect", { { "Exposure", 0.3 } }));
    add(effect("KAVOContrastEffect", { { "Contrast", 25 } }));
    add(effect("KAVOCurveEffect", {}, { { "RGBCurve", { 0.5, 0.0, 0.0, 0.25, 0.2, 0.75, 0.82, 1.0, 1.0 } } }));
    add(effect("KAVOWhiteBalanceEffect", { { "Temperature", 15 }, { "Tint", 5 } }));
    add(effect("KAVOVignetteEffect", { { "Amount", 40 } }));
    add(effect("KAVOSharpenEffect", { { "Amount", 60 }, { "Radius", 40 } }));
    recipe.layers.push_back(std::move(layer));
    return recipe;
}

struct ReferenceCase {
    const char* name;
    int orientation;
    gfx::Rect crop;  // empty: the whole canvas
    double rotation; // radians
    double scale;    // output size over the cropped frame's
};

class RenderReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(RenderReference, StaysWithinOneLevelOfTheReference)
{
    const ReferenceCase& c = GetParam();
    auto source = SourceImage::create(fixturePicture(), 48);
    FrameGeometry frame;
    frame.orientation = c.orientation;
    frame.cropRect = c.crop;
    frame.rotation = c.rotation;
    const gfx::Size whole = croppedSize(*source, frame);
    const int width = static_cast<int>(std::lround(whole.width * c.scale));
    const int height = static_cast<int>(std::lround(whole.height * c.scale));
    const RenderRecipe recipe = sixFilters();
    const gfx::Image rendered = render(*source, frame, &recipe, {}, width, height, { gfx::PixelFormat::RGBA8, 0 });
    ASSERT_FALSE(rendered.isEmpty());

    const std::string path = testpaths::source(std::string("Tests/Platform/VXCore/References/render-") + c.name + ".png");
    if (const char* update = std::getenv("SOLVANE_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        ASSERT_TRUE(rendered.writePNG(path));
        GTEST_SKIP() << "reference written to " << path;
    }
    const gfx::Image reference = gfx::Image::readPNG(path).converted(gfx::PixelFormat::RGBA8);
    ASSERT_EQ(reference.pixelWidth(), width) << path;
    ASSERT_EQ(reference.pixelHeight(), height) << path;
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < 4; ++i) {
                const int d = std::abs(int(rendered.row(y)[x * 4 + i]) - int(reference.row(y)[x * 4 + i]));
                if (d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
    EXPECT_LE(worst, 1) << "largest difference at " << worstX << ", " << worstY;
}

INSTANTIATE_TEST_SUITE_P(
    SixFilters, RenderReference,
    ::testing::Values(ReferenceCase { "upright", 1, {}, 0.0, 1.0 },
                      ReferenceCase { "reduced", 1, {}, 0.0, 0.62 },
                      ReferenceCase { "quarter", 1, {}, 0.0, 0.3 },
                      ReferenceCase { "turned", 6, {}, 0.0, 1.0 },
                      ReferenceCase { "rotatedCrop", 1, { 20, 15, 280, 170 }, 0.12, 1.0 }),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return solvane_test::rowName(info.param.name); });

} // namespace
