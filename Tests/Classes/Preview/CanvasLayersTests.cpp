#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer.h"

#include "CanvasTestSupport.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using canvastest::solid;

// --- Restricted bounds

struct BoundsCase {
    const char* name;
    ui::Size original;
    ui::Size real;
    double upX, upY;
};

class RestrictedBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(RestrictedBounds, CapsTheRealBoundsAndScalesBackUp)
{
    const auto& c = GetParam();
    VXRestrictedBoundsLayer layer;
    layer.setOBounds(ui::Rect({ 0, 0 }, c.original));
    EXPECT_EQ(layer.bounds().size, c.real);
    layer.setOTransform(ui::Transform3D::identity());
    EXPECT_DOUBLE_EQ(layer.transform().m11, c.upX);
    EXPECT_DOUBLE_EQ(layer.transform().m22, c.upY);
    // A point of the layer maps to the image pixel it stands for, and back.
    ui::Point far { c.real.width, c.real.height };
    EXPECT_TRUE(layer.convertPointToOriginal(far).isEqual({ c.original.width, c.original.height }));
    EXPECT_TRUE(layer.convertPointFromOriginal(layer.convertPointToOriginal({ 3, 2 })).isEqual({ 3, 2 }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestrictedBounds,
                         ::testing::Values(BoundsCase { "landscape_6000x4000", { 6000, 4000 }, { 1500, 1000 }, 4, 4 },
                                           BoundsCase { "portrait_4000x6000", { 4000, 6000 }, { 1000, 1500 }, 4, 4 },
                                           BoundsCase { "small_1000x800", { 1000, 800 }, { 1000, 800 }, 1, 1 },
                                           BoundsCase { "strip_3001x10", { 3001, 10 }, { 1500, 5 }, 3001.0 / 1500, 2 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestrictedBoundsLayer, RepeatedValuesChangeNothingAndUnsizedLayersPassTransformsThrough)
{
    VXRestrictedBoundsLayer layer;
    auto scale = ui::Transform3D::scale(2, 2, 1);
    EXPECT_EQ(layer.adaptTransform(scale), scale);
    layer.setOBounds(ui::Rect(0, 0, 3000, 3000));
    layer.setOTransform(scale);
    EXPECT_DOUBLE_EQ(layer.transform().m11, 4);
    // Another change of the real transform is not undone by setting the same values again.
    layer.setTransform(ui::Transform3D::identity());
    layer.setOBounds(ui::Rect(0, 0, 3000, 3000));
    layer.setOTransform(scale);
    EXPECT_TRUE(layer.transform().isIdentity());
}

// --- Cropped image layer: movement limits and render sizes

class CroppedLayerGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        view->setBounds(ui::Rect(0, 0, 1000, 800));
        rotating->setBounds(ui::Rect(0, 0, 1000, 800));
        rotating->setPosition({ 500, 400 });
        view->addSublayer(rotating);
        rotating->addSublayer(layer);
    }

    // The layer as a frame of the given rectangle (points in the rotating layer) showing
    // an image of pixels size.
    void place(ui::Rect frame, ui::Size pixels)
    {
        layer->setOBounds(ui::Rect({ 0, 0 }, pixels));
        layer->setOTransform(ui::Transform3D::scale(frame.width() / pixels.width, frame.height() / pixels.height, 1));
        layer->setAnchorPoint({ 0.5, 0.5 });
        layer->setPosition(frame.center());
    }

    ui::LayerPtr view = ui::Layer::create();
    ui::LayerPtr rotating = ui::Layer::create();
    std::shared_ptr<VXCroppedImageLayer> layer = std::make_shared<VXCroppedImageLayer>();
};

TEST_F(CroppedLayerGeometry, OffsetsKeepLargeImagesAtMostFortyPointsInAndCentreSmallOnes)
{
    EXPECT_DOUBLE_EQ(layer->offsetForFrame(ui::Rect(100, 0, 2000, 900)).x, -60);
    EXPECT_DOUBLE_EQ(layer->offsetForFrame(ui::Rect(-1200, 0, 2000, 900)).x, 160);
    EXPECT_DOUBLE_EQ(layer->offsetForFrame(ui::Rect(-50, 0, 2000, 900)).x, 0);
    EXPECT_DOUBLE_EQ(layer->offsetForFrame(ui::Rect(30, 0, 600, 900)).x, 200 - 30);
    EXPECT_DOUBLE_EQ(layer->offsetForFrame(ui::Rect(0, 10, 2000, 300)).y, 250 - 10);
}

TEST_F(CroppedLayerGeometry, AnImageInsideTheViewShowsWholeAndCannotMove)
{
    place(ui::Rect(100, 100, 600, 400), { 1200, 800 });
    EXPECT_EQ(layer->visibleRegion(), ui::Rect(0, 0, 1200, 800));
    EXPECT_FALSE(layer->isImageMoveable());
    EXPECT_EQ(layer->overlayerFrame(), ui::Rect(100, 100, 600, 400));
}

TEST_F(CroppedLayerGeometry, ALargerImageMovesOnlyTowardsItsHiddenParts)
{
    // Left edge 40 points in, right part hidden beyond the view.
    place(ui::Rect(40, 0, 2000, 800), { 2000, 800 });
    EXPECT_TRUE(layer->canMoveInOffsetDirection({ -1, 0 }));
    EXPECT_TRUE(layer->canMoveInOffsetDirection({ 1, 0 }));
    place(ui::Rect(41, 0, 2000, 800), { 2000, 800 });
    EXPECT_FALSE(layer->canMoveInOffsetDirection({ 1, 0 }));
    // Dragging far right stops with the left edge 40 points in.
    layer->updatePosition({ layer->position().x + 5000, layer->position().y });
    EXPECT_DOUBLE_EQ(layer->frame().x(), 40);
    // The visible region is the part in the view, in image pixels.
    EXPECT_TRUE(layer->visibleRegion().isEqual(ui::Rect(0, 0, 960, 800)));
}

TEST_F(CroppedLayerGeometry, RenderSizeNeverExceedsTheImagePixelsItShows)
{
    view->setContentsScale(2);
    // 1000 x 800 points over 500 x 400 pixels: 500 x 400 render pixels, each shown 4 device pixels wide.
    place(ui::Rect(0, 0, 1000, 800), { 500, 400 });
    EXPECT_EQ(layer->visibleSize(), ui::Size(500, 400));
    EXPECT_DOUBLE_EQ(layer->visibleSizeScale(), 4);
    place(ui::Rect(0, 0, 1000, 800), { 3000, 2400 });
    EXPECT_EQ(layer->visibleSize(), ui::Size(2000, 1600));
    EXPECT_DOUBLE_EQ(layer->visibleSizeScale(), 1);
}

TEST_F(CroppedLayerGeometry, StoredParametersReportChangesUntilUpdated)
{
    place(ui::Rect(100, 100, 600, 400), { 1200, 800 });
    layer->resetPreviuosParameters();
    EXPECT_FALSE(layer->isParametersNotChange());
    layer->updatePreviuosParameters();
    EXPECT_TRUE(layer->isParametersNotChange());
    layer->setPosition({ layer->position().x + 1, layer->position().y });
    EXPECT_FALSE(layer->isParametersNotChange());
}

// --- Original image layer

TEST(OriginalImageLayer, FitsWithAFortyPointMarginAndCentresTheCropUnderTheFrame)
{
    auto rotating = ui::Layer::create();
    rotating->setBounds(ui::Rect(0, 0, 1080, 880));
    auto layer = std::make_shared<VXOriginalImageLayer>();
    EXPECT_EQ(layer->fitScale(), 0);
    rotating->addSublayer(layer);
    layer->setOBounds(ui::Rect(0, 0, 4000, 2000));
    EXPECT_DOUBLE_EQ(layer->fitScale(), 0.25);
    EXPECT_EQ(layer->minCropSize(), ui::Size(50, 50));

    VXCropLayer crop;
    layer->setPosition({ 10, 10 });
    layer->validatePositioningWithCropLayer(crop);
    EXPECT_EQ(layer->position(), ui::Point(10, 10)) << "no contents: nothing moves";

    layer->setContents(solid(4, 2, gfx::Color::from255(255, 255, 255)));
    crop.setRelativeRect(ui::Rect(0.5, 0, 0.5, 1)); // the right half
    layer->validatePositioningWithCropLayer(crop);
    // The centre of the right half sits at the centre of the rotating layer, at the fit scale.
    ui::Point cropCentre = layer->convertPointToLayer(layer->convertPointFromOriginal({ 3000, 1000 }), rotating.get());
    EXPECT_TRUE(cropCentre.isEqual({ 540, 440 }, 1e-6)) << cropCentre.toString();
    EXPECT_TRUE(layer->frame().size.isEqual({ 1000, 500 }, 1e-6));
}

// --- Preview layer

int changedPixels(const gfx::Image& before, const gfx::Image& after, gfx::IntRect* box)
{
    int changed = 0;
    int x0 = after.pixelWidth(), y0 = after.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < after.pixelHeight(); ++y) {
        for (int x = 0; x < after.pixelWidth(); ++x) {
            if (!before.pixel(x, y).isEqual(after.pixel(x, y), 1.0 / 255)) {
                ++changed;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    if (box)
        *box = { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
    return changed;
}

class PreviewLayerTest : public UITestEnvironment {};

TEST_F(PreviewLayerTest, APartialRenderRedrawsOnlyItsScaledRectangle)
{
    VXPreviewLayer layer;
    layer.setBounds(ui::Rect(0, 0, 1000, 500));
    layer.updateWithImage(VXImage::create(solid(2000, 1000, gfx::Color::from255(40, 40, 40))), ui::Rect());
    gfx::Image before = layer.contents();
    ASSERT_EQ(before.pixelWidth(), 1000);

    int draws = 0;
    layer.onDidChange = [&](ui::Layer&, const std::string& key) { draws += key == "contents"; };
    layer.updateWithImage(VXImage::create(solid(400, 200, gfx::Color::from255(250, 250, 250))), ui::Rect(200, 100, 400, 200));
    EXPECT_EQ(draws, 1);
    gfx::IntRect box;
    int changed = changedPixels(before, layer.contents(), &box);
    // (200, 100, 400, 200) of the 2000 x 1000 cache is (100, 50, 200, 100) of the layer;
    // y-up 50..150 is rows 350..450 counted from the top of 500.
    EXPECT_EQ(changed, 200 * 100);
    EXPECT_EQ(box, (gfx::IntRect { 100, 350, 200, 100 }));
    // The shown picture is rebuilt from the cache on request.
    auto current = layer.currentImage();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->imageWidth(), 2000);
    EXPECT_TRUE(current->CGImage().pixel(300, 1000 - 150).isEqual(gfx::Color::from255(250, 250, 250), 1.0 / 255));
    EXPECT_TRUE(current->CGImage().pixel(10, 10).isEqual(gfx::Color::from255(40, 40, 40), 1.0 / 255));
}

TEST_F(PreviewLayerTest, ARenderAtTheLayersOwnSizeIsShownAsItIsAndPartsStillRedrawAlone)
{
    VXPreviewLayer layer;
    layer.setBounds(ui::Rect(0, 0, 300, 200));
    gfx::Image picture = canvastest::quarters(300, 200);
    layer.updateWithImage(VXImage::create(picture), ui::Rect());
    gfx::Image before = layer.contents();
    EXPECT_TRUE(before.hasSamePixels(picture));
    layer.updateWithImage(VXImage::create(solid(30, 20, gfx::Color::from255(255, 255, 255))), ui::Rect(10, 10, 30, 20));
    gfx::IntRect box;
    EXPECT_EQ(changedPixels(before, layer.contents(), &box), 30 * 20);
    EXPECT_EQ(box, (gfx::IntRect { 10, 200 - 30, 30, 20 }));
    EXPECT_TRUE(before.hasSamePixels(picture)) << "the shown picture is not written through";
}

TEST_F(PreviewLayerTest, AWholeRenderDuringADragBecomesTheContentsWithoutDrawing)
{
    VXPreviewLayer layer;
    layer.setBounds(ui::Rect(0, 0, 100, 50));
    ui::Event::setPressedMouseButtons(1);
    auto whole = VXImage::create(solid(200, 100, gfx::Color::from255(0, 0, 255)));
    layer.updateWithImage(whole, ui::Rect());
    EXPECT_TRUE(layer.cgLayer().isEmpty());
    EXPECT_EQ(layer.contents().pixelWidth(), 200) << "the render itself, not a drawing of the bounds";
    EXPECT_EQ(layer.currentImage(), whole);
    // A partial render after it first rebuilds the cache from that whole render.
    layer.updateWithImage(VXImage::create(solid(10, 10, gfx::Color::from255(255, 255, 255))), ui::Rect(0, 0, 10, 10));
    EXPECT_EQ(layer.cgLayer().pixelWidth(), 200);
    EXPECT_TRUE(layer.cgLayer().pixel(150, 50).isEqual(gfx::Color::from255(0, 0, 255), 1.0 / 255));
}

TEST_F(PreviewLayerTest, APartialRenderWithoutAWholeOneIsLoggedAndDrawsNothing)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    VXPreviewLayer layer;
    layer.setBounds(ui::Rect(0, 0, 100, 50));
    layer.updateWithImage(VXImage::create(solid(10, 10, gfx::Color::from255(255, 255, 255))), ui::Rect(0, 0, 10, 10));
    base::Log::setSink({});
    EXPECT_TRUE(layer.contents().isEmpty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cgLayer should be not NIL"), std::string::npos);
}

// --- Transform overlay

TEST(TransformedImageMaskLayer, BlendModesMapToTheirFiltersAndUnknownOnesBlendNormally)
{
    EXPECT_EQ(VXTransformedImageMaskLayer::compositingFilterForBlendMode("Multiply"), "CIMultiplyBlendMode");
    EXPECT_EQ(VXTransformedImageMaskLayer::compositingFilterForBlendMode("Luminosity"), "CILuminosityBlendMode");
    EXPECT_EQ(VXTransformedImageMaskLayer::compositingFilterForBlendMode("Normal"), "");
    auto overlay = VXTransformedImageMaskLayer::create(nullptr, nullptr, nullptr);
    EXPECT_EQ(overlay->compositingFilter(), "");
    EXPECT_EQ(overlay->sublayers().size(), 1u);
}

} // namespace
