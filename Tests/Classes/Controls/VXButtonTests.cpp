#include "ControlsTestSupport.h"

#include "Common/VXBoolToButtonStateTransformer.h"
#include "Common/VXButton.h"
#include "Common/VXButtonCell.h"
#include "Common/VXGreenHighlightButton.h"

#include <vector>

using namespace controlstest;

namespace {

class VXButtonTest : public ControlsTest {};

} // namespace

TEST_F(VXButtonTest, ButtonStylesSetTheirDefaultsWhenMade)
{
    auto button = std::make_shared<VXButton>();
    EXPECT_EQ(button->titleTextOffset(), ui::Point(0, 2));
    EXPECT_FALSE(button->mouseOverTitleColor().has_value());

    auto green = std::make_shared<VXGreenHighlightButton>();
    EXPECT_EQ(green->titleTextOffset(), ui::Point(0, 0));
    ASSERT_TRUE(green->mouseOverTitleColor().has_value());
    EXPECT_EQ(*green->mouseOverTitleColor(), gfx::Color::fromDeviceRGBA(45 / 255.0, 200 / 255.0, 194 / 255.0, 1));
}

TEST_F(VXButtonTest, GreenButtonTitleTurnsGreenOnlyWhileThePointerIsOverAnEnabledButton)
{
    auto button = add(std::make_shared<VXGreenHighlightButton>(ui::Rect(20, 20, 100, 30), "Apply"));
    button->setTitleColor(gfx::Color::whiteColor());
    const gfx::Color green = *button->mouseOverTitleColor();
    mouse(ui::EventType::MouseMoved, { 300, 200 });
    EXPECT_EQ(button->currentTitleColor(), gfx::Color::whiteColor());

    mouse(ui::EventType::MouseMoved, centerOf(*button));
    EXPECT_TRUE(button->isMouseInside());
    EXPECT_EQ(button->currentTitleColor(), green);

    button->setButtonEnabled(false);
    EXPECT_NE(button->currentTitleColor(), green);
    button->setButtonEnabled(true);

    mouse(ui::EventType::MouseMoved, { 300, 200 });
    EXPECT_FALSE(button->isMouseInside());
    EXPECT_EQ(button->currentTitleColor(), gfx::Color::whiteColor());
}

TEST(VXButtonCellTest, TitleIsSixteenHighAtAFixedPlace)
{
    VXButtonCell cell;
    ui::Rect r = cell.titleRectForBounds(ui::Rect(0, 0, 120, 40));
    EXPECT_EQ(r, ui::Rect(6, 8, 108, 16)); // y = (40 - 16) * 0.5 - 4
    r = cell.titleRectForBounds(ui::Rect(0, 0, 80, 20));
    EXPECT_DOUBLE_EQ(r.y(), -2);
    EXPECT_DOUBLE_EQ(r.height(), 16);
}

TEST(VXBoolToButtonStateTransformerTest, BooleansAndStatesBothWays)
{
    VXBoolToButtonStateTransformer transformer;
    EXPECT_TRUE(VXBoolToButtonStateTransformer::allowsReverseTransformation());
    EXPECT_EQ(VXBoolToButtonStateTransformer::transformedValueClass(), base::Value::Type::Integer);

    struct Forward {
        base::Value value;
        int64_t state;
    };
    const std::vector<Forward> forward = {
        { true, 1 }, { false, 0 }, { int64_t(5), 1 }, { int64_t(0), 0 }, { 0.25, 1 },
        { base::Value(), 0 }, { "YES", 1 }, { "no", 0 }, { "true", 1 }, { "0", 0 }, { "007", 1 },
    };
    for (const auto& c : forward) {
        SCOPED_TRACE(c.value.description());
        base::Value result = transformer.transformedValue(c.value);
        EXPECT_TRUE(result.isInteger());
        EXPECT_EQ(result.asInt(), c.state);
    }

    struct Reverse {
        base::Value state;
        bool expected;
    };
    const std::vector<Reverse> reverse = {
        { int64_t(1), true }, { int64_t(0), false }, { int64_t(-1), false }, { 1.0, true }, { base::Value(), false },
    };
    for (const auto& c : reverse) {
        SCOPED_TRACE(c.state.description());
        base::Value result = transformer.reverseTransformedValue(c.state);
        EXPECT_TRUE(result.isBool());
        EXPECT_EQ(result.asBool(), c.expected);
    }
}
