#include "UITestEnvironment.h"
#include "Application.h"
#include "Clock.h"
#include "RunLoop.h"
#include "Text.h"
#include "VXAbstractButton.h"
#include "VXSSliderView.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A shown key window on a manual clock; events go in through Window::sendEvent.
class VXServicesWidgetTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 320, 240));
        window->makeKeyAndOrderFront();
    }

    void mouse(ui::EventType type, ui::Point p) { window->sendEvent(*ui::Event::mouse(type, p, window)); }
    static ui::Point centerOf(const ui::View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }

    ui::WindowPtr window;
};

} // namespace

TEST_F(VXServicesWidgetTest, ButtonIsPushedOnlyWhilePressedInsideAndClicksOnReleaseInside)
{
    auto button = std::make_shared<VXAbstractButton>(ui::Rect(20, 20, 80, 30), "OK");
    window->contentView()->addSubview(button);
    int clicks = 0;
    button->onAction = [&](ui::Control&) { ++clicks; };
    gfx::Image normal(4, 4, gfx::PixelFormat::RGBA8Premultiplied), pushed(4, 4, gfx::PixelFormat::RGBA8Premultiplied);
    button->setImage(normal);
    button->setPushedImage(pushed);

    mouse(ui::EventType::LeftMouseDown, centerOf(*button));
    EXPECT_TRUE(button->isPushed());
    EXPECT_EQ(&button->currentImage(), &button->pushedImage());
    mouse(ui::EventType::LeftMouseDragged, { 300, 200 });
    EXPECT_FALSE(button->isPushed());
    mouse(ui::EventType::LeftMouseDragged, centerOf(*button));
    EXPECT_TRUE(button->isPushed());
    mouse(ui::EventType::LeftMouseUp, centerOf(*button));
    EXPECT_FALSE(button->isPushed());
    EXPECT_EQ(clicks, 1);

    // Released outside: no click.
    mouse(ui::EventType::LeftMouseDown, centerOf(*button));
    mouse(ui::EventType::LeftMouseUp, { 300, 200 });
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPushed());

    // Disabled: no push, no click; turning it off mid-press clears the push.
    mouse(ui::EventType::LeftMouseDown, centerOf(*button));
    button->setButtonEnabled(false);
    EXPECT_FALSE(button->isPushed());
    mouse(ui::EventType::LeftMouseUp, centerOf(*button));
    mouse(ui::EventType::LeftMouseDown, centerOf(*button));
    EXPECT_FALSE(button->isPushed());
    mouse(ui::EventType::LeftMouseUp, centerOf(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->buttonEnabled());
    EXPECT_FALSE(window->snapshot().isEmpty());
}

TEST_F(VXServicesWidgetTest, SliderDragUpdatesValueTextAndSendsTheAction)
{
    auto view = std::make_shared<VXSSliderView>(ui::Rect(10, 10, 300, 24), 0, 1, 0.25);
    window->contentView()->addSubview(view);
    view->setFractionDigits(2);
    EXPECT_EQ(view->valueText(), "0.25");
    std::vector<double> actions;
    view->onAction = [&](ui::Control& sender) { actions.push_back(sender.doubleValue()); };

    auto slider = view->slider();
    ui::Rect track = slider->trackRect();
    ui::Point end = slider->convertPointToView({ track.maxX(), track.midY() }, nullptr);
    ASSERT_EQ(slider->superview(), view);
    mouse(ui::EventType::LeftMouseDown, centerOf(*slider));
    mouse(ui::EventType::LeftMouseDragged, end);
    mouse(ui::EventType::LeftMouseUp, end);
    EXPECT_DOUBLE_EQ(view->doubleValue(), 1);
    EXPECT_EQ(view->valueText(), "1.00");
    ASSERT_FALSE(actions.empty());
    EXPECT_DOUBLE_EQ(actions.back(), 1);

    // Set in code: the text follows without an action.
    size_t sent = actions.size();
    view->setDoubleValue(-0.001);
    EXPECT_DOUBLE_EQ(view->doubleValue(), 0);
    EXPECT_EQ(view->valueText(), "0.00");
    EXPECT_EQ(actions.size(), sent);
    EXPECT_FALSE(window->snapshot().isEmpty());
}

TEST_F(VXServicesWidgetTest, TheTitleColumnFitsItsTitleWhileTheSliderKeepsRoom)
{
    auto view = std::make_shared<VXSSliderView>(ui::Rect(0, 0, 250, 25));
    window->contentView()->addSubview(view);
    gfx::Font font;
    font.family = "Roboto-Regular";
    font.size = 12;
    view->setTitleFont(font);
    auto fits = [&] {
        auto title = view->titleTextField();
        return gfx::Text::measure(title->stringValue(), font).width + 4 <= title->frame().width();
    };

    view->setTitle("Tint"); // a short title keeps the usual share of the width
    EXPECT_EQ(view->titleTextField()->frame().width(), 75);
    view->setTitle("Temperature");
    EXPECT_TRUE(fits());
    EXPECT_LE(view->titleTextField()->frame().maxX(), view->slider()->frame().minX());
    EXPECT_GT(view->titleTextField()->frame().width(), 75);

    // A short title given the column of a longer one lines its slider up with that one's.
    auto shorter = std::make_shared<VXSSliderView>(ui::Rect(0, 30, 250, 25));
    window->contentView()->addSubview(shorter);
    shorter->setTitleFont(font);
    shorter->setTitle("Tint");
    shorter->setMinimumTitleWidth(VXSSliderView::titleWidthNeeded("Temperature", font));
    EXPECT_EQ(shorter->slider()->frame().minX(), view->slider()->frame().minX());

    // Without a title (the single-slider popover) the slider takes the title's room.
    shorter->setMinimumTitleWidth(0);
    shorter->setTitle("");
    EXPECT_EQ(shorter->titleTextField()->frame().width(), 0);
    EXPECT_EQ(shorter->slider()->frame().minX(), 0);
    EXPECT_EQ(shorter->slider()->frame().maxX() + 4, shorter->valueTextField()->frame().minX());

    // A title longer than the view can spare is cut, and the slider keeps more than half.
    view->setTitle("A very long title for such a narrow slider");
    EXPECT_FALSE(fits());
    EXPECT_GE(view->slider()->frame().width() + view->valueTextField()->frame().width(), 125);
}
