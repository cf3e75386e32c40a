#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXPipetSettings.h"

#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PreviewControllerTest : public DocumentTest {
protected:
    struct Canvas {
        std::shared_ptr<VXDocument> document;
        std::shared_ptr<VXPreviewViewController> controller;
        std::shared_ptr<ui::Window> window;
        std::shared_ptr<std::vector<int>> shownWidths = std::make_shared<std::vector<int>>();
    };

    Canvas open(const std::string& relativePath)
    {
        Canvas c;
        c.document = openImage(testpaths::testdata(relativePath));
        c.controller = std::make_shared<VXPreviewViewController>(c.document);
        c.window = std::make_shared<ui::Window>(ui::Rect(50, 50, 800, 600));
        auto content = c.controller->contentView();
        content->setFrame(ui::Rect(0, 0, 800, 600));
        c.window->contentView()->addSubview(content);
        c.window->makeKeyAndOrderFront();
        // Every render the canvas shows, by its width in pixels.
        auto widths = c.shownWidths;
        c.controller->imageView()->previewLayer()->onDidChange = [widths](ui::Layer& layer, const std::string& key) {
            if (key == "contents" && !layer.contents().isEmpty())
                widths->push_back(static_cast<VXPreviewLayer&>(layer).cgLayer().pixelWidth());
        };
        settle(c);
        return c;
    }

    // Runs every render and delayed render to its end.
    void settle(Canvas& c)
    {
        auto idle = [&] {
            return !c.document->imageProcessor()->isProcessing() && c.controller->pendingBackgroundRenders() == 0
                && c.controller->uncroppedBackgroundReady() && c.controller->imageView()->croppedPreview();
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(waitFor([&] { return !c.document->imageProcessor()->isProcessing(); }));
            clock->advance(1.1);
        }
        // Background copies are made off the main thread and are not counted as processing.
        EXPECT_TRUE(waitFor(idle));
    }

    std::shared_ptr<VXImageEffectProtocol> addExposure(Canvas& c)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        c.document->imageProcessor()->activeLayer()->addLayer(filter);
        settle(c);
        return filter->effects().front();
    }

    int displayedWidth(const Canvas& c) { return int(std::lround(c.controller->imageView()->croppedImageSize().width)); }

    // Mean luminance (0..255) of what the window shows over the picture.
    static double meanLuminance(const Canvas& c)
    {
        return meanLuminanceIn(c, c.controller->imageView()->frameForImageVisiblePart().insetBy(4, 4));
    }

    // The same over a rectangle of the window (y up).
    static double meanLuminanceIn(const Canvas& c, ui::Rect r)
    {
        gfx::Image shot = c.window->snapshot();
        double sum = 0;
        int n = 0;
        for (int y = int(600 - r.maxY()); y < int(600 - r.minY()); y += 3) {
            for (int x = int(r.minX()); x < int(r.maxX()); x += 3) {
                gfx::Color p = shot.pixel(x, y);
                sum += 255 * (0.2126 * p.red() + 0.7152 * p.green() + 0.0722 * p.blue());
                ++n;
            }
        }
        return n ? sum / n : 0;
    }
};

TEST_F(PreviewControllerTest, ShowsTheRenderOfTheVisibleRegionOnceTheDocumentLoads)
{
    auto c = open("photos/jolla.jpg");
    auto view = c.controller->imageView();
    EXPECT_EQ(c.controller->workingProcessor(), c.document->imageProcessor());
    EXPECT_TRUE(view->isFit());
    EXPECT_TRUE(c.document->appState()->fitToScreen());
    ASSERT_NE(view->previewImage(), nullptr);
    EXPECT_FALSE(view->previewLayerHidden());
    EXPECT_EQ(view->previewImage()->imageWidth(), displayedWidth(c));
    EXPECT_NE(c.document->processedThumbnail(), nullptr);
}

TEST_F(PreviewControllerTest, AnotherWindowsZoomCommandLeavesThisCanvasAlone)
{
    auto a = open("photos/jolla.jpg");
    auto b = open("photos/BlueSquare.jpg");
    double scaleA = a.controller->imageView()->imageScale();
    base::NotificationCenter::defaultCenter().post(kVXPreviewDidSelectedZoomNotification, b.document->appState(),
                                                   base::Value::Dictionary { { kVXZoomTypeKey, 4 } });
    EXPECT_DOUBLE_EQ(a.controller->imageView()->imageScale(), scaleA);
    EXPECT_DOUBLE_EQ(b.controller->imageView()->imageScale(), 2.0);
    EXPECT_FALSE(b.document->appState()->fitToScreen());
    EXPECT_TRUE(a.document->appState()->fitToScreen());
}

TEST_F(PreviewControllerTest, AParameterChangeShowsAReducedRenderFirstAndTheFullOneAPauseLater)
{
    auto c = open("photos/jolla.jpg");
    auto exposure = addExposure(c);
    c.shownWidths->clear();
    exposure->parameterWithIdentifier("Exposure")->setValue(1.0);
    EXPECT_FALSE(c.controller->updateLowResRequestID().empty());
    ASSERT_TRUE(waitFor([&] { return !c.shownWidths->empty() && !c.document->imageProcessor()->isProcessing(); }));
    int full = displayedWidth(c);
    EXPECT_EQ(*c.shownWidths, std::vector<int> { int(std::lround(full * 0.6)) }) << "only the reduced render before the pause";
    clock->advance(0.19);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(c.shownWidths->size(), 1u);
    clock->advance(0.02);
    ASSERT_TRUE(waitFor([&] { return c.shownWidths->size() == 2 && !c.document->imageProcessor()->isProcessing(); }));
    EXPECT_EQ(c.shownWidths->back(), full);
}

TEST_F(PreviewControllerTest, ResultsOfOlderRequestsNeverReplaceNewerOnes)
{
    auto c = open("photos/jolla.jpg");
    auto exposure = addExposure(c);
    c.shownWidths->clear();
    // A reduced request is under way when a full one is made: the reduced result is dropped.
    exposure->parameterWithIdentifier("Exposure")->setValue(0.5);
    c.controller->updatePreview();
    // And the region moves before either answers: only renders of the new region show.
    c.controller->imageView()->zoomToPercentage(100);
    settle(c);
    ASSERT_FALSE(c.shownWidths->empty());
    for (int width : *c.shownWidths)
        EXPECT_EQ(width, 800) << "a render of an older request was shown";
    EXPECT_EQ(c.controller->imageView()->previewImage()->imageWidth(), 800);
}

struct BurstRow {
    const char* name;
    bool maskShown;
    double pause; // after the last change, before the render is asked
};

class RegionChangeBurst : public PreviewControllerTest, public ::testing::WithParamInterface<BurstRow> {};

// Scrolling sends a region change per event; the engine is asked once, a pause after the last.
TEST_P(RegionChangeBurst, RendersOnceAPauseAfterTheLastChange)
{
    const auto& row = GetParam();
    auto c = open("photos/jolla.jpg");
    auto view = c.controller->imageView();
    view->zoomToPercentage(200);
    settle(c);
    if (row.maskShown)
        c.document->appState()->brushSettings()->setShowMask(true);
    auto processor = c.document->imageProcessor();
    int renders = 0;
    int observer = 0;
    base::NotificationCenter::defaultCenter().addObserver(&observer, VXImageProcessorDidStartProcessingNotification, processor,
                                                          [&](const base::Notification&) { ++renders; });
    c.shownWidths->clear();
    for (int i = 0; i < 10; ++i) {
        double dx = i % 2 ? -20 : 25;
        c.window->sendEvent(*ui::Event::scrollWheel({ 400, 300 }, dx, 10, true, ui::EventPhase::Changed, ui::EventPhase::None, c.window));
        base::RunLoop::main().runUntilIdle();
        clock->advance(0.05);
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(waitFor([&] { return !processor->isProcessing(); }));
    }
    EXPECT_EQ(renders, 0) << "nothing is rendered while the scroll goes on";
    EXPECT_TRUE(view->previewLayerHidden());
    clock->advance(row.pause - 0.05 - 0.002);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(renders, 0);
    clock->advance(0.004);
    ASSERT_TRUE(waitFor([&] { return !c.shownWidths->empty() && !processor->isProcessing(); }));
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(view->previewLayerHidden());
    EXPECT_EQ(c.shownWidths->size(), 1u);
    base::NotificationCenter::defaultCenter().removeObserver(&observer);
}

INSTANTIATE_TEST_SUITE_P(Pauses, RegionChangeBurst,
                         ::testing::Values(BurstRow { "MaskHidden", false, 0.1 }, BurstRow { "MaskShown", true, 0.2 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A zoom or actual size ends the fit of both canvases: a resize then keeps them together
// instead of refitting one alone.
TEST_F(PreviewControllerTest, AfterAZoomAResizeKeepsBothCanvasesInRegister)
{
    for (int actual = 0; actual < 2; ++actual) {
        SCOPED_TRACE(actual ? "actual size" : "zoom to 200 %");
        auto c = open("photos/jolla.jpg");
        auto main = c.controller->imageView(), second = c.controller->compareImageView();
        actual ? main->actualSize() : main->zoomToPercentage(200);
        settle(c);
        EXPECT_FALSE(second->isFit());
        c.controller->contentView()->setFrame(ui::Rect(0, 0, 960, 690));
        settle(c);
        EXPECT_FALSE(main->isFit());
        EXPECT_FALSE(second->isFit());
        EXPECT_NEAR(main->imageScale(), second->imageScale(), 1e-9);
        ui::Rect a = main->frameForImageVisiblePart(), b = second->frameForImageVisiblePart();
        EXPECT_TRUE(a.isEqual(b, 0.01)) << a.toString() << " vs " << b.toString();
    }
}

TEST_F(PreviewControllerTest, CloseUpTheFullRenderIsAskedAtOnce)
{
    auto c = open("photos/jolla.jpg");
    auto exposure = addExposure(c);
    c.controller->imageView()->zoomToPercentage(350);
    settle(c);
    c.shownWidths->clear();
    exposure->parameterWithIdentifier("Exposure")->setValue(0.7);
    EXPECT_TRUE(c.controller->updateLowResRequestID().empty());
    ASSERT_TRUE(waitFor([&] { return !c.shownWidths->empty() && !c.document->imageProcessor()->isProcessing(); }));
    EXPECT_EQ(c.shownWidths->front(), displayedWidth(c));
}

TEST_F(PreviewControllerTest, TheProcessingIndicatorShowsOnlyForRendersLongerThanATenthOfASecond)
{
    auto c = open("photos/jolla.jpg");
    // A real render that ends before 0.1 s has passed never shows it.
    c.controller->updatePreview();
    EXPECT_TRUE(c.controller->processing());
    ASSERT_TRUE(waitFor([&] { return !c.document->imageProcessor()->isProcessing(); }));
    clock->advance(0.5);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(c.controller->processing());
    EXPECT_FALSE(c.controller->progressInfoVisible());

    // Processing that outlasts 0.1 s does.
    c.controller->setProcessing(true);
    clock->advance(0.09);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(c.controller->progressInfoVisible());
    clock->advance(0.02);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(c.controller->progressInfoVisible());
    ui::ViewPtr indicator;
    for (auto& sub : c.controller->contentView()->subviews())
        if (sub->identifier() == "Image processing...")
            indicator = sub;
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isHidden());
    c.controller->setProcessing(false);
    clock->advance(0.11);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(c.controller->progressInfoVisible());
}

TEST_F(PreviewControllerTest, RaisingExposureBrightensTheCanvas)
{
    auto c = open("photos/jolla.jpg");
    double before = meanLuminance(c);
    auto exposure = addExposure(c);
    exposure->parameterWithIdentifier("Exposure")->setValue(1.0);
    settle(c);
    double after = meanLuminance(c);
    EXPECT_GT(after, before + 20) << "before " << before << ", after " << after;
}

TEST_F(PreviewControllerTest, BackgroundsAreRenderedHalfASecondAndASecondAfterTheLastChange)
{
    auto c = open("photos/jolla.jpg");
    auto exposure = addExposure(c);
    auto view = c.controller->imageView();
    ASSERT_TRUE(c.controller->uncroppedBackgroundReady());
    auto background = view->croppedPreview();
    ASSERT_NE(background, nullptr);
    for (double v : { 0.2, 0.4, 0.6 })
        exposure->parameterWithIdentifier("Exposure")->setValue(v);
    auto runFor = [&](double seconds) {
        clock->advance(seconds);
        EXPECT_TRUE(waitFor([&] { return !c.document->imageProcessor()->isProcessing(); }));
    };
    EXPECT_FALSE(c.controller->uncroppedBackgroundReady());
    runFor(0.49);
    EXPECT_EQ(view->croppedPreview(), background);
    clock->advance(0.02);
    EXPECT_TRUE(waitFor([&] { return view->croppedPreview() != background; }, 20));
    runFor(0.48);
    EXPECT_FALSE(c.controller->uncroppedBackgroundReady());
    clock->advance(0.02);
    EXPECT_TRUE(waitFor([&] { return c.controller->uncroppedBackgroundReady(); }, 20));
}

TEST_F(PreviewControllerTest, AColourPickerOfTheActiveLayersEffectTurnsTheCanvasToPicking)
{
    auto c = open("photos/jolla.jpg");
    auto exposure = addExposure(c);
    auto view = c.controller->imageView();
    auto pipet = c.document->appState()->pipetSettings();
    pipet->setEffect(exposure);
    EXPECT_EQ(view->mode(), VXImageView::ModePipet);
    // Another layer becomes active: the picker goes and the canvas returns to its mode.
    auto other = c.document->imageProcessor()->createLayer();
    c.document->imageProcessor()->setActiveLayer(other);
    EXPECT_EQ(view->mode(), VXImageView::ModeIdle);
    EXPECT_EQ(pipet->effect(), nullptr);
}

TEST_F(PreviewControllerTest, TheShiftKeyIsFollowedWhileTheCanvasIsLoaded)
{
    auto c = open("photos/jolla.jpg");
    EXPECT_FALSE(c.controller->shiftPressed());
    c.window->sendEvent(*ui::Event::flagsChanged(ui::ModifierFlags::Shift, c.window));
    EXPECT_TRUE(c.controller->shiftPressed());
    c.window->sendEvent(*ui::Event::flagsChanged(0, c.window));
    EXPECT_FALSE(c.controller->shiftPressed());
}

TEST_F(PreviewControllerTest, WithoutAPictureZoomCommandsAndRendersAskForNothing)
{
    auto document = std::make_shared<VXDocument>();
    // Made by the factory for its interface, as the main view makes it.
    auto controller = std::dynamic_pointer_cast<VXPreviewViewController>(
        VXInjectorService::makeInstanceByProtocol<VXPreviewProtocol>(std::shared_ptr<VXMainModelProtocol>(document)));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mainModel(), std::shared_ptr<VXMainModelProtocol>(document));
    controller->contentView();
    for (int type : { 0, 1, 2, 3, 4 })
        base::NotificationCenter::defaultCenter().post(kVXPreviewDidSelectedZoomNotification, document->appState(),
                                                       base::Value::Dictionary { { kVXZoomTypeKey, type } });
    EXPECT_EQ(controller->imageView()->imageScale(), 0);
    EXPECT_FALSE(controller->obtainPreviewRequestParametersForScale(1.0).has_value());
    controller->updatePreview();
    controller->updateLowResPreview();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(controller->imageView()->previewImage(), nullptr);
}

// Mean luminance left and right of the split line (clear of the line itself).
struct Halves {
    double left;
    double right;
};

TEST_F(PreviewControllerTest, CompareShowsTheUneditedRenderLeftOfTheSplitLineUntilSwitchedOff)
{
    auto c = open("photos/jolla.jpg");
    auto compare = c.controller->compareViewController();
    auto state = c.document->appState();
    auto halves = [&] {
        ui::Rect picture = c.controller->imageView()->frameForImageVisiblePart().insetBy(4, 4);
        double line = compare->splitLineView()->frame().midX();
        ui::Rect left(picture.minX(), picture.minY(), line - 10 - picture.minX(), picture.height());
        ui::Rect right(line + 10, picture.minY(), picture.maxX() - line - 10, picture.height());
        return Halves { meanLuminanceIn(c, left), meanLuminanceIn(c, right) };
    };
    Halves unedited = halves();
    addExposure(c)->parameterWithIdentifier("Exposure")->setValue(1.0);
    settle(c);
    Halves edited = halves();
    ASSERT_GT(edited.left, unedited.left + 20);
    ASSERT_GT(edited.right, unedited.right + 20);
    EXPECT_TRUE(compare->splitLineView()->isHidden());

    state->compareWithType(0, true);
    settle(c);
    EXPECT_EQ(compare->compareMode(), 1u);
    EXPECT_FALSE(compare->splitLineView()->isHidden());
    EXPECT_FALSE(compare->compareViewContainer()->isHidden());
    Halves comparing = halves();
    EXPECT_NEAR(comparing.left, unedited.left, 3) << "the original before the line";
    EXPECT_NEAR(comparing.right, edited.right, 3) << "the edit after it";

    // A zoom while comparing shows the original of the new region on the left.
    c.controller->imageView()->zoomToPercentage(200);
    settle(c);
    EXPECT_NE(c.controller->compareImageView()->previewImage(), nullptr);
    EXPECT_EQ(c.controller->compareImageView()->previewImage(), c.controller->comparePreviewImage());
    EXPECT_LT(halves().left + 20, halves().right);
    c.controller->imageView()->fitToScreenAnimated(false);
    settle(c);

    state->compareWithType(0, false);
    settle(c);
    EXPECT_EQ(compare->compareMode(), 0u);
    EXPECT_TRUE(compare->compareViewContainer()->isHidden());
    EXPECT_TRUE(compare->splitLineView()->isHidden());
    Halves after = halves();
    EXPECT_NEAR(after.left, edited.left, 3);
    EXPECT_NEAR(after.right, edited.right, 3);
}

TEST_F(PreviewControllerTest, QuickCompareShowsTheWholeOriginalWhileHeld)
{
    auto c = open("photos/jolla.jpg");
    double unedited = meanLuminance(c);
    addExposure(c)->parameterWithIdentifier("Exposure")->setValue(1.0);
    settle(c);
    double edited = meanLuminance(c);
    ASSERT_GT(edited, unedited + 20);
    auto state = c.document->appState();

    state->compareWithType(1, true);
    settle(c);
    EXPECT_NEAR(meanLuminance(c), unedited, 3);
    EXPECT_TRUE(c.controller->compareViewController()->compareViewContainer()->isHidden()) << "no split line";

    state->compareWithType(1, false);
    settle(c);
    EXPECT_NEAR(meanLuminance(c), edited, 3);
}

TEST_F(PreviewControllerTest, CompareHidesTheMaskOverlayAndSwitchingItOffShowsItAgain)
{
    auto c = open("photos/jolla.jpg");
    auto state = c.document->appState();
    auto brush = state->brushSettings();
    auto processor = c.document->imageProcessor();
    brush->setShowMask(true);
    processor->setShowMask(true);
    state->compareWithType(0, true);
    EXPECT_FALSE(brush->showMask());
    EXPECT_FALSE(processor->showMask());
    state->compareWithType(0, false);
    EXPECT_TRUE(brush->showMask());
    EXPECT_TRUE(processor->showMask());
    settle(c);
}

// The split line's range and drag, on a compare view 1000 points wide whose picture fills it
// (a split line view 10 wide: the line moves between 60 and 950).
struct SplitRow {
    const char* name;
    double dragX;
    double factor;
    double lineCentre;
};

class SplitLineTest : public ::testing::TestWithParam<SplitRow> { };

TEST_P(SplitLineTest, TheLineFollowsThePointerWithinItsRange)
{
    const auto& row = GetParam();
    auto compare = std::make_shared<VXSCompareViewController>();
    compare->view()->setFrame(ui::Rect(0, 0, 1000, 600));
    compare->setMainViewContentFrame(ui::Rect(0, 0, 1000, 600));
    EXPECT_EQ(compare->positionRange(), (VXSCompareViewController::PositionRange { 60, 890 }));
    EXPECT_DOUBLE_EQ(compare->splitLineView()->frame().midX(), 505);

    compare->updateScaleFactorWithSplitLinePosition(row.dragX);
    EXPECT_NEAR(compare->splitFactor(), row.factor, 1e-12);
    EXPECT_DOUBLE_EQ(compare->splitLineView()->frame().midX(), row.lineCentre);

    // A double click puts it back in the middle; a single click leaves it.
    auto line = compare->splitLineView();
    compare->splitLineViewHandleMouseDown(*line, *ui::Event::mouse(ui::EventType::LeftMouseDown, { 0, 0 }, nullptr, 0, 1));
    EXPECT_NEAR(compare->splitFactor(), row.factor, 1e-12);
    compare->splitLineViewHandleMouseDown(*line, *ui::Event::mouse(ui::EventType::LeftMouseDown, { 0, 0 }, nullptr, 0, 2));
    EXPECT_DOUBLE_EQ(compare->splitFactor(), 0.5);
    EXPECT_DOUBLE_EQ(line->frame().midX(), 505);
}

INSTANTIATE_TEST_SUITE_P(Drags, SplitLineTest,
                         ::testing::Values(SplitRow { "pastTheRightEnd", 990, 1.0, 950 },
                                           SplitRow { "pastTheLeftEnd", 20, -10.0 / 890, 50 },
                                           SplitRow { "inside", 282.5, 0.25, 282 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(SplitLineRangeTest, AShrinkingPictureMovesTheLineOnlyWhenItFallsOutside)
{
    auto compare = std::make_shared<VXSCompareViewController>();
    compare->view()->setFrame(ui::Rect(0, 0, 1000, 600));
    compare->setMainViewContentFrame(ui::Rect(0, 0, 1000, 600));
    compare->updateScaleFactorWithSplitLinePosition(900);
    EXPECT_DOUBLE_EQ(compare->splitLineCenterOffset(), 400);
    // Still inside [155, 955): the line stays.
    compare->setMainViewContentFrame(ui::Rect(100, 0, 900, 600));
    EXPECT_DOUBLE_EQ(compare->splitLineCenterOffset(), 400);
    // Outside [330, 680): placed again (animated) at its factor within the new range.
    compare->setMainViewContentFrame(ui::Rect(300, 0, 400, 600));
    EXPECT_EQ(compare->positionRange(), (VXSCompareViewController::PositionRange { 330, 350 }));
    EXPECT_DOUBLE_EQ(compare->splitLineCenterOffset(), 330 + std::floor(840.0 / 890 * 350) - 500);
}

} // namespace
