#include "ControlsTestSupport.h"

#include "VXSolvaneSliderView.h"

#include <vector>

using namespace controlstest;

namespace {

class VXSolvaneSliderViewTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        slider = add(std::make_shared<VXSolvaneSliderView>(ui::Rect(10, 10, 300, 24), -100, 100, 0));
        slider->onAction = [this](ui::Control& sender) { actions.push_back(sender.doubleValue()); };
    }

    // The window point of a value on the inner slider's track.
    ui::Point pointForValue(double value) const
    {
        auto inner = slider->slider();
        ui::Rect track = inner->trackRect();
        double f = (value - inner->minValue()) / (inner->maxValue() - inner->minValue());
        return inWindow(*inner, { track.x() + f * track.width(), track.midY() });
    }

    std::shared_ptr<VXSolvaneSliderView> slider;
    std::vector<double> actions;
};

} // namespace

TEST_F(VXSolvaneSliderViewTest, UntouchedZeroShowsNoValueButOtherValuesShow)
{
    EXPECT_FALSE(slider->isChangedValue());
    EXPECT_EQ(slider->valueText(), "");
    slider->setDoubleValue(25);
    EXPECT_EQ(slider->valueText(), "25");
    slider->setDoubleValue(0);
    EXPECT_EQ(slider->valueText(), ""); // set in code: still untouched
    EXPECT_FALSE(slider->isChangedValue());
    EXPECT_TRUE(actions.empty());
}

TEST_F(VXSolvaneSliderViewTest, FirstUserChangeShowsTheValueEvenWhenItIsZero)
{
    slider->setDoubleValue(50);
    mouse(ui::EventType::LeftMouseDown, pointForValue(50));
    mouse(ui::EventType::LeftMouseDragged, pointForValue(0));
    EXPECT_TRUE(slider->isChangedValue());
    EXPECT_NEAR(slider->doubleValue(), 0, 1e-9);
    EXPECT_EQ(slider->valueText(), "0");
    mouse(ui::EventType::LeftMouseUp, pointForValue(0));
    EXPECT_EQ(slider->valueText(), "0");
    ASSERT_FALSE(actions.empty());
    EXPECT_NEAR(actions.back(), 0, 1e-9);

    slider->setDoubleValue(0);
    EXPECT_EQ(slider->valueText(), "0");
}
