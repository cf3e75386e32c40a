// Input faster than renders in a real document window: an exposure slider dragged back and
// forth with a thousand mouse events, each one a change of the engine's state. The canvas
// keeps a bounded number of renders on their way and ends on the newest state.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"

#include "Controls/Slider.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include <cmath>

namespace {

class CanvasFastInputTest : public CanvasWindowTest {
protected:
    void SetUp() override
    {
        CanvasWindowTest::SetUp();
        // Deliveries an earlier test dropped with its loop's work never end their renders.
        leftOver = VXKavoProcessor::rendersInFlight();
    }

    int leftOver = 0;

    // The exposure slider of the filter's panel in the window's filter list.
    std::shared_ptr<ui::Slider> exposureSlider(const std::shared_ptr<VXDocument>& doc,
                                               const std::shared_ptr<VXImageEffectProtocol>& effect)
    {
        auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        auto list = side ? std::dynamic_pointer_cast<VXAdjustListViewController>(side->adjusterList) : nullptr;
        for (size_t i = 0; list && i < list->headers().size(); ++i) {
            auto body = list->bodyOfHeader(i);
            for (size_t p = 0; body && p < body->panels().size(); ++p) {
                auto panel = std::dynamic_pointer_cast<VXEffectViewController>(body->panels()[p]);
                if (!panel || panel->effect() != effect || !panel->outlineView())
                    continue;
                auto outline = panel->outlineView();
                for (size_t r = 0; r < outline->numberOfRows(); ++r)
                    if (auto c = std::dynamic_pointer_cast<VXContinuousParamViewController>(outline->itemAtRow(r)))
                        if (c->parameter()->identifier() == "Exposure" && c->sliderView())
                            return c->sliderView()->slider();
            }
        }
        return nullptr;
    }

    // Mean difference of the colour channels (0..1) between what the canvas shows and a
    // picture scaled to the canvas's render.
    double differenceFromCanvas(const std::shared_ptr<VXDocument>& doc, const gfx::Image& picture)
    {
        auto shown = canvasOf(doc)->imageView()->previewImage();
        EXPECT_TRUE(shown);
        if (!shown)
            return 1;
        gfx::Image canvas = shown->CGImage().converted(gfx::PixelFormat::RGBA8);
        EXPECT_EQ(canvas.pixelWidth(), int(std::lround(canvasOf(doc)->imageView()->croppedImageSize().width)))
            << "the canvas shows a reduced render";
        gfx::Image expected = picture.scaled(canvas.pixelWidth(), canvas.pixelHeight()).converted(gfx::PixelFormat::RGBA8);
        double mean = 1;
        maxDifference(canvas, expected, &mean);
        return mean;
    }

    // Until the canvas shows its full render of the newest state: the reduced render after
    // the last change may arrive while the full one is still to be asked for.
    void settle(const std::shared_ptr<VXDocument>& doc)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                clock->advance(0.25);
                return canvasRendered(doc) && !canvasOf(doc)->fullRenderPending() && !doc->imageProcessor()->isProcessing()
                    && VXKavoProcessor::rendersInFlight() <= leftOver;
            },
            120));
    }
};

TEST_F(CanvasFastInputTest, AThousandSliderEventsQueueFewRendersAndTheCanvasEndsOnTheNewestState)
{
    auto doc = openImage(writePNG(1200, 800, "gradient.png"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    auto effect = filter->effects().front();
    auto exposure = effect->parameterWithIdentifier("Exposure");
    settle(doc);
    auto slider = exposureSlider(doc, effect);
    ASSERT_TRUE(slider) << "the filter list shows no exposure slider";
    auto window = windowOf(doc);
    ASSERT_EQ(slider->window(), window);
    const ui::Rect track = slider->trackRect();
    const ui::Rect knob = slider->knobRect();
    auto at = [&](double fraction) {
        return slider->convertPointToView({ track.minX() + fraction * track.width(), knob.midY() }, nullptr);
    };

    VXKavoProcessor::resetPeakRendersInFlight();
    const int before = VXKavoProcessor::peakRendersInFlight();
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, slider->convertPointToView(knob.center(), nullptr), window));
    std::vector<double> written;
    // Back and forth over the track, each event far from the one before, ending near its
    // left end: a state no render before the last one saw.
    for (int i = 0; i < 1000; ++i) {
        const double fraction = i == 999 ? 0.1 : (i % 2 ? 0.95 : 0.6) - 0.0002 * i;
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDragged, at(fraction), window));
        // What the loop has at hand between two events, as a busy main thread gets to it.
        base::RunLoop::main().runUntilIdle();
        if (written.empty() || written.back() != exposure->value())
            written.push_back(exposure->value());
    }
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at(0.1), window));
    ASSERT_GE(written.size(), 900u) << "the drag did not change the parameter with each event";
    const int peak = VXKavoProcessor::peakRendersInFlight();
    settle(doc);
    // A reduced and a full render of the canvas at most (one per event without the bound).
    EXPECT_LE(peak - before, 2) << "renders queued during the burst";

    // The canvas shows the last value: the same pixels as the export at the canvas's size.
    gfx::Image full = exported(doc, "burst.png");
    ASSERT_FALSE(full.isEmpty());
    EXPECT_LT(differenceFromCanvas(doc, full), 0.02) << "the canvas does not show the newest state";
    // The state before the last one renders far from it: the comparison tells them apart.
    exposure->setValue(written[written.size() - 2]);
    settle(doc);
    EXPECT_GT(differenceFromCanvas(doc, full), 0.05);
}

} // namespace
