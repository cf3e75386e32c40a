// The gradient mask tools in the real document window: the tool is chosen on the tool strip,
// the on-canvas control is dragged with mouse events sent to the window, the option bar's
// panel applies or cancels, and what happened is read from the export and the history.

#include "CanvasWindowTestSupport.h"
#include "../MainMenu/MainMenuTestSupport.h"
#include "../../Support/ReferenceImage.h"

#include "Application/UserStories/Gradient/VXFocusBlurController.h"
#include "Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Application/UserStories/Gradient/VXGradientModeController.h"
#include "Application/UserStories/Gradient/VXGraduatedNDControlView.h"
#include "Application/UserStories/Gradient/VXRadialGradientControlView.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Application.h"
#include "Controls/TextField.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Modal/Menu.h"
#include "TestPaths.h"
#include "VXAbstractButton.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"
#include "VXSuperMenu.h"
#include "Window.h"

#include <optional>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

class CanvasGradientTest : public CanvasWindowTest {
protected:

    // The pointer comes over the first point, presses, drags through the others and
    // releases at the last.
    void drag(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& fractions)
    {
        auto window = windowOf(doc);
        deliver(window, ui::EventType::MouseMoved, inWindow(doc, fractions.front().x, fractions.front().y));
        deliver(window, ui::EventType::LeftMouseDown, inWindow(doc, fractions.front().x, fractions.front().y));
        for (size_t i = 1; i < fractions.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, fractions[i].x, fractions[i].y));
        deliver(window, ui::EventType::LeftMouseUp, inWindow(doc, fractions.back().x, fractions.back().y));
    }

    // An exposure filter of +2 on the photograph, edited: the gradient goes into its mask.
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

    // Chooses a tool on the tool strip with a click and waits until the mode change ended.
    bool choose(const std::shared_ptr<VXDocument>& doc, unsigned mode)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        clickView(mode == kVXModeGradient ? strip->gradientButton() : strip->radialButton());
        return settleIn(doc, mode);
    }

    static double level(const gfx::Color& c) { return (c.red() + c.green() + c.blue()) / 3; }

    // A point given in the radial control's own coordinates (centre at the origin, axes
    // turned with the ellipses), in the window.
    static ui::Point controlPointInWindow(const VXRadialGradientControlView& control, ui::Point p)
    {
        return control.convertPointToView(control.transform().apply(p), nullptr);
    }
    // Presses at the first control point, drags through the others and, unless told to hold
    // on, releases at the last.
    void dragControl(const std::shared_ptr<VXDocument>& doc, const VXRadialGradientControlView& control,
                     const std::vector<ui::Point>& points, bool release = true)
    {
        auto window = windowOf(doc);
        std::vector<ui::Point> inWindow;
        for (const auto& p : points)
            inWindow.push_back(controlPointInWindow(control, p));
        deliver(window, ui::EventType::MouseMoved, inWindow.front());
        deliver(window, ui::EventType::LeftMouseDown, inWindow.front());
        for (size_t i = 1; i < inWindow.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, inWindow[i]);
        if (release)
            deliver(window, ui::EventType::LeftMouseUp, inWindow.back());
    }

    template<typename Panel = VXGradientModeController>
    std::shared_ptr<Panel> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<Panel>(host->currentContainer()) : nullptr;
    }
};

struct LinearCase {
    const char* name;
    double from, to; // where the drag starts and ends, as fractions down the picture
};

class CanvasLinearGradientTest : public CanvasGradientTest, public ::testing::WithParamInterface<LinearCase> { };

TEST_P(CanvasLinearGradientTest, DraggedGradientShadesTheExportMonotonicallyInOneStep)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter);
    ASSERT_TRUE(choose(doc, kVXModeGradient));
    auto canvas = canvasOf(doc);
    auto control = canvas->shownGradientControlView();
    ASSERT_TRUE(control && control->superview()) << "the linear control lies over the canvas";
    EXPECT_EQ(control->frame().size.width, canvas->imageView()->frameForImageVisiblePart().size.width);
    EXPECT_TRUE(canvas->isBeginDrawHintVisible());
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel) << "the gradient mode shows its panel in the option bar";
    EXPECT_EQ(panel->textFieldMaskName.lock()->stringValue(), filter->name());
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();

    const double step = (row.to - row.from) / 3;
    drag(doc, { { 0.5, row.from }, { 0.5, row.from + step }, { 0.5, row.from + 2 * step }, { 0.5, row.to } });
    EXPECT_FALSE(canvas->isBeginDrawHintVisible()) << "the first drag hides the hint";
    EXPECT_TRUE(doc->appState()->needAlert());
    EXPECT_EQ(history->currentLevelOfHistory(), level) << "the preview makes no step";

    clickView(panel->applyButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1) << "Apply adds one step";
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Gradient Mask: Apply");

    // The exposure is full beyond the end of the drag and nothing beyond its start: down the
    // picture the brightness only moves one way, towards the end of the drag.
    const gfx::Image image = exported(doc, "linear.png");
    ASSERT_FALSE(image.isEmpty());
    std::vector<double> column;
    for (int i = 0; i <= 20; ++i)
        column.push_back(lightness(image, 0.5, 0.025 + 0.95 * i / 20));
    const double sign = row.to > row.from ? 1 : -1;
    const double first = column.front(), last = column.back();
    EXPECT_GT(sign * (last - first), 0.15) << "the gradient spans the exposure: " << first << " to " << last;
    for (size_t i = 1; i < column.size(); ++i)
        EXPECT_GE(sign * (column[i] - column[i - 1]), -1.0 / 255) << "row " << i;
    // Across a row nothing changes.
    EXPECT_NEAR(lightness(image, 0.1, 0.5), lightness(image, 0.9, 0.5), 2.0 / 255);
}

INSTANTIATE_TEST_SUITE_P(Drags, CanvasLinearGradientTest,
                         ::testing::Values(LinearCase { "topToBottom", 0.2, 0.8 }, LinearCase { "bottomToTop", 0.8, 0.2 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasGradientTest, CancelLeavesNoStepAndTheMaskAsItWas)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter && choose(doc, kVXModeGradient));
    const gfx::Image before = exported(doc, "before.png");
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory(), levels = history->levelsOfHistory();

    drag(doc, { { 0.5, 0.2 }, { 0.5, 0.5 }, { 0.5, 0.8 } });
    clickView(panelOf(doc)->cancelButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(history->currentLevelOfHistory(), level);
    EXPECT_EQ(history->levelsOfHistory(), levels);
    EXPECT_TRUE(filter->isMaskEmpty());
    const gfx::Image after = exported(doc, "after.png");
    for (double y : { 0.1, 0.5, 0.9 })
        EXPECT_NEAR(lightness(after, 0.5, y), lightness(before, 0.5, y), 1.0 / 255) << y;
}

// Cancel, by the panel's button or by Escape, after a gradient was drawn: the canvas shows
// the picture as it was before the tool, as the export does, not the gradient's mask.
struct CancelCase {
    const char* name;
    unsigned mode;
    bool escape;
};

class CanvasGradientCancelTest : public CanvasGradientTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    // The canvas's level at a few points of the picture as shown, top to bottom.
    std::vector<double> shownLevels(const std::shared_ptr<VXDocument>& doc)
    {
        std::vector<double> levels;
        for (double y : { 0.1, 0.3, 0.5, 0.7, 0.9 })
            for (double x : { 0.2, 0.5, 0.8 })
                levels.push_back(level(shownColor(doc, x, y)));
        return levels;
    }
    static double farthest(const std::vector<double>& a, const std::vector<double>& b)
    {
        double worst = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            worst = std::max(worst, std::fabs(a[i] - b[i]));
        return worst;
    }
};

TEST_P(CanvasGradientCancelTest, TheCanvasShowsThePictureAsBeforeTheTool)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter);
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const std::vector<double> before = shownLevels(doc);
    ASSERT_TRUE(choose(doc, row.mode));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));

    // Linear: drawn down over the middle, the top left without the edit. Radial: a circle in
    // the upper left, the rest without it.
    if (row.mode == kVXModeGradient)
        drag(doc, { { 0.5, 0.3 }, { 0.5, 0.5 }, { 0.5, 0.7 } });
    else
        drag(doc, { { 0.3, 0.3 }, { 0.32, 0.3 }, { 0.36, 0.3 } });
    ASSERT_TRUE(waitForAnimated([&] { return farthest(shownLevels(doc), before) > 0.1; }, 20))
        << "the drawn gradient does not show on the canvas";

    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto cancel = panel->cancelButton.lock();
    ASSERT_TRUE(cancel && cancel->window());
    if (row.escape) {
        auto window = cancel->window();
        auto event = ui::Event::key(ui::EventType::KeyDown, "\x1b", "\x1b", 53, 0, window);
        if (auto passed = ui::Application::shared()->applyLocalMonitors(event))
            window->sendEvent(*passed);
        base::RunLoop::main().runUntilIdle();
    } else {
        clickView(cancel);
    }
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << "the tool stays open";
    EXPECT_TRUE(filter->isMaskEmpty());
    waitForAnimated([&] { return canvasRendered(doc) && farthest(shownLevels(doc), before) <= 1.0 / 255; }, 20);
    const std::vector<double> after = shownLevels(doc);
    EXPECT_LE(farthest(after, before), 1.0 / 255) << "the canvas is " << farthest(after, before) * 255 << " levels off";

    // And as the export shows the document.
    const gfx::Image image = exported(doc, "cancelled.png");
    ASSERT_FALSE(image.isEmpty());
    size_t i = 0;
    for (double y : { 0.1, 0.3, 0.5, 0.7, 0.9 })
        for (double x : { 0.2, 0.5, 0.8 })
            EXPECT_NEAR(lightness(image, x, y), after[i++], 2.0 / 255) << "at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(ToolsAndWays, CanvasGradientCancelTest,
                         ::testing::Values(CancelCase { "linearCancelButton", kVXModeGradient, false },
                                           CancelCase { "linearEscape", kVXModeGradient, true },
                                           CancelCase { "radialCancelButton", kVXModeRadialGradient, false },
                                           CancelCase { "radialEscape", kVXModeRadialGradient, true }),
                         [](const auto& info) { return std::string(info.param.name); });

// A linear or radial mask drawn over a flat grey picture, plain or cropped. Before the drag
// the filter's empty mask lets the exposure cover the whole picture; while the pointer is
// still down the canvas already shows the point outside the new mask without it, and after
// release, before Apply, the canvas shows what the export shows after Apply.
struct LiveCase {
    const char* name;
    unsigned mode;
    bool crop; // the left quarter cropped away
};

class CanvasGradientLiveTest : public CanvasGradientTest, public ::testing::WithParamInterface<LiveCase> { };

TEST_P(CanvasGradientLiveTest, CanvasShowsTheMaskWhileDraggedAndAsTheExportAfterRelease)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    if (row.crop) {
        auto processor = doc->imageProcessor();
        const gfx::Size size = processor->canvasSize();
        auto crop = VXNCropDescription::descriptionForImageSize(size);
        crop->setCropRect({ std::floor(size.width / 4), 0, std::floor(size.width * 3 / 4), size.height });
        processor->setCropDescription(crop);
        // The crop's change settles before a tool is chosen: a click on the tool strip while
        // the canvas is still changing over is not taken.
        ASSERT_TRUE(waitForAnimated([&] {
            return canvasOf(doc)->pendingBackgroundRenders() == 0 && canvasRendered(doc) && doc->appState()->transitStep() == 0;
        }));
    }
    ASSERT_TRUE(addExposure(doc));
    ASSERT_TRUE(choose(doc, row.mode));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const bool linear = row.mode == kVXModeGradient;
    // Linear: drawn down from a fifth to four fifths, covering below. Radial: dropped in the
    // upper left part and grown. The points are away from the lines the controls draw.
    const std::vector<ui::Point> path = linear
        ? std::vector<ui::Point> { { 0.5, 0.2 }, { 0.5, 0.4 }, { 0.5, 0.6 }, { 0.5, 0.8 } }
        : std::vector<ui::Point> { { 0.3, 0.3 }, { 0.31, 0.3 }, { 0.34, 0.3 }, { 0.38, 0.3 } };
    const ui::Point in = linear ? ui::Point { 0.4, 0.93 } : ui::Point { 0.32, 0.33 };
    const ui::Point out = linear ? ui::Point { 0.4, 0.07 } : ui::Point { 0.85, 0.85 };
    const double exposed = level(shownColor(doc, out.x, out.y));

    auto window = windowOf(doc);
    deliver(window, ui::EventType::MouseMoved, inWindow(doc, path.front().x, path.front().y));
    deliver(window, ui::EventType::LeftMouseDown, inWindow(doc, path.front().x, path.front().y));
    for (size_t i = 1; i < path.size(); ++i)
        deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, path[i].x, path[i].y));
    EXPECT_TRUE(waitForAnimated([&] { return level(shownColor(doc, out.x, out.y)) < exposed - 0.1; }, 20))
        << "the mask shows no effect while the pointer is down: " << level(shownColor(doc, out.x, out.y)) << " against "
        << exposed;
    deliver(window, ui::EventType::LeftMouseUp, inWindow(doc, path.back().x, path.back().y));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const double shownIn = level(shownColor(doc, in.x, in.y)), shownOut = level(shownColor(doc, out.x, out.y));

    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    const gfx::Image image = exported(doc, "live.png");
    ASSERT_FALSE(image.isEmpty());
    EXPECT_GT(lightness(image, in.x, in.y), lightness(image, out.x, out.y) + 0.1) << "the export has no mask";
    EXPECT_NEAR(lightness(image, in.x, in.y), shownIn, 3.0 / 255) << "inside the mask";
    EXPECT_NEAR(lightness(image, out.x, out.y), shownOut, 3.0 / 255) << "outside the mask";
}

INSTANTIATE_TEST_SUITE_P(Masks, CanvasGradientLiveTest,
                         ::testing::Values(LiveCase { "linear", kVXModeGradient, false },
                                           LiveCase { "linearCropped", kVXModeGradient, true },
                                           LiveCase { "radial", kVXModeRadialGradient, false },
                                           LiveCase { "radialCropped", kVXModeRadialGradient, true }),
                         [](const auto& info) { return std::string(info.param.name); });

struct RadialCase {
    const char* name;
    const char* file; // a test file turned by its EXIF orientation
    bool crop;        // the left quarter is cropped away
    double straighten = 0; // with a crop: the picture turned by this (radians) and its middle kept
};

class CanvasRadialGeometryTest : public CanvasGradientTest, public ::testing::WithParamInterface<RadialCase> { };

TEST_P(CanvasRadialGeometryTest, CentreLandsWhereItWasDropped)
{
    const auto& row = GetParam();
    auto doc = openImage(testpaths::testdata(row.file));
    ASSERT_TRUE(doc && doc->imageProcessor());
    if (row.crop) {
        auto processor = doc->imageProcessor();
        const gfx::Size size = processor->canvasSize();
        auto crop = VXNCropDescription::descriptionForImageSize(size);
        crop->setCropRect({ std::floor(size.width / 4), 0, std::floor(size.width * 3 / 4), size.height });
        processor->setCropDescription(crop);
        // Rendered, and shown in the cropped shape: the drag below is placed on the picture
        // as shown, which a busy machine may lay out a little after the render.
        const double cropped = std::floor(size.width * 3 / 4) / size.height;
        ASSERT_TRUE(waitForAnimated([&] {
            const ui::Rect shown = canvasOf(doc)->imageView()->frameForImageVisiblePart();
            return canvasOf(doc)->pendingBackgroundRenders() == 0 && shown.height() > 0
                && std::abs(shown.width() / shown.height() - cropped) < 0.01;
        }));
    }
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(addExposure(doc));
    ASSERT_TRUE(choose(doc, kVXModeRadialGradient));
    auto canvas = canvasOf(doc);
    auto control = canvas->shownRadialGradientControlView();
    ASSERT_TRUE(control && control->waitForBeginning());

    // Dropped in the upper left part of the picture as shown, grown a little.
    drag(doc, { { 0.3, 0.3 }, { 0.31, 0.3 }, { 0.34, 0.3 }, { 0.38, 0.3 } });
    EXPECT_FALSE(control->waitForBeginning());
    EXPECT_NEAR(control->relativeOrigin().x, 0.3, 0.02);
    EXPECT_NEAR(control->relativeOrigin().y, 0.7, 0.02) << "y up";
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));

    const gfx::Image after = exported(doc, "radial.png");
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    auto gain = [&](double x, double y) { return lightness(after, x, y) - lightness(before, x, y); };
    ASSERT_LT(lightness(before, 0.3, 0.3), 0.8) << "too bright there to show the exposure";
    EXPECT_GT(gain(0.3, 0.3), 0.05) << "brighter where it was dropped";
    for (auto [x, y] : { std::pair { 0.7, 0.3 }, { 0.3, 0.75 }, { 0.7, 0.75 } })
        EXPECT_NEAR(gain(x, y), 0, 3.0 / 255) << "unchanged at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CanvasRadialGeometryTest,
                         ::testing::Values(RadialCase { "upright", "orientation/landscape_1.jpg", false },
                                           RadialCase { "turnedByExif6", "orientation/landscape_6.jpg", false },
                                           RadialCase { "turnedByExif3", "orientation/landscape_3.jpg", false },
                                           RadialCase { "turnedByExif8Cropped", "orientation/landscape_8.jpg", true }),
                         [](const auto& info) { return std::string(info.param.name); });

// A tilted, non-round ellipse drawn with the mouse: the export's mask follows the ellipses
// the control draws, checked just inside the inner one and just outside the outer one.
class CanvasRadialEllipseTest : public CanvasGradientTest, public ::testing::WithParamInterface<RadialCase> { };

TEST_P(CanvasRadialEllipseTest, ExportedMaskFollowsTheDrawnEllipses)
{
    const auto& row = GetParam();
    auto doc = openImage(testpaths::testdata(row.file));
    ASSERT_TRUE(doc && doc->imageProcessor());
    if (row.crop) {
        auto processor = doc->imageProcessor();
        const gfx::Size size = processor->canvasSize();
        auto crop = VXNCropDescription::descriptionForImageSize(size);
        if (row.straighten != 0) {
            crop->setRotation(row.straighten);
            crop->setCropRect({ std::floor(size.width / 5), std::floor(size.height / 5), std::floor(size.width * 3 / 5),
                                std::floor(size.height * 3 / 5) });
        } else {
            crop->setCropRect({ std::floor(size.width / 8), 0, std::floor(size.width * 7 / 8), size.height });
        }
        processor->setCropDescription(crop);
        ASSERT_TRUE(waitForAnimated([&] { return canvasOf(doc)->pendingBackgroundRenders() == 0; }));
    }
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(addExposure(doc));
    ASSERT_TRUE(choose(doc, kVXModeRadialGradient));
    auto control = canvasOf(doc)->shownRadialGradientControlView();
    ASSERT_TRUE(control && control->waitForBeginning());
    const double side = control->minSide();

    // A new ellipse over the foliage left of the middle, then its outer top handle pulled
    // down to half the width, then turned anticlockwise by grabbing it outside the outer
    // ellipse.
    const ui::Point at { -0.2 * control->bounds().width(), 0.05 * control->bounds().height() };
    dragControl(doc, *control, { at, { at.x + 0.04 * side, at.y }, { at.x + 0.08 * side, at.y }, { at.x + 0.12 * side, at.y } });
    ASSERT_FALSE(control->waitForBeginning());
    const double outer = control->outerRadiusX();
    dragControl(doc, *control, { { 0, outer }, { 0, 0.8 * outer }, { 0, 0.6 * outer }, { 0, 0.5 * outer } });
    EXPECT_NEAR(control->aspectRatio(), 0.5, 0.05) << "the ellipse is half as tall as wide";
    const double grip = 1.3 * outer;
    std::vector<ui::Point> turn;
    for (int i = 0; i <= 5; ++i) {
        const double a = std::numbers::pi / 4 + i * (std::numbers::pi / 30);
        turn.push_back({ grip * std::cos(a), grip * std::sin(a) });
    }
    // The turn's points are taken before it starts: the control's axes move with it.
    const double tiltBefore = control->tilt();
    dragControl(doc, *control, turn);
    EXPECT_NEAR(control->tilt() - tiltBefore, std::numbers::pi / 6, 0.05) << "turned by 30 degrees";
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));

    const gfx::Image after = exported(doc, "ellipse.png");
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    // Fractions of the picture (y downwards) of a point in the control's coordinates.
    const ui::Size size = control->bounds().size;
    auto fractionOf = [&](ui::Point p) {
        const ui::Point v = control->transform().apply(p);
        return ui::Point { v.x / size.width, 1 - v.y / size.height };
    };
    const double inner = control->innerRadiusX(), outerX = control->outerRadiusX(), q = control->aspectRatio();
    int probes = 0;
    for (int k = 0; k < 12; ++k) {
        const double a = k * std::numbers::pi / 6;
        const ui::Point in = fractionOf({ 0.8 * inner * std::cos(a), 0.8 * q * inner * std::sin(a) });
        const ui::Point out = fractionOf({ 1.2 * outerX * std::cos(a), 1.2 * q * outerX * std::sin(a) });
        SCOPED_TRACE(testing::Message() << "direction " << k * 30 << " degrees");
        if (lightness(before, in.x, in.y) < 0.8) {
            EXPECT_GT(lightness(after, in.x, in.y) - lightness(before, in.x, in.y), 0.05) << "inside, at " << in.x << "," << in.y;
            ++probes;
        }
        if (out.x > 0.01 && out.x < 0.99 && out.y > 0.01 && out.y < 0.99) {
            EXPECT_NEAR(lightness(after, out.x, out.y), lightness(before, out.x, out.y), 3.0 / 255)
                << "outside, at " << out.x << "," << out.y;
            ++probes;
        }
    }
    EXPECT_GE(probes, 16) << "too few probes fell on the picture";
}

INSTANTIATE_TEST_SUITE_P(Pictures, CanvasRadialEllipseTest,
                         ::testing::Values(RadialCase { "upright", "orientation/landscape_1.jpg", false },
                                           RadialCase { "turnedByExif6", "orientation/landscape_6.jpg", false },
                                           RadialCase { "mirroredByExif5", "orientation/landscape_5.jpg", false },
                                           RadialCase { "turnedByExif8Cropped", "orientation/landscape_8.jpg", true },
                                           RadialCase { "straightenedCrop", "orientation/landscape_1.jpg", true, 0.3 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A gradient drawn on a photo that is turned a quarter (by its EXIF orientation or by Rotate
// Right) and cropped: the mask lands where the control was drawn on the picture as shown,
// while the pointer is down, after release and in the export.
struct TurnedCropCase {
    const char* name;
    int orientation;  // the EXIF orientation the file is stored with
    bool rotateRight; // Ctrl+] once the crop is made
    unsigned mode;
    double straighten = 0; // the crop's own turn, radians
};

class CanvasGradientOnTurnedCropTest : public CanvasGradientTest, public ::testing::WithParamInterface<TurnedCropCase> {
protected:
    void SetUp() override
    {
        CanvasGradientTest::SetUp();
        menus.emplace();
    }
    void TearDown() override
    {
        menus.reset();
        CanvasGradientTest::TearDown();
    }

    // A flat grey picture stored 180 x 120 pixels, with the EXIF orientation.
    std::string writeStoredGrey(int orientation)
    {
        gfx::Image image(180, 120, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = p[1] = p[2] = 60;
                p[3] = 255;
            }
        const std::string path = root + "/stored-" + std::to_string(orientation) + ".png";
        gfx::ImageDestinationOptions options;
        options.orientation = orientation;
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
        destination->addImage(image, options);
        EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
        return path;
    }

    // Whether the mask covers a point of the picture as shown (fractions, y down) by the
    // control's own geometry: 1 wholly, 0 not at all, -1 in between, too near to tell, or
    // under what the control draws (its lines, outlines and handles).
    static int coverage(const VXGradientControlView& control, ui::Point at)
    {
        const double w = control.bounds().width(), h = control.bounds().height();
        const ui::Point p { at.x * w, (1 - at.y) * h }, c { control.relativeOrigin().x * w, control.relativeOrigin().y * h };
        // Covered below the centre line turned by the tilt; the soft band is as high as the
        // distance from the centre line to a boundary line, which lies outside it.
        const double d = (p.x - c.x) * std::sin(control.tilt()) + (p.y - c.y) * std::cos(control.tilt());
        const double boundary = control.relativeHeight() * h;
        if (std::hypot(p.x - c.x, p.y - c.y) < 16)
            return -1;
        for (double line : { -boundary, 0.0, boundary })
            if (std::abs(d - line) < 5)
                return -1;
        return d < -boundary / 2 - 3 ? 1 : d > boundary / 2 + 3 ? 0 : -1;
    }
    static int coverage(const VXRadialGradientControlView& control, ui::Point at)
    {
        const ui::Point p = control.convertPointToControlCoordinates(
            { at.x * control.bounds().width(), (1 - at.y) * control.bounds().height() });
        const double q = control.aspectRatio(), e = std::hypot(p.x, p.y / q), margin = 8 / std::min(1.0, q);
        for (const ui::Point handle : { control.centerControlPoint(), control.outerTopControlPoint(), control.outerBottomControlPoint(),
                                        control.outerLeftControlPoint(), control.outerRightControlPoint() })
            if (std::hypot(p.x - handle.x, p.y - handle.y) < 16)
                return -1;
        return e < control.innerRadiusX() - margin ? 1 : e > control.outerRadiusX() + margin ? 0 : -1;
    }

    // A key pressed and released as the display delivers it, through the application.
    void typeKey(const ui::WindowPtr& window, const std::string& key, uint16_t keyCode, uint64_t modifiers)
    {
        auto app = ui::Application::shared();
        app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, key, key, keyCode, modifiers, window));
        app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, key, key, keyCode, modifiers, window));
        base::RunLoop::main().runUntilIdle();
    }

    std::optional<solvane_test::InstalledMainMenu> menus;
};

TEST_P(CanvasGradientOnTurnedCropTest, MaskLandsWhereItWasDrawnOnThePictureAsShown)
{
    const auto& row = GetParam();
    auto doc = openImage(writeStoredGrey(row.orientation));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    const bool quarter = row.orientation >= 5 || row.rotateRight;
    const gfx::Size shown = quarter ? gfx::Size(120, 180) : gfx::Size(180, 120);
    ASSERT_EQ(processor->canvasSize(), row.rotateRight ? gfx::Size(180, 120) : shown);
    if (row.rotateRight) {
        typeKey(windowOf(doc), "]", 30, ui::ModifierFlags::Command);
        ASSERT_TRUE(waitForAnimated([&] { return processor->canvasSize() == shown && canvasRendered(doc); }))
            << "Ctrl+] did not turn the photo";
    }

    // The crop of the picture as shown: off centre, away from every side.
    const gfx::Size size = processor->canvasSize();
    auto crop = VXNCropDescription::descriptionForImageSize(size);
    crop->setRotation(row.straighten);
    crop->setCropRect({ std::floor(size.width * 0.15), std::floor(size.height * 0.2), std::floor(size.width * 0.6),
                        std::floor(size.height * 0.65) });
    processor->setCropDescription(crop);
    ASSERT_TRUE(waitForAnimated([&] {
        return canvasOf(doc)->pendingBackgroundRenders() == 0 && canvasRendered(doc) && doc->appState()->transitStep() == 0;
    }));
    const gfx::Image plain = exported(doc, "plain.png");
    ASSERT_TRUE(addExposure(doc));
    const gfx::Image exposed = exported(doc, "exposed.png");
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_EQ(exposed.pixelWidth(), plain.pixelWidth());
    // The export is the crop of the picture as shown.
    EXPECT_NEAR(double(plain.pixelWidth()) / plain.pixelHeight(), (shown.width * 0.6) / (shown.height * 0.65), 0.03);
    const double off = lightness(plain, 0.5, 0.5), on = lightness(exposed, 0.5, 0.5);
    ASSERT_GT(on, off + 0.1) << "the exposure does not show";

    ASSERT_TRUE(choose(doc, row.mode));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    auto canvas = canvasOf(doc);
    auto window = windowOf(doc);
    std::function<int(ui::Point)> covers;
    std::function<void()> release;
    if (row.mode == kVXModeGradient) {
        // Drawn slantwise from the upper left towards the lower right, held at the end.
        auto control = canvas->shownGradientControlView();
        ASSERT_TRUE(control);
        const std::vector<ui::Point> path { { 0.3, 0.25 }, { 0.4, 0.4 }, { 0.5, 0.55 }, { 0.62, 0.7 } };
        deliver(window, ui::EventType::MouseMoved, inWindow(doc, path.front().x, path.front().y));
        deliver(window, ui::EventType::LeftMouseDown, inWindow(doc, path.front().x, path.front().y));
        for (size_t i = 1; i < path.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, path[i].x, path[i].y));
        covers = [control](ui::Point at) { return coverage(*control, at); };
        release = [&, end = path.back()] { deliver(window, ui::EventType::LeftMouseUp, inWindow(doc, end.x, end.y)); };
    } else {
        // A new ellipse left of the middle, made half as tall as wide by its outer top handle,
        // then turned by 30 degrees, held at the end of the turn.
        auto control = canvas->shownRadialGradientControlView();
        ASSERT_TRUE(control && control->waitForBeginning());
        const double side = control->minSide();
        const ui::Point at { -0.15 * control->bounds().width(), -0.05 * control->bounds().height() };
        dragControl(doc, *control, { at, { at.x + 0.1 * side, at.y }, { at.x + 0.15 * side, at.y }, { at.x + 0.2 * side, at.y } });
        ASSERT_FALSE(control->waitForBeginning());
        const double outer = control->outerRadiusX();
        dragControl(doc, *control, { { 0, outer }, { 0, 0.8 * outer }, { 0, 0.6 * outer }, { 0, 0.5 * outer } });
        ASSERT_NEAR(control->aspectRatio(), 0.5, 0.05);
        std::vector<ui::Point> turn;
        for (int i = 0; i <= 5; ++i) {
            const double a = std::numbers::pi / 4 + i * (std::numbers::pi / 30);
            turn.push_back({ 1.3 * outer * std::cos(a), 1.3 * outer * std::sin(a) });
        }
        const ui::Point end = controlPointInWindow(*control, turn.back());
        dragControl(doc, *control, turn, false);
        ASSERT_GT(std::abs(control->tilt()), 0.3) << "the ellipse did not turn";
        covers = [control](ui::Point at) { return coverage(*control, at); };
        release = [&, end] { deliver(window, ui::EventType::LeftMouseUp, end); };
    }

    // The probes: a grid over the picture, each wholly inside or wholly outside the mask.
    std::vector<std::pair<ui::Point, double>> probes;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j) {
            const ui::Point at { 0.04 + 0.046 * i, 0.04 + 0.046 * j };
            if (const int c = covers(at); c >= 0)
                probes.push_back({ at, c ? on : off });
        }
    const auto inside = std::count_if(probes.begin(), probes.end(), [&](const auto& p) { return p.second == on; });
    ASSERT_GE(inside, 6) << "too few probes inside the mask";
    ASSERT_GE(probes.size() - size_t(inside), 6u) << "too few probes outside the mask";
    // Where the canvas does not show what the control drew; empty when it does.
    auto misplaced = [&](const std::function<double(ui::Point)>& shownAt) {
        std::ostringstream wrong;
        for (const auto& [at, expected] : probes)
            if (std::abs(shownAt(at) - expected) > 4.0 / 255)
                wrong << " (" << at.x << ", " << at.y << "): " << shownAt(at) << " for " << expected << ";";
        return wrong.str();
    };
    auto onCanvas = [&](ui::Point at) { return level(shownColor(doc, at.x, at.y)); };

    // While the pointer is down the canvas shows the quick preview of the mask...
    EXPECT_TRUE(waitForAnimated([&] { return misplaced(onCanvas).empty(); }, 30))
        << "while dragging, the canvas shows the mask elsewhere:" << misplaced(onCanvas);
    // ...after release the mask at full size...
    release();
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_TRUE(waitForAnimated([&] { return misplaced(onCanvas).empty(); }, 30))
        << "after release, the canvas shows the mask elsewhere:" << misplaced(onCanvas);
    // ...and Apply keeps it there, in the canvas and in the export.
    clickView(panelOf(doc)->applyButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    const gfx::Image image = exported(doc, "masked.png");
    ASSERT_EQ(image.pixelWidth(), plain.pixelWidth());
    ASSERT_EQ(image.pixelHeight(), plain.pixelHeight());
    auto inExport = [&](ui::Point at) { return lightness(image, at.x, at.y); };
    EXPECT_EQ(misplaced(inExport), "") << "the export has the mask elsewhere";
    EXPECT_TRUE(waitForAnimated([&] { return canvasRendered(doc) && misplaced(onCanvas).empty(); }, 30))
        << "once applied, the canvas shows the mask elsewhere:" << misplaced(onCanvas);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, CanvasGradientOnTurnedCropTest,
    ::testing::Values(TurnedCropCase { "linearUpright", 1, false, kVXModeGradient },
                      TurnedCropCase { "linearTurnedByExif6", 6, false, kVXModeGradient },
                      TurnedCropCase { "linearTurnedByExif8", 8, false, kVXModeGradient },
                      TurnedCropCase { "linearRotatedRight", 1, true, kVXModeGradient },
                      TurnedCropCase { "radialUpright", 1, false, kVXModeRadialGradient },
                      TurnedCropCase { "radialTurnedByExif6", 6, false, kVXModeRadialGradient },
                      TurnedCropCase { "radialTurnedByExif8", 8, false, kVXModeRadialGradient },
                      TurnedCropCase { "radialRotatedRight", 1, true, kVXModeRadialGradient },
                      TurnedCropCase { "linearTurnedByExif6Straightened", 6, false, kVXModeGradient, 0.1 },
                      TurnedCropCase { "radialRotatedRightStraightened", 1, true, kVXModeRadialGradient, -0.1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasGradientTest, PanelButtonsDriveTheControls)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && addExposure(doc) && choose(doc, kVXModeGradient));
    auto canvas = canvasOf(doc);
    auto linear = canvas->shownGradientControlView();
    auto panel = panelOf(doc);
    ASSERT_TRUE(linear && panel);
    EXPECT_TRUE(panel->addModeButton.lock()->isPushed());

    // Subtract, then add: the control follows each.
    clickView(panel->subtractModeButton.lock());
    EXPECT_TRUE(linear->gradientMode());
    EXPECT_FALSE(panel->addModeButton.lock()->isPushed());
    clickView(panel->addModeButton.lock());
    EXPECT_FALSE(linear->gradientMode());

    // Show mask writes the shared brush setting, and the canvas shows the overlay.
    clickView(panel->showMaskButton.lock());
    EXPECT_TRUE(doc->appState()->brushSettings()->showMask());
    EXPECT_TRUE(canvas->imageView()->isShowMask());
    clickView(panel->showMaskButton.lock());

    // To the radial mask: the linear control goes, the radial one comes; Invert is momentary.
    ASSERT_TRUE(choose(doc, kVXModeRadialGradient));
    EXPECT_FALSE(canvas->shownGradientControlView());
    auto radial = canvas->shownRadialGradientControlView();
    auto radialPanel = panelOf<VXRadialGradientModeController>(doc);
    ASSERT_TRUE(radial && radialPanel);
    drag(doc, { { 0.5, 0.5 }, { 0.52, 0.5 }, { 0.6, 0.5 } });
    auto invert = radialPanel->invertButton.lock();
    clickView(invert);
    EXPECT_TRUE(radial->inverted());
    EXPECT_TRUE(invert->isEnabled());
    EXPECT_FALSE(invert->isPushed());
    clickView(invert);
    EXPECT_FALSE(radial->inverted());
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    clickView(radialPanel->applyButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Radial Mask: Apply");
    EXPECT_FALSE(canvas->shownRadialGradientControlView()) << "leaving the gradient modes drops the controls";
}

// The engine inverts the edited mask while a gradient drawn with the control is on it: the
// canvas shows the inverted mask at once and the control turns over with it (the linear one
// by half a turn, the radial one's inversion flag), so that the next touch of the control,
// a click beside its lines, keeps the mask inverted instead of inverting it a second time.
struct MaskInvertCase {
    const char* name;
    unsigned mode;
};

class CanvasMaskInvertTest : public CanvasGradientTest, public ::testing::WithParamInterface<MaskInvertCase> { };

TEST_P(CanvasMaskInvertTest, EngineInversionTurnsTheControlOverAndTheNextTouchKeepsIt)
{
    const bool linear = GetParam().mode == kVXModeGradient;
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = addExposure(doc);
    ASSERT_TRUE(filter && choose(doc, GetParam().mode));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    auto canvas = canvasOf(doc);
    // As in the live test: the points inside and outside the drawn mask.
    drag(doc, linear ? std::vector<ui::Point> { { 0.5, 0.2 }, { 0.5, 0.4 }, { 0.5, 0.6 }, { 0.5, 0.8 } }
                     : std::vector<ui::Point> { { 0.3, 0.3 }, { 0.31, 0.3 }, { 0.34, 0.3 }, { 0.38, 0.3 } });
    const ui::Point in = linear ? ui::Point { 0.4, 0.93 } : ui::Point { 0.32, 0.33 };
    const ui::Point out = linear ? ui::Point { 0.4, 0.07 } : ui::Point { 0.85, 0.85 };
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const double exposed = level(shownColor(doc, in.x, in.y)), plain = level(shownColor(doc, out.x, out.y));
    ASSERT_GT(exposed, plain + 0.1) << "the drawn mask shows no effect";
    auto control = canvas->shownGradientControlView();
    auto radial = canvas->shownRadialGradientControlView();
    ASSERT_TRUE(linear ? bool(control) : bool(radial));
    const double tilt = linear ? control->tilt() : 0;

    auto mask = filter->mask();
    ASSERT_TRUE(mask);
    mask->invertMask();
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_NEAR(level(shownColor(doc, in.x, in.y)), plain, 3.0 / 255) << "the canvas does not show the inverted mask";
    EXPECT_NEAR(level(shownColor(doc, out.x, out.y)), exposed, 3.0 / 255) << "the canvas does not show the inverted mask";
    if (linear)
        EXPECT_NEAR(std::abs(std::remainder(control->tilt() - tilt, 2 * std::numbers::pi)), std::numbers::pi, 1e-9);
    else
        EXPECT_TRUE(radial->inverted());

    // A click beside the lines sends the control's gradient again.
    auto window = windowOf(doc);
    const ui::Point beside = inWindow(doc, 0.9, 0.35);
    deliver(window, ui::EventType::MouseMoved, beside);
    deliver(window, ui::EventType::LeftMouseDown, beside);
    deliver(window, ui::EventType::LeftMouseUp, beside);
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_NEAR(level(shownColor(doc, in.x, in.y)), plain, 3.0 / 255) << "the next touch undid the inversion";
    EXPECT_NEAR(level(shownColor(doc, out.x, out.y)), exposed, 3.0 / 255) << "the next touch undid the inversion";

    // Applied, the export has the inverted mask too.
    doc->appState()->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    const gfx::Image image = exported(doc, "inverted.png");
    ASSERT_FALSE(image.isEmpty());
    EXPECT_GT(lightness(image, out.x, out.y), lightness(image, in.x, in.y) + 0.1);
}

INSTANTIATE_TEST_SUITE_P(Masks, CanvasMaskInvertTest,
                         ::testing::Values(MaskInvertCase { "linear", kVXModeGradient },
                                           MaskInvertCase { "radial", kVXModeRadialGradient }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasGradientTest, FocusAreaShowsWithItsToolbarAndReportsSinglePrecisionValues)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto canvas = canvasOf(doc);
    auto state = doc->appState();
    std::vector<base::Value> regions;
    int hideRequests = 0;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXToolbarFocusAreaRegionDidChangeNotification, state,
                       [&](const base::Notification& n) { regions.push_back(n.userInfo); });
    center.addObserver(this, kVXFocusBlurEffectNeededHideNotification, state, [&](const base::Notification&) { ++hideRequests; });

    base::Value request = base::Value::Dictionary();
    request.set("flag", true);
    request.set(kVXFocusBlurUserInfoRootKey, base::Value());
    state->focusAreaWithConfiguration(request);
    base::RunLoop::main().runUntilIdle();
    auto focus = canvas->focusBlurController();
    auto control = focus->radialGradientControlView();
    ASSERT_TRUE(canvas->previewAdditionalToolbar().isShown());
    ASSERT_TRUE(control->superview()) << "the toolbar's toggle is pushed as it shows";
    EXPECT_EQ(control->frame().size.width, canvas->imageView()->frameForImageVisiblePart().size.width);
    EXPECT_EQ(control->relativeInnerRadiusX(), 0.2);
    EXPECT_EQ(control->relativeOuterRadiusX(), 0.4);

    // The centre dragged to the right.
    drag(doc, { { 0.5, 0.5 }, { 0.55, 0.5 }, { 0.6, 0.5 } });
    ASSERT_FALSE(regions.empty());
    const base::Value& last = regions.back();
    const double x = last[kVXFocusBlurUserInfoRelativeOriginXKey].asDouble();
    EXPECT_NEAR(x, 0.6, 0.02);
    EXPECT_EQ(x, double(static_cast<float>(x))) << "single precision";
    EXPECT_EQ(last[kVXFocusBlurUserInfoInnerRadiusKey].asDouble(), double(0.2f));

    // The toggle hides the area and shows it again.
    auto toggle = focus->focusBlurAdditionalToolbar()->focusAreaButton.lock();
    clickView(toggle);
    EXPECT_FALSE(control->superview());
    EXPECT_FALSE(toggle->isPushed());
    clickView(toggle);
    EXPECT_TRUE(control->superview());
    EXPECT_TRUE(toggle->isPushed());

    // Apply hides the area, keeps the toolbar and asks for the effect's end.
    clickView(focus->focusBlurAdditionalToolbar()->applyButton.lock());
    EXPECT_FALSE(control->superview());
    EXPECT_TRUE(canvas->previewAdditionalToolbar().isShown());
    EXPECT_EQ(hideRequests, 1);

    // Entering a tool hides the focus toolbar.
    ASSERT_TRUE(choose(doc, kVXModeGradient));
    EXPECT_FALSE(canvas->previewAdditionalToolbar().isShown());
    center.removeObserver(this);
}

TEST_F(CanvasGradientTest, SwitchingTheEditedLayerGivesTheLeftLayerItsMaskBack)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto second = addExposure(doc);
    auto first = addExposure(doc);
    ASSERT_TRUE(first && second && choose(doc, kVXModeGradient));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->layer(), first);

    drag(doc, { { 0.5, 0.2 }, { 0.5, 0.5 }, { 0.5, 0.8 } });
    ASSERT_FALSE(first->isMaskEmpty()) << "the gradient is previewed on the edited layer";
    second->setName("Second");
    doc->imageProcessor()->setEditedLayer(second);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->isMaskEmpty()) << "the unapplied gradient went with the switch";
    EXPECT_EQ(panel->layer(), second);
    EXPECT_EQ(panel->textFieldMaskName.lock()->stringValue(), "Second");
}

// A gradient drawn on an adjustment layer, then another layer made the edited one from the
// layers list before Apply: by "+" and "Add New Adjustment Layer...", or by a click on the
// photograph's row. The gradient not applied goes with the switch, and the canvas says so:
// the control starts over, the prompt shows again, leaving asks nothing, the left layer's
// thumbnail is empty again, and what the canvas shows is what Apply gives the export.
struct LayerSwitchCase {
    const char* name;
    unsigned mode;
    bool byNewLayer; // "+" and a new adjustment layer, else a click on the other row
};

class CanvasGradientLayerSwitchTest : public CanvasGradientTest, public ::testing::WithParamInterface<LayerSwitchCase> {
protected:
    std::shared_ptr<VXLayerListViewController> layersListOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto panel = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        return panel ? std::dynamic_pointer_cast<VXLayerListViewController>(panel->layersList) : nullptr;
    }
    std::shared_ptr<VXLayerViewController> rowOf(const std::shared_ptr<VXDocument>& doc,
                                                 const std::shared_ptr<VXImageLayerProtocol>& layer)
    {
        for (const auto& row : layersListOf(doc)->rows())
            if (row->layer() == layer)
                return row;
        return nullptr;
    }
    // The layers header's "+", then the menu's "Add New Adjustment Layer..." row.
    void addAdjustmentLayerFromTheMenu(const std::shared_ptr<VXDocument>& doc)
    {
        auto header = std::dynamic_pointer_cast<VXLayersListHeaderController>(layersListOf(doc)->header);
        ASSERT_TRUE(header);
        clickView(header->addLayerButton.lock());
        auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
        ASSERT_TRUE(menu && menu->isShown());
        ui::MenuItemPtr row;
        for (const auto& item : menu->items())
            if (item->title() == "Add New Adjustment Layer...")
                row = item;
        ASSERT_TRUE(row);
        auto rows = menu->contentController()->view();
        const ui::Point at = rows->convertPointToView(menu->rectOfItem(row).center(), nullptr);
        deliver(rows->window(), ui::EventType::MouseMoved, at);
        deliver(rows->window(), ui::EventType::LeftMouseDown, at);
        deliver(rows->window(), ui::EventType::LeftMouseUp, at);
    }
};

TEST_P(CanvasGradientLayerSwitchTest, ControlStartsOverAndApplyDoesWhatTheCanvasShows)
{
    const auto& row = GetParam();
    const bool linear = row.mode == kVXModeGradient;
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto photo = processor->activeLayer();
    // An adjustment layer over the photograph with an exposure of +2, the active one.
    auto adjustment = processor->createLayer();
    ASSERT_TRUE(adjustment);
    adjustment->setIsAdjustmentLayer(true);
    auto exposure = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    ASSERT_TRUE(exposure);
    adjustment->addLayer(exposure);
    exposure->effects().front()->parameterWithIdentifier("Exposure")->setValue(2.0);
    processor->setActiveLayer(adjustment);
    doc->historyManager()->registerHistoryWithActionName("Exposure");
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(choose(doc, row.mode));
    ASSERT_EQ(processor->editedLayer(), adjustment);
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));

    // As in the live test: the points inside and outside the drawn mask.
    drag(doc, linear ? std::vector<ui::Point> { { 0.5, 0.2 }, { 0.5, 0.4 }, { 0.5, 0.6 }, { 0.5, 0.8 } }
                     : std::vector<ui::Point> { { 0.3, 0.3 }, { 0.31, 0.3 }, { 0.34, 0.3 }, { 0.38, 0.3 } });
    const ui::Point in = linear ? ui::Point { 0.4, 0.93 } : ui::Point { 0.32, 0.33 };
    const ui::Point out = linear ? ui::Point { 0.4, 0.07 } : ui::Point { 0.85, 0.85 };
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    ASSERT_GT(level(shownColor(doc, in.x, in.y)), level(shownColor(doc, out.x, out.y)) + 0.1) << "no gradient drawn";
    auto canvas = canvasOf(doc);
    ASSERT_FALSE(canvas->isBeginDrawHintVisible());
    ASSERT_TRUE(doc->appState()->needAlert());

    if (row.byNewLayer) {
        ASSERT_NO_FATAL_FAILURE(addAdjustmentLayerFromTheMenu(doc));
        ASSERT_NE(processor->editedLayer(), adjustment) << "the new layer is not the edited one";
        // The filter picker the new layer opens is closed again.
        auto panel = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        ASSERT_TRUE(waitForAnimated([&] { return panel->effectSelectionController()->shown(); }, 20));
        doc->appState()->setEffectControllerVisible(false);
        ASSERT_TRUE(waitForAnimated([&] { return !panel->effectSelectionController()->shown(); }, 20));
    } else {
        auto other = rowOf(doc, photo);
        ASSERT_TRUE(other);
        clickView(other->view());
        ASSERT_EQ(processor->editedLayer(), photo) << "the click did not choose the photograph's layer";
    }
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));

    if (linear) {
        auto control = canvas->shownGradientControlView();
        ASSERT_TRUE(control);
        EXPECT_EQ(control->state(), VXGradientControlView::StateEmpty) << "the control still draws the gradient that went";
    } else {
        auto control = canvas->shownRadialGradientControlView();
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->waitForBeginning()) << "the radial control does not wait for the first drag";
    }
    EXPECT_TRUE(canvas->isBeginDrawHintVisible()) << "no click-and-drag prompt";
    EXPECT_FALSE(doc->appState()->needAlert()) << "leaving would ask about a gradient that is not there";
    if (auto left = rowOf(doc, adjustment)) {
        ASSERT_TRUE(waitForAnimated([&] { return left->maskImageView.lock()->image().isEmpty(); }, 20))
            << "the left layer's thumbnail still shows the gradient";
    } else {
        ADD_FAILURE() << "no row for the adjustment layer";
    }
    const double shownIn = level(shownColor(doc, in.x, in.y)), shownOut = level(shownColor(doc, out.x, out.y));

    clickView(panelOf(doc)->applyButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    const gfx::Image image = exported(doc, "switched.png");
    ASSERT_FALSE(image.isEmpty());
    EXPECT_NEAR(lightness(image, in.x, in.y), shownIn, 3.0 / 255) << "the export differs from the canvas";
    EXPECT_NEAR(lightness(image, out.x, out.y), shownOut, 3.0 / 255) << "the export differs from the canvas";
}

INSTANTIATE_TEST_SUITE_P(Switches, CanvasGradientLayerSwitchTest,
                         ::testing::Values(LayerSwitchCase { "linearByNewLayer", kVXModeGradient, true },
                                           LayerSwitchCase { "linearByRowClick", kVXModeGradient, false },
                                           LayerSwitchCase { "radialByNewLayer", kVXModeRadialGradient, true },
                                           LayerSwitchCase { "radialByRowClick", kVXModeRadialGradient, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasGradientTest, OrientationControlWritesAndReadsTheEffectsPlacement)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOBiColorEffect", false);
    ASSERT_TRUE(filter);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    auto effect = filter->effects().front();
    auto value = [&](const char* id) { return effect->parameterWithIdentifier(id)->value(); };
    auto canvas = canvasOf(doc);
    auto state = doc->appState();

    effect->parameterWithIdentifier("HorizontalShift")->setValue(30);
    state->setGradientEffectForShownOrientationControl(effect);
    base::RunLoop::main().runUntilIdle();
    auto control = canvas->adjustableGradientControlView();
    ASSERT_TRUE(control && control->superview()) << "the control shows over the canvas";
    EXPECT_EQ(control->state(), unsigned(VXGradientControlView::StateMove)) << "an existing gradient from the start";
    EXPECT_NEAR(control->relativeOrigin().x, 0.3, 1e-9);

    // Turned by 200 degrees the other way round, the control writes the rotation in range.
    control->setTilt(-200 * std::numbers::pi / 180);
    control->setRelativeOrigin({ 0.25, 0.8 });
    control->setRelativeHeight(0.1);
    control->sendCallback();
    EXPECT_NEAR(value("Rotation"), -160, 1e-6);
    EXPECT_NEAR(value("HorizontalShift"), 25, 1e-6);
    EXPECT_NEAR(value("VerticalShift"), 20, 1e-6);
    EXPECT_NEAR(value("Blend"), 20, 1e-6);

    // Off: the control goes.
    state->setGradientEffectForShownOrientationControl(nullptr);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(canvas->adjustableGradientControlView());
    EXPECT_FALSE(control->superview());
}

TEST_F(CanvasGradientTest, HoverOverADrawnGradientPicksTheHandleAndItsCursor)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && addExposure(doc) && choose(doc, kVXModeGradient));
    auto control = canvasOf(doc)->shownGradientControlView();
    ASSERT_TRUE(control);
    drag(doc, { { 0.5, 0.2 }, { 0.5, 0.5 }, { 0.5, 0.8 } });
    EXPECT_EQ(control->state(), unsigned(VXGradientControlView::StateStretchDown)) << "the pointer ends on a boundary line";
    auto window = windowOf(doc);
    deliver(window, ui::EventType::MouseMoved, inWindow(doc, 0.5, 0.5));
    EXPECT_EQ(control->state(), unsigned(VXGradientControlView::StateMove));
    EXPECT_EQ(control->lastCursor(), ui::Cursor::openHandCursor());
    EXPECT_FALSE(control->isHidden());
    deliver(window, ui::EventType::MouseMoved, inWindow(doc, 0.9, 0.5));
    EXPECT_EQ(control->state(), unsigned(VXGradientControlView::StateRotate));
    ASSERT_TRUE(control->lastCursor());
    EXPECT_NE(control->lastCursor(), ui::Cursor::arrowCursor()) << "the rotation cursor";

    // Out of the window's key state the control chooses no cursor.
    auto other = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100));
    other->makeKeyAndOrderFront();
    base::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(window->isKeyWindow());
    auto event = ui::Event::mouse(ui::EventType::MouseMoved, inWindow(doc, 0.5, 0.5), window);
    EXPECT_FALSE(control->cursorForStateAndEvent(*event));
    other->close();
}

TEST_F(CanvasGradientTest, GradientPanelLook)
{
    auto doc = openImage(writeGrey(160, 120, 60));
    ASSERT_TRUE(doc && addExposure(doc) && choose(doc, kVXModeRadialGradient));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    base::RunLoop::main().runUntilIdle();
    auto panelView = panel->contentView();
    gfx::Image shot = panelView->window()->snapshot();
    const ui::Rect r = panelView->convertRectToView(panelView->bounds(), nullptr);
    const double height = panelView->window()->contentView()->bounds().height();
    const double scale = shot.pixelWidth() / panelView->window()->contentView()->bounds().width();
    EXPECT_TRUE(solvane_test::matchesReference(
        shot.cropped({ int(r.x() * scale), int((height - r.maxY()) * scale), int(r.width() * scale), int(r.height() * scale) }),
        "Tests/Classes/Preview/References/radial-panel.png", 4.0 / 255, 0.02));
}

} // namespace
