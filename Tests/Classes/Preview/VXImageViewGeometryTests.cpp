#include "CanvasTestSupport.h"
#include "ImageIO/ImageSource.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace canvastest;

// Where a stored pixel corner shows for each EXIF orientation: stored (u, v) in unit, y-down
// picture coordinates to shown (u, v), as the EXIF standard defines the eight cases.
ui::Point shownCorner(int orientation, ui::Point s)
{
    double u = s.x, v = s.y;
    switch (orientation) {
    case 2: return { 1 - u, v };
    case 3: return { 1 - u, 1 - v };
    case 4: return { u, 1 - v };
    case 5: return { v, u };
    case 6: return { 1 - v, u };
    case 7: return { 1 - v, 1 - u };
    case 8: return { v, 1 - u };
    default: return { u, v };
    }
}

struct OrientationCase {
    int orientation;
    double backingScale;
};

class ImageViewOrientation : public CanvasTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(ImageViewOrientation, ImageCornersLandOnTheirViewCornersAndPointsRoundTrip)
{
    const auto& c = GetParam();
    makeCanvas({ 600, 500 }, c.backingScale);
    view->setOrientation(c.orientation);
    const ui::Size stored { 400, 300 };
    showImage(stored, quarters(400, 300));
    ui::Rect shown = view->frameForImageVisiblePart();
    bool quarterTurn = c.orientation >= 5 && c.orientation <= 8;
    // Fitted upright: the shown frame has the upright aspect ratio.
    double aspect = quarterTurn ? 300.0 / 400 : 400.0 / 300;
    EXPECT_NEAR(shown.width() / shown.height(), aspect, 0.01);

    for (ui::Point unit : { ui::Point { 0, 0 }, ui::Point { 1, 0 }, ui::Point { 0, 1 }, ui::Point { 1, 1 } }) {
        // Image coordinates are y-up pixels of the stored picture.
        ui::Point pixel { unit.x * stored.width, (1 - unit.y) * stored.height };
        ui::Point shownUnit = shownCorner(c.orientation, unit);
        ui::Point expected { shown.x() + shownUnit.x * shown.width(), shown.maxY() - shownUnit.y * shown.height() };
        ui::Point inView = view->transformPointFromImageCoordinateSystem(pixel);
        EXPECT_TRUE(inView.isEqual(expected, 1.0)) << "corner " << unit.toString() << " at " << inView.toString()
                                                   << ", expected " << expected.toString();
        EXPECT_TRUE(view->transformPointToImageCoordinateSystem(inView).isEqual(pixel, 1e-6));
    }
    ui::Point inside { 123.25, 77.5 };
    EXPECT_TRUE(view->transformPointToImageCoordinateSystem(view->transformPointFromImageCoordinateSystem(inside)).isEqual(inside, 1e-6));
}

std::vector<OrientationCase> orientationCases()
{
    std::vector<OrientationCase> cases;
    for (double scale : { 1.0, 2.0 })
        for (int o = 1; o <= 8; ++o)
            cases.push_back({ o, scale });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllOrientations, ImageViewOrientation, ::testing::ValuesIn(orientationCases()),
                         [](const auto& info) {
                             return "orientation" + std::to_string(info.param.orientation) + "_scale"
                                 + std::to_string(int(info.param.backingScale));
                         });

class ImageViewGeometry : public CanvasTest {};

TEST_F(ImageViewGeometry, AnInvalidOrientationShowsTheImageUnturned)
{
    makeCanvas();
    view->setOrientation(9);
    EXPECT_TRUE(view->rotatingLayer()->transform().isIdentity());
    EXPECT_EQ(view->rotatingLayer()->bounds().size, ui::Size(600, 500));
    view->setOrientation(6);
    EXPECT_EQ(view->rotatingLayer()->bounds().size, ui::Size(500, 600));
}

TEST_F(ImageViewGeometry, ImagesAboveTheLayerCapKeepExactConversions)
{
    makeCanvas({ 800, 600 }, 2.0);
    showImage({ 6000, 4000 }, quarters(300, 200));
    auto layer = view->croppedImageLayer();
    EXPECT_EQ(layer->bounds().size, ui::Size(1500, 1000));
    EXPECT_EQ(layer->oBounds().size, ui::Size(6000, 4000));
    ui::Rect shown = view->frameForImageVisiblePart();
    EXPECT_TRUE(view->transformPointFromImageCoordinateSystem({ 6000, 4000 }).isEqual({ shown.maxX(), shown.maxY() }, 1.0));
    for (ui::Point p : { ui::Point { 0, 0 }, ui::Point { 5999, 1 }, ui::Point { 3141.5, 2718.25 } })
        EXPECT_TRUE(view->transformPointToImageCoordinateSystem(view->transformPointFromImageCoordinateSystem(p)).isEqual(p, 1e-6));
    // Fitted with 40-point margins at backing scale 2 (2 device pixels a point).
    EXPECT_DOUBLE_EQ(view->imageScale(), std::min((800.0 - 80) / 6000, (600.0 - 80) / 4000) * 2);
}

TEST_F(ImageViewGeometry, ACropOffsetMovesImagePointsByTheCropOrigin)
{
    makeCanvas();
    auto crop = std::make_shared<VXNCropDescription>();
    crop->setCropRect(ui::Rect(100, 50, 200, 150));
    crop->setImageSize({ 400, 300 });
    auto image = VXImage::create(quarters(200, 150));
    view->configureForImage(image, { 200, 150 }, image, crop, true, false);
    ui::Point overCropped = view->transformPointFromCroppedImageCoordinateSystem({ 10, 10 });
    EXPECT_TRUE(view->transformPointToImageCoordinateSystem(overCropped).isEqual({ 110, 60 }, 1e-6));
    EXPECT_TRUE(view->transformPointFromImageCoordinateSystem({ 110, 60 }).isEqual(overCropped, 1e-6));
}

TEST_F(ImageViewGeometry, AFittedImageStaysFittedThroughAResize)
{
    makeCanvas();
    showImage({ 400, 300 }, quarters(400, 300));
    ASSERT_TRUE(view->isFit());
    window->setContentSize({ 900, 700 });
    view->setFrame(ui::Rect(0, 0, 900, 700));
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(view->isFit());
    EXPECT_DOUBLE_EQ(view->imageScale(), std::min((900.0 - 80) / 400, (700.0 - 80) / 300));
    EXPECT_TRUE(view->frameForImageVisiblePart().center().isEqual({ 450, 350 }, 1.0));
}

TEST_F(ImageViewGeometry, AMoveToADenserScreenKeepsThePictureAndAsksForMorePixels)
{
    makeCanvas();
    showImage({ 2400, 1600 }, quarters(240, 160));
    ui::Rect shown = view->frameForImageVisiblePart();
    double scale = view->imageScale();
    delegate->regions.clear();
    window->setBackingScaleFactor(2.0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(view->frameForImageVisiblePart().isEqual(shown, 1e-9));
    EXPECT_DOUBLE_EQ(view->imageScale(), 2 * scale);
    ASSERT_FALSE(delegate->regions.empty());
    EXPECT_DOUBLE_EQ(delegate->regions.back().scale, 2 * scale);
    EXPECT_DOUBLE_EQ(view->croppedImageSize().width, 2 * std::round(shown.width()));
}

TEST_F(ImageViewGeometry, EnteringFullScreenKeepsTheVisibleCentreUnderTheAnchor)
{
    makeCanvas();
    showImage({ 2400, 1600 }, quarters(240, 160));
    view->zoomToPercentage(100);
    clock->advance(1);
    base::RunLoop::main().runUntilIdle();
    ui::Rect frame = view->croppedImageLayer()->frame();
    ui::Point centreBefore = view->transformPointToImageCoordinateSystem(view->bounds().center());
    base::NotificationCenter::defaultCenter().post(ui::WindowWillEnterFullScreenNotification, window);
    EXPECT_TRUE(view->croppedImageLayer()->frame().isEqual(frame, 1e-6)) << "nothing moves on screen";
    ui::Point anchor = view->croppedImageLayer()->anchorPoint();
    ui::Point anchorPixel { anchor.x * 2400, anchor.y * 1600 };
    EXPECT_TRUE(anchorPixel.isEqual(centreBefore, 1e-6)) << anchorPixel.toString() << " vs " << centreBefore.toString();
}

// Fraction of pixels whose channels differ by more than a few levels.
double differingFraction(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x)
            differing += !a.pixel(x, y).isEqual(b.pixel(x, y), 6.0 / 255);
    }
    return double(differing) / (a.pixelWidth() * a.pixelHeight());
}

TEST_F(ImageViewGeometry, APortraitStoredTurnedShowsUpright)
{
    makeCanvas({ 320, 320 });
    window->setBackgroundColor(gfx::Color::from255(60, 60, 60));
    auto source = gfx::ImageSource::createWithFile(testpaths::testdata("orientation/portrait_6.jpg"));
    ASSERT_EQ(source->properties().orientation, 6);
    gfx::Image stored = source->createImage();
    ASSERT_FALSE(stored.isEmpty());
    // Stored on its side: wider than high.
    ASSERT_GT(stored.pixelWidth(), stored.pixelHeight());
    view->setOrientation(6);
    showImage({ double(stored.pixelWidth()), double(stored.pixelHeight()) }, stored);
    gfx::Image shot = window->snapshot();

    // Upright is what the decoder gives when it turns the pixels itself.
    gfx::ImageDecodeOptions upright;
    upright.applyOrientation = true;
    gfx::Image expectedPicture = source->createImage(upright);
    ui::Rect shown = view->frameForImageVisiblePart();
    EXPECT_NEAR(shown.width() / shown.height(), double(expectedPicture.pixelWidth()) / expectedPicture.pixelHeight(), 0.02);

    const std::string reference = testpaths::source("Tests/Classes/Preview/References/portrait_6-upright.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    EXPECT_LT(differingFraction(shot, expected), 0.01);
}

} // namespace
