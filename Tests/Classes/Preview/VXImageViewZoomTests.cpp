#include "CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace canvastest;

class ImageViewZoom : public CanvasTest {
protected:
    // A 6000 x 4000 picture (its fit scale, about 0.087, is below the first step).
    void showLarge() { showImage({ 6000, 4000 }, quarters(300, 200)); }
    void showSmall() { showImage({ 400, 300 }, quarters(400, 300)); }

    void send(const ui::EventPtr& event) { window->sendEvent(*event); }
    // Lets every zoom animation run out.
    void settle()
    {
        clock->advance(1.0);
        base::RunLoop::main().runUntilIdle();
    }
    void drag(ui::Point from, ui::Point delta)
    {
        send(ui::Event::mouse(ui::EventType::LeftMouseDown, from, window));
        send(ui::Event::mouse(ui::EventType::LeftMouseDragged, from + ui::Point { delta.x, -delta.y }, window)->with([&](ui::EventData& d) {
            d.deltaX = delta.x;
            d.deltaY = delta.y;
        }));
        send(ui::Event::mouse(ui::EventType::LeftMouseUp, from + ui::Point { delta.x, -delta.y }, window));
        settle();
    }
    // The part of the picture the view shows, worked out from the view's corners.
    ui::Rect shownRegion(ui::Size picture)
    {
        ui::Rect b = view->bounds();
        ui::Point a = view->transformPointToImageCoordinateSystem(b.origin);
        ui::Point c = view->transformPointToImageCoordinateSystem({ b.maxX(), b.maxY() });
        ui::Rect r(std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y));
        return r.intersection(ui::Rect({ 0, 0 }, picture));
    }
    double fitScale(ui::Size picture, ui::Size viewSize = { 600, 500 })
    {
        return std::min((viewSize.width - 80) / picture.width, (viewSize.height - 80) / picture.height);
    }
};

// --- Zoom steps

struct StepCase {
    const char* name;
    bool large;        // the 6000 x 4000 picture, else 400 x 300
    double startPercent; // 0: fitted
    bool zoomIn;
    double expected;   // 0: the fit scale
};

class ZoomSteps : public ImageViewZoom, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ZoomSteps, StepToTheNextScale)
{
    const auto& c = GetParam();
    makeCanvas();
    c.large ? showLarge() : showSmall();
    double fit = fitScale(c.large ? ui::Size { 6000, 4000 } : ui::Size { 400, 300 });
    if (c.startPercent > 0)
        view->zoomToPercentage(c.startPercent);
    settle();
    c.zoomIn ? view->zoomIn() : view->zoomOut();
    settle();
    EXPECT_NEAR(view->imageScale(), c.expected > 0 ? c.expected : fit, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ZoomSteps,
                         ::testing::Values(StepCase { "inFromFit", true, 0, true, 0.25 },
                                           StepCase { "outFromFitStays", true, 0, false, 0 },
                                           StepCase { "outFromQuarterToFit", true, 25, false, 0 },
                                           StepCase { "inSkipsAStepWithinOnePercent", true, 100.5, true, 2 },
                                           StepCase { "inFrom24To30", true, 2400, true, 30 },
                                           StepCase { "inAt30Stays", true, 3000, true, 30 },
                                           StepCase { "outFrom2To1", true, 200, false, 1 },
                                           StepCase { "outAtQuarterStaysWithoutSmallerFit", false, 25, false, 0.25 },
                                           StepCase { "inFromSmallFit", false, 0, true, 2 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageViewZoom, StepsStartWithAFitBelowTheFirstPredefinedScale)
{
    makeCanvas();
    showLarge();
    auto scales = view->availableScales();
    ASSERT_EQ(scales.size(), 10u);
    EXPECT_DOUBLE_EQ(scales[0], fitScale({ 6000, 4000 }));
    EXPECT_DOUBLE_EQ(view->minScale(), scales[0]);
    showSmall();
    EXPECT_EQ(view->availableScales(), view->predefinedScales());
    EXPECT_DOUBLE_EQ(view->minScale(), 0.25);
}

TEST_F(ImageViewZoom, ZoomCommandsWithoutAPictureDoNothing)
{
    makeCanvas();
    view->zoomIn();
    view->zoomOut();
    view->zoomToPercentage(200);
    view->actualSize();
    settle();
    EXPECT_EQ(view->imageScale(), 0);
    EXPECT_TRUE(delegate->regions.empty() || std::isfinite(delegate->regions.back().scale));
}

TEST_F(ImageViewZoom, ActualSizeIsOnePixelPerDevicePixelAtAnyBackingScale)
{
    for (double backing : { 1.0, 2.0 }) {
        makeCanvas({ 600, 500 }, backing);
        showLarge();
        view->actualSize();
        settle();
        EXPECT_DOUBLE_EQ(view->imageScale(), 1.0) << "backing " << backing;
        view->zoomToPercentage(200);
        EXPECT_DOUBLE_EQ(view->imageScale(), 2.0);
    }
}

// --- Pinch and pointer

TEST_F(ImageViewZoom, APinchZoomsAboutThePointerAndTinyOnesAreIgnored)
{
    makeCanvas();
    showLarge();
    view->zoomToPercentage(50);
    settle();
    ui::Point pointer { 200, 300 };
    ui::Point before = view->transformPointToImageCoordinateSystem(pointer);
    double scale = view->imageScale();

    send(ui::Event::magnify(pointer, 0.005, ui::EventPhase::Changed, window));
    EXPECT_DOUBLE_EQ(view->imageScale(), scale);

    send(ui::Event::magnify(pointer, 0.5, ui::EventPhase::Changed, window));
    EXPECT_NEAR(view->imageScale(), scale * 1.5, 1e-9);
    EXPECT_EQ(view->movingState(), 2);
    ui::Point after = view->transformPointToImageCoordinateSystem(pointer);
    EXPECT_TRUE(after.isEqual(before, 1e-6)) << before.toString() << " moved to " << after.toString();
}

TEST_F(ImageViewZoom, ScalesBeyondTheLimitsLandOnThem)
{
    makeCanvas();
    showLarge();
    view->zoomToPercentage(2400);
    for (int i = 0; i < 3; ++i)
        send(ui::Event::magnify({ 300, 250 }, 0.9, ui::EventPhase::Changed, window));
    EXPECT_DOUBLE_EQ(view->imageScale(), 30);
    EXPECT_TRUE(view->croppedImageLayer()->oTransform().isEqual(ui::Transform3D::scale(30, 30, 1)));
    for (int i = 0; i < 30; ++i)
        send(ui::Event::magnify({ 300, 250 }, -0.9, ui::EventPhase::Changed, window));
    EXPECT_DOUBLE_EQ(view->imageScale(), fitScale({ 6000, 4000 }));
}

// --- Scroll wheel

struct WheelEvent {
    bool precise;
    uint32_t phase;
    uint32_t momentum;
    bool option;
    double dx, dy;
};

struct WheelCase {
    const char* name;
    std::vector<WheelEvent> events;
    int movingState;
    double scaleFactor; // imageScale after / before
    bool pans;
};

class ScrollWheel : public ImageViewZoom, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(ScrollWheel, SequencesZoomOrPan)
{
    const auto& c = GetParam();
    makeCanvas();
    showLarge();
    view->zoomToPercentage(100);
    settle();
    double scale = view->imageScale();
    ui::Point position = view->croppedImageLayer()->position();
    for (const auto& e : c.events) {
        send(ui::Event::scrollWheel({ 300, 250 }, e.dx, e.dy, e.precise, e.phase, e.momentum, window,
                                    e.option ? ui::ModifierFlags::Option : 0));
    }
    EXPECT_EQ(view->movingState(), c.movingState);
    EXPECT_NEAR(view->imageScale() / scale, c.scaleFactor, 1e-6);
    EXPECT_EQ(!(view->croppedImageLayer()->position() == position) && c.scaleFactor == 1, c.pans);
}

using namespace ui::EventPhase;
INSTANTIATE_TEST_SUITE_P(
    Sequences, ScrollWheel,
    ::testing::Values(
        WheelCase { "classicNotchUpZoomsIn", { { false, None, None, false, 0, 1 } }, 0, double(1.2f), false },
        WheelCase { "classicNotchDownZoomsOut", { { false, None, None, false, 0, -1 } }, 0, double(0.8f), false },
        WheelCase { "trackpadScrollPans", { { true, Began, None, false, 0, 0 }, { true, Changed, None, false, 30, 20 } }, 1, 1, true },
        WheelCase { "trackpadScrollEndsBackAtRest",
                    { { true, Began, None, false, 0, 0 }, { true, Changed, None, false, 30, 20 }, { true, Ended, None, false, 0, 0 } },
                    0, 1, true },
        WheelCase { "optionScrollZooms", { { true, Changed, None, true, 0, 30 } }, 2, double(float(30.0 / 300 + 1)), false },
        WheelCase { "optionReleasedTurnsZoomIntoPan",
                    { { true, Changed, None, true, 0, 30 }, { true, Changed, None, false, 10, 10 } },
                    1, double(float(30.0 / 300 + 1)), false },
        WheelCase { "zoomIgnoresMomentum",
                    { { true, Changed, None, true, 0, 30 }, { true, None, Changed, true, 0, 30 } },
                    2, double(float(30.0 / 300 + 1)), false }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pan by mouse

TEST_F(ImageViewZoom, PanningStopsFortyPointsInsideTheViewAtEveryZoom)
{
    makeCanvas();
    showLarge();
    ui::Rect r = view->rotatingLayer()->bounds();
    for (double step : view->availableScales()) {
        view->zoomToPercentage(step * 100);
        settle();
        for (ui::Point delta : { ui::Point { 9000, 0 }, ui::Point { -9000, 0 }, ui::Point { 0, 9000 }, ui::Point { 0, -9000 } }) {
            drag({ 300, 250 }, delta);
            ui::Rect f = view->croppedImageLayer()->frame();
            std::string where = "scale " + std::to_string(step) + " drag " + delta.toString() + " frame " + f.toString();
            if (f.width() <= r.width()) {
                EXPECT_NEAR(f.midX(), r.midX(), 1e-6) << where;
            } else {
                EXPECT_LE(f.minX(), r.minX() + 40 + 1e-6) << where;
                EXPECT_GE(f.maxX(), r.maxX() - 40 - 1e-6) << where;
            }
            if (f.height() <= r.height()) {
                EXPECT_NEAR(f.midY(), r.midY(), 1e-6) << where;
            } else {
                EXPECT_LE(f.minY(), r.minY() + 40 + 1e-6) << where;
                EXPECT_GE(f.maxY(), r.maxY() - 40 - 1e-6) << where;
            }
        }
    }
}

TEST_F(ImageViewZoom, ARegionChangeAsksForExactlyTheVisibleRegion)
{
    makeCanvas({ 600, 500 }, 2.0);
    showLarge();
    view->zoomToPercentage(100);
    settle();
    delegate->regions.clear();
    drag({ 300, 250 }, { 120, -80 });
    ASSERT_FALSE(delegate->regions.empty());
    auto last = delegate->regions.back();
    EXPECT_TRUE(last.region.isEqual(shownRegion({ 6000, 4000 }), 1e-6)) << last.region.toString() << " vs "
                                                                          << shownRegion({ 6000, 4000 }).toString();
    // 600 x 500 points at two device pixels a point: one image pixel per device pixel.
    EXPECT_TRUE(last.region.size.isEqual({ 1200, 1000 }, 1e-6));
    EXPECT_DOUBLE_EQ(last.scale, 1.0);
}

TEST_F(ImageViewZoom, FitAndZoomAvailabilityAreAnnounced)
{
    makeCanvas();
    std::vector<std::string> log;
    auto a = view->observe("isFit", [&](bool v) { log.push_back(std::string("fit ") + (v ? "yes" : "no")); });
    auto b = view->observe("isZoomInAvailable", [&](bool v) { log.push_back(std::string("in ") + (v ? "yes" : "no")); });
    auto c = view->observe("isZoomOutAvailable", [&](bool v) { log.push_back(std::string("out ") + (v ? "yes" : "no")); });
    showSmall();
    view->zoomToPercentage(3000);
    settle();
    view->zoomOut();
    settle();
    view->fitToScreenAnimated(true);
    settle();
    EXPECT_EQ(log, (std::vector<std::string> { "fit yes", "out yes", "fit no", "in no", "in yes", "fit yes" }));
    EXPECT_TRUE(view->isZoomOutAvailable());
    view->zoomToPercentage(25);
    EXPECT_FALSE(view->isZoomOutAvailable());
}

TEST_F(ImageViewZoom, HoldingTheSpaceBarOverTheCanvasPansAndReleasingItReturns)
{
    makeCanvas();
    showLarge();
    view->zoomToPercentage(100);
    settle();
    view->setMode(VXImageView::ModeDraw);
    window->makeFirstResponder(view);
    auto space = [&](ui::EventType type) { send(ui::Event::key(type, " ", " ", 49, 0, window)); };

    // Outside the canvas the key goes on as usual.
    ui::Event::setMouseLocation({ 0, 0 });
    space(ui::EventType::KeyDown);
    EXPECT_EQ(view->mode(), VXImageView::ModeDraw);

    send(ui::Event::mouse(ui::EventType::MouseMoved, { 300, 250 }, window));
    space(ui::EventType::KeyDown);
    EXPECT_EQ(view->mode(), VXImageView::ModeHand);
    EXPECT_TRUE(view->moveEnabledBySpacebar());
    ui::Point before = view->croppedImageLayer()->position();
    // Released during a pan: the hand stays until the mouse goes up.
    send(ui::Event::mouse(ui::EventType::LeftMouseDown, { 300, 250 }, window));
    send(ui::Event::mouse(ui::EventType::LeftMouseDragged, { 340, 250 }, window)->with([](ui::EventData& d) { d.deltaX = 40; }));
    space(ui::EventType::KeyUp);
    EXPECT_EQ(view->mode(), VXImageView::ModeHand);
    send(ui::Event::mouse(ui::EventType::LeftMouseUp, { 340, 250 }, window));
    EXPECT_EQ(view->mode(), VXImageView::ModeDraw);
    EXPECT_DOUBLE_EQ(view->croppedImageLayer()->position().x, before.x + 40);

    // Pressed and released without a drag: back to drawing, and the region is asked again.
    space(ui::EventType::KeyDown);
    space(ui::EventType::KeyUp);
    EXPECT_EQ(view->mode(), VXImageView::ModeDraw);
    EXPECT_EQ(delegate->spaceBarEvents, (std::vector<std::string> { "down", "down", "up" }));

    delegate->allowSpaceBar = false;
    space(ui::EventType::KeyDown);
    EXPECT_EQ(view->mode(), VXImageView::ModeDraw);
}

TEST_F(ImageViewZoom, ADoubleClickTogglesBetweenFitAndActualSize)
{
    makeCanvas();
    showLarge();
    send(ui::Event::mouse(ui::EventType::LeftMouseDown, { 300, 250 }, window, 0, 2));
    send(ui::Event::mouse(ui::EventType::LeftMouseUp, { 300, 250 }, window, 0, 2));
    settle();
    EXPECT_DOUBLE_EQ(view->imageScale(), 1.0);
    EXPECT_FALSE(view->isFit());
    send(ui::Event::mouse(ui::EventType::LeftMouseDown, { 300, 250 }, window, 0, 2));
    send(ui::Event::mouse(ui::EventType::LeftMouseUp, { 300, 250 }, window, 0, 2));
    settle();
    EXPECT_TRUE(view->isFit());
    EXPECT_DOUBLE_EQ(view->imageScale(), fitScale({ 6000, 4000 }));
    EXPECT_GE(delegate->animationEnds, 2);
}

} // namespace
