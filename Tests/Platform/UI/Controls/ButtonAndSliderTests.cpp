#include "ControlTestSupport.h"

#include "Controls/Button.h"
#include "Controls/Slider.h"

using namespace controltest;

namespace {

class ButtonTest : public ControlTest {};
class SliderTest : public ControlTest {};

} // namespace

TEST_F(ButtonTest, ToggleFlipsOncePerClickAndHighlightsOnlyWhilePressedInside)
{
    auto button = add(std::make_shared<Button>(Rect(20, 20, 100, 24), "Toggle", ButtonType::PushOnPushOff));
    ActionLog log;
    log.attach(*button);
    Point c = centerOf(*button);

    mouse(EventType::LeftMouseDown, c);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->state(), ControlState::Off); // nothing changes before the release
    mouse(EventType::LeftMouseDragged, { 300, 200 });
    EXPECT_FALSE(button->isHighlighted());
    mouse(EventType::LeftMouseDragged, c);
    EXPECT_TRUE(button->isHighlighted());
    mouse(EventType::LeftMouseUp, c);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(button->state(), ControlState::On);
    EXPECT_EQ(log.values, std::vector<double>({ 1 }));

    click(c);
    EXPECT_EQ(button->state(), ControlState::Off);
    click(c);
    EXPECT_EQ(button->state(), ControlState::On);
    EXPECT_EQ(log.values, std::vector<double>({ 1, 0, 1 }));

    // Released outside: no change, no action.
    mouse(EventType::LeftMouseDown, c);
    mouse(EventType::LeftMouseUp, { 300, 200 });
    EXPECT_EQ(button->state(), ControlState::On);
    EXPECT_EQ(log.values.size(), 3u);
}

TEST_F(ButtonTest, MomentarySwitchAndDisabledButtons)
{
    auto push = add(std::make_shared<Button>(Rect(10, 10, 80, 24), "Push"));
    auto check = add(std::make_shared<Button>(Rect(10, 50, 120, 20), "Check", ButtonType::Switch));
    int pushes = 0;
    push->onAction = [&](Control&) { ++pushes; };
    click(centerOf(*push));
    click(centerOf(*push));
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(push->state(), ControlState::Off);

    check->setAllowsMixedState(true);
    check->setState(ControlState::Mixed);
    EXPECT_EQ(check->intValue(), -1);
    click(inWindow(*check, { 5, 10 }));
    EXPECT_EQ(check->state(), ControlState::On); // a click on a mixed box turns it on
    click(inWindow(*check, { 5, 10 }));
    EXPECT_EQ(check->state(), ControlState::Off);

    push->setEnabled(false);
    click(centerOf(*push));
    EXPECT_EQ(pushes, 2);
    EXPECT_FALSE(push->isHighlighted());
}

TEST_F(ButtonTest, RadiosOfOneGroupAreExclusive)
{
    auto a = add(std::make_shared<Button>(Rect(10, 10, 80, 20), "A", ButtonType::Radio));
    auto b = add(std::make_shared<Button>(Rect(10, 40, 80, 20), "B", ButtonType::Radio));
    auto other = add(std::make_shared<Button>(Rect(10, 70, 80, 20), "Other group", ButtonType::Radio));
    other->setRadioGroup(1);
    other->setState(ControlState::On);
    click(centerOf(*a));
    EXPECT_EQ(a->state(), ControlState::On);
    click(centerOf(*b));
    EXPECT_EQ(b->state(), ControlState::On);
    EXPECT_EQ(a->state(), ControlState::Off);
    click(centerOf(*b)); // clicking an on radio keeps it on
    EXPECT_EQ(b->state(), ControlState::On);
    EXPECT_EQ(other->state(), ControlState::On);
}

TEST_F(ButtonTest, KeyEquivalentNeedsItsExactModifiersAndSpaceClicksTheFocusedButton)
{
    auto button = add(std::make_shared<Button>(Rect(10, 10, 80, 24), "Save"));
    button->setKeyEquivalent("s");
    button->setKeyEquivalentModifierMask(ModifierFlags::Command);
    int clicks = 0;
    button->onAction = [&](Control&) { ++clicks; };

    window->sendEvent(*Event::key(EventType::KeyDown, "s", "s", 1, 0, window));
    EXPECT_EQ(clicks, 0);
    window->sendEvent(*Event::key(EventType::KeyDown, "s", "s", 1, ModifierFlags::Command | ModifierFlags::Shift, window));
    EXPECT_EQ(clicks, 0);
    window->sendEvent(*Event::key(EventType::KeyDown, "s", "s", 1, ModifierFlags::Command, window));
    EXPECT_EQ(clicks, 1);

    ASSERT_TRUE(window->makeFirstResponder(button));
    key(Key::Space);
    EXPECT_EQ(clicks, 2);
}

TEST_F(SliderTest, DragReportsContinuouslyAndEndsOnTheReleaseValue)
{
    // Track from x = 7 to 207 in the slider: 200 points for 0..100.
    auto slider = add(std::make_shared<Slider>(Rect(50, 100, 214, 20), 0, 100, 0));
    ActionLog log;
    log.attach(*slider);
    auto at = [&](double value) { return inWindow(*slider, { 7 + value * 2, 10 }); };

    mouse(EventType::LeftMouseDown, at(0)); // on the knob: no jump
    EXPECT_TRUE(slider->isTracking());
    mouse(EventType::LeftMouseDragged, at(10));
    mouse(EventType::LeftMouseDragged, at(35));
    mouse(EventType::LeftMouseDragged, at(500)); // beyond the end: clamped
    mouse(EventType::LeftMouseDragged, at(60));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 60);
    mouse(EventType::LeftMouseUp, at(62));
    EXPECT_FALSE(slider->isTracking());

    ASSERT_EQ(log.values.size(), 5u);
    EXPECT_DOUBLE_EQ(log.values[0], 10);
    EXPECT_DOUBLE_EQ(log.values[1], 35);
    EXPECT_DOUBLE_EQ(log.values[2], 100);
    EXPECT_DOUBLE_EQ(log.values[3], 60);
    EXPECT_DOUBLE_EQ(log.values.back(), 62);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 62);

    // A non-continuous slider reports only the release.
    log.values.clear();
    slider->setContinuous(false);
    mouse(EventType::LeftMouseDown, at(62));
    mouse(EventType::LeftMouseDragged, at(20));
    mouse(EventType::LeftMouseUp, at(25));
    EXPECT_EQ(log.values, std::vector<double>({ 25 }));
}

TEST_F(SliderTest, TrackClickJumpsTickMarksSnapAndVerticalSlidersRunUpward)
{
    auto slider = add(std::make_shared<Slider>(Rect(50, 100, 214, 20), 0, 100, 0));
    click(inWindow(*slider, { 7 + 2 * 40, 10 }));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 40);

    slider->setNumberOfTickMarks(5); // 0, 25, 50, 75, 100
    slider->setAllowsTickMarkValuesOnly(true);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 50);
    mouse(EventType::LeftMouseDown, inWindow(*slider, { 7 + 2 * 50, 10 }));
    mouse(EventType::LeftMouseDragged, inWindow(*slider, { 7 + 2 * 70, 10 }));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 75);
    mouse(EventType::LeftMouseUp, inWindow(*slider, { 7 + 2 * 10, 10 }));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0);

    auto vertical = add(std::make_shared<Slider>(Rect(10, 10, 20, 114), -1, 1, 0));
    EXPECT_TRUE(vertical->isVertical());
    click(inWindow(*vertical, { 10, 7 + 100 }));
    EXPECT_DOUBLE_EQ(vertical->doubleValue(), 1);
    click(inWindow(*vertical, { 10, 7 }));
    EXPECT_DOUBLE_EQ(vertical->doubleValue(), -1);
}

namespace {

// Option-click resets to a default, as parameter sliders do.
class ResettingSlider : public Slider {
public:
    using Slider::Slider;
    bool handleAltClick(const Event&) override
    {
        setDoubleValue(50);
        sendAction();
        return true;
    }
};

} // namespace

TEST_F(SliderTest, AltClickGoesToTheSubclassAndArrowsStep)
{
    auto slider = add(std::make_shared<ResettingSlider>(Rect(50, 100, 214, 20), 0, 100, 10));
    ActionLog log;
    log.attach(*slider);
    mouse(EventType::LeftMouseDown, inWindow(*slider, { 7 + 2 * 90, 10 }), ModifierFlags::Option);
    mouse(EventType::LeftMouseDragged, inWindow(*slider, { 7 + 2 * 80, 10 }), ModifierFlags::Option);
    mouse(EventType::LeftMouseUp, inWindow(*slider, { 7 + 2 * 80, 10 }), ModifierFlags::Option);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 50);
    EXPECT_EQ(log.values, std::vector<double>({ 50 }));

    ASSERT_TRUE(window->makeFirstResponder(slider));
    slider->setAltIncrementValue(5);
    key(Key::RightArrow);
    key(Key::RightArrow);
    key(Key::LeftArrow);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 55);
}
