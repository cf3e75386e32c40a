// The vectorised pixel loops against their scalar twins, on every instruction set this
// processor runs, over rows that hold ordinary colours, black, white, values past white,
// negative values, NaN and infinities, and row lengths that leave a scalar tail.

#include "Pipeline/VXVectorKernels.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace vxcore;

namespace {

constexpr int kSteps = 4096;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A rising tone curve over (i / steps)^2 like the ones the effects build.
std::vector<float> toneTable(float gamma)
{
    std::vector<float> table(kSteps + 2);
    for (int i = 0; i <= kSteps + 1; ++i) {
        const float s = std::min(1.0f, static_cast<float>(i) / kSteps);
        table[i] = std::pow(s * s, gamma);
    }
    return table;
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

// Equal within 1/255, or both the same non-finite value (any NaN matches any NaN).
::testing::AssertionResult close(float expected, float actual)
{
    if (std::isnan(expected) && std::isnan(actual))
        return ::testing::AssertionSuccess();
    if (std::isinf(expected) || std::isinf(actual)) {
        if (expected == actual)
            return ::testing::AssertionSuccess();
    } else if (std::abs(expected - actual) <= 1.0f / 255) {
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

INSTANTIATE_TEST_SUITE_P(Targets, VectorKernelTest, ::testing::ValuesIn(simd::availableTargets()),
                         [](const auto& info) { return solvane_test::rowName(simd::targetName(info.param)); });

} // namespace
