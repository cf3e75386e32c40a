#include "Image.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

#include "SolvaneScreenSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Without and with a window manager (openbox) on the screen.
class SolvaneExportOnScreen : public SolvaneOnScreen, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (!IsSkipped() && GetParam()) {
            ASSERT_TRUE(startWindowManager());
        }
    }
};

// A photograph stored on its side (EXIF orientation 6) whose JFIF header states 300 pixels
// per inch, exported in the running application with File > Export and Return in the save
// panel: the file holds the picture as the canvas shows it, upright in its pixels with
// orientation 1, at the resolution the photograph states. Upright it is 200 x 250 with a
// red band along its top.
TEST_P(SolvaneExportOnScreen, ExportOfATurnedPhotoIsUprightAtItsStatedResolution)
{
    gfx::Image upright(200, 250, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 200; ++x)
            upright.setPixel(x, y, y < 50 ? gfx::Color(0.85, 0.1, 0.1, 1) : gfx::Color(0.3, 0.4, 0.6, 1));
    const std::string photo = home() + "/turned.jpg";
    {
        // Stored turned back a quarter: orientation 6 turns it upright again.
        gfx::ImageDestinationOptions options;
        options.orientation = 6;
        options.dpi = 300;
        options.quality = 0.95;
        auto destination = gfx::ImageDestination::createWithFile(photo, gfx::ImageType::JPEG);
        destination->addImage(gfx::ImageSource::applyOrientation(upright, 8), options);
        ASSERT_TRUE(destination->finalize()) << destination->errorMessage();
        auto stored = gfx::ImageSource::createWithFile(photo);
        ASSERT_EQ(stored->properties().orientation, 6);
        ASSERT_EQ(stored->properties().pixelWidth, 250);
    }

    const Window window = open(photo, "turned.jpg");
    ASSERT_NE(window, 0u);
    // Under another name (the offered one is the photograph's own), in the first export's
    // format.
    const gfx::Image written = screen().exportAs(window, "upright");
    ASSERT_FALSE(written.isEmpty());
    std::string path;
    for (const auto& file : base::FileManager::contentsOfDirectory(home(), false))
        if (file.rfind("upright.", 0) == 0)
            path = home() + "/" + file;
    auto source = gfx::ImageSource::createWithFile(path);
    ASSERT_TRUE(source) << path;
    EXPECT_EQ(source->properties().orientation, 1);
    EXPECT_NEAR(source->properties().dpiWidth, 300, 0.02);
    EXPECT_NEAR(source->properties().dpiHeight, 300, 0.02);
    // As stored: upright, the red band along the top.
    ASSERT_EQ(written.pixelWidth(), 200);
    ASSERT_EQ(written.pixelHeight(), 250);
    const gfx::Color top = written.pixel(100, 20), bottom = written.pixel(100, 200);
    EXPECT_GT(top.red(), top.blue() + 0.4) << "the top of the file is not the picture's top";
    EXPECT_GT(bottom.blue(), bottom.red() + 0.15);
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Screens, SolvaneExportOnScreen, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Openbox" : "Bare"); });

} // namespace
