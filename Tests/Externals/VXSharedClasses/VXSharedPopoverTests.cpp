#include "UITestEnvironment.h"
#include "RowName.h"

#include "NotificationCenter.h"
#include "Screen.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXQSuperPopoverController.h"
#include "VXSingleSliderPopoverController.h"
#include "View.h"
#include "Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A window with an anchor view, and a record of the kit popovers' announcements.
class SharedPopoverTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 400, 300));
        window->setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300)));
        anchor = std::make_shared<ui::View>(ui::Rect(150, 150, 40, 20));
        window->contentView()->addSubview(anchor);
        window->makeKeyAndOrderFront();
        auto& center = base::NotificationCenter::defaultCenter();
        observations.push_back(center.addObserver(kVXSuperPopoverDidShow, nullptr, [this](const base::Notification&) {
            announcements.push_back("didShow");
        }));
        observations.push_back(center.addObserver(kVXSuperPopoverDidClose, nullptr, [this](const base::Notification&) {
            announcements.push_back("didClose");
        }));
    }

    void TearDown() override
    {
        for (auto& token : observations)
            token.remove();
        UITestEnvironment::TearDown();
    }

    std::shared_ptr<VXQSuperPopoverController> makePopover(const ui::ViewControllerPtr& content)
    {
        return std::make_shared<VXQSuperPopoverController>(content, window);
    }

    static ui::ViewControllerPtr plainContent()
    {
        auto content = std::make_shared<ui::ViewController>();
        content->setView(std::make_shared<ui::View>(ui::Rect(0, 0, 120, 60)));
        return content;
    }

    void press(const ui::WindowPtr& w, ui::Point where)
    {
        w->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, where, w));
        w->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, where, w));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> anchor;
    std::vector<std::string> announcements;
    std::vector<base::ObservationToken> observations;
};

TEST_F(SharedPopoverTest, PopoverAnnouncesShowAndCloseOnceAndLivesWhileShown)
{
    int callbacks = 0;
    std::weak_ptr<VXQSuperPopoverController> weak;
    {
        auto popover = makePopover(plainContent());
        popover->setCloseCallback([&] { ++callbacks; });
        popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
        ASSERT_TRUE(popover->isShown());
        EXPECT_EQ(popover->popover()->shownEdge(), ui::RectEdge::MinY);
        weak = popover;
    }
    // Nobody but the popover machinery holds the controller now.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(announcements, (std::vector<std::string> { "didShow" }));

    // A press in the owner window closes it.
    press(window, { 5, 5 });
    EXPECT_EQ(announcements, (std::vector<std::string> { "didShow", "didClose" }));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(SharedPopoverTest, CloseTwiceCallsBackOnceAndForceCloseSkipsTheCallback)
{
    int callbacks = 0;
    auto popover = makePopover(plainContent());
    popover->setCloseCallback([&] { ++callbacks; });
    popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionUp, true);
    EXPECT_EQ(popover->popover()->shownEdge(), ui::RectEdge::MaxY);
    popover->closePopover(nullptr);
    popover->closePopover(nullptr);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(announcements, (std::vector<std::string> { "didShow", "didClose" }));

    popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
    popover->forceClosePopover(nullptr);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(announcements, (std::vector<std::string> { "didShow", "didClose", "didShow", "didClose" }));
}

TEST_F(SharedPopoverTest, ClosingWithoutCallbackRemovesMonitorsAndPositioningView)
{
    int seen = 0;
    auto counter = [&seen](const ui::EventPtr& e) -> ui::EventPtr {
        ++seen;
        return e;
    };
    auto mask = ui::eventMaskFor(ui::EventType::KeyDown);
    auto popover = makePopover(plainContent());
    popover->setEventHandler(ui::Application::shared()->addLocalMonitorForEvents(mask, counter));
    popover->setGlobalEventMonitor(ui::Application::shared()->addLocalMonitorForEvents(mask, counter));
    auto fromView = std::make_shared<ui::View>(ui::Rect(10, 10, 10, 10));
    window->contentView()->addSubview(fromView);
    popover->setSystemPopoverFromView(fromView);

    popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
    popover->closePopover(nullptr);

    EXPECT_FALSE(popover->eventHandler());
    EXPECT_FALSE(popover->globalEventMonitor());
    EXPECT_FALSE(popover->systemPopoverFromView());
    EXPECT_EQ(fromView->superview(), nullptr);
    window->sendEvent(*ui::Event::key(ui::EventType::KeyDown, "a", "a", 0, 0, window));
    EXPECT_EQ(seen, 0);
}

// --- Single-slider popover

struct WidthCase {
    double given;
    double expected;
};

class SingleSliderWidthTest : public SharedPopoverTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(SingleSliderWidthTest, WidthAndConstraint)
{
    auto controller = std::make_shared<VXSingleSliderPopoverController>();
    controller->setWidth(GetParam().given);
    controller->loadViewIfNeeded();
    EXPECT_DOUBLE_EQ(controller->width(), GetParam().expected);
    ASSERT_TRUE(controller->widthConstraint());
    EXPECT_DOUBLE_EQ(controller->widthConstraint()->constant(), GetParam().expected);
    EXPECT_DOUBLE_EQ(controller->view()->frame().width(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Widths, SingleSliderWidthTest, ::testing::Values(WidthCase { 0, 162 }, WidthCase { 220, 220 }),
    [](const auto& info) { return solvane_test::rowName("given", info.param.given); });

class SingleSliderTest : public SharedPopoverTest {
protected:
    // Shows a slider popover over {5, 200, 50} as the tool panels do.
    void show(std::optional<double> minValue = 5.0)
    {
        controller = std::make_shared<VXSingleSliderPopoverController>();
        controller->setMinValue(minValue);
        controller->setMaxValue(200.0);
        controller->setDefaultValue(50.0);
        controller->setFillFromValue(minValue);
        controller->setInitialValue(20.1);
        controller->setValueDidChangeBlock([this](double v) {
            reported.push_back(v);
            order.push_back("value");
        });
        popover = makePopover(controller);
        popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
        ASSERT_TRUE(popover->isShown());
        slider = controller->sliderView();
        ASSERT_TRUE(slider);
    }

    // The window point of a fraction along the slider's track.
    ui::Point trackPoint(double fraction)
    {
        auto inner = slider->slider();
        auto track = inner->trackRect();
        ui::Point p(track.x() + fraction * track.width(), track.midY());
        return inner->convertPointToView(p, nullptr);
    }

    void send(ui::EventType type, ui::Point where)
    {
        auto w = popover->popover()->popoverWindow();
        w->sendEvent(*ui::Event::mouse(type, where, w));
    }

    std::shared_ptr<VXSingleSliderPopoverController> controller;
    std::shared_ptr<VXQSuperPopoverController> popover;
    std::shared_ptr<VXSolvaneSliderView> slider;
    std::vector<double> reported;
    std::vector<std::string> order;
};

TEST_F(SingleSliderTest, TakesTheRangeDefaultAndInitialValueInSinglePrecision)
{
    show();
    EXPECT_DOUBLE_EQ(slider->minValue(), 5);
    EXPECT_DOUBLE_EQ(slider->maxValue(), 200);
    EXPECT_EQ(slider->defaultValue(), 50.0);
    EXPECT_EQ(slider->fillFromValue(), 5.0);
    EXPECT_EQ(slider->doubleValue(), static_cast<double>(20.1f));
    EXPECT_TRUE(reported.empty());
}

TEST_F(SingleSliderTest, WithoutMinimumTheSliderKeepsItsOwn)
{
    show(std::nullopt);
    EXPECT_DOUBLE_EQ(slider->minValue(), 0);
    EXPECT_FALSE(slider->fillFromValue());
}

TEST_F(SingleSliderTest, DragReportsEveryChangeWithinRangeAndTheFinalValue)
{
    show();
    send(ui::EventType::LeftMouseDown, trackPoint(0.5));
    send(ui::EventType::LeftMouseDragged, trackPoint(0.75));
    // Past the end of the track the value stays at the maximum.
    send(ui::EventType::LeftMouseDragged, { trackPoint(1).x + 80, trackPoint(1).y });
    send(ui::EventType::LeftMouseUp, { trackPoint(1).x + 80, trackPoint(1).y });
    ASSERT_GE(reported.size(), 3u);
    for (double v : reported) {
        EXPECT_GE(v, 5);
        EXPECT_LE(v, 200);
    }
    EXPECT_NEAR(reported[0], 102.5, 1.0);
    EXPECT_DOUBLE_EQ(reported.back(), 200);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 200);

    // Moving the slider from the caller reports nothing.
    reported.clear();
    controller->updateSliderValue(30);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 30);
    EXPECT_TRUE(reported.empty());
}

// The popover's slider is the panels' slider: a zero the user has not touched shows no text.
TEST_F(SingleSliderTest, AnUntouchedZeroShowsNoValueText)
{
    show(-100.0);
    EXPECT_EQ(slider->valueText(), "20"); // the initial value
    controller->updateSliderValue(0);
    EXPECT_FALSE(slider->isChangedValue());
    EXPECT_EQ(slider->valueText(), "");
    send(ui::EventType::LeftMouseDown, trackPoint(1.0 / 3));
    send(ui::EventType::LeftMouseUp, trackPoint(1.0 / 3));
    EXPECT_TRUE(slider->isChangedValue());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(slider->valueText(), slider->formattedValue(slider->doubleValue()));
    controller->updateSliderValue(0);
    EXPECT_EQ(slider->valueText(), "0");
}

TEST_F(SingleSliderTest, CursorBlockRunsAfterTheValueOnEveryChange)
{
    show();
    auto cursor = ui::Cursor::crosshairCursor();
    controller->setCursorUpdateBlock([&] {
        order.push_back("cursor");
        return cursor;
    });
    send(ui::EventType::LeftMouseDown, trackPoint(0.25));
    send(ui::EventType::LeftMouseDragged, trackPoint(0.3));
    EXPECT_EQ(order, (std::vector<std::string> { "value", "cursor", "value", "cursor" }));
    EXPECT_EQ(slider->slidingCursor(), cursor);
    EXPECT_EQ(ui::Cursor::current(), cursor);
    send(ui::EventType::LeftMouseUp, trackPoint(0.3));

    // Without a change closure only the cursor follows.
    order.clear();
    controller->setValueDidChangeBlock(nullptr);
    send(ui::EventType::LeftMouseDown, trackPoint(0.6));
    EXPECT_EQ(order, (std::vector<std::string> { "cursor" }));
    send(ui::EventType::LeftMouseUp, trackPoint(0.6));
}

TEST_F(SingleSliderTest, ClosingReleasesTheControllerAndItsContent)
{
    show();
    std::weak_ptr<VXSingleSliderPopoverController> weakContent = controller;
    controller.reset();
    slider.reset();
    std::weak_ptr<VXQSuperPopoverController> weakPopover = popover;
    popover.reset();
    ASSERT_FALSE(weakPopover.expired());
    EXPECT_FALSE(weakContent.expired());
    weakPopover.lock()->closePopover(nullptr);
    EXPECT_TRUE(weakPopover.expired());
    EXPECT_TRUE(weakContent.expired());
}

} // namespace

namespace popovermenutests {

// An item class of its own, as the panels derive for rows with their own view.
class CustomRowItem : public VXQSuperMenuItem {
public:
    using VXQSuperMenuItem::VXQSuperMenuItem;
};

} // namespace popovermenutests

namespace {

using popovermenutests::CustomRowItem;

// --- Popover menu

TEST(VXQSuperMenuItemTest, ExactItemsNameTheServicesClassSubclassesTheirOwn)
{
    EXPECT_EQ(VXQSuperMenuItem("A").className(), "VXSuperMenuItem");
    EXPECT_EQ(CustomRowItem("B").className(), "popovermenutests::CustomRowItem");
    EXPECT_EQ(VXSuperMenuItem("C").className(), "VXSuperMenuItem");
}

class SuperMenuTest : public SharedPopoverTest {};

TEST_F(SuperMenuTest, ClickOnARowClosesThenPerformsAndCallsBackOnce)
{
    auto menu = std::make_shared<VXQSuperMenu>();
    std::vector<std::string> log;
    auto first = std::make_shared<VXQSuperMenuItem>("First");
    first->onAction = [&](ui::MenuItem&) { log.push_back(menu->isShown() ? "first while shown" : "first"); };
    auto second = std::make_shared<VXQSuperMenuItem>("Second");
    second->onAction = [&](ui::MenuItem&) { log.push_back("second"); };
    menu->addItem(first);
    menu->addItem(VXQSuperMenuItem::separatorItem());
    menu->addItem(second);
    menu->setCloseCallback([&] { log.push_back("closed"); });
    EXPECT_EQ(first->parentMenu(), menu);

    menu->show(anchor);
    ASSERT_TRUE(menu->isShown());
    auto view = menu->contentController()->view();
    auto w = view->window();
    ASSERT_TRUE(w);
    // A click on the separator chooses nothing.
    auto separatorRow = menu->rectOfItem(menu->itemAtIndex(1));
    press(w, view->convertPointToView({ separatorRow.midX(), separatorRow.midY() }, nullptr));
    EXPECT_TRUE(menu->isShown());
    EXPECT_TRUE(log.empty());

    auto row = menu->rectOfItem(first);
    press(w, view->convertPointToView({ row.midX(), row.midY() }, nullptr));
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(log, (std::vector<std::string> { "closed", "first" }));
    EXPECT_EQ(announcements, (std::vector<std::string> { "didShow", "didClose" }));
}

TEST_F(SuperMenuTest, OnlyItemsOfAFurtherClassShowTheirOwnView)
{
    auto menu = std::make_shared<VXQSuperMenu>();
    auto plain = std::make_shared<VXQSuperMenuItem>("Plain");
    plain->setView(std::make_shared<ui::View>());
    auto custom = std::make_shared<CustomRowItem>("Custom");
    custom->setView(std::make_shared<ui::View>());
    menu->addItem(plain);
    menu->addItem(custom);
    menu->show(anchor);
    EXPECT_EQ(plain->view()->superview(), nullptr);
    EXPECT_EQ(custom->view()->superview(), menu->contentController()->view());
    EXPECT_TRUE(custom->view()->frame().isEqual(menu->rectOfItem(custom)));
    menu->hideAll();
}


// A menu with a plain row, a row with a submenu of two rows, and a third plain row; each
// action records itself and whether both menus were still shown when it ran.
class SubmenuTest : public SharedPopoverTest {
protected:
    void SetUp() override
    {
        SharedPopoverTest::SetUp();
        menu = std::make_shared<VXQSuperMenu>();
        submenu = std::make_shared<VXQSuperMenu>();
        plain = addRow(menu, "Plain");
        opener = std::make_shared<VXQSuperMenuItem>("More");
        opener->setSubmenu(submenu);
        menu->addItem(opener);
        addRow(menu, "Last");
        one = addRow(submenu, "One");
        two = addRow(submenu, "Two");
        menu->setCloseCallback([this] { log.push_back("closed"); });
    }

    ui::MenuItemPtr addRow(const std::shared_ptr<VXQSuperMenu>& to, const std::string& title)
    {
        auto item = std::make_shared<VXQSuperMenuItem>(title);
        item->onAction = [this, title](ui::MenuItem&) {
            log.push_back(title + (menu->isShown() && submenu->isShown() ? " with both shown" : ""));
        };
        to->addItem(item);
        return item;
    }

    static ui::WindowPtr windowOf(const std::shared_ptr<VXQSuperMenu>& m) { return m->contentController()->view()->window(); }
    // The middle of an item's row, in its menu's window.
    static ui::Point rowPoint(const std::shared_ptr<VXQSuperMenu>& m, const ui::MenuItemPtr& item)
    {
        return m->contentController()->view()->convertPointToView(m->rectOfItem(item).center(), nullptr);
    }
    static void moveTo(const ui::WindowPtr& w, ui::Point where)
    {
        w->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, where, w));
        base::RunLoop::main().runUntilIdle();
    }
    void rest()
    {
        clock->advance(VXSuperMenu::kSubmenuRestDelay + 0.05);
        base::RunLoop::main().runUntilIdle();
    }
    void key(uint16_t code, const std::string& characters)
    {
        auto target = ui::Application::shared()->keyWindow();
        ASSERT_TRUE(target);
        target->sendEvent(*ui::Event::key(ui::EventType::KeyDown, characters, characters, code, 0, target));
        base::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<VXQSuperMenu> menu, submenu;
    ui::MenuItemPtr plain, opener, one, two;
    std::vector<std::string> log;
};

TEST_F(SubmenuTest, RestingOnARowOpensItsSubmenuBesideItAndRestingOnAnotherClosesIt)
{
    menu->show(anchor);
    auto w = windowOf(menu);
    ASSERT_TRUE(w);
    moveTo(w, rowPoint(menu, opener));
    EXPECT_EQ(menu->highlightedItem(), opener);
    // The row under the pointer is drawn highlighted.
    w->displayIfNeeded();
    const gfx::Image shot = w->snapshot();
    const double scale = w->backingScaleFactor();
    // Between the title and the arrow.
    const ui::Rect row = menu->rectOfItem(opener);
    const ui::Point lit = menu->contentController()->view()->convertPointToView({ row.maxX() - 30, row.midY() }, nullptr);
    const gfx::Color expected = menu->settings()->menuItemSettings->selectionColor;
    const gfx::Color shown = shot.pixel(int(lit.x * scale), int((w->frame().height() - lit.y) * scale));
    EXPECT_NEAR(shown.red(), expected.red(), 0.02);
    EXPECT_NEAR(shown.blue(), expected.blue(), 0.02);
    EXPECT_FALSE(submenu->isShown()) << "the submenu opened before the pointer rested";

    rest();
    ASSERT_TRUE(submenu->isShown());
    EXPECT_EQ(menu->openSubmenu(), submenu);
    // Beside the row, on the right, its first row level with the row.
    const ui::Rect parentFrame = w->frame(), childFrame = windowOf(submenu)->frame();
    EXPECT_GE(childFrame.minX(), parentFrame.maxX());
    const double rowTop = w->convertPointToScreen(
        menu->contentController()->view()->convertPointToView({ 0, menu->rectOfItem(opener).maxY() }, nullptr)).y;
    const double firstRowTop = windowOf(submenu)->convertPointToScreen(
        submenu->contentController()->view()->convertPointToView({ 0, submenu->rectOfItem(one).maxY() }, nullptr)).y;
    EXPECT_NEAR(firstRowTop, rowTop, 1.0);

    // The pointer crosses the row below on its way into the submenu, without resting: the
    // submenu stays.
    moveTo(w, rowPoint(menu, plain));
    moveTo(windowOf(submenu), rowPoint(submenu, two));
    rest();
    EXPECT_TRUE(submenu->isShown()) << "the submenu closed while the pointer went into it";
    EXPECT_EQ(submenu->highlightedItem(), two);

    // Resting on another row of the menu closes it.
    moveTo(w, rowPoint(menu, plain));
    rest();
    EXPECT_FALSE(submenu->isShown());
    EXPECT_TRUE(menu->isShown());
    EXPECT_TRUE(log.empty());
    menu->hideAll();
}

TEST_F(SubmenuTest, AClickOpensTheSubmenuAndAClickInItRunsTheItemThenClosesBoth)
{
    menu->show(anchor);
    auto w = windowOf(menu);
    press(w, rowPoint(menu, opener));
    ASSERT_TRUE(submenu->isShown()) << "a click on the row opened nothing";
    EXPECT_TRUE(menu->isShown());
    // Clicked again, the row keeps its submenu open.
    press(w, rowPoint(menu, opener));
    ASSERT_TRUE(submenu->isShown());

    press(windowOf(submenu), rowPoint(submenu, two));
    EXPECT_EQ(log, (std::vector<std::string> { "Two with both shown", "closed" }));
    EXPECT_FALSE(submenu->isShown());
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(menu->openSubmenu(), nullptr);

    // Shown again, the menu opens the submenu again.
    log.clear();
    menu->show(anchor);
    press(windowOf(menu), rowPoint(menu, opener));
    ASSERT_TRUE(submenu->isShown());
    // A press outside every menu closes them all without choosing.
    press(window, { 10, 10 });
    EXPECT_FALSE(submenu->isShown());
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(log, (std::vector<std::string> { "closed" }));
}

TEST_F(SubmenuTest, ArrowKeysReturnAndEscapeMoveThroughTheMenus)
{
    constexpr uint16_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kReturn = 36, kEscape = 53;
    menu->show(anchor);
    key(kDown, "\xEF\x9C\x81");
    EXPECT_EQ(menu->highlightedItem(), plain);
    key(kDown, "\xEF\x9C\x81");
    EXPECT_EQ(menu->highlightedItem(), opener);
    key(kRight, "\xEF\x9C\x83");
    ASSERT_TRUE(submenu->isShown());
    EXPECT_EQ(submenu->highlightedItem(), one) << "the submenu's first row is not highlighted";
    // Escape closes the submenu only; Left too.
    key(kEscape, "\x1b");
    EXPECT_FALSE(submenu->isShown());
    ASSERT_TRUE(menu->isShown()) << "Escape in the submenu closed the whole menu";
    key(kReturn, "\r");
    ASSERT_TRUE(submenu->isShown()) << "Return on the row opened nothing";
    key(kLeft, "\xEF\x9C\x82");
    EXPECT_FALSE(submenu->isShown());
    EXPECT_TRUE(menu->isShown());
    // Down and Up stay in the innermost menu.
    key(kRight, "\xEF\x9C\x83");
    key(kDown, "\xEF\x9C\x81");
    EXPECT_EQ(submenu->highlightedItem(), two);
    EXPECT_EQ(menu->highlightedItem(), opener);
    key(kUp, "\xEF\x9C\x80");
    key(kDown, "\xEF\x9C\x81");
    key(kReturn, "\r");
    EXPECT_EQ(log, (std::vector<std::string> { "Two with both shown", "closed" }));
    EXPECT_FALSE(menu->isShown());

    // Escape in the first menu closes it.
    log.clear();
    menu->show(anchor);
    key(kEscape, "\x1b");
    EXPECT_FALSE(menu->isShown());
    EXPECT_EQ(log, (std::vector<std::string> { "closed" }));
}

struct SubmenuSide {
    const char* name;
    double width;       // of the owner window
    bool atScreensEdge; // the window's right edge at the screen's, else at x 100
    double anchorX;     // from the window's left edge
    bool left;          // the submenu is expected on the left
};

class SubmenuSideTest : public SubmenuTest, public ::testing::WithParamInterface<SubmenuSide> {};

TEST_P(SubmenuSideTest, TheSubmenuOpensWhereItStaysInside)
{
    const auto& side = GetParam();
    const double x = side.atScreensEdge ? ui::Screen::main().visibleFrame().maxX() - side.width : 100;
    window->setFrame(ui::Rect(x, 200, side.width, 400));
    anchor->setFrame(ui::Rect(side.anchorX, 150, 40, 20));
    menu->show(anchor);
    press(windowOf(menu), rowPoint(menu, opener));
    ASSERT_TRUE(submenu->isShown());
    const ui::Rect parentFrame = windowOf(menu)->frame(), childFrame = windowOf(submenu)->frame();
    if (side.left)
        EXPECT_LE(childFrame.maxX(), parentFrame.minX());
    else
        EXPECT_GE(childFrame.minX(), parentFrame.maxX());
    menu->hideAll();
    EXPECT_FALSE(submenu->isShown());
}

INSTANTIATE_TEST_SUITE_P(Sides, SubmenuSideTest,
                         ::testing::Values(SubmenuSide { "RoomOnTheRight", 900, false, 150, false },
                                           SubmenuSide { "AtTheWindowsRightEdge", 400, false, 355, true },
                                           SubmenuSide { "AtTheScreensRightEdge", 400, true, 355, true }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
