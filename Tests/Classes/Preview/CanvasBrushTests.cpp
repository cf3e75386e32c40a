// Painting a filter's mask with the brush in the real document window: the brush is chosen
// from the tool strip, strokes are mouse events sent to the window, and what they did is
// read from the export and the history.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/BrushControl/VXAutohideView.h"
#include "Application/UserStories/BrushControl/VXBrushControlController.h"
#include "Application/UserStories/BrushControl/VXDrawingModeController.h"
#include "Application/UserStories/BrushControl/VXMaskFunctionsController.h"
#include "Common/VXBrushCursor.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Modal/Menu.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXTrackingView.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Cursor.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "Application.h"
#include "NotificationCenter.h"
#include "Controls/Slider.h"
#include "Controls/TextField.h"
#include "VXSuperPopoverController.h"
#include "ViewAnimator.h"
#include "ImageIO/ImageType.h"
#include "TestPaths.h"
#include "VXAbstractButton.h"
#include "VXFineTuneTextField.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "Pipeline/VXMaskBuffer.h"
#include "VXKavoProcessor.h"

#include "HeldRender.h"

#include <cmath>
#include <functional>
#include <mutex>

namespace {

class CanvasBrushTest : public CanvasWindowTest {
protected:

    // Presses at the first point, drags through the others and releases at the last; the
    // events carry the modifier keys held (setShift).
    void stroke(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& fractions)
    {
        auto window = windowOf(doc);
        auto send = [&](ui::EventType type, ui::Point fraction) {
            const ui::Point at = inWindow(doc, fraction.x, fraction.y);
            ui::Event::setMouseLocation(window->convertPointToScreen(at));
            window->sendEvent(*ui::Event::mouse(type, at, window, heldFlags));
            base::RunLoop::main().runUntilIdle();
        };
        send(ui::EventType::LeftMouseDown, fractions.front());
        for (size_t i = 1; i < fractions.size(); ++i)
            send(ui::EventType::LeftMouseDragged, fractions[i]);
        send(ui::EventType::LeftMouseUp, fractions.back());
    }

    // Shift goes down or up as the display reports it: a change of the modifier keys, after
    // which pointer events carry the flag.
    void setShift(const std::shared_ptr<VXDocument>& doc, bool down)
    {
        heldFlags = down ? ui::ModifierFlags::Shift : 0;
        windowOf(doc)->sendEvent(*ui::Event::flagsChanged(heldFlags, windowOf(doc)));
        base::RunLoop::main().runUntilIdle();
    }
    uint64_t heldFlags = 0;

    // The coverage of the filter's mask at a point of the picture (x right, y down).
    static double coverage(const std::shared_ptr<VXDocument>& doc, double fx, double fy)
    {
        auto filters = doc->imageProcessor()->activeLayer()->subLayers();
        auto mask = filters.empty() ? nullptr : filters.back()->mask();
        auto buffer = mask ? mask->buffer() : nullptr;
        if (!buffer)
            return 0;
        return buffer->at(std::min(buffer->width() - 1, int(fx * buffer->width())),
                          std::min(buffer->height() - 1, int(fy * buffer->height())));
    }

    // A hard brush of the radius and opacity on the mask of a new exposure filter, with the
    // brush mode on.
    std::shared_ptr<VXImageLayerProtocol> hardBrushOnExposure(const std::shared_ptr<VXDocument>& doc, double radius,
                                                              double opacity)
    {
        auto filter = addExposure(doc);
        if (!filter || !chooseBrush(doc))
            return nullptr;
        auto brush = doc->appState()->brushSettings();
        brush->setBrushRadius(radius);
        brush->setOpacity(opacity);
        brush->setSoftness(0);
        return filter;
    }
    // A half-opacity hard brush on the filter's mask, with the brush mode on.
    std::shared_ptr<VXImageLayerProtocol> paintAtHalfOpacity(const std::shared_ptr<VXDocument>& doc)
    {
        return hardBrushOnExposure(doc, 8, 50);
    }
    // A grey picture open, its new filter's mask painted at half opacity (paintAtHalfOpacity);
    // the filter is null where that failed.
    struct Painting {
        std::shared_ptr<VXDocument> doc;
        std::shared_ptr<VXImageLayerProtocol> filter;
    };
    Painting openAtHalfOpacity()
    {
        auto doc = openImage(writeGrey(160, 100, 90));
        EXPECT_TRUE(doc && doc->imageProcessor());
        if (!doc || !doc->imageProcessor())
            return { doc, nullptr };
        return { doc, paintAtHalfOpacity(doc) };
    }
    // The same, after one press across with Shift held, which keeps the stroke open.
    Painting openWithHeldPress()
    {
        Painting painting = openAtHalfOpacity();
        if (painting.filter) {
            setShift(painting.doc, true);
            stroke(painting.doc, across);
        }
        return painting;
    }
    // Across the middle of the left part, and down through it.
    const std::vector<ui::Point> across = { { 0.1, 0.5 }, { 0.25, 0.5 }, { 0.4, 0.5 } };
    const std::vector<ui::Point> down = { { 0.25, 0.15 }, { 0.25, 0.5 }, { 0.25, 0.85 } };

    // An exposure filter of +2 on the photograph; the filter's mask is the one painted.
    std::shared_ptr<VXImageLayerProtocol> addExposure(const std::shared_ptr<VXDocument>& doc)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        EXPECT_TRUE(filter);
        if (!filter)
            return nullptr;
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(2.0);
        doc->historyManager()->registerHistoryWithActionName("Exposure");
        doc->imageProcessor()->setEditedLayer(filter);
        base::RunLoop::main().runUntilIdle();
        return filter;
    }

    // Chooses the brush on the tool strip with a click and waits until the mode change ended.
    bool chooseBrush(const std::shared_ptr<VXDocument>& doc)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        auto button = strip->brushButton();
        auto window = windowOf(doc);
        const ui::Point at = button->convertPointToView(button->bounds().center(), nullptr);
        deliver(window, ui::EventType::LeftMouseDown, at);
        deliver(window, ui::EventType::LeftMouseUp, at);
        auto state = doc->appState();
        return waitForAnimated([&] { return state->currentMode() == kVXModeBrush && state->transitStep() == 0; });
    }

    std::shared_ptr<VXDrawingModeController> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<VXDrawingModeController>(host->currentContainer()) : nullptr;
    }

    template<typename Content>
    static std::shared_ptr<Content> contentOf(const std::weak_ptr<base::Object>& popover)
    {
        auto p = std::dynamic_pointer_cast<VXSuperPopoverController>(popover.lock());
        return p ? std::dynamic_pointer_cast<Content>(p->contentViewController()) : nullptr;
    }
};

TEST_F(CanvasBrushTest, StrokeBrightensOnlyUnderItAsOneHistoryStepThatUndoTakesBack)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    const gfx::Image before = exported(doc, "before.png");
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter);
    ASSERT_TRUE(chooseBrush(doc));
    auto canvas = canvasOf(doc);
    ASSERT_EQ(canvas->imageView()->mode(), VXImageView::ModeDraw);
    doc->appState()->brushSettings()->setBrushRadius(20);
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();

    // A stroke across the left half, at mid height.
    stroke(doc, { { 0.05, 0.5 }, { 0.15, 0.5 }, { 0.25, 0.5 }, { 0.35, 0.5 }, { 0.45, 0.5 } });
    EXPECT_FALSE(canvas->strokeInProgress());
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1) << "one history step per stroke";
    auto mask = filter->mask();
    ASSERT_TRUE(mask && !mask->isMaskEmpty());
    EXPECT_TRUE(mask->strokeInProgress()) << "kept open for a press with Shift held to go on with";

    const gfx::Image painted = exported(doc, "painted.png");
    ASSERT_FALSE(painted.isEmpty());
    for (double x : { 0.1, 0.25, 0.4 })
        EXPECT_GT(lightness(painted, x, 0.5), lightness(before, x, 0.5) + 0.15) << "under the stroke at " << x;
    for (auto [x, y] : { std::pair { 0.75, 0.5 }, { 0.25, 0.05 }, { 0.25, 0.95 }, { 0.95, 0.05 } })
        EXPECT_NEAR(lightness(painted, x, y), lightness(before, x, y), 2.0 / 255) << "outside at " << x << "," << y;

    // Undo takes the stroke back: the filter's mask has no pixels again.
    ASSERT_TRUE(history->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history->currentLevelOfHistory(), level);
    auto filters = doc->imageProcessor()->activeLayer()->subLayers();
    ASSERT_FALSE(filters.empty());
    auto restored = filters.back()->mask();
    EXPECT_TRUE(!restored || restored->isMaskEmpty());
}

// The brush's opacity goes through the settings' own steps: near enough is a hundredth.
constexpr double kNear = 0.01;

// With Shift held a press goes on with the stroke before it: where the presses cross the
// half-opacity brush stays at half. Each press is one step, named after the layer; undo and
// redo go press by press. A press without Shift starts a new stroke, which piles up.
TEST_F(CanvasBrushTest, ShiftHeldPressesGoOnWithOneStrokeAStepEach)
{
    auto [doc, filter] = openAtHalfOpacity();
    ASSERT_TRUE(filter);
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    const std::string named = filter->name() + ": Brush Stroke";

    setShift(doc, true);
    stroke(doc, across);
    EXPECT_NEAR(coverage(doc, 0.25, 0.5), 0.5, kNear);
    stroke(doc, down);
    EXPECT_FALSE(canvasOf(doc)->strokeInProgress());
    EXPECT_TRUE(filter->mask()->strokeInProgress());
    EXPECT_NEAR(coverage(doc, 0.25, 0.5), 0.5, kNear) << "one stroke: no pile-up where the presses cross";
    EXPECT_NEAR(coverage(doc, 0.25, 0.2), 0.5, kNear);
    EXPECT_EQ(coverage(doc, 0.33, 0.33), 0) << "no line joins the second press to where the first left";
    ASSERT_EQ(history->currentLevelOfHistory(), level + 2) << "one step per press, not per point";
    EXPECT_EQ(history->actionNameOfLevel(level + 1), named);
    EXPECT_EQ(history->actionNameOfLevel(level + 2), named);

    // Shift up: the next press is a stroke of its own.
    setShift(doc, false);
    stroke(doc, down);
    EXPECT_NEAR(coverage(doc, 0.25, 0.5), 0.75, kNear);
    ASSERT_EQ(history->currentLevelOfHistory(), level + 3);
    EXPECT_EQ(history->actionNameOfLevel(level + 3), "Brush Stroke");

    const double after[4][2] = { { 0, 0 }, { 0.5, 0 }, { 0.5, 0.5 }, { 0.75, 0.75 } }; // at the crossing, below it
    for (int i = 2; i >= 0; --i) {
        ASSERT_TRUE(history->undo());
        base::RunLoop::main().runUntilIdle();
        EXPECT_NEAR(coverage(doc, 0.25, 0.5), after[i][0], kNear) << "undone to press " << i;
        EXPECT_NEAR(coverage(doc, 0.25, 0.8), after[i][1], kNear) << "undone to press " << i;
    }
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(history->redo());
        base::RunLoop::main().runUntilIdle();
        EXPECT_NEAR(coverage(doc, 0.25, 0.5), after[i][0], kNear) << "redone to press " << i;
        EXPECT_NEAR(coverage(doc, 0.25, 0.8), after[i][1], kNear) << "redone to press " << i;
    }
}

// Switching to erase in the middle of a continued press ends the stroke there: what the
// press painted so far is a step, and erasing begins at the next point as a new stroke.
TEST_F(CanvasBrushTest, SwitchingToEraseMidPressEndsTheContinuedStroke)
{
    auto [doc, filter] = openWithHeldPress();
    ASSERT_TRUE(filter);
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    auto window = windowOf(doc);
    auto send = [&](ui::EventType type, double fx, double fy) {
        window->sendEvent(*ui::Event::mouse(type, inWindow(doc, fx, fy), window, heldFlags));
        base::RunLoop::main().runUntilIdle();
    };
    send(ui::EventType::LeftMouseDown, 0.25, 0.15);
    send(ui::EventType::LeftMouseDragged, 0.25, 0.3);
    doc->appState()->brushSettings()->setDrawState(1);
    send(ui::EventType::LeftMouseDragged, 0.25, 0.5);
    send(ui::EventType::LeftMouseDragged, 0.25, 0.85);
    send(ui::EventType::LeftMouseUp, 0.25, 0.85);

    EXPECT_NEAR(coverage(doc, 0.25, 0.2), 0.5, kNear) << "painted before the switch";
    EXPECT_NEAR(coverage(doc, 0.25, 0.5), 0.25, kNear) << "erased after it, from the next point on";
    EXPECT_NEAR(coverage(doc, 0.1, 0.5), 0.5, kNear);
    ASSERT_EQ(history->currentLevelOfHistory(), level + 2) << "the painted part and the erased part";
    EXPECT_EQ(history->actionNameOfLevel(level + 1), filter->name() + ": Brush Stroke");
    EXPECT_EQ(history->actionNameOfLevel(level + 2), filter->name() + ": Brush Stroke");
    EXPECT_TRUE(filter->mask()->eraseMode());
}

// Between two Shift-held presses something ends the stroke kept open: the second press
// starts a new one, no step is lost or added, and nothing paints from a stale stroke.
class HeldStrokeTest;
struct HeldStrokeCase {
    const char* name;
    std::function<void(HeldStrokeTest&, const std::shared_ptr<VXDocument>&)> between;
    int stepsBetween;    // history steps the action itself adds (undo: -1)
    double crossing;     // coverage where the presses cross afterwards
};

class HeldStrokeTest : public CanvasBrushTest, public ::testing::WithParamInterface<HeldStrokeCase> {
public:
    using CanvasBrushTest::chooseBrush;
    using CanvasBrushTest::waitForAnimated;
};

TEST_P(HeldStrokeTest, EndsTheOpenStroke)
{
    const auto& row = GetParam();
    auto [doc, filter] = openWithHeldPress();
    ASSERT_TRUE(filter);
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();

    row.between(*this, doc);
    ASSERT_EQ(history->currentLevelOfHistory(), level + row.stepsBetween);
    auto filters = doc->imageProcessor()->activeLayer()->subLayers();
    ASSERT_FALSE(filters.empty());
    stroke(doc, down);
    EXPECT_EQ(history->currentLevelOfHistory(), level + row.stepsBetween + 1) << "one step for the press";
    EXPECT_NEAR(coverage(doc, 0.25, 0.5), row.crossing, kNear);
    EXPECT_NEAR(coverage(doc, 0.1, 0.5), row.stepsBetween < 0 ? 0 : 0.5, kNear) << "the first press as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Between, HeldStrokeTest,
    ::testing::Values(
        HeldStrokeCase { "eraseBrush",
                         [](HeldStrokeTest&, const std::shared_ptr<VXDocument>& doc) {
                             doc->appState()->brushSettings()->setDrawState(1);
                             base::RunLoop::main().runUntilIdle();
                         },
                         0, 0.25 },
        HeldStrokeCase { "undo",
                         [](HeldStrokeTest&, const std::shared_ptr<VXDocument>& doc) {
                             doc->historyManager()->undo();
                             base::RunLoop::main().runUntilIdle();
                             doc->imageProcessor()->setEditedLayer(doc->imageProcessor()->activeLayer()->subLayers().back());
                         },
                         -1, 0.5 },
        HeldStrokeCase { "anotherLayer",
                         [](HeldStrokeTest&, const std::shared_ptr<VXDocument>& doc) {
                             auto processor = doc->imageProcessor();
                             auto filter = processor->editedLayer();
                             processor->setEditedLayer(processor->activeLayer());
                             base::RunLoop::main().runUntilIdle();
                             EXPECT_FALSE(filter->mask()->strokeInProgress()) << "ended when the layer was left";
                             processor->setEditedLayer(filter);
                             base::RunLoop::main().runUntilIdle();
                         },
                         0, 0.75 },
        HeldStrokeCase { "leavingTheMode",
                         [](HeldStrokeTest& test, const std::shared_ptr<VXDocument>& doc) {
                             auto state = doc->appState();
                             auto filter = doc->imageProcessor()->editedLayer();
                             state->transitStart(kVXModeMain);
                             state->transitRelease("test");
                             ASSERT_TRUE(test.waitForAnimated(
                                 [&] { return state->currentMode() == kVXModeMain && state->transitStep() == 0; }));
                             EXPECT_FALSE(filter->mask()->strokeInProgress()) << "ended with the mode";
                             ASSERT_TRUE(test.chooseBrush(doc));
                             doc->imageProcessor()->setEditedLayer(filter);
                             base::RunLoop::main().runUntilIdle();
                         },
                         0, 0.75 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasBrushTest, PenPressureFromThePointerDrivesTheBrushWhereAsked)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter && chooseBrush(doc));
    auto canvas = canvasOf(doc);
    auto brush = doc->appState()->brushSettings();
    brush->setPenAdjustRadius(true);
    auto window = windowOf(doc);
    auto press = [&](ui::EventType type, double fx, float pressure) {
        auto event = ui::Event::mouse(type, inWindow(doc, fx, 0.5), window, 0, 1, pressure);
        window->sendEvent(*event);
        base::RunLoop::main().runUntilIdle();
    };

    // A pen barely touching: the radius follows the pressure to nothing, nothing is painted.
    press(ui::EventType::LeftMouseDown, 0.2, 0.0f);
    press(ui::EventType::LeftMouseDragged, 0.3, 0.0f);
    press(ui::EventType::LeftMouseUp, 0.3, 0.0f);
    EXPECT_EQ(canvas->lastPressure(), 0.0);
    auto covered = [&] {
        auto buffer = filter->mask() ? filter->mask()->buffer() : nullptr;
        if (!buffer)
            return 0.0f;
        float most = 0;
        for (int y = 0; y < buffer->height(); ++y)
            for (int x = 0; x < buffer->width(); ++x)
                most = std::max(most, buffer->at(x, y));
        return most;
    };
    EXPECT_EQ(covered(), 0.0f) << "nothing painted";

    // The pen's pressure reaches the brush; a change of 0.01 or less keeps the last one.
    press(ui::EventType::LeftMouseDown, 0.2, 0.4f);
    EXPECT_NEAR(canvas->lastPressure(), 0.4, 1e-6);
    press(ui::EventType::LeftMouseDragged, 0.25, 0.405f);
    EXPECT_NEAR(canvas->lastPressure(), 0.4, 1e-6);
    press(ui::EventType::LeftMouseDragged, 0.3, 0.6f);
    EXPECT_NEAR(canvas->lastPressure(), 0.6, 1e-6);
    press(ui::EventType::LeftMouseUp, 0.3, 0.0f);
    EXPECT_GT(covered(), 0.0f);
}

struct GeometryCase {
    const char* name;
    const char* file;  // a test file, or empty for the flat grey picture
    bool crop;         // the right half is cropped away
};

class CanvasBrushGeometryTest : public CanvasBrushTest, public ::testing::WithParamInterface<GeometryCase> { };

TEST_P(CanvasBrushGeometryTest, DabLandsWhereThePointerWas)
{
    const auto& row = GetParam();
    auto doc = openImage(*row.file ? testpaths::testdata(row.file) : writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    if (row.crop) {
        auto processor = doc->imageProcessor();
        gfx::Size canvasSize = processor->canvasSize();
        auto crop = VXNCropDescription::descriptionForImageSize(canvasSize);
        crop->setCropRect({ 0, 0, std::floor(canvasSize.width / 2), canvasSize.height });
        processor->setCropDescription(crop);
        ASSERT_TRUE(waitForAnimated([&] { return canvasOf(doc)->pendingBackgroundRenders() == 0; }));
    }
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(addExposure(doc));
    ASSERT_TRUE(chooseBrush(doc));
    doc->appState()->brushSettings()->setBrushRadius(12);

    // A short stroke in the upper left quarter of the picture as shown.
    stroke(doc, { { 0.22, 0.25 }, { 0.25, 0.25 }, { 0.28, 0.25 } });
    const gfx::Image painted = exported(doc, "painted.png");
    ASSERT_EQ(painted.pixelWidth(), before.pixelWidth());
    ASSERT_LT(lightness(before, 0.25, 0.25), 0.8) << "the picture is too bright there to show the exposure";
    EXPECT_GT(lightness(painted, 0.25, 0.25), lightness(before, 0.25, 0.25) + 0.08);
    for (auto [x, y] : { std::pair { 0.75, 0.25 }, { 0.25, 0.75 }, { 0.75, 0.75 } })
        EXPECT_NEAR(lightness(painted, x, y), lightness(before, x, y), 3.0 / 255) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CanvasBrushGeometryTest,
                         ::testing::Values(GeometryCase { "plain", "", false },
                                           GeometryCase { "turnedByExif", "orientation/landscape_6.jpg", false },
                                           GeometryCase { "cropped", "", true }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasBrushTest, MaskOverlayFollowsAStroke)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    ASSERT_TRUE(addExposure(doc));
    ASSERT_TRUE(chooseBrush(doc));
    auto canvas = canvasOf(doc);
    auto view = canvas->imageView();
    doc->appState()->brushSettings()->setBrushRadius(15);
    doc->appState()->brushSettings()->setOpacity(100);
    doc->appState()->brushSettings()->setSoftness(0);
    doc->appState()->brushSettings()->setShowMask(true);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(view->isShowMask());

    stroke(doc, { { 0.1, 0.5 }, { 0.2, 0.5 }, { 0.3, 0.5 } });
    ASSERT_TRUE(waitForAnimated([&] { return view->maskPreview() && !canvas->maskPreviewPending(); }));
    gfx::Image overlay = view->maskPreview()->CGImage();
    ASSERT_FALSE(overlay.isEmpty());
    EXPECT_GT(lightness(overlay, 0.2, 0.5), 0.9) << "covered under the stroke";
    EXPECT_LT(lightness(overlay, 0.8, 0.5), 0.1) << "uncovered away from it";
    ASSERT_TRUE(view->lowResMaskPreview());

    // Hiding the mask clears both overlays at once.
    doc->appState()->brushSettings()->setShowMask(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(view->isShowMask());
    EXPECT_FALSE(view->maskPreview());
    EXPECT_FALSE(view->lowResMaskPreview());
}

// Show Mask, by the panel's button and by the "/" key, changes what the window shows: the
// painted part of the mask is tinted over the picture, the rest stays as it was; hiding the
// mask gives the picture back.
TEST_F(CanvasBrushTest, ShowMaskTintsThePaintedPartOfTheCanvas)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    ASSERT_TRUE(hardBrushOnExposure(doc, 15, 100));
    auto brush = doc->appState()->brushSettings();
    stroke(doc, { { 0.1, 0.5 }, { 0.2, 0.5 }, { 0.3, 0.5 } });
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const gfx::Color under = shownColor(doc, 0.2, 0.5), beside = shownColor(doc, 0.8, 0.5);
    ASSERT_GT(under.green(), beside.green() + 0.1) << "the stroke brightens the picture";
    auto tinted = [](const gfx::Color& c) { return c.red() > c.green() + 0.1 && c.red() > c.blue() + 0.1; };
    ASSERT_FALSE(tinted(under));

    struct Way {
        const char* name;
        std::function<void()> toggle;
    };
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto window = windowOf(doc);
    auto menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    struct MenuGone {
        ~MenuGone()
        {
            VXMenu::setMainMenu(nullptr);
            ui::Menu::setMainMenu(nullptr);
        }
    } menuGone;
    const std::vector<Way> ways = {
        { "button", [&] { clickView(panel->showMaskButton.lock()); } },
        { "key", [&] {
              // Keys reach the document through the main menu, as in the application.
              auto app = ui::Application::shared();
              app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, "/", "/", 44, 0, window));
              app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, "/", "/", 44, 0, window));
              base::RunLoop::main().runUntilIdle();
          } },
    };
    for (const auto& way : ways) {
        way.toggle();
        ASSERT_TRUE(brush->showMask()) << way.name;
        EXPECT_TRUE(waitForAnimated([&] { return canvasRendered(doc) && tinted(shownColor(doc, 0.2, 0.5)); }, 20))
            << way.name << ": the painted part is not tinted on the canvas";
        EXPECT_TRUE(shownColor(doc, 0.8, 0.5).isEqual(beside, 3.0 / 255)) << way.name << ": outside the mask";
        way.toggle();
        ASSERT_FALSE(brush->showMask()) << way.name;
        EXPECT_TRUE(waitForAnimated([&] { return canvasRendered(doc) && shownColor(doc, 0.2, 0.5).isEqual(under, 3.0 / 255); }, 20))
            << way.name << ": hiding the mask does not give the picture back";
    }
}

// Renders finish in any order. A render of the stroke part of the way, held back until the
// render at the end of the stroke is on the canvas, is dropped when it arrives: the canvas
// keeps showing the whole stroke.
TEST_F(CanvasBrushTest, StrokeRenderFinishingAfterTheFinalOneIsDropped)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    ASSERT_TRUE(hardBrushOnExposure(doc, 10, 100));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    // Once painted, the filter's mask leaves the picture unexposed away from the stroke.
    auto painted = [&](double x) { return shownColor(doc, x, 0.5).green() > shownColor(doc, x, 0.9).green() + 0.1; };

    HeldRender render(false);
    auto window = windowOf(doc);
    auto send = [&](ui::EventType type, double fx) {
        const ui::Point at = inWindow(doc, fx, 0.5);
        ui::Event::setMouseLocation(window->convertPointToScreen(at));
        window->sendEvent(*ui::Event::mouse(type, at, window));
        base::RunLoop::main().runUntilIdle();
    };
    send(ui::EventType::LeftMouseDown, 0.1);
    render.hold();
    send(ui::EventType::LeftMouseDragged, 0.2);
    const bool caught = waitFor([&] { return render.isHeld(); }, 20);
    for (double x : { 0.3, 0.4, 0.5, 0.6 })
        send(ui::EventType::LeftMouseDragged, x);
    send(ui::EventType::LeftMouseUp, 0.6);
    // (The held render keeps the engine busy, so the canvas's busy state cannot be waited for.)
    const bool finished = waitForAnimated([&] { return painted(0.6); }, 20);
    std::function<void()> late = render.release();
    ASSERT_TRUE(caught) << "no render of the stroke part of the way";
    ASSERT_TRUE(finished) << "the end of the stroke is not on the canvas";
    ASSERT_TRUE(late);
    late();
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(painted(0.6)) << "the late render put back part of the stroke";
    EXPECT_TRUE(painted(0.1));
}

TEST_F(CanvasBrushTest, PanelSetsTheBrushItsPopoversEditTheMask)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter && chooseBrush(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel) << "the brush mode shows its panel in the option bar";
    auto brush = doc->appState()->brushSettings();
    EXPECT_EQ(panel->maskNameTextField.lock()->stringValue(), filter->name());

    // Draw and erase: a click on the pressed draw button switches to erase.
    clickView(panel->drawButton.lock());
    EXPECT_EQ(brush->drawState(), 1);
    EXPECT_TRUE(panel->eraseButton.lock()->isPushed());
    EXPECT_FALSE(panel->drawButton.lock()->isPushed());
    clickView(panel->drawButton.lock());
    EXPECT_EQ(brush->drawState(), 0);

    // Value buttons mirror the settings: the size as a diameter, the others in percent.
    brush->setBrushRadius(38);
    brush->setSoftness(37.5);
    EXPECT_EQ(panel->btnSize.lock()->title(), "76");
    EXPECT_EQ(panel->btnSoftness.lock()->title(), "38%");

    // Show mask switches the canvas's overlay.
    clickView(panel->showMaskButton.lock());
    EXPECT_TRUE(brush->showMask());
    EXPECT_TRUE(canvasOf(doc)->imageView()->isShowMask());
    clickView(panel->showMaskButton.lock());
    EXPECT_FALSE(canvasOf(doc)->imageView()->isShowMask());

    // The brush popover's size slider changes the radius (the slider shows the diameter).
    clickView(panel->brushButton.lock());
    auto control = contentOf<VXBrushControlController>(panel->lastBrushControlPopover);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->brushRadiusSlider.lock()->doubleValue(), 76);
    auto size = control->brushRadiusSlider.lock();
    size->setDoubleValue(101);
    control->sizeSliderDidChange(*size);
    EXPECT_EQ(brush->brushRadius(), 51);
    EXPECT_EQ(size->doubleValue(), 102);
    auto opacity = control->opacitySlider.lock();
    opacity->setDoubleValue(30);
    control->opacitySliderDidChange(*opacity);
    EXPECT_EQ(brush->opacity(), 30);
    EXPECT_EQ(panel->btnOpacity.lock()->title(), "30%");
    clickView(control->penAdjustRadiusButton.lock());
    EXPECT_TRUE(brush->penAdjustRadius());

    // The pointer leaving the popover tells the canvas to rebuild its brush cursor.
    int cursorChanges = 0;
    base::NotificationCenter::defaultCenter().addObserver(this, VXCursorDidChangeNotification, nullptr,
                                                          [&](const base::Notification&) { ++cursorChanges; });
    auto popoverWindow = control->view()->window();
    ASSERT_TRUE(popoverWindow);
    const ui::Rect inside = control->view()->convertRectToView(control->view()->bounds(), nullptr);
    popoverWindow->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, { inside.midX(), inside.midY() }, popoverWindow));
    EXPECT_EQ(cursorChanges, 0);
    popoverWindow->sendEvent(*ui::Event::mouse(ui::EventType::MouseExited, { inside.maxX() + 40, inside.midY() }, popoverWindow));
    EXPECT_EQ(cursorChanges, 1);
    base::NotificationCenter::defaultCenter().removeObserver(this);

    // The mask functions: density and feather change the mask; fill and invert act on it.
    clickView(panel->maskFunctionsButton.lock());
    auto functions = contentOf<VXMaskFunctionsController>(panel->lastMaskFunctionsPopover);
    ASSERT_TRUE(functions);
    auto mask = filter->mask();
    EXPECT_FALSE(functions->btnPaste.lock()->buttonEnabled()) << "nothing to paste yet";
    auto density = functions->sliderViewDensity.lock();
    EXPECT_EQ(density->doubleValue(), mask->density());
    density->setDoubleValue(40);
    functions->densitySliderDidChange(*density);
    EXPECT_EQ(mask->density(), 40);
    auto feather = functions->sliderViewFeather.lock();
    feather->setDoubleValue(7.5);
    functions->featherSliderDidChange(*feather);
    EXPECT_EQ(mask->feather(), 75);
    clickView(functions->btnCopy.lock());
    EXPECT_TRUE(functions->btnPaste.lock()->buttonEnabled()) << "a copied mask can be pasted";
    EXPECT_TRUE(functions->btnCopy.lock()->buttonEnabled());
}

// Dragging across a value's name nudges the value by the points moved (the size's name
// moves the radius, so the diameter shown moves twice as far); the settings clamp. While a
// popover is open the names' own cursors are off.
TEST_F(CanvasBrushTest, DraggingAcrossAValueNameAdjustsIt)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && chooseBrush(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto brush = doc->appState()->brushSettings();
    auto window = windowOf(doc);
    auto dragAcross = [&](const std::weak_ptr<VXFineTuneTextField>& outlet, double points) {
        auto label = outlet.lock();
        ASSERT_TRUE(label);
        const ui::Point from = label->convertPointToView(label->bounds().center(), nullptr);
        deliver(window, ui::EventType::LeftMouseDown, from);
        deliver(window, ui::EventType::LeftMouseDragged, { from.x + points / 2, from.y });
        deliver(window, ui::EventType::LeftMouseDragged, { from.x + points, from.y });
        deliver(window, ui::EventType::LeftMouseUp, { from.x + points, from.y });
    };

    brush->setBrushRadius(50);
    dragAcross(panel->sizeLabel, 10);
    EXPECT_EQ(brush->brushRadius(), 60);
    EXPECT_EQ(panel->btnSize.lock()->title(), "120");
    EXPECT_TRUE(panel->sizeLabel.lock()->customCursor()) << "the label shows the brush while it adjusts it";
    brush->setBrushRadius(195);
    dragAcross(panel->sizeLabel, 20);
    EXPECT_EQ(brush->brushRadius(), 200) << "held at the largest radius";
    EXPECT_EQ(panel->btnSize.lock()->title(), "400");

    brush->setSoftness(100);
    dragAcross(panel->softnessLabel, -30);
    EXPECT_EQ(brush->softness(), 70);
    EXPECT_EQ(panel->btnSoftness.lock()->title(), "70%");
    brush->setOpacity(50);
    dragAcross(panel->opacityLabel, -80);
    EXPECT_EQ(brush->opacity(), 0) << "held at none";

    clickView(panel->btnOpacity.lock());
    ASSERT_TRUE(panel->opacitySliderPopoverController);
    for (const auto* outlet : { &panel->sizeLabel, &panel->softnessLabel, &panel->opacityLabel })
        EXPECT_FALSE(outlet->lock()->customCursorEnabled()) << "off while a popover is open";
}

TEST_F(CanvasBrushTest, InvertFromTheMaskFunctionsSwapsPaintedAndUnpaintedAreas)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    const gfx::Image before = exported(doc, "before.png");
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter && chooseBrush(doc));
    doc->appState()->brushSettings()->setBrushRadius(20);
    doc->appState()->brushSettings()->setOpacity(100);
    doc->appState()->brushSettings()->setSoftness(0);
    stroke(doc, { { 0.05, 0.5 }, { 0.25, 0.5 }, { 0.45, 0.5 } });
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    clickView(panel->maskFunctionsButton.lock());
    auto functions = contentOf<VXMaskFunctionsController>(panel->lastMaskFunctionsPopover);
    ASSERT_TRUE(functions);
    auto filterMask = doc->imageProcessor()->editedLayer()->mask();
    ASSERT_FALSE(filterMask->inverted());
    clickView(functions->btnInvert.lock());
    EXPECT_TRUE(filterMask->inverted());
    EXPECT_TRUE(functions->btnInvert.lock()->buttonEnabled());
    const gfx::Image inverted = exported(doc, "inverted.png");
    EXPECT_NEAR(lightness(inverted, 0.25, 0.5), lightness(before, 0.25, 0.5), 2.0 / 255) << "the stroke no longer shows";
    EXPECT_GT(lightness(inverted, 0.75, 0.5), lightness(before, 0.75, 0.5) + 0.15) << "the rest is brightened";
}

double differingFraction(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!a.pixel(x, y).isEqual(b.pixel(x, y), 4.0 / 255))
                ++differing;
    return double(differing) / (a.pixelWidth() * a.pixelHeight());
}

void compareWithReference(const gfx::Image& shot, const std::string& name)
{
    ASSERT_FALSE(shot.isEmpty());
    const std::string reference = testpaths::source("Tests/Classes/Preview/References/" + name);
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    // Text edges may differ a little between font builds; everything else must match.
    EXPECT_LT(differingFraction(shot, expected), 0.02) << name;
}

TEST_F(CanvasBrushTest, PanelAndBrushPopoverLook)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && addExposure(doc) && chooseBrush(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto brush = doc->appState()->brushSettings();
    brush->setBrushRadius(38);
    brush->setSoftness(25);
    brush->setOpacity(100);
    // The panel and the popover are translucent: what they show depends on the canvas behind
    // them, which shows the filter once its render has come.
    ASSERT_TRUE(waitFor([&] { return canvasRendered(doc); }));
    auto panelView = panel->contentView();
    gfx::Image shot = panelView->window()->snapshot();
    const ui::Rect r = panelView->convertRectToView(panelView->bounds(), nullptr);
    const double height = panelView->window()->contentView()->bounds().height();
    const double scale = shot.pixelWidth() / panelView->window()->contentView()->bounds().width();
    compareWithReference(shot.cropped({ int(r.x() * scale), int((height - r.maxY()) * scale), int(r.width() * scale),
                                        int(r.height() * scale) }),
                         "brush-panel.png");
    clickView(panel->brushButton.lock());
    auto popover = std::dynamic_pointer_cast<VXSuperPopoverController>(panel->lastBrushControlPopover.lock());
    ASSERT_TRUE(popover && popover->popover());
    auto control = contentOf<VXBrushControlController>(panel->lastBrushControlPopover);
    control->buttons()[13]->performClick();
    ASSERT_TRUE(waitFor([&] { return canvasRendered(doc); }));
    compareWithReference(popover->popover()->popoverWindow()->snapshot(), "brush-popover.png");
}

struct PresetCase {
    int index;
    double radius, softness, opacity;
};

class BrushPresetTest : public CanvasBrushTest, public ::testing::WithParamInterface<PresetCase> { };

TEST_P(BrushPresetTest, RightClickPopoverPresetSetsTheBrush)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc && addExposure(doc) && chooseBrush(doc));
    auto canvas = canvasOf(doc);
    deliver(windowOf(doc), ui::EventType::RightMouseDown, inWindow(doc, 0.5, 0.5));
    deliver(windowOf(doc), ui::EventType::RightMouseUp, inWindow(doc, 0.5, 0.5));
    auto control = contentOf<VXBrushControlController>(canvas->brushControlPopover());
    ASSERT_TRUE(control) << "a right click on the picture opens the brush popover";
    ASSERT_EQ(control->buttons().size(), 18u);
    auto brush = doc->appState()->brushSettings();
    int posted = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXBrushControlPresetButtonPressedNotification, std::static_pointer_cast<base::Object>(doc->appState()->cloneAndStampSettings()),
        [&](const base::Notification&) { ++posted; });
    auto button = control->buttons()[row.index];
    button->performClick();
    EXPECT_EQ(brush->brushRadius(), row.radius);
    EXPECT_EQ(brush->softness(), row.softness);
    EXPECT_EQ(brush->opacity(), row.opacity);
    EXPECT_EQ(control->brushRadiusSlider.lock()->doubleValue(), 2 * row.radius);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(button->isPushed());
    // A second click leaves it pressed and applies nothing.
    brush->setOpacity(12);
    button->performClick();
    EXPECT_TRUE(button->isPushed());
    EXPECT_EQ(brush->opacity(), 12);
    for (const auto& other : control->buttons())
        if (other != button) {
            EXPECT_FALSE(other->isPushed());
        }
}

std::vector<PresetCase> presetRows()
{
    // Button 6 i + j: row i takes the diameter 270, 150, 75 (from the last backwards).
    const double radius[3] = { 135, 75, 38 };
    const double softness[6] = { 0, 25, 75, 0, 25, 75 };
    std::vector<PresetCase> rows;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 6; ++j)
            rows.push_back({ 6 * i + j, radius[i], softness[j], j < 3 ? 100.0 : 50.0 });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Presets, BrushPresetTest, ::testing::ValuesIn(presetRows()),
                         [](const auto& info) { return "preset" + std::to_string(info.param.index); });

} // namespace

// In a window narrower than the panel's row (a small screen gives no room for the window's
// least width) every button of the brush panel is whole, inside the window and takes a
// click; the layer's name and then the values' names make way and fade out, and come back
// when the window is wide again.
TEST_F(CanvasBrushTest, NarrowWindowKeepsEveryPanelButtonReachable)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(chooseBrush(doc));
    auto window = windowOf(doc);
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto title = panel->titleContainer.lock();
    auto sizeName = panel->sizeLabel.lock();
    ASSERT_TRUE(title && sizeName && sizeName->superview());
    auto settled = [](const ui::ViewPtr& view, double alpha) { return view->alphaValue() == alpha; };

    for (double width : { 1200.0, 760.0, 620.0 }) {
        SCOPED_TRACE(width);
        window->setContentSize({ width, 700 });
        window->contentView()->layoutSubtreeIfNeeded();
        const bool roomy = width >= 900;
        ASSERT_TRUE(waitForAnimated([&] { return settled(title, roomy ? 1 : 0); })) << title->alphaValue();
        ASSERT_TRUE(waitForAnimated([&] { return settled(sizeName->superview(), width >= 760 ? 1 : 0); }))
            << sizeName->superview()->alphaValue();
        const ui::Rect content = window->contentView()->bounds();
        ui::Rect previous;
        for (const auto* outlet : { &panel->showMaskButton, &panel->drawButton, &panel->eraseButton, &panel->brushButton,
                                    &panel->btnSize, &panel->btnSoftness, &panel->btnOpacity,
                                    &panel->maskFunctionsButton, &panel->clearMaskButton }) {
            auto button = outlet->lock();
            ASSERT_TRUE(button);
            const ui::Rect f = button->convertRectToView(button->bounds(), nullptr);
            EXPECT_GT(f.width(), 40) << button->title();
            EXPECT_TRUE(content.contains(f)) << button->title() << " at " << f.x() << "+" << f.width();
            EXPECT_GE(f.x(), previous.maxX()) << button->title() << " overlaps the button before it";
            EXPECT_EQ(window->contentView()->hitTest(f.center()), button) << button->title();
            previous = f;
        }
    }
    // The draw button still takes a click in the narrow window.
    auto brush = doc->appState()->brushSettings();
    brush->setDrawState(0);
    clickView(panel->drawButton.lock());
    EXPECT_EQ(brush->drawState(), 1);
}

TEST(VXAutohideView, FadesOverThreePointsBelowTheNarrowerOfItsThresholdAndItsContent)
{
    struct Row {
        const char* name;
        double widthToHide;
        double width;
        double alpha;
    };
    // The content needs 120 points.
    for (const Row& row : { Row { "roomy", 200, 130, 1 }, Row { "at the content's width", 200, 120, 1 },
                            Row { "a point under", 200, 119, 2.0 / 3 }, Row { "three points under", 200, 117, 0 },
                            Row { "far under", 200, 40, 0 }, Row { "a threshold under the content", 100, 99, 2.0 / 3 },
                            Row { "no threshold", 0, 10, 1 } }) {
        SCOPED_TRACE(row.name);
        auto view = std::make_shared<VXAutohideView>(ui::Rect(0, 0, 300, 20));
        view->addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 120, 20)));
        view->setWidthToHide(row.widthToHide);
        ui::AnimationContext::runAnimationGroup([&](ui::AnimationContext& context) {
            context.setDuration(0);
            view->setFrameSize({ row.width, 20 });
            view->layoutSubtreeIfNeeded();
        });
        EXPECT_NEAR(view->alphaValue(), row.alpha, 1e-9);
    }
}

// Moving from the picture with the brush's pointer into the layers panel and back: the panel
// tells its host when the pointer comes in and goes out, with the arrow shown inside it.
TEST_F(CanvasBrushTest, TheLayersPanelTellsWhenThePointerComesInAndGoesOut)
{
    auto doc = openImage(writeGrey(160, 100, 90));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(chooseBrush(doc));
    auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
    auto list = side ? std::dynamic_pointer_cast<VXLayerListViewController>(side->layersList) : nullptr;
    ASSERT_TRUE(list);
    auto panel = list->trackingView.lock();
    ASSERT_TRUE(panel);
    std::vector<bool> told;
    int pressed = 0;
    panel->updateCallback = [&](bool inside) { told.push_back(inside); };
    panel->selectedCallback = [&] { ++pressed; };

    auto window = windowOf(doc);
    const ui::Point overPicture = inWindow(doc, 0.5, 0.5);
    const ui::Point overPanel = panel->convertPointToView(panel->bounds().center(), nullptr);
    deliver(window, ui::EventType::MouseMoved, overPicture);
    ASSERT_NE(ui::Cursor::current(), ui::Cursor::arrowCursor()) << "the brush's pointer over the picture";
    deliver(window, ui::EventType::MouseMoved, overPanel);
    EXPECT_EQ(ui::Cursor::current(), ui::Cursor::arrowCursor());
    deliver(window, ui::EventType::MouseMoved, overPicture);
    EXPECT_EQ(told, (std::vector<bool> { true, false }));
    panel->mouseDown(*ui::Event::mouse(ui::EventType::LeftMouseDown, overPanel, window));
    EXPECT_EQ(pressed, 1);
}
