#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"
#include "Service/Settings/VXPipetSettings.h"

#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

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
        gfx::Image shot = c.window->snapshot();
        ui::Rect r = c.controller->imageView()->frameForImageVisiblePart().insetBy(4, 4);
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

} // namespace
