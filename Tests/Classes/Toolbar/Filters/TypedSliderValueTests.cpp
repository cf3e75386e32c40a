// A filter's value typed in place of its slider's value text: a double-click on the value
// text, the text typed and Return (or Escape, or a click elsewhere), all as events the
// display sends to the document window. The value reaches the filter and the canvas as
// one change, which one undo takes back; the arrow keys then move it in fine steps.

#include "../../Preview/CanvasWindowTestSupport.h"
#include "FilterSliderTestSupport.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"

#include "Controls/FieldEditor.h"
#include "Controls/KeyInput.h"
#include "Controls/Slider.h"
#include "VXAbstractButton.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

#include <cmath>
#include <string>

namespace {

enum class End { Return, Escape, ClickElsewhere };

struct TypedCase {
    const char* name;
    const char* typed;
    End end;
    // The exposure afterwards; NAN: unchanged.
    double expected;
};

class TypedSliderValueTest : public CanvasWindowTest, public ::testing::WithParamInterface<TypedCase> {
protected:
    void SetUp() override
    {
        CanvasWindowTest::SetUp();
        doc = openImage(writeGrey(160, 120, 90));
        ASSERT_TRUE(doc && doc->imageProcessor());
        window = windowOf(doc);
        window->makeKeyWindow();
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        ASSERT_TRUE(filter);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        settle();
        exposure = filter->effects().front()->parameterWithIdentifier("Exposure");
        ASSERT_TRUE(exposure);
        row = sliderOf(exposure);
        ASSERT_TRUE(row && row->window() == window) << "the filter shows no exposure slider in the window";
    }

    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
        ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    }

    // The slider row of the parameter in the filter's panel.
    std::shared_ptr<VXParamSliderView> sliderOf(const std::shared_ptr<VXEffectParameterProtocol>& parameter)
    {
        return filterSliderIn(mainViewOf(doc), parameter);
    }

    // A press and release as the display sends them: the application first, then the window.
    void click(ui::Point at, int clickCount = 1)
    {
        auto app = ui::Application::shared();
        ui::Event::setMouseLocation(window->convertPointToScreen(at));
        app->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, at, window));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, window, 0, clickCount));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, window, 0, clickCount));
        base::RunLoop::main().runUntilIdle();
    }

    void doubleClickValue()
    {
        auto value = row->valueTextField();
        const ui::Point at = value->convertPointToView(value->bounds().center(), nullptr);
        click(at, 1);
        click(at, 2);
    }

    void key(char32_t key, uint64_t flags = 0)
    {
        ui::Application::shared()->sendEvent(*ui::Key::down(key, flags, window));
        base::RunLoop::main().runUntilIdle();
    }

    void type(const std::string& text)
    {
        for (char c : text)
            ui::Application::shared()->sendEvent(*ui::Key::typing(std::string(1, c), window));
        base::RunLoop::main().runUntilIdle();
    }

    void clickUndo()
    {
        auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
        ASSERT_TRUE(topbar);
        auto button = topbar->undoButton();
        ASSERT_TRUE(button && button->isEnabled());
        click(button->convertPointToView(button->bounds().center(), nullptr));
    }

    double canvasLightness()
    {
        const gfx::Color c = shownColor(doc, 0.5, 0.5);
        return (c.red() + c.green() + c.blue()) / 3;
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    std::shared_ptr<VXEffectParameterProtocol> exposure;
    std::shared_ptr<VXParamSliderView> row;
};

TEST_P(TypedSliderValueTest, TypedValueReachesTheFilterAsOneStep)
{
    const auto& c = GetParam();
    const double origin = exposure->value();
    const double shownBefore = canvasLightness();
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();

    doubleClickValue();
    auto editor = row->valueEditor();
    ASSERT_TRUE(row->isEditingValue() && editor) << "a double-click on the value text starts no editing";
    ASSERT_TRUE(editor->isEditing() && window->firstResponder() == editor) << "the editor does not have the keyboard";
    EXPECT_EQ(editor->currentEditor()->selectedText(), editor->stringValue()) << "the value is not selected";
    EXPECT_EQ(editor->stringValue(), "0.00");

    type(c.typed);
    EXPECT_EQ(editor->stringValue(), c.typed) << "the typing did not replace the selected value";
    switch (c.end) {
    case End::Return: key(ui::Key::Return); break;
    case End::Escape: key(ui::Key::Escape); break;
    case End::ClickElsewhere: {
        auto title = row->titleTextField();
        click(title->convertPointToView(title->bounds().center(), nullptr));
        break;
    }
    }
    EXPECT_FALSE(row->isEditingValue()) << "editing did not end";
    EXPECT_FALSE(editor->superview()) << "the editor stays over the value";
    ASSERT_NO_FATAL_FAILURE(settle());

    if (std::isnan(c.expected)) {
        EXPECT_EQ(exposure->value(), origin) << "the filter changed";
        EXPECT_EQ(history->levelsOfHistory(), levels) << "a step was recorded for no change";
        EXPECT_NEAR(canvasLightness(), shownBefore, 1.5 / 255);
        return;
    }
    EXPECT_NEAR(exposure->value(), c.expected, 1e-9) << "the filter does not hold the typed value";
    EXPECT_NEAR(row->value(), c.expected, 1e-9);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", c.expected);
    EXPECT_EQ(row->valueText(), text);
    if (c.expected > origin)
        EXPECT_GT(canvasLightness(), shownBefore + 10.0 / 255) << "the canvas does not show the raised exposure";
    else
        EXPECT_LT(canvasLightness(), shownBefore - 10.0 / 255) << "the canvas does not show the lowered exposure";
    EXPECT_EQ(history->levelsOfHistory(), levels + 1) << "the typed value is not one step";

    // One undo takes it back, on the filter, the slider and the canvas.
    clickUndo();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_NEAR(exposure->value(), origin, 1e-9) << "one undo does not take the typed value back";
    EXPECT_NEAR(sliderOf(exposure)->value(), origin, 1e-9);
    EXPECT_NEAR(canvasLightness(), shownBefore, 1.5 / 255);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedSliderValueTest,
    ::testing::Values(TypedCase { "HalfAStop", "0.5", End::Return, 0.5 },
                      TypedCase { "AboveTheRangeIsKeptAtTheTop", "12", End::Return, 5.0 },
                      TypedCase { "BelowTheRangeIsKeptAtTheBottom", "-99", End::Return, -5.0 },
                      TypedCase { "EscapeLeavesTheValue", "0.5", End::Escape, NAN },
                      TypedCase { "NotANumberLeavesTheValue", "x", End::Return, NAN },
                      TypedCase { "AClickElsewhereSetsIt", "0.5", End::ClickElsewhere, 0.5 }),
    [](const auto& info) { return std::string(info.param.name); });

// After Return the slider keeps the keyboard: an arrow moves the value by a hundredth of
// the range, Shift and an arrow by a tenth.
TEST_F(TypedSliderValueTest, ArrowKeysStepFinely)
{
    doubleClickValue();
    type("0.5");
    key(ui::Key::Return);
    ASSERT_NEAR(exposure->value(), 0.5, 1e-9);
    ASSERT_EQ(window->firstResponder(), row->slider()) << "the slider does not have the keyboard after Return";
    key(ui::Key::RightArrow);
    EXPECT_NEAR(exposure->value(), 0.6, 1e-9);
    key(ui::Key::RightArrow, ui::ModifierFlags::Shift);
    EXPECT_NEAR(exposure->value(), 1.6, 1e-9);
    key(ui::Key::LeftArrow);
    EXPECT_NEAR(exposure->value(), 1.5, 1e-9);
    EXPECT_EQ(row->valueText(), "1.50");
}

} // namespace
