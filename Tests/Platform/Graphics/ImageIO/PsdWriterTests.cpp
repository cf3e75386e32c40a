#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/ColorSpace.h"
#include "RowName.h"
#include "Task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

namespace {

// A picture with long equal runs (left), noise (right) and, when asked, alpha by row.
gfx::Image testPicture(gfx::PixelFormat format, bool alpha)
{
    const int w = 301, h = 40;
    gfx::Image image(w, h, format);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = alpha ? std::min(1.0, 0.2 + y / 40.0) : 1.0;
            if (x < 150)
                image.setPixel(x, y, gfx::Color(0.25, 0.5, 0.75, a));
            else
                image.setPixel(x, y, gfx::Color((rng() % 256) / 255.0, (rng() % 256) / 255.0, x / 300.0, a));
        }
    return image;
}

struct PsdCase {
    const char* name;
    gfx::PixelFormat format;
    int bits;
    bool alpha;
};

class PsdWriter : public ::testing::TestWithParam<PsdCase> { };

// ImageMagick reads the flat document back with the same pixels, depth and profile.
TEST_P(PsdWriter, ReadsBackElsewhereWithItsPixels)
{
    const PsdCase& c = GetParam();
    std::string folder = base::FileManager::makeTemporaryDirectory("solvane-psd-");
    const std::string psd = folder + "/test.psd", png = folder + "/back.png";
    gfx::Image picture = testPicture(c.format, c.alpha);
    auto destination = gfx::ImageDestination::createWithFile(psd, gfx::ImageType::Photoshop);
    ASSERT_TRUE(destination);
    gfx::ImageDestinationOptions options;
    options.bitsPerSample = c.bits;
    options.iccProfile = gfx::ColorSpace::named(gfx::ColorSpace::Name::AdobeRGB1998)->iccProfileData();
    destination->addImage(picture, options);
    ASSERT_TRUE(destination->finalize()) << destination->errorMessage();

    auto info = base::Task::capture({ "identify", "-verbose", psd });
    ASSERT_TRUE(info.succeeded()) << info.standardError;
    EXPECT_NE(info.standardOutput.find("Geometry: 301x40"), std::string::npos);
    EXPECT_NE(info.standardOutput.find("Depth: " + std::to_string(c.bits) + "-bit"), std::string::npos);
    EXPECT_NE(info.standardOutput.find("Adobe"), std::string::npos);

    ASSERT_TRUE(base::Task::capture({ "convert", psd + "[0]", "-depth", "16", "-strip", png }).succeeded());
    gfx::Image back = gfx::Image::readPNG(png);
    ASSERT_EQ(back.pixelWidth(), 301);
    ASSERT_EQ(back.pixelHeight(), 40);
    double worst = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 301; ++x) {
            gfx::Color p = picture.pixel(x, y), q = back.pixel(x, y);
            // The colours are straight: they stand as written whatever the alpha.
            worst = std::max({ worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                               std::abs(p.blue() - q.blue()) });
        }
    EXPECT_LE(worst, 1.0 / 255);
    // The alpha travels as the document's fourth channel.
    std::ifstream file(psd, std::ios::binary);
    unsigned char header[14] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(header[12] * 256 + header[13], c.alpha ? 4 : 3);
    base::FileManager::removeItem(folder);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PsdWriter,
                         ::testing::Values(PsdCase { "rgb8", gfx::PixelFormat::RGBA8, 8, false },
                                           PsdCase { "rgba8", gfx::PixelFormat::RGBA8, 8, true },
                                           PsdCase { "rgb16", gfx::PixelFormat::RGBA16, 16, false },
                                           PsdCase { "rgba16", gfx::PixelFormat::RGBA16, 16, true }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace
