#include "UITestEnvironment.h"
#include "RowName.h"

#include "NotificationCenter.h"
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

} // namespace
