#include "ImageSet.h"

#include "RowName.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    std::vector<double> scales; // the representations' backing scales, in order
    double asked;
    double chosen; // 0: none
};

class ImageSetScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The drawing chosen for a scale is the least sharp one that is sharp enough, else the
// sharpest there is.
TEST_P(ImageSetScaleTest, ChoosesTheRepresentationForTheScale)
{
    gfx::ImageSet set;
    for (double scale : GetParam().scales)
        set.addRepresentation(gfx::Image(int(10 * scale), int(4 * scale), gfx::PixelFormat::RGBA8Premultiplied, scale));
    const gfx::Image chosen = set.representationForScale(GetParam().asked);
    if (GetParam().chosen == 0) {
        EXPECT_TRUE(chosen.isEmpty());
        return;
    }
    EXPECT_EQ(chosen.backingScale(), GetParam().chosen);
    EXPECT_DOUBLE_EQ(chosen.size().width, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ImageSetScaleTest,
    ::testing::Values(ScaleCase { { 1, 2 }, 1, 1 }, ScaleCase { { 2, 1 }, 1, 1 }, ScaleCase { { 1, 2 }, 2, 2 },
                      ScaleCase { { 1, 2 }, 3, 2 }, ScaleCase { { 2 }, 1, 2 }, ScaleCase { { 1, 3, 2 }, 1.5, 2 },
                      ScaleCase { {}, 1, 0 }),
    [](const auto& info) {
        std::string name = "from";
        for (double scale : info.param.scales)
            name += "_" + solvane_test::rowName(scale);
        return name + "_" + solvane_test::rowName("at", info.param.asked);
    });

TEST(ImageSet, RemovingARepresentationKeepsTheOthersInOrder)
{
    gfx::ImageSet set({ gfx::Image(10, 4, gfx::PixelFormat::RGBA8Premultiplied, 1),
                        gfx::Image(20, 8, gfx::PixelFormat::RGBA8Premultiplied, 2),
                        gfx::Image(30, 12, gfx::PixelFormat::RGBA8Premultiplied, 3), gfx::Image() });
    ASSERT_EQ(set.representations().size(), 3u); // an empty image is no representation
    set.removeRepresentation(1);
    set.removeRepresentation(7); // out of range: nothing
    ASSERT_EQ(set.representations().size(), 2u);
    EXPECT_EQ(set.representations()[0].backingScale(), 1);
    EXPECT_EQ(set.representations()[1].backingScale(), 3);
}

} // namespace
