// The screen's profile the canvas converts to comes from outside: a usable RGB profile is
// taken, anything else leaves the canvas in sRGB.

#include "Application/UserStories/Preview/Models/VXCanvasColorProfile.h"
#include "ImageIO/ColorSpace.h"
#include "Pipeline/VXRenderer.h"

#include <gtest/gtest.h>

namespace {

TEST(CanvasColorProfile, UsableProfilesAreTakenAndAnythingElseLeavesSRGB)
{
    const auto p3 = gfx::ColorSpace::named(gfx::ColorSpace::Name::DisplayP3)->iccProfileData();
    EXPECT_TRUE(VXCanvasColorProfile::useScreenProfile(p3));
    ASSERT_TRUE(vxcore::displayColorSpace());
    EXPECT_TRUE(vxcore::displayColorSpace()->isEquivalentTo(*gfx::ColorSpace::named(gfx::ColorSpace::Name::DisplayP3)));

    std::vector<uint8_t> cut(p3.begin(), p3.begin() + std::ptrdiff_t(p3.size() / 2));
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    std::vector<uint8_t> header = p3;
    header[16] = 'G'; header[17] = 'R'; header[18] = 'A'; header[19] = 'Y'; // not an RGB profile any more
    for (const auto& bad : { cut, noise, header }) {
        EXPECT_TRUE(VXCanvasColorProfile::useScreenProfile(p3));
        EXPECT_FALSE(VXCanvasColorProfile::useScreenProfile(bad));
        EXPECT_FALSE(vxcore::displayColorSpace()) << "a refused profile leaves the canvas in sRGB";
    }
    EXPECT_FALSE(VXCanvasColorProfile::useScreenProfile({}));
    EXPECT_FALSE(vxcore::displayColorSpace());
}

} // namespace
