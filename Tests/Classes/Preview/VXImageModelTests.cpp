#include "Application/UserStories/Preview/Models/VXImageModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CapCase {
    std::string name;
    gfx::Size in;
    gfx::Size out;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class ImageSizeCapTest : public ::testing::TestWithParam<CapCase> {
};

TEST_P(ImageSizeCapTest, WeakGraphicsCapTheSizeAtFourMillionPixels)
{
    gfx::Size capped = VXImageModel::fittingSizeForSize(GetParam().in, true);
    EXPECT_DOUBLE_EQ(capped.width, GetParam().out.width);
    EXPECT_DOUBLE_EQ(capped.height, GetParam().out.height);
    // Other graphics never cap.
    gfx::Size kept = VXImageModel::fittingSizeForSize(GetParam().in, false);
    EXPECT_DOUBLE_EQ(kept.width, GetParam().in.width);
    EXPECT_DOUBLE_EQ(kept.height, GetParam().in.height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSizeCapTest,
                         ::testing::Values(CapCase { "exactlyFourMillion", { 2000, 2000 }, { 2000, 2000 } },
                                           CapCase { "onePixelColumnOver", { 2001, 2000 }, { 2000, 1999 } },
                                           CapCase { "fourByThree", { 4000, 3000 }, { 2309, 1732 } },
                                           CapCase { "threeByTwo", { 6000, 4000 }, { 2449, 1633 } },
                                           CapCase { "square", { 3000, 3000 }, { 2000, 2000 } },
                                           CapCase { "fractionJudgedByWholeParts", { 2000.9, 2000.9 }, { 2000.9, 2000.9 } }),
                         [](const ::testing::TestParamInfo<CapCase>& info) { return info.param.name; });

TEST(ImageSizeCap, OnlyMachinesWithNothingButTheWeakFamilyAreCapped)
{
    EXPECT_TRUE(VXImageModel::shouldFitSizeForModels({ "Intel HD Graphics 3000" }));
    EXPECT_TRUE(VXImageModel::shouldFitSizeForModels({ "Intel HD Graphics 3900", "Intel HD Graphics 3000" }));
    EXPECT_TRUE(VXImageModel::shouldFitSizeForModels({}));
    EXPECT_FALSE(VXImageModel::shouldFitSizeForModels({ "Intel HD Graphics 3000", "Radeon Pro 560" }));
    EXPECT_FALSE(VXImageModel::shouldFitSizeForModels({ "Intel HD Graphics 4000" }));
}

} // namespace
