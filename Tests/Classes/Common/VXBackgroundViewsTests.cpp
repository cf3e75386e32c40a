#include "UITestEnvironment.h"
#include "RowName.h"
#include "Common/VXBackgroundGradientView.h"
#include "Common/VXBackgroundView.h"
#include "Common/VXBlurView.h"
#include "Common/VXGeometry.h"
#include "Common/VXUIImageView.h"
#include "Common/VXViewAdditions.h"
#include "Common/VXAccessibility.h"

#include "Application.h"
#include "Clock.h"
#include "Event.h"
#include "LayoutConstraint.h"
#include "RunLoop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using gfx::Color;
using ui::Rect;

// A window drawn without a display, on a manual clock.
class ViewSnapshotTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        setReduceTransparencyReporter({});
    }

    void TearDown() override
    {
        setReduceTransparencyReporter({});
        UITestEnvironment::TearDown();
    }

    ui::WindowPtr makeWindow(ui::Size size, Color background = Color::fromDeviceRGBA(1, 1, 1))
    {
        auto window = std::make_shared<ui::Window>(Rect(100, 200, size.width, size.height));
        window->setBackgroundColor(background);
        window->makeKeyAndOrderFront();
        return window;
    }

    // Pixel (x, y) of the snapshot in y-up points (backing scale 1).
    static Color at(const gfx::Image& snapshot, int x, int yUp) { return snapshot.pixel(x, snapshot.pixelHeight() - 1 - yUp); }

    static void expectColor(const Color& actual, const Color& expected, double tolerance = 0.02)
    {
        EXPECT_NEAR(actual.red(), expected.red(), tolerance);
        EXPECT_NEAR(actual.green(), expected.green(), tolerance);
        EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
    }

};

const Color kRed = Color::fromDeviceRGBA(1, 0, 0);
const Color kGreen = Color::fromDeviceRGBA(0, 1, 0);
const Color kBlue = Color::fromDeviceRGBA(0, 0, 1);
const Color kBlack = Color::fromDeviceRGBA(0, 0, 0);
const Color kWhite = Color::fromDeviceRGBA(1, 1, 1);

// width × height, left half red, right half green.
gfx::Image halvesImage(int width, int height)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? kRed : kGreen);
    return image;
}

// Named images read from a private folder holding one red 10 × 10 square, "tile".
class NamedImageFolder {
public:
    NamedImageFolder()
    {
        char templ[] = "/tmp/vxbgviews-XXXXXX";
        m_dir = mkdtemp(templ);
        std::ofstream(m_dir + "/tile.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                              "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
        m_previous = gfx::Image::namedImageSearchPath();
        gfx::Image::setNamedImageSearchPath(m_dir);
        gfx::Image::clearNamedImageCache();
    }
    ~NamedImageFolder()
    {
        gfx::Image::setNamedImageSearchPath(m_previous);
        gfx::Image::clearNamedImageCache();
        std::filesystem::remove_all(m_dir);
    }

private:
    std::string m_dir;
    std::string m_previous;
};

// --- VXBackgroundView

using BackgroundViewTest = ViewSnapshotTest;

TEST_F(BackgroundViewTest, ColourWinsOverPatternAndPatternTilesWithoutColour)
{
    NamedImageFolder images;
    auto window = makeWindow({ 60, 40 });
    auto view = std::make_shared<VXBackgroundView>(Rect(0, 0, 60, 40));
    window->contentView()->addSubview(view);

    view->setPatternImageName("tile");
    view->setBackgroundColor(kBlue);
    auto withColour = window->snapshot();
    for (auto [x, y] : { std::pair { 0, 0 }, { 30, 20 }, { 59, 39 } })
        expectColor(at(withColour, x, y), kBlue);

    for (bool toImage : { false, true }) {
        SCOPED_TRACE(toImage ? "pattern drawn through an image" : "pattern filled directly");
        view->setBackgroundColor(std::nullopt);
        view->setDrawPatternToImage(toImage);
        window->display();
        auto patterned = window->snapshot();
        for (auto [x, y] : { std::pair { 0, 0 }, { 30, 20 }, { 59, 39 } })
            expectColor(at(patterned, x, y), kRed);
    }
}

struct PlacementCase {
    int32_t mode;
    Rect expected; // in a 100 × 100 view, for a 200 × 100 image
};

class BackgroundPlacementTest : public ViewSnapshotTest, public ::testing::WithParamInterface<PlacementCase> { };

TEST_P(BackgroundPlacementTest, PictureIsPlacedByContentMode)
{
    const PlacementCase& c = GetParam();
    auto window = makeWindow({ 100, 100 });
    auto view = std::make_shared<VXBackgroundView>(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(view);
    view->setBackgroundColor(kBlack);
    view->setBackgroundImage(halvesImage(200, 100));
    view->setContentMode(c.mode);

    EXPECT_EQ(view->backgroundImageRect({ 100, 100 }), c.expected);
    auto shot = window->snapshot();
    // Probe points across the view: inside the picture each shows the half of the picture
    // it falls in; outside it shows the black background.
    for (int y : { 5, 30, 50, 70, 95 }) {
        for (int x : { 5, 30, 49, 51, 70, 95 }) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
            Rect r = c.expected;
            bool inside = x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY();
            Color expected = !inside ? kBlack : ((x - r.minX()) < r.size.width / 2 ? kRed : kGreen);
            expectColor(at(shot, x, y), expected, 0.05);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BackgroundPlacementTest,
                         ::testing::Values(PlacementCase { 0, Rect(-50, 0, 200, 100) },
                                           PlacementCase { 1, Rect(0, 25, 100, 50) },
                                           PlacementCase { 2, Rect(-50, 0, 200, 100) },
                                           PlacementCase { 7, Rect(-50, 0, 200, 100) }),
                         [](const auto& info) {
                             switch (info.param.mode) {
                             case VXBackgroundView::ContentModeNatural: return std::string("Natural");
                             case VXBackgroundView::ContentModeAspectFit: return std::string("AspectFit");
                             case VXBackgroundView::ContentModeAspectFill: return std::string("AspectFill");
                             default: return solvane_test::rowName("UnknownMode", info.param.mode);
                             }
                         });

TEST_F(BackgroundViewTest, FittedPictureMatchesTheFitRectangleAndNaturalSizeIsKept)
{
    auto view = std::make_shared<VXBackgroundView>(Rect(0, 0, 300, 120));
    view->setBackgroundImage(halvesImage(40, 30));
    EXPECT_EQ(view->backgroundImageRect({ 300, 120 }), Rect(130, 45, 40, 30)); // natural size, centred
    view->setContentMode(VXBackgroundView::ContentModeAspectFit);
    EXPECT_EQ(view->backgroundImageRect({ 300, 120 }), CGRectFit(300, 120, 40, 30));
    view->setContentMode(VXBackgroundView::ContentModeAspectFill);
    EXPECT_EQ(view->backgroundImageRect({ 300, 120 }), Rect(0, -53, 300, 225)); // round(-52.5) away from zero

    view->setBackgroundImage({});
    EXPECT_TRUE(view->backgroundImageRect({ 300, 120 }).isEmpty()); // nothing to place
}

TEST_F(BackgroundViewTest, ContentModeChangesAreObservedOnce)
{
    auto view = std::make_shared<VXBackgroundView>(Rect(0, 0, 10, 10));
    std::vector<std::pair<int32_t, int32_t>> changes;
    auto observation = view->observeContentMode([&](int32_t from, int32_t to) { changes.emplace_back(from, to); });
    view->setContentMode(1);
    view->setContentMode(1);
    view->setContentMode(2);
    EXPECT_EQ(changes, (std::vector<std::pair<int32_t, int32_t>> { { 0, 1 }, { 1, 2 } }));
}

TEST_F(BackgroundViewTest, SelectionFrameIsOnePointAlongTheEdges)
{
    auto window = makeWindow({ 50, 40 });
    auto view = std::make_shared<VXBackgroundView>(Rect(0, 0, 50, 40));
    window->contentView()->addSubview(view);
    view->setBackgroundColor(kBlack);
    view->setDrawsSelectionFrame(true);
    auto shot = window->snapshot();
    const Color frame = Color::from255(201, 174, 110);
    for (auto [x, y] : { std::pair { 0, 20 }, { 49, 20 }, { 25, 0 }, { 25, 39 } })
        expectColor(at(shot, x, y), frame, 0.03);
    for (auto [x, y] : { std::pair { 1, 20 }, { 48, 20 }, { 25, 1 }, { 25, 38 } })
        expectColor(at(shot, x, y), kBlack);
}

TEST_F(BackgroundViewTest, GradientShadesThePictureFromTheBottom)
{
    auto window = makeWindow({ 40, 100 });
    auto view = std::make_shared<VXBackgroundView>(Rect(0, 0, 40, 100));
    window->contentView()->addSubview(view);
    gfx::Image white(40, 100, gfx::PixelFormat::RGBA8Premultiplied);
    white.fill(kWhite);
    view->setBackgroundImage(white);
    view->setApplyGradient(true);
    auto shot = window->snapshot();
    EXPECT_NEAR(at(shot, 20, 0).red(), 0.35, 0.03);  // black at 0.65 over white
    EXPECT_NEAR(at(shot, 20, 99).red(), 1.0, 0.03);  // clear at the top
    EXPECT_LT(at(shot, 20, 30).red(), at(shot, 20, 70).red());
}

// A parent that writes down the mouse events that reach it.
class RecordingView : public ui::View {
public:
    using View::View;
    void mouseDown(const ui::Event&) override { log.push_back("down"); }
    void mouseDragged(const ui::Event&) override { log.push_back("dragged"); }
    void mouseUp(const ui::Event&) override { log.push_back("up"); }
    void rightMouseDown(const ui::Event&) override { log.push_back("rightDown"); }
    std::vector<std::string> log;
};

TEST_F(BackgroundViewTest, ControlClickActsAsARightClick)
{
    auto window = makeWindow({ 100, 100 });
    auto parent = std::make_shared<RecordingView>(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(parent);
    auto view = std::make_shared<VXBackgroundView>(Rect(10, 10, 50, 50));
    parent->addSubview(view);

    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, { 20, 20 }, window, ui::ModifierFlags::Control));
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, { 20, 20 }, window, ui::ModifierFlags::Control));
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, { 20, 20 }, window));
    EXPECT_EQ(parent->log, (std::vector<std::string> { "rightDown", "up", "down" }));

    EXPECT_FALSE(view->mouseDownCanMoveWindow());
    view->setCanMoveWindow(true);
    EXPECT_TRUE(view->mouseDownCanMoveWindow());
}

// --- VXBackgroundGradientView

TEST_F(ViewSnapshotTest, GradientViewDarkensTowardsEveryEdge)
{
    auto window = makeWindow({ 100, 80 });
    auto view = std::make_shared<VXBackgroundGradientView>(Rect(0, 0, 100, 80));
    window->contentView()->addSubview(view);
    auto shot = window->snapshot();
    auto lightness = [&](int x, int y) { return at(shot, x, y).red(); };

    // At the middle of an edge: 0.25 from that edge's gradient and about 0.07 from each of
    // the two crossing ones; at a corner two edges' 0.25 meet.
    EXPECT_NEAR(lightness(0, 40), 0.65, 0.03);
    EXPECT_NEAR(lightness(99, 40), lightness(0, 40), 0.02);
    EXPECT_NEAR(lightness(50, 0), lightness(50, 79), 0.02);
    EXPECT_NEAR(lightness(0, 0), 0.56, 0.03);
    EXPECT_LT(lightness(0, 40), lightness(50, 40));
    EXPECT_LT(lightness(50, 0), lightness(50, 40));
    EXPECT_LT(lightness(0, 0), lightness(0, 40));

    view->awakeFromNib();
    EXPECT_EQ(view->layerContentsRedrawPolicy(), 0);
}

// --- VXBlurView

using BlurViewTest = ViewSnapshotTest;

std::vector<std::shared_ptr<VXVisualEffectView>> effectViews(const ui::View& view)
{
    std::vector<std::shared_ptr<VXVisualEffectView>> found;
    for (const auto& sub : view.subviews())
        if (auto effect = std::dynamic_pointer_cast<VXVisualEffectView>(sub))
            found.push_back(effect);
    return found;
}

size_t borderViewCount(const ui::View& view)
{
    size_t count = 0;
    for (const auto& sub : view.subviews())
        count += std::dynamic_pointer_cast<ui::ImageView>(sub) != nullptr;
    return count;
}

TEST_F(BlurViewTest, BlurIsAddedOnceAndOnlyWhenTransparencyIsAllowed)
{
    setReduceTransparencyReporter([] { return std::optional<bool>(true); }); // the user asked to reduce it
    auto reduced = std::make_shared<VXBlurView>(Rect(0, 0, 80, 30));
    reduced->setBlurEnabled(true);
    EXPECT_TRUE(reduced->blurEnabled());
    EXPECT_TRUE(effectViews(*reduced).empty());

    setReduceTransparencyReporter({});
    auto view = std::make_shared<VXBlurView>(Rect(0, 0, 80, 30));
    view->setBorderColor(kWhite);
    view->setBlurEnabled(true);
    view->setBlurEnabled(true);
    auto effects = effectViews(*view);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->appearanceName(), "VibrantDark");
    EXPECT_EQ(effects[0]->blendingMode(), VXVisualEffectView::BlendingMode::WithinWindow);
    EXPECT_EQ(effects[0]->state(), VXVisualEffectView::State::Active);
    EXPECT_EQ(borderViewCount(*view), 1u);
    view->layoutSubtreeIfNeeded();
    EXPECT_EQ(effects[0]->frame(), Rect(0, 0, 80, 30));

    view->setBlurEnabled(false);
    EXPECT_TRUE(effectViews(*view).empty());
}

TEST_F(BlurViewTest, OneBorderViewAfterAnyNumberOfFrameChangesStrokedOnePointWide)
{
    auto window = makeWindow({ 120, 60 }, kBlack);
    auto view = std::make_shared<VXBlurView>(Rect(10, 10, 100, 40));
    window->contentView()->addSubview(view);
    view->setFrame(Rect(10, 10, 100, 40));
    EXPECT_EQ(borderViewCount(*view), 0u);
    EXPECT_EQ(view->borderImageView(), nullptr);

    view->setBorderColor(kWhite);
    view->setBorderWidth(4); // stored; the border stays 1 point wide
    for (int i = 0; i < 3; ++i)
        view->setFrame(Rect(10, 10, 100, 40 + i));
    EXPECT_EQ(borderViewCount(*view), 1u);

    view->setFrame(Rect(10, 10, 100, 40));
    auto shot = window->snapshot();
    // The stroke is centred on the view's edge, so half of it shows: the edge pixel is half
    // covered and the one beside it untouched.
    EXPECT_NEAR(at(shot, 10, 30).red(), 0.5, 0.2);
    EXPECT_LT(at(shot, 11, 30).red(), 0.05);
    EXPECT_LT(at(shot, 9, 30).red(), 0.05);
    EXPECT_NEAR(at(shot, 109, 30).red(), 0.5, 0.2);
    EXPECT_LT(at(shot, 108, 30).red(), 0.05);
}

// The option bar's blur view is sized by constraints: growing the window resizes it inside a
// layout pass, which must never see its border view replaced (the pass holds the views it
// sets). The border stays one view and is drawn at the new size.
TEST_F(BlurViewTest, LayoutPassesThatResizeItKeepOneBorderViewDrawnAtTheNewSize)
{
    auto window = makeWindow({ 120, 60 }, kBlack);
    auto view = std::make_shared<VXBlurView>(Rect(0, 0, 100, 40));
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setBorderColor(kWhite);
    window->contentView()->addSubview(view);
    VXViewAdditions::addSuperviewSizedConstraints(view);
    view->setBlurEnabled(true);
    for (double width : { 160.0, 200.0, 240.0, 300.0 }) {
        window->setContentSize({ width, 60 });
        window->contentView()->layoutSubtreeIfNeeded();
        base::RunLoop::main().runUntilIdle();
        window->contentView()->layoutSubtreeIfNeeded();
        EXPECT_EQ(view->frame(), Rect(0, 0, width, 60));
        EXPECT_EQ(borderViewCount(*view), 1u) << width;
    }
    // The border follows the new right edge.
    auto shot = window->snapshot();
    EXPECT_NEAR(at(shot, 299, 30).red(), 0.5, 0.2);
}

TEST_F(BlurViewTest, CornerSetIsMirroredForTheEffectViewAndFillsAgree)
{
    auto window = makeWindow({ 100, 40 }, kWhite);
    auto view = std::make_shared<VXBlurView>(Rect(0, 0, 100, 40));
    window->contentView()->addSubview(view);
    view->setBackgroundColor(kBlue);
    view->setRoundedCorners(3);
    view->setBlurEnabled(true);
    auto shot = window->snapshot();
    EXPECT_EQ(view->blurredView()->roundedCornerSet(), 12u);
    EXPECT_EQ(view->blurredView()->roundedCornerRadius(), 10);

    // The view is flipped: corners 0 and 1 are at its larger y, the bottom of the window.
    // The fill and the unflipped effect view round the same corners on screen.
    expectColor(at(shot, 0, 0), kWhite, 0.05);
    expectColor(at(shot, 99, 0), kWhite, 0.05);
    EXPECT_LT(at(shot, 0, 39).red(), 0.5); // top corners square: covered by the material
    EXPECT_LT(at(shot, 99, 39).red(), 0.5);
}

// --- VXUIImageView

using ImageViewTest = ViewSnapshotTest;

TEST_F(ImageViewTest, ClicksAreSwallowedUnlessPassedThrough)
{
    auto window = makeWindow({ 100, 100 });
    auto parent = std::make_shared<RecordingView>(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(parent);
    auto view = std::make_shared<VXUIImageView>(Rect(10, 10, 50, 50));
    parent->addSubview(view);

    auto click = [&] {
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, { 20, 20 }, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDragged, { 25, 25 }, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, { 25, 25 }, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::RightMouseDown, { 20, 20 }, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::RightMouseUp, { 20, 20 }, window));
    };
    click();
    EXPECT_TRUE(parent->log.empty());

    view->setPassesTouchesThrough(true);
    view->setIsMouseDownCanMoveWindow(false); // the drag would move the window instead
    click();
    EXPECT_EQ(parent->log, (std::vector<std::string> { "down", "dragged", "up", "rightDown" }));
}

TEST_F(ImageViewTest, WindowDragFollowsTheOptionalSetting)
{
    auto view = std::make_shared<VXUIImageView>(Rect(0, 0, 10, 10));
    EXPECT_TRUE(view->mouseDownCanMoveWindow());
    view->setIsMouseDownCanMoveWindow(false);
    EXPECT_FALSE(view->mouseDownCanMoveWindow());
    view->setIsMouseDownCanMoveWindow(true);
    EXPECT_TRUE(view->mouseDownCanMoveWindow());
}

struct WindowDragCase {
    const char* name;
    std::function<ui::ViewPtr()> make;
    bool moves;
};

class WindowDragTest : public ViewSnapshotTest, public ::testing::WithParamInterface<WindowDragCase> { };

// A press on a view that lets the window be dragged, then a drag: the window follows the
// pointer, the backend is asked to move it, and the view itself sees no drag.
TEST_P(WindowDragTest, TheWindowFollowsADragThatStartsOnTheView)
{
    auto window = makeWindow({ 200, 100 });
    auto view = GetParam().make();
    view->setFrame(Rect(10, 10, 80, 80));
    window->contentView()->addSubview(view);
    std::vector<ui::Point> requests;
    window->onWindowMoveRequest = [&](ui::Window&, ui::Point origin) { requests.push_back(origin); };

    // The pointer in screen coordinates; each event is made against the window's frame now.
    auto send = [&](ui::EventType type, ui::Point screen) {
        window->sendEvent(*ui::Event::mouse(type, window->convertPointFromScreen(screen), window));
    };
    send(ui::EventType::LeftMouseDown, { 130, 230 });
    send(ui::EventType::LeftMouseDragged, { 140, 220 });
    send(ui::EventType::LeftMouseDragged, { 180, 250 });
    send(ui::EventType::LeftMouseUp, { 180, 250 });
    send(ui::EventType::LeftMouseDragged, { 300, 300 }); // no press: nothing moves

    if (GetParam().moves) {
        EXPECT_EQ(window->frame().origin, ui::Point(150, 220));
        EXPECT_EQ(requests, (std::vector<ui::Point> { { 110, 190 }, { 150, 220 } }));
    } else {
        EXPECT_EQ(window->frame().origin, ui::Point(100, 200));
        EXPECT_TRUE(requests.empty());
    }
    EXPECT_FALSE(window->isMovingByDrag());
}

INSTANTIATE_TEST_SUITE_P(Views, WindowDragTest,
    ::testing::Values(
        WindowDragCase { "imageViewByDefault", [] { return std::make_shared<VXUIImageView>(); }, true },
        WindowDragCase { "imageViewSetToFalse",
                         [] {
                             auto view = std::make_shared<VXUIImageView>();
                             view->setIsMouseDownCanMoveWindow(false);
                             return view;
                         },
                         false },
        WindowDragCase { "backgroundViewThatCanMoveWindow",
                         [] {
                             auto view = std::make_shared<VXBackgroundView>();
                             view->setCanMoveWindow(true);
                             return view;
                         },
                         true },
        WindowDragCase { "backgroundViewByDefault", [] { return std::make_shared<VXBackgroundView>(); }, false },
        WindowDragCase { "plainView", [] { return std::make_shared<ui::View>(); }, false }),
    [](const ::testing::TestParamInfo<WindowDragCase>& info) { return std::string(info.param.name); });

TEST_F(ImageViewTest, SizesItselfToItsImageOnlyWhenAsked)
{
    auto superview = std::make_shared<ui::View>(Rect(0, 0, 300, 300));
    auto view = std::make_shared<VXUIImageView>(Rect(0, 0, 10, 10), halvesImage(40, 30));
    superview->addSubview(view);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto attribute : { ui::LayoutAttribute::Left, ui::LayoutAttribute::Top })
        superview->addConstraint(ui::LayoutConstraint::constraintWithItem(view, attribute, ui::LayoutRelation::Equal,
                                                                          superview, attribute, 1, 0));
    EXPECT_EQ(view->intrinsicContentSize(), ui::Size(ui::View::NoIntrinsicMetric, ui::View::NoIntrinsicMetric));

    view->setImageResizesView(true);
    EXPECT_EQ(view->intrinsicContentSize(), ui::Size(40, 30));
    superview->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->frame().size, ui::Size(40, 30));

    view->setImage(halvesImage(64, 20));
    superview->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->frame().size, ui::Size(64, 20));

    view->awakeFromNib();
    EXPECT_FALSE(view->imageResizesView());
}

} // namespace
