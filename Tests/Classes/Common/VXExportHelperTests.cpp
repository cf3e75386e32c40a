#include "Common/VXExportHelper.h"

#include "RowName.h"

#include <gtest/gtest.h>

namespace {

struct ExportSizeCase {
    const char* name;
    gfx::Size original;
    gfx::Size constraint;
    int resizeType;
    bool doNotEnlarge;
    gfx::Size expected;
};

void PrintTo(const ExportSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExportSize : public ::testing::TestWithParam<ExportSizeCase> {};

TEST_P(ExportSize, FollowsTheResizeRules)
{
    const auto& c = GetParam();
    EXPECT_EQ(VXExportHelper::imageSizeFromOriginalSize(c.original, c.constraint, c.resizeType, c.doNotEnlarge),
              c.expected)
        << c.name;
}

// Types: 0 original, 1 long side, 2 short side, 3 fit in box. Types 1 and 2 read the
// constraint's height.
INSTANTIATE_TEST_SUITE_P(Table, ExportSize, ::testing::Values(
    // Fit in box, whatever the box's orientation.
    ExportSizeCase { "box landscape in portrait box", { 6000, 4000 }, { 1000, 2000 }, 3, false, { 1500, 1000 } },
    ExportSizeCase { "box portrait in portrait box", { 4000, 6000 }, { 1000, 2000 }, 3, false, { 1000, 1500 } },
    ExportSizeCase { "box long side beyond box, rounded down", { 6000, 1000 }, { 2000, 1000 }, 3, false, { 2000, 333 } },
    ExportSizeCase { "box sides capped at 15000", { 6000, 4000 }, { 20000, 30000 }, 3, false, { 15000, 10000 } },
    ExportSizeCase { "box no enlarging", { 600, 400 }, { 1000, 2000 }, 3, true, { 600, 400 } },
    // Long side.
    ExportSizeCase { "long side portrait", { 4000, 6000 }, { 0, 3000 }, 1, false, { 2000, 3000 } },
    ExportSizeCase { "long side landscape", { 6000, 4000 }, { 0, 3000 }, 1, false, { 3000, 2000 } },
    ExportSizeCase { "long side no enlarging", { 1000, 1500 }, { 0, 3000 }, 1, true, { 1000, 1500 } },
    ExportSizeCase { "long side enlarging allowed", { 1000, 1500 }, { 0, 3000 }, 1, false, { 2000, 3000 } },
    ExportSizeCase { "long side length capped", { 30000, 20000 }, { 0, 20000 }, 1, false, { 15000, 10000 } },
    ExportSizeCase { "long side smaller is kept", { 4000, 6000 }, { 0, 3000 }, 1, true, { 2000, 3000 } },
    // Short side.
    ExportSizeCase { "short side landscape beyond cap", { 20000, 1000 }, { 0, 3000 }, 2, false, { 15000, 750 } },
    ExportSizeCase { "short side portrait beyond cap", { 1000, 20000 }, { 0, 3000 }, 2, false, { 750, 15000 } },
    ExportSizeCase { "short side square", { 4000, 4000 }, { 0, 1000 }, 2, false, { 1000, 1000 } },
    ExportSizeCase { "short side landscape", { 6000, 4000 }, { 0, 1000 }, 2, false, { 1500, 1000 } },
    // Original size: rounded down, the flag not applied; unknown types act alike.
    ExportSizeCase { "original rounded down", { 1234.7, 800.2 }, { 100, 100 }, 0, true, { 1234, 800 } },
    ExportSizeCase { "unknown type", { 6000, 4000 }, { 100, 100 }, 7, false, { 6000, 4000 } },
    // No area: nothing to scale.
    ExportSizeCase { "empty original", { 0, 100 }, { 0, 3000 }, 1, false, { 0, 100 } }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(ExportSizeNoEnlarging, KeepsTheOriginalWidthExactly)
{
    // The scale back must land on W itself, not one pixel short after rounding down.
    for (double width = 1; width <= 600; width += 1) {
        auto size = VXExportHelper::imageSizeFromOriginalSize({ width, width * 3 }, { 0, 10000 }, 1, true);
        ASSERT_EQ(size.width, width);
        ASSERT_EQ(size.height, width * 3);
    }
}

} // namespace
