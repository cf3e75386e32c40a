// The popovers of the extension build: the application's popover controller shows its
// content in a system popover, closes it as the user works elsewhere through event
// monitors, and the popover menus use it.

#include "UITestEnvironment.h"
#include "RowName.h"

#include "Application.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXQSuperPopoverController.h"
#include "VXSView.h"
#include "VXSharedBuild.h"
#include "View.h"
#include "Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A view that records the presses it gets, also the one that brings its window forward.
class PressRecorder : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstMouse(const ui::Event*) override { return true; }
    void mouseDown(const ui::Event&) override { presses.push_back("left"); }
    void rightMouseDown(const ui::Event&) override { presses.push_back("right"); }
    std::vector<std::string> presses;
};

class ExtensionPopoverTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        VXSharedBuild::setExtensionBuild(true);
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 500, 400));
        background = std::make_shared<PressRecorder>(ui::Rect(0, 0, 500, 400));
        window->setContentView(background);
        anchor = std::make_shared<ui::View>(ui::Rect(220, 190, 40, 20));
        background->addSubview(anchor);
        window->makeKeyAndOrderFront();
    }

    void TearDown() override
    {
        VXSharedBuild::setExtensionBuild(false);
        UITestEnvironment::TearDown();
    }

    std::shared_ptr<VXQSuperPopoverController> present(int direction = VXSuperPopoverArrowDirectionDown,
                                                       const ui::EventPtr& event = nullptr)
    {
        auto content = std::make_shared<ui::ViewController>();
        content->setView(std::make_shared<ui::View>(ui::Rect(0, 0, 120, 60)));
        auto popover = std::make_shared<VXQSuperPopoverController>(content, window);
        popover->setCloseCallback([this] { ++callbacks; });
        popover->presentPopoverFromRect(anchor->bounds(), anchor, event, direction, true);
        return popover;
    }

    void send(ui::EventType type, ui::Point where, const ui::WindowPtr& to)
    {
        to->sendEvent(*ui::Event::mouse(type, where, to));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PressRecorder> background;
    std::shared_ptr<ui::View> anchor;
    int callbacks = 0;
};

struct EdgeCase {
    int direction;
    ui::RectEdge edge;
};

class ExtensionPopoverEdgeTest : public ExtensionPopoverTest, public ::testing::WithParamInterface<EdgeCase> {};

// Without an event the popover hangs on the side of the given view its direction names.
TEST_P(ExtensionPopoverEdgeTest, DirectionChoosesTheSide)
{
    EXPECT_EQ(VXQSuperPopoverController::systemPopoverEdgeForArrowDirection(GetParam().direction), GetParam().edge);
    auto popover = present(GetParam().direction);
    auto system = popover->systemPopover();
    ASSERT_TRUE(system);
    ASSERT_TRUE(system->isShown());
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(system->shownEdge(), GetParam().edge);
    EXPECT_FALSE(popover->systemPopoverFromView());
    // Anchored to the whole view.
    const ui::Rect anchorOnScreen = window->convertRectToScreen(anchor->convertRectToView(anchor->bounds(), nullptr));
    EXPECT_TRUE(system->positioningRectOnScreen().isEqual(anchorOnScreen));
    popover->closePopover(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ExtensionPopoverEdgeTest,
    ::testing::Values(EdgeCase { 2, ui::RectEdge::MaxX }, EdgeCase { 4, ui::RectEdge::MinX },
                      EdgeCase { 8, ui::RectEdge::MinY }, EdgeCase { 16, ui::RectEdge::MaxY },
                      EdgeCase { 0, ui::RectEdge::MinY }, EdgeCase { 3, ui::RectEdge::MinY },
                      EdgeCase { 32, ui::RectEdge::MinY }),
    [](const auto& info) { return solvane_test::rowName("direction", info.param.direction); });

// With an event a 10 x 10 view where the event happened anchors it, on its right; closing
// takes that view away.
TEST_F(ExtensionPopoverTest, EventAnchorsAPositioningViewOnItsRight)
{
    const ui::Point at = anchor->convertPointToView({ 12, 7 }, nullptr);
    auto popover = present(VXSuperPopoverArrowDirectionDown, ui::Event::mouse(ui::EventType::RightMouseDown, at, window));
    auto from = popover->systemPopoverFromView();
    ASSERT_TRUE(from);
    EXPECT_EQ(from->superview(), anchor);
    EXPECT_TRUE(from->frame().isEqual(ui::Rect(12, 7, 10, 10)));
    EXPECT_EQ(popover->systemPopover()->shownEdge(), ui::RectEdge::MaxX);
    popover->closePopover(nullptr);
    EXPECT_EQ(from->superview(), nullptr);
    EXPECT_FALSE(popover->systemPopoverFromView());
    EXPECT_EQ(callbacks, 1);
}

// The popover keeps its controller alive while it shows and lets it go once closed.
TEST_F(ExtensionPopoverTest, SystemPopoverKeepsItsControllerWhileShown)
{
    std::weak_ptr<VXQSuperPopoverController> weak;
    std::shared_ptr<VXQExtensionPopover> system;
    {
        auto popover = present();
        weak = popover;
        system = popover->systemPopover();
        EXPECT_EQ(system->parent(), popover);
        EXPECT_EQ(system->behavior(), ui::PopoverBehavior::ApplicationDefined);
    }
    ASSERT_FALSE(weak.expired());
    system->close();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(callbacks, 1);
}

// The system closing the popover on its own, with no close callback set: both monitors go.
TEST_F(ExtensionPopoverTest, ClosingWithoutCallbackRemovesBothMonitors)
{
    auto popover = present();
    popover->setCloseCallback(nullptr);
    ASSERT_TRUE(popover->eventHandler());
    ASSERT_TRUE(popover->globalEventMonitor());
    popover->systemPopover()->close();
    EXPECT_FALSE(popover->eventHandler());
    EXPECT_FALSE(popover->globalEventMonitor());
    EXPECT_FALSE(popover->systemPopover());
    // A click in the window reaches it untouched.
    send(ui::EventType::LeftMouseDown, { 5, 5 }, window);
    EXPECT_EQ(background->presses, (std::vector<std::string> { "left" }));
    EXPECT_EQ(callbacks, 0);
}

TEST_F(ExtensionPopoverTest, ForceCloseSkipsTheCallback)
{
    auto popover = present();
    popover->forceClosePopover(nullptr);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->eventHandler());
    EXPECT_EQ(callbacks, 0);
}

struct OutsidePress {
    const char* name;
    ui::EventType type;
    std::vector<std::string> reachesTheWindow;
};

class ExtensionPopoverOutsideTest : public ExtensionPopoverTest, public ::testing::WithParamInterface<OutsidePress> {};

// A press in another window closes the popover; a left press is used up by that, a right
// press goes on to the window.
TEST_P(ExtensionPopoverOutsideTest, PressOutsideCloses)
{
    auto popover = present();
    auto popoverWindow = popover->systemPopover()->popoverWindow();
    ASSERT_TRUE(popoverWindow);
    // Presses and keys in the popover itself stay there and leave it open.
    send(ui::EventType::LeftMouseDown, { 10, 10 }, popoverWindow);
    send(ui::EventType::LeftMouseUp, { 10, 10 }, popoverWindow);
    popoverWindow->sendEvent(*ui::Event::key(ui::EventType::KeyDown, "a", "a", 0, 0, popoverWindow));
    EXPECT_TRUE(popover->isShown());

    send(GetParam().type, { 5, 5 }, window);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popoverWindow->isVisible());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(background->presses, GetParam().reachesTheWindow);
    EXPECT_FALSE(popover->eventHandler());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ExtensionPopoverOutsideTest,
    ::testing::Values(OutsidePress { "left_is_swallowed", ui::EventType::LeftMouseDown, {} },
                      OutsidePress { "right_passes", ui::EventType::RightMouseDown, { "right" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtensionPopoverTest, KeyInTheOwnerWindowClosesAndIsSwallowedAPressElsewhereCloses)
{
    auto popover = present();
    // The owner window takes the keyboard back, then a key goes there.
    window->makeKeyWindow();
    window->sendEvent(*ui::Event::key(ui::EventType::KeyDown, "a", "a", 0, 0, window));
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(callbacks, 1);

    auto second = present();
    ui::Application::shared()->reportEventOutsideApplication(ui::Event::mouse(ui::EventType::LeftMouseDown, {}, nullptr));
    EXPECT_FALSE(second->isShown());
    EXPECT_EQ(callbacks, 2);
}

// Told to skip event handling, the popover swallows its own window's events and lets all
// others pass, closing on none.
TEST_F(ExtensionPopoverTest, SkippingEventHandlingKeepsItOpen)
{
    auto content = std::make_shared<ui::ViewController>();
    auto recorder = std::make_shared<PressRecorder>(ui::Rect(0, 0, 120, 60));
    content->setView(recorder);
    auto popover = std::make_shared<VXQSuperPopoverController>(content, window);
    popover->setSkipMouseAndKeyEventsHandling(true);
    popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
    auto popoverWindow = popover->systemPopover()->popoverWindow();
    send(ui::EventType::LeftMouseDown, { 10, 10 }, popoverWindow);
    send(ui::EventType::LeftMouseDown, { 5, 5 }, window);
    EXPECT_TRUE(recorder->presses.empty());
    EXPECT_EQ(background->presses, (std::vector<std::string> { "left" }));
    EXPECT_TRUE(popover->isShown());
    popover->closePopover(nullptr);
}

// Unless blurred, the popover's panel shows the controller's colour behind its content.
TEST_F(ExtensionPopoverTest, BackgroundFillsThePanelUnlessBlurred)
{
    for (bool blur : { false, true }) {
        SCOPED_TRACE(blur ? "blurred" : "plain");
        auto content = std::make_shared<ui::ViewController>();
        content->setView(std::make_shared<ui::View>(ui::Rect(0, 0, 120, 60)));
        auto popover = std::make_shared<VXQSuperPopoverController>(content, window);
        popover->setColor(gfx::Color(1, 0, 0, 1));
        popover->setBlurBackground(blur);
        popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
        auto background = popover->systemPopoverBackgroundView();
        ASSERT_TRUE(background);
        EXPECT_EQ(background->blurred(), blur);
        EXPECT_EQ(content->view()->superview(), background);
        auto panel = popover->systemPopover()->popoverWindow()->contentView();
        auto fill = std::dynamic_pointer_cast<VXSView>(panel->subviews().front());
        EXPECT_EQ(popover->systemPopover()->appearance(), blur ? ui::AppearanceNameVibrantDark : ui::AppearanceNameVibrantLight);
        if (blur) {
            EXPECT_FALSE(fill);
        } else {
            ASSERT_TRUE(fill);
            EXPECT_TRUE(fill->frame().isEqual(panel->bounds()));
            const gfx::Image shot = popover->systemPopover()->popoverWindow()->snapshot();
            const gfx::Color middle = shot.pixel(shot.pixelWidth() / 2, shot.pixelHeight() / 2);
            EXPECT_GT(middle.red(), 0.9);
            EXPECT_LT(middle.green(), 0.1);
        }
        popover->closePopover(nullptr);
    }
}

// The popover menus of the extension build use the application's controller and do not
// follow the mouse; a click on a row still chooses it.
TEST_F(ExtensionPopoverTest, MenuShowsInTheSystemPopover)
{
    auto menu = std::make_shared<VXQSuperMenu>();
    int chosen = 0;
    auto item = std::make_shared<VXQSuperMenuItem>("First");
    item->onAction = [&](ui::MenuItem&) { ++chosen; };
    menu->addItem(item);
    int closed = 0;
    menu->setCloseCallback([&] { ++closed; });
    EXPECT_FALSE(menu->mouseMoveMonitor());
    menu->show(anchor);
    ASSERT_TRUE(menu->isShown());
    auto controller = std::dynamic_pointer_cast<VXQSuperPopoverController>(menu->popoverController());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->systemPopover());
    auto view = menu->contentController()->view();
    auto w = view->window();
    ASSERT_EQ(w, controller->systemPopover()->popoverWindow());
    const ui::Rect row = menu->rectOfItem(item);
    const ui::Point at = view->convertPointToView({ row.midX(), row.midY() }, nullptr);
    send(ui::EventType::LeftMouseDown, at, w);
    send(ui::EventType::LeftMouseUp, at, w);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(menu->isShown());
}

TEST(VXQSuperMenuExtensionTest, ApplicationBuildKeepsTheServicesPopover)
{
    VXSharedBuild::setExtensionBuild(false);
    auto menu = std::make_shared<VXQSuperMenu>();
    auto controller = menu->popoverControllerForSender(nullptr);
    ASSERT_TRUE(controller);
    EXPECT_FALSE(std::dynamic_pointer_cast<VXQSuperPopoverController>(controller));
    auto monitor = menu->mouseMoveMonitor();
    EXPECT_TRUE(monitor);
    ui::Application::shared()->removeMonitor(monitor);
}

} // namespace
