#include "CanvasTestSupport.h"
#include "ReferenceImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace canvastest;

class ImageViewPreview : public CanvasTest {
protected:
    void send(const ui::EventPtr& event) { window->sendEvent(*event); }
    // A render of the region last asked for, at the size the canvas shows it.
    VXImageView::ImageRef renderForLastRequest(gfx::Color color)
    {
        ui::Size v = view->croppedImageSize();
        return VXImage::create(solid(int(v.width), int(v.height), color));
    }
};

TEST_F(ImageViewPreview, AWholeRenderReplacesTheLowResolutionImage)
{
    makeCanvas();
    showImage({ 2400, 1600 }, quarters(240, 160));
    ASSERT_FALSE(delegate->regions.empty());
    EXPECT_TRUE(view->previewLayerHidden());
    view->setPreviewImage(renderForLastRequest(gfx::Color::from255(10, 200, 10)));
    EXPECT_FALSE(view->previewLayerHidden());
    EXPECT_TRUE(view->croppedImageLayer()->isHidden()) << "exactly one of the two pictures shows";
    gfx::Image shot = window->snapshot();
    EXPECT_TRUE(shot.pixel(300, 250).isEqual(gfx::Color::from255(10, 200, 10), 2.0 / 255));

    // A new region hides it again until the next render.
    view->zoomToPercentage(100);
    EXPECT_TRUE(view->previewLayerHidden());
    EXPECT_FALSE(view->croppedImageLayer()->isHidden());
    EXPECT_EQ(view->previewImage(), nullptr);
}

TEST_F(ImageViewPreview, AWholeRenderDuringAPanWaitsForTheDragToEnd)
{
    makeCanvas();
    showImage({ 2400, 1600 }, quarters(240, 160));
    view->zoomToPercentage(100);
    clock->advance(1);
    base::RunLoop::main().runUntilIdle();
    send(ui::Event::mouse(ui::EventType::LeftMouseDown, { 300, 250 }, window));
    ASSERT_TRUE(view->isDragging());
    view->setPreviewImage(renderForLastRequest(gfx::Color::from255(200, 10, 10)));
    EXPECT_TRUE(view->previewLayerHidden());
    EXPECT_NE(view->previewImage(), nullptr);
    size_t requests = delegate->regions.size();
    send(ui::Event::mouse(ui::EventType::LeftMouseUp, { 300, 250 }, window));
    // The region is the one last asked for: the stored render shows, nothing new is asked.
    EXPECT_FALSE(view->previewLayerHidden());
    EXPECT_EQ(delegate->regions.size(), requests);
}

TEST_F(ImageViewPreview, CropModeNeverShowsTheProcessedPreview)
{
    makeCanvas();
    showImage({ 2400, 1600 }, quarters(240, 160));
    view->setMode(VXImageView::ModeCrop);
    view->setPreviewImage(renderForLastRequest(gfx::Color::from255(200, 10, 10)));
    EXPECT_TRUE(view->previewLayerHidden());
    EXPECT_TRUE(view->croppedImageLayer()->isHidden());
}

struct PreviewGeometryCase {
    const char* name;
    ui::Size visible;      // render pixels
    ui::Rect frame;        // points
    bool identity;
    ui::Size scale;
    double contentsScale;
};

class PreviewGeometry : public CanvasTest, public ::testing::WithParamInterface<PreviewGeometryCase> {};

TEST_P(PreviewGeometry, PlacesTheRenderOverTheVisiblePart)
{
    const auto& c = GetParam();
    // A 1000 x 800 point view at backing scale 2 showing the whole picture, no margin.
    makeCanvas({ 1000, 800 }, 2.0);
    showImage(c.visible, quarters(100, 80));
    auto layer = view->croppedImageLayer();
    RunNoAnimationBlock([&] {
        layer->setOTransform(ui::Transform3D::scale(c.frame.width() / c.visible.width, c.frame.height() / c.visible.height, 1));
        layer->setPosition(c.frame.center());
    });
    ASSERT_EQ(layer->overlayerFrame(), c.frame);
    ASSERT_EQ(layer->visibleSize(), c.visible);
    auto preview = ui::Layer::create();
    view->adjustPreviewLayerGeometry(*preview);
    EXPECT_EQ(preview->transform().isIdentity(), c.identity);
    EXPECT_DOUBLE_EQ(preview->transform().m11, c.scale.width);
    EXPECT_DOUBLE_EQ(preview->transform().m22, c.scale.height);
    EXPECT_DOUBLE_EQ(preview->contentsScale(), c.contentsScale);
    EXPECT_TRUE(preview->frame().isEqual(c.frame, 1e-9)) << preview->frame().toString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewGeometry,
                         ::testing::Values(PreviewGeometryCase { "twiceThePointSize", { 2000, 1600 }, { 0, 0, 1000, 800 }, true, { 1, 1 }, 2 },
                                           PreviewGeometryCase { "fewerPixelsThanTheScreen", { 1500, 1000 }, { 0, 0, 1000, 800 }, false, { 2.0 / 3, 0.8 }, 1 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageViewPreview, ANewImageTruncatesItsSizeAndDrawsTilesAtDevicePixels)
{
    makeCanvas({ 600, 500 }, 2.0);
    delegate->picture = quarters(300, 200);
    auto image = VXImage::create(delegate->picture);
    view->configureForImage(image, { 3000.7, 2000.2 }, nullptr, nullptr, true, false);
    auto layer = view->croppedImageLayer();
    EXPECT_EQ(layer->oBounds(), ui::Rect(0, 0, 3000, 2000));
    // Without a low-resolution render the layer drew itself from one tile at the size the
    // picture is shown at in device pixels, not at its 1500-point bounds (3000 pixels).
    EXPECT_EQ(delegate->tiles, 1);
    EXPECT_NEAR(layer->contents().pixelWidth(), view->frameForImageVisiblePart().width() * 2, 1.0);
    EXPECT_LT(layer->contents().pixelWidth(), 3000);
    EXPECT_TRUE(view->isFit());
}

TEST_F(ImageViewPreview, QuickCompareShowsTheUneditedRenderAndReturns)
{
    makeCanvas();
    showImage({ 2400, 1600 }, quarters(240, 160));
    auto edited = renderForLastRequest(gfx::Color::from255(200, 10, 10));
    delegate->original = renderForLastRequest(gfx::Color::from255(10, 10, 200));
    view->setPreviewImage(edited);
    view->setCompareVisible(true);
    EXPECT_EQ(view->previewLayer()->currentImage(), delegate->original);
    view->setCompareVisible(false);
    EXPECT_EQ(view->previewLayer()->currentImage(), edited);
}

TEST_F(ImageViewPreview, TheLensSamplesOnlyOverThePicture)
{
    makeCanvas();
    showImage({ 400, 300 }, quarters(400, 300));
    EXPECT_TRUE(view->lensImageForPoint({ 5, 5 }, { 5, 5 }).isEmpty());
    gfx::Image sample = view->lensImageForPoint(view->frameForImageVisiblePart().center() + ui::Point { 40, 40 }, { 5, 5 });
    ASSERT_EQ(sample.pixelWidth(), 5);
    // Upper right quarter of the picture is green.
    EXPECT_TRUE(sample.pixel(2, 2).isEqual(gfx::Color::from255(0, 200, 0), 3.0 / 255));
}

// Zoomed in, each pixel of the render shows as a hard square: a black/white edge has no
// grey pixel between them.
TEST_F(ImageViewPreview, ABlackWhiteEdgeAt1200PercentShowsNoGreyPixel)
{
    makeCanvas();
    gfx::Image picture(400, 300, gfx::PixelFormat::RGBA8Premultiplied);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixel(x, y, x < 200 ? gfx::Color::black() : gfx::Color(1, 1, 1));
    showImage({ 400, 300 }, picture);
    view->zoomToPercentage(1200);
    clock->advance(1);
    base::RunLoop::main().runUntilIdle();
    ASSERT_DOUBLE_EQ(view->imageScale(), 12);
    // The render the preview controller asks for close up: the region at one pixel per
    // image pixel.
    ui::Rect region = view->croppedImageRegion();
    ui::Size size { std::round(region.width()), std::round(region.height()) };
    view->setPreviewImage(delegate->imageViewTileForRect(*view, region, size, false));
    ASSERT_FALSE(view->previewLayerHidden());

    gfx::Image shot = window->snapshot();
    int grey = 0, black = 0, white = 0;
    for (int x = 0; x < shot.pixelWidth(); ++x) {
        double v = shot.pixel(x, 250).red();
        grey += v > 2.0 / 255 && v < 253.0 / 255;
        black += v <= 2.0 / 255;
        white += v >= 253.0 / 255;
    }
    EXPECT_EQ(grey, 0);
    EXPECT_GT(black, 200);
    EXPECT_GT(white, 200);
}

// The picture's drop shadow on a grey canvas, against a reference checked by eye.
TEST_F(ImageViewPreview, ThePictureCastsASoftShadowDownAndRight)
{
    makeCanvas({ 300, 200 });
    view->viewLayer()->setBackgroundColor(gfx::Color::from255(128, 128, 128));
    showImage({ 400, 300 }, solid(400, 300, gfx::Color::from255(235, 225, 200)));
    view->setPreviewImage(renderForLastRequest(gfx::Color::from255(235, 225, 200)));
    ASSERT_FALSE(view->previewLayerHidden());
    EXPECT_TRUE(solvane_test::matchesReference(window->snapshot(), "Tests/Classes/Preview/References/canvas-shadow.png"));
}

} // namespace
