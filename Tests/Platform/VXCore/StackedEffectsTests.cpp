// A stack of pixel-by-pixel effects renders exactly as running each effect over the whole
// picture in turn: the renderer runs such effects together row by row, and must keep their
// order, settings and tables apart even when the same kind of effect comes back in the
// stack, in the next layer or after an effect that runs on its own.

#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vxcore;

namespace {

EffectSettings effect(const std::string& id, std::map<std::string, double> values,
                      std::map<std::string, std::vector<double>> lists = {})
{
    EffectSettings s;
    s.identifier = id;
    s.values = std::move(values);
    s.lists = std::move(lists);
    return s;
}

FilterRecipe filterOf(std::vector<EffectSettings> effects)
{
    FilterRecipe filter;
    filter.effects = std::move(effects);
    return filter;
}

TEST(StackedEffects, RenderLikeEachEffectRunInTurn)
{
    constexpr int kWidth = 300, kHeight = 140; // more than one tile across and down
    const gfx::Image picture = enginetest::syntheticImage(kWidth, kHeight);
    auto source = SourceImage::create(picture, 48);

    const std::vector<double> lift { 0.5, 0.0, 0.1, 0.5, 0.7, 1.0, 1.0 };
    const std::vector<double> sCurve { 0.5, 0.0, 0.0, 0.25, 0.15, 0.75, 0.85, 1.0, 1.0 };
    const std::vector<double> darkenRed { 0.5, 0.0, 0.0, 0.5, 0.3, 1.0, 0.9 };
    RenderRecipe recipe;
    LayerRecipe bottom;
    bottom.filters.push_back(filterOf({ effect("KAVOExposureEffect", { { "Exposure", 0.4 } }),
                                        effect("KAVOCurveEffect", {}, { { "RGBCurve", lift } }) }));
    bottom.filters.push_back(filterOf({ effect("KAVOContrastEffect", { { "Contrast", 30 } }) }));
    bottom.filters.push_back(filterOf({ effect("KAVOCurveEffect", {}, { { "RGBCurve", sCurve }, { "RedCurve", darkenRed } }) }));
    bottom.filters.push_back(filterOf({ effect("KAVOSaturationEffect", { { "Saturation", 25 } }) }));
    bottom.filters.push_back(filterOf({ effect("KAVOContrastEffect", { { "Contrast", -20 } }),
                                        effect("KAVOVignetteEffect", { { "Amount", 50 }, { "Offset X", 30 } }) }));
    recipe.layers.push_back(std::move(bottom));
    LayerRecipe above;
    above.isAdjustment = true;
    above.filters.push_back(filterOf({ effect("KAVOCurveEffect", {}, { { "RGBCurve", lift } }),
                                       effect("KAVOWhiteBalanceEffect", { { "Temperature", -30 }, { "Tint", 10 } }),
                                       effect("KAVOExposureEffect", { { "Exposure", -0.2 } }) }));
    recipe.layers.push_back(std::move(above));

    const gfx::Image rendered = render(*source, {}, &recipe, {}, kWidth, kHeight, { gfx::PixelFormat::RGBAFloat32, 0 });
    ASSERT_EQ(rendered.pixelWidth(), kWidth);

    // The same effects, one after another over the whole picture.
    PixelBuffer expected(kWidth, kHeight);
    const float* toLinear = color::srgb8ToLinearTable();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                expected.pixel(x, y)[c] = c == 3 ? picture.row(y)[x * 4 + c] / 255.0f : toLinear[picture.row(y)[x * 4 + c]];
    TileGeometry whole;
    whole.u0 = 0.5 / kWidth;
    whole.du = 1.0 / kWidth;
    whole.v0 = 0.5 / kHeight;
    whole.dv = 1.0 / kHeight;
    whole.cu0 = whole.u0;
    whole.cdu = whole.du;
    whole.cv0 = whole.v0;
    whole.cdv = whole.dv;
    whole.aspect = whole.canvasAspect = double(kWidth) / kHeight;
    for (const auto& layer : recipe.layers)
        for (const auto& filter : layer.filters)
            for (const auto& settings : filter.effects)
                kernelForEffect(settings.identifier)->process(settings, expected, whole);

    float worst = 0;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < kHeight; ++y) {
        const float* row = reinterpret_cast<const float*>(rendered.row(y));
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const float want = color::linearToSrgbFast(std::clamp(expected.pixel(x, y)[c], 0.0f, 1.0f));
                if (const float d = std::abs(row[x * 4 + c] - want); d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
    }
    EXPECT_LT(worst, 1e-4f) << "largest difference at " << worstX << ", " << worstY;
}

} // namespace

namespace {

// The small-table 8-bit encoder gives the very code of the full table's encoder: at and
// around every code's first value, on a fine sweep of [0, 1], and for out-of-range input.
TEST(OutputEncoding, SmallTableEncoderMatchesTheFullTable)
{
    const color::Encoder8& fast = color::encoder8();
    const float* table = color::linearToSrgbTable();
    int mismatches = 0;
    float first = 0;
    auto check = [&](float v) {
        if (fast(v) != color::encode8WithTable(table, v) && mismatches++ == 0)
            first = v;
    };
    for (int k = 1; k < 256; ++k) {
        const float b = fast.begins[k];
        check(b);
        check(std::nextafter(b, 0.0f));
        check(std::nextafter(b, 2.0f));
    }
    for (int i = 0; i <= 4'000'000; ++i)
        check(static_cast<float>(i) / 4'000'000.0f);
    for (float v : { -1.0f, -0.0f, 1.0f, 1.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        check(v);
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

} // namespace
