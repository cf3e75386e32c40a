#include "PanelTestDocument.h"

#include "Application/UserStories/Toolbar/Histogram/VXHistogramView.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramViewController.h"
#include "Common/VXBackgroundView.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXInjectorService.h"

#include "VXAbstractBackgroundView.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

class VXHistogramViewControllerTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        doc = makeDocument(gradient());
        panel = std::make_shared<VXHistogramViewController>();
        panel->setDocument(doc);
        window->contentView()->addSubview(panel->contentView());
    }

    std::shared_ptr<Document> makeDocument(const gfx::Image& picture)
    {
        auto d = std::make_shared<Document>();
        d->processor = processorWith(picture);
        d->state->setClippedPixelsModeAvailable(true);
        d->thumbnail = VXImage::create(picture);
        return d;
    }

    void clickButton(const std::weak_ptr<VXButton>& button) { click(*button.lock(), button.lock()->bounds().center()); }
    void moveMouse(ui::Point p) { window->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, p, window)); }

    std::shared_ptr<Document> doc;
    std::shared_ptr<VXHistogramViewController> panel;
};

} // namespace

TEST_F(VXHistogramViewControllerTest, ClippingButtonsReachTheProcessorAndTheRenderShowsTheOverlays)
{
    auto shadows = panel->shadowsClipButton.lock();
    auto highlights = panel->highlightsClipButton.lock();
    ASSERT_TRUE(shadows && highlights);

    clickButton(panel->shadowsClipButton);
    EXPECT_TRUE(doc->state->coldPixelsShown());
    EXPECT_TRUE(doc->processor->showColdPixels());
    EXPECT_FALSE(doc->processor->showHotPixels());
    EXPECT_TRUE(shadows->isPushed());
    gfx::Image shot = renderNow(*doc->processor);
    ASSERT_EQ(shot.pixelWidth(), 256);
    EXPECT_EQ(shot.pixel(0, 10).hexString(), "#0000FFFF");   // black: marked as clipped shadow
    EXPECT_EQ(shot.pixel(255, 10).hexString(), "#FFFFFFFF"); // white: not marked yet

    clickButton(panel->highlightsClipButton);
    EXPECT_TRUE(doc->processor->showHotPixels());
    EXPECT_TRUE(highlights->isPushed());
    shot = renderNow(*doc->processor);
    EXPECT_EQ(shot.pixel(255, 10).hexString(), "#FF0000FF");

    clickButton(panel->shadowsClipButton);
    EXPECT_FALSE(doc->processor->showColdPixels());
    EXPECT_FALSE(shadows->isPushed());
    EXPECT_EQ(renderNow(*doc->processor).pixel(0, 10).hexString(), "#000000FF");
}

TEST_F(VXHistogramViewControllerTest, ButtonsFollowTheProcessorAndAppStateChangesReachOnlyTheirDisplay)
{
    // The processor changed elsewhere: the buttons show it.
    doc->processor->setShowHotPixels(true);
    EXPECT_TRUE(panel->highlightsClipButton.lock()->isPushed());
    EXPECT_FALSE(panel->shadowsClipButton.lock()->isPushed());

    // Only the highlights key: the shadows display stays as it was.
    doc->processor->setShowColdPixels(true);
    base::NotificationCenter::defaultCenter().post(kVXClippedPixelsModeDidChangeNotification, doc->state,
                                                   base::Value::Dictionary { { kVXHotPixelsShownKey, false } });
    EXPECT_FALSE(doc->processor->showHotPixels());
    EXPECT_TRUE(doc->processor->showColdPixels());
    EXPECT_FALSE(panel->highlightsClipButton.lock()->isPushed());
    EXPECT_TRUE(panel->shadowsClipButton.lock()->isPushed());

    // Without clipped-pixel display the app state refuses and the button falls back.
    doc->state->setClippedPixelsModeAvailable(false);
    clickButton(panel->highlightsClipButton);
    EXPECT_FALSE(doc->processor->showHotPixels());
    EXPECT_FALSE(panel->highlightsClipButton.lock()->isPushed());
}

TEST_F(VXHistogramViewControllerTest, ReplacingTheDocumentMovesEveryObservation)
{
    auto histogram = panel->histogramView.lock();
    EXPECT_EQ(histogram->image(), doc->thumbnail);

    auto other = makeDocument(gradient(128, 64));
    panel->setDocument(other);
    EXPECT_EQ(histogram->image(), other->thumbnail);

    // The old document, app state and processor are no longer heard.
    doc->setProcessedThumbnail(VXImage::create(gradient(64, 64)));
    doc->processor->setShowHotPixels(true);
    doc->state->setColdPixelsShown(true);
    EXPECT_EQ(histogram->image(), other->thumbnail);
    EXPECT_FALSE(panel->highlightsClipButton.lock()->isPushed());
    EXPECT_FALSE(other->processor->showColdPixels());

    // The new ones are.
    auto next = VXImage::create(gradient(32, 64));
    other->setProcessedThumbnail(next);
    EXPECT_EQ(histogram->image(), next);
    other->processor->setShowColdPixels(true);
    EXPECT_TRUE(panel->shadowsClipButton.lock()->isPushed());

    // The histogram is rendered from the thumbnail a tenth of a second later.
    base::RunLoop::main().advance(0.2);
    ASSERT_TRUE(histogram->histogramImage());
    EXPECT_EQ(histogram->histogramImage()->pixelWidth(), 240);
}

TEST_F(VXHistogramViewControllerTest, HoverShowsTheZoneCellsAndSelectedOnesStay)
{
    auto bar = panel->numbersBarView.lock();
    auto histogram = panel->histogramView.lock();
    ASSERT_TRUE(bar && histogram);
    const auto& cells = bar->cells();
    ASSERT_EQ(cells.size(), 11u);
    // On a bar 240 points wide the row starts at x = 0; 19-point cells 3 points apart.
    EXPECT_EQ(cells[0]->frame(), ui::Rect(0, 3, 19, 14));
    EXPECT_EQ(cells[10]->frame(), ui::Rect(220, 3, 19, 14));
    EXPECT_DOUBLE_EQ(cells[5]->backgroundIntensity(), 0.5);
    base::RunLoop::main().advance(1);
    EXPECT_EQ(cells[3]->alphaValue(), 0);

    moveMouse(histogram->convertPointToView({ 120, 70 }, nullptr));
    base::RunLoop::main().advance(1);
    for (auto& cell : cells)
        EXPECT_EQ(cell->alphaValue(), 1) << cell->number();
    EXPECT_EQ(bar->backgroundView()->alphaValue(), 1);

    // Selecting a zone dims the histogram.
    auto dimming = panel->dimmingView.lock();
    EXPECT_TRUE(dimming->isHidden());
    click(*cells[3], { 9, 7 });
    EXPECT_TRUE(cells[3]->isEnabled());
    EXPECT_FALSE(dimming->isHidden());

    moveMouse(window->contentView()->convertPointToView({ 300, 290 }, nullptr));
    base::RunLoop::main().advance(1);
    EXPECT_EQ(cells[3]->alphaValue(), 1);
    EXPECT_EQ(cells[4]->alphaValue(), 0);

    click(*cells[3], { 9, 7 });
    EXPECT_TRUE(dimming->isHidden());
}

TEST_F(VXHistogramViewControllerTest, FactoryMakesThePanelForTheHistogramInterface)
{
    auto made = VXInjectorService::makeInstanceByProtocol<VXHistogramProtocol>();
    auto histogramPanel = std::dynamic_pointer_cast<VXHistogramViewController>(made);
    ASSERT_TRUE(histogramPanel);
    EXPECT_TRUE(histogramPanel->histogramEnabled());
    ASSERT_TRUE(histogramPanel->contentView());
    EXPECT_TRUE(histogramPanel->histogramView.lock());
}

TEST_F(VXHistogramViewControllerTest, DisabledHistogramTakesNoClicksAndHidesTheZones)
{
    panel->setHistogramEnabled(false);
    EXPECT_FALSE(panel->shadowsClipButton.lock()->isEnabled());
    EXPECT_FALSE(panel->highlightsClipButton.lock()->isEnabled());
    EXPECT_TRUE(panel->numbersBarView.lock()->isHidden());
    auto histogram = panel->histogramView.lock();
    click(*histogram, { 120, 70 });
    EXPECT_EQ(histogram->type(), VXHistogramView::RGB);
    clickButton(panel->shadowsClipButton);
    EXPECT_FALSE(doc->processor->showColdPixels());
}
