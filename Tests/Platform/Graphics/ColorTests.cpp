#include "Color.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(Color, HexStrings)
{
    EXPECT_EQ(gfx::Color::fromHexString("#FF8000"), gfx::Color::from255(255, 128, 0));
    EXPECT_EQ(gfx::Color::fromHexString("ff800080"), gfx::Color::from255(255, 128, 0, 128));
    EXPECT_EQ(gfx::Color::fromHexString("#f80"), gfx::Color::from255(255, 136, 0));
    EXPECT_EQ(gfx::Color::fromHexString("#f808"), gfx::Color::from255(255, 136, 0, 136));
    for (const char* bad : { "", "#", "#12345", "#GG0000", "12 345", "#1234567890" })
        EXPECT_EQ(gfx::Color::fromHexString(bad), std::nullopt) << bad;
    EXPECT_EQ(gfx::Color(1, 0.5, 0, 0.25).hexString(), "#FF800040");
}

TEST(Color, InterpolationAndTags)
{
    const gfx::Color a(0, 0, 0, 0), b(1, 0.5, 0.2, 1);
    EXPECT_TRUE(a.interpolated(b, 0.5).isEqual(gfx::Color(0.5, 0.25, 0.1, 0.5), 1e-12));
    EXPECT_EQ(a.interpolated(b, 1), b);
    const gfx::Color calibrated = gfx::Color::fromCalibratedRGBA(0.1, 0.2, 0.3);
    EXPECT_EQ(calibrated.space(), gfx::Color::Space::Calibrated);
    EXPECT_NE(calibrated, gfx::Color::fromDeviceRGBA(0.1, 0.2, 0.3));
    EXPECT_TRUE(calibrated.isEqual(gfx::Color::fromDeviceRGBA(0.1, 0.2, 0.3)));
    EXPECT_EQ(calibrated.withAlpha(0.5).alpha(), 0.5);
    EXPECT_EQ(calibrated.withAlpha(0.5).space(), gfx::Color::Space::Calibrated);
}
