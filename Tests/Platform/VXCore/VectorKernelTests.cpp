// The vectorised pixel loops against their scalar twins, on every instruction set this
// processor runs, over rows that hold ordinary colours, black, white, values past white,
// negative values, NaN and infinities, and row lengths that leave a scalar tail.

#include "Pipeline/VXPixelBuffer.h"
#include "Pipeline/VXVectorKernels.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace vxcore;

namespace {

constexpr int kSteps = 4096;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A rising tone curve over (i / steps)^2 like the ones the effects build, as pairs.
std::vector<float> toneTable(float gamma)
{
    std::vector<float> table(kSteps + 2);
    for (int i = 0; i <= kSteps + 1; ++i) {
        const float s = std::min(1.0f, static_cast<float>(i) / kSteps);
        table[i] = std::pow(s * s, gamma);
    }
    std::vector<float> pairs(2 * (kSteps + 1));
    simd::makeTonePairs(table.data(), kSteps, pairs.data());
    return pairs;
}

struct PixelCase {
    const char* name;
    std::vector<float> pixel; // RGBA
};

const std::vector<PixelCase>& pixelCases()
{
    static const std::vector<PixelCase> cases {
        { "mid_grey", { 0.2f, 0.2f, 0.2f, 1 } },
        { "colour", { 0.05f, 0.4f, 0.8f, 0.5f } },
        { "black", { 0, 0, 0, 1 } },
        { "near_black", { 1e-8f, 2e-8f, 0, 1 } },
        { "white", { 1, 1, 1, 1 } },
        { "past_white", { 1.5f, 2.0f, 0.9f, 1 } },
        { "one_channel_past_white", { 0.2f, 1.3f, 0.1f, 1 } },
        { "bright_near_clip", { 0.95f, 0.7f, 0.99f, 1 } },
        { "negative", { -0.3f, 0.5f, 0.2f, 1 } },
        { "all_negative", { -1, -2, -0.5f, 1 } },
        { "nan", { kNaN, 0.5f, 0.5f, 1 } },
        { "all_nan", { kNaN, kNaN, kNaN, kNaN } },
        { "plus_infinity", { kInf, 0.5f, 0.2f, 1 } },
        { "minus_infinity", { -kInf, 0.5f, 0.2f, 1 } },
        { "infinities", { kInf, -kInf, kInf, 1 } },
        { "huge", { 3e38f, 1e30f, 0, 1 } },
        { "denormal", { 1e-40f, 1e-39f, 1e-41f, 1 } },
    };
    return cases;
}

// Equal within 1/255 (relative past 1, where a fused multiply-add rounds differently), or
// both the same non-finite value (any NaN matches any NaN).
::testing::AssertionResult close(float expected, float actual)
{
    if (std::isnan(expected) && std::isnan(actual))
        return ::testing::AssertionSuccess();
    if (std::isinf(expected) || std::isinf(actual)) {
        if (expected == actual)
            return ::testing::AssertionSuccess();
    } else if (std::abs(expected - actual) <= std::max(1.0f, std::abs(expected)) / 255) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Rows of every case, at every lane position: each case fills a whole row of the given
// length, and a mixed row puts every case next to random colours.
std::vector<std::vector<float>> testRows()
{
    std::vector<std::vector<float>> rows;
    for (int length : { 1, 3, 7, 8, 16, 37 })
        for (const auto& c : pixelCases()) {
            std::vector<float> row;
            for (int i = 0; i < length; ++i)
                row.insert(row.end(), c.pixel.begin(), c.pixel.end());
            rows.push_back(row);
        }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-0.2f, 1.4f);
    std::vector<float> mixed;
    for (int round = 0; round < 5; ++round)
        for (const auto& c : pixelCases()) {
            mixed.insert(mixed.end(), c.pixel.begin(), c.pixel.end());
            for (int i = 0; i < 4; ++i)
                mixed.push_back(i == 3 ? 1.0f : value(rng));
        }
    rows.push_back(mixed);
    return rows;
}

class VectorKernelTest : public ::testing::TestWithParam<int64_t> {
protected:
    void SetUp() override { simd::useTargetForTesting(GetParam()); }
    void TearDown() override { simd::useTargetForTesting(0); }

    template <typename Vector, typename Scalar>
    void compare(Vector vector, Scalar scalar)
    {
        for (const auto& row : testRows()) {
            std::vector<float> expected = row, actual = row;
            const int count = static_cast<int>(row.size() / 4);
            scalar(expected.data(), count);
            vector(actual.data(), count);
            for (size_t i = 0; i < row.size(); ++i)
                ASSERT_TRUE(close(expected[i], actual[i]))
                    << "pixel " << i / 4 << " channel " << i % 4 << " of a row of " << count << ", input "
                    << row[i - i % 4] << ", " << row[i - i % 4 + 1] << ", " << row[i - i % 4 + 2];
        }
    }
};

TEST_P(VectorKernelTest, ContrastEqualsTheScalarLoop)
{
    for (float gamma : { 0.6f, 1.0f, 1.7f }) {
        const std::vector<float> table = toneTable(gamma);
        compare([&](float* p, int n) { simd::contrastRow(p, n, table.data(), kSteps); },
                [&](float* p, int n) { simd::contrastRowScalar(p, n, table.data(), kSteps); });
    }
}

TEST_P(VectorKernelTest, CurvesEqualTheScalarLoop)
{
    const std::vector<float> red = toneTable(0.8f), green = toneTable(1.0f), blue = toneTable(1.4f);
    const float* const tables[3] = { red.data(), green.data(), blue.data() };
    compare([&](float* p, int n) { simd::curvesRow(p, n, tables, kSteps); },
            [&](float* p, int n) { simd::curvesRowScalar(p, n, tables, kSteps); });
}

TEST_P(VectorKernelTest, GainsEqualTheScalarLoop)
{
    const float gains[3] = { 1.8f, 0.9f, 1.25f };
    compare([&](float* p, int n) { simd::scaleRow(p, n, gains); }, [&](float* p, int n) { simd::scaleRowScalar(p, n, gains); });
}

// Distances from the centre for each pixel of a row: from inside the untouched middle to
// past the falloff, with NaN and infinite distances among them.
std::vector<float> vignetteDistances(int count)
{
    std::vector<float> dx(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        dx[i] = -1.6f + 3.2f * static_cast<float>(i) / std::max(1, count - 1);
    if (count > 2) {
        dx[1] = kNaN;
        dx[count - 1] = kInf;
    }
    return dx;
}

TEST_P(VectorKernelTest, VignetteEqualsTheScalarLoop)
{
    struct Shape {
        simd::VignetteShape shape;
        float dy;
    };
    const Shape shapes[] {
        { { 0.5f, 1.2f, 0.9f, 0.4f, 0.0f, false }, 0.3f },  // darkening
        { { 0.5f, 1.2f, 0.9f, 0.8f, 0.0f, true }, -0.7f },  // lightening
        { { 0.3f, 0.9f, 1.1f, 0.6f, 0.5f, false }, 0.0f },  // with inner light
        { { 0.4f, 0.45f, 1.0f, -0.5f, 0.0f, false }, 2.5f }, // negative amount, the whole row outside
    };
    for (const Shape& s : shapes)
        compare(
            [&](float* p, int n) {
                const auto dx = vignetteDistances(n);
                simd::vignetteRow(p, n, dx.data(), s.dy, s.shape);
            },
            [&](float* p, int n) {
                const auto dx = vignetteDistances(n);
                simd::vignetteRowScalar(p, n, dx.data(), s.dy, s.shape);
            });
}

// The luminance and the blurred luminance a sharpened row gets, from the row itself.
TEST_P(VectorKernelTest, SharpenEqualsTheScalarLoop)
{
    for (float threshold : { 0.0f, 0.02f })
        for (float amount : { 0.9f, 1.5f, -0.5f })
            compare(
                [&](float* p, int n) {
                    std::vector<float> lum(static_cast<size_t>(n)), blurred(static_cast<size_t>(n));
                    simd::luminanceRowScalar(p, lum.data(), n);
                    for (int i = 0; i < n; ++i)
                        blurred[i] = 0.8f * lum[i] + 0.1f;
                    simd::sharpenRow(p, lum.data(), blurred.data(), n, amount, threshold);
                },
                [&](float* p, int n) {
                    std::vector<float> lum(static_cast<size_t>(n)), blurred(static_cast<size_t>(n));
                    simd::luminanceRowScalar(p, lum.data(), n);
                    for (int i = 0; i < n; ++i)
                        blurred[i] = 0.8f * lum[i] + 0.1f;
                    simd::sharpenRowScalar(p, lum.data(), blurred.data(), n, amount, threshold);
                });
}

// The one-channel kernels (luminance, both blur passes) on each row of the table read as
// plain values, for blurs of 1, 3 and 9 taps.
TEST_P(VectorKernelTest, LuminanceAndBlursEqualTheScalarLoops)
{
    auto expectClose = [](const std::vector<float>& expected, const std::vector<float>& actual, const char* what) {
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(close(expected[i], actual[i])) << what << " value " << i << " of " << expected.size();
    };
    for (const auto& row : testRows()) {
        const int pixels = static_cast<int>(row.size() / 4);
        std::vector<float> expected(static_cast<size_t>(pixels)), actual(expected.size());
        simd::luminanceRowScalar(row.data(), expected.data(), pixels);
        simd::luminanceRow(row.data(), actual.data(), pixels);
        expectClose(expected, actual, "luminance");
        for (int taps : { 1, 3, 9 }) {
            std::vector<float> weights(static_cast<size_t>(taps));
            for (int k = 0; k < taps; ++k)
                weights[k] = (1.0f + k % 3) / (2.0f * taps);
            const int count = static_cast<int>(row.size()) - taps + 1;
            if (count <= 0)
                continue;
            std::vector<float> across(static_cast<size_t>(count)), acrossScalar(across.size());
            simd::blurRow(row.data(), across.data(), count, weights.data(), taps);
            simd::blurRowScalar(row.data(), acrossScalar.data(), count, weights.data(), taps);
            expectClose(acrossScalar, across, "horizontal blur");
            // Rows for the vertical pass: the same values shifted by a pixel each.
            std::vector<const float*> rows(static_cast<size_t>(taps));
            for (int k = 0; k < taps; ++k)
                rows[k] = row.data() + k;
            std::vector<float> down(static_cast<size_t>(count)), downScalar(down.size());
            simd::blurColumns(rows.data(), down.data(), count, weights.data(), taps);
            simd::blurColumnsScalar(rows.data(), downScalar.data(), count, weights.data(), taps);
            expectClose(downScalar, down, "vertical blur");
        }
    }
}

// The 8-bit output: the same bytes as the scalar encoding (exactly, both go through the
// same encoder), opaque and translucent rows, straight and premultiplied.
TEST_P(VectorKernelTest, EightBitEncodingEqualsTheScalarLoop)
{
    std::vector<std::vector<float>> rows = testRows();
    // Every code's boundaries: linear values just below and at the first value of each.
    std::vector<float> boundaries;
    const color::Encoder8& encoder = color::encoder8();
    for (int code = 1; code < 256; ++code)
        for (float v : { std::nextafter(encoder.begins[code], 0.0f), encoder.begins[code] })
            boundaries.insert(boundaries.end(), { v, v, v, 1.0f });
    rows.push_back(boundaries);
    for (bool premultiplied : { false, true })
        for (const auto& row : rows) {
            const int count = static_cast<int>(row.size() / 4);
            std::vector<uint8_t> expected(row.size()), actual(row.size());
            simd::encodeRow8Scalar(row.data(), expected.data(), count, premultiplied);
            simd::encodeRow8(row.data(), actual.data(), count, premultiplied);
            for (size_t i = 0; i < row.size(); ++i)
                ASSERT_EQ(expected[i], actual[i]) << "pixel " << i / 4 << " channel " << i % 4 << " of a row of " << count
                                                  << (premultiplied ? ", premultiplied" : "") << ", input " << row[i];
        }
}

// A row split into planes, run through several effects and joined again holds exactly the
// bits the row versions give one after another, the last pixels and every odd value
// included; gains applied while splitting or joining too.
TEST_P(VectorKernelTest, PlanesGiveTheRowsBitsExactly)
{
    const std::vector<float> contrast = toneTable(0.7f), red = toneTable(0.8f), green = toneTable(1.0f), blue = toneTable(1.4f);
    const float* const curves[3] = { red.data(), green.data(), blue.data() };
    const float gains[3] = { 1.8f, 0.9f, 1.25f }, middle[3] = { 0.7f, 1.1f, 0.95f }, last[3] = { 1.05f, 0.6f, 2.5f };
    const simd::VignetteShape lighten { 0.5f, 1.2f, 0.9f, 0.8f, 0.0f, true }, darken { 0.3f, 0.9f, 1.1f, 0.6f, 0.5f, false };
    for (const auto& row : testRows()) {
        const int count = static_cast<int>(row.size() / 4);
        const auto dx = vignetteDistances(count);
        std::vector<float> expected = row;
        simd::scaleRow(expected.data(), count, gains);
        simd::contrastRow(expected.data(), count, contrast.data(), kSteps);
        simd::scaleRow(expected.data(), count, middle);
        simd::vignetteRow(expected.data(), count, dx.data(), 0.3f, darken);
        simd::curvesRow(expected.data(), count, curves, kSteps);
        simd::scaleRow(expected.data(), count, last);
        simd::vignetteRow(expected.data(), count, dx.data(), -0.7f, lighten);

        std::vector<float> store(row.size()), actual(row.size());
        float* const planes[4] = { store.data(), store.data() + count, store.data() + 2 * count, store.data() + 3 * count };
        // The vignette works over rows only: the row is joined for it and split again.
        simd::splitRowScaled(row.data(), count, planes, gains);
        simd::contrastPlanes(planes, count, contrast.data(), kSteps);
        simd::scalePlanes(planes, count, middle);
        simd::joinRow(planes, count, actual.data());
        simd::vignetteRow(actual.data(), count, dx.data(), 0.3f, darken);
        simd::splitRow(actual.data(), count, planes);
        simd::curvesPlanes(planes, count, curves, kSteps);
        simd::joinRowScaled(planes, count, actual.data(), last);
        simd::vignetteRow(actual.data(), count, dx.data(), -0.7f, lighten);
        for (size_t i = 0; i < row.size(); ++i)
            ASSERT_EQ(std::memcmp(&expected[i], &actual[i], sizeof(float)), 0)
                << "pixel " << i / 4 << " channel " << i % 4 << " of a row of " << count << ": " << expected[i] << " against "
                << actual[i] << ", input " << row[i - i % 4] << ", " << row[i - i % 4 + 1] << ", " << row[i - i % 4 + 2];
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, VectorKernelTest, ::testing::ValuesIn(simd::availableTargets()),
                         [](const auto& info) { return solvane_test::rowName(simd::targetName(info.param)); });

} // namespace
