// A filter's slider shows the value the filter has, whatever put it there: "Reset Filter"
// in the filter's menu, the body's reset button, an undo or a redo. The knob is where the
// user grabs it, so a small drag after any of these starts from the value shown. Every
// click, move and drag goes to the document window (or the menu's window) as the display
// sends it.

#include "../../Preview/CanvasWindowTestSupport.h"
#include "FilterSliderTestSupport.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"

#include "Controls/Slider.h"
#include "Modal/Popover.h"
#include "VXAbstractButton.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXSuperMenu.h"

#include <cmath>
#include <string>

namespace {

enum class Way { ResetFromMenu, ResetButton, UndoOfReset, RedoOfReset };

struct FollowCase {
    const char* name;
    Way way;
};

class FilterControlsFollowTheFilterTest : public CanvasWindowTest, public ::testing::WithParamInterface<FollowCase> {
protected:
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    std::shared_ptr<VXAdjustListViewController> filterListOf(const std::shared_ptr<VXDocument>& doc)
    {
        return filterListIn(mainViewOf(doc));
    }

    // The slider row of the parameter in the filter's panel, as the filter list shows it now.
    std::shared_ptr<VXParamSliderView> sliderOf(const std::shared_ptr<VXDocument>& doc,
                                                const std::shared_ptr<VXEffectParameterProtocol>& parameter)
    {
        return filterSliderIn(mainViewOf(doc), parameter);
    }

    // The knob grabbed where it is drawn and moved by dx points, then let go.
    void dragKnob(const std::shared_ptr<VXParamSliderView>& row, double dx)
    {
        auto slider = row->slider();
        auto window = slider->window();
        ASSERT_TRUE(window);
        const ui::Rect knob = slider->knobRect();
        const ui::Point from = slider->convertPointToView(knob.center(), nullptr);
        const ui::Point to { from.x + dx, from.y };
        deliver(window, ui::EventType::MouseMoved, from);
        deliver(window, ui::EventType::LeftMouseDown, from);
        deliver(window, ui::EventType::LeftMouseDragged, { from.x + dx / 2, from.y });
        deliver(window, ui::EventType::LeftMouseDragged, to);
        deliver(window, ui::EventType::LeftMouseUp, to);
        finishAnimations();
    }

    void clickAt(const ui::WindowPtr& window, ui::Point at)
    {
        deliver(window, ui::EventType::MouseMoved, at);
        deliver(window, ui::EventType::LeftMouseDown, at);
        deliver(window, ui::EventType::LeftMouseUp, at);
        finishAnimations();
    }

    // "Reset Filter" chosen in the menu that a click on the filter's name opens.
    void resetFromMenu(const std::shared_ptr<VXAdjustListHeaderController>& header)
    {
        auto name = header->nameButton.lock();
        ASSERT_TRUE(name && name->window());
        clickAt(name->window(), name->convertPointToView(name->bounds().center(), nullptr));
        auto menu = std::dynamic_pointer_cast<VXSuperMenu>(header->lastMenu());
        ASSERT_TRUE(menu && menu->isShown()) << "no menu opened";
        ui::MenuItemPtr reset = menu->itemArray().front();
        ASSERT_EQ(reset->title(), "Reset Filter");
        auto shown = menu->popoverController()->popover()->popoverWindow();
        auto rows = menu->contentController()->view();
        ASSERT_TRUE(shown && rows->window() == shown);
        clickAt(shown, rows->convertPointToView(menu->rectOfItem(reset).center(), nullptr));
        EXPECT_FALSE(menu->isShown());
    }

    // The body's reset button, shown once the pointer is over the filter, clicked.
    void resetFromBody(const std::shared_ptr<VXAdjustViewController>& body)
    {
        auto window = body->view()->window();
        ASSERT_TRUE(window);
        deliver(window, ui::EventType::MouseMoved, body->view()->convertPointToView(body->view()->bounds().center(), nullptr));
        auto reset = body->resetButton.lock();
        ASSERT_TRUE(reset && !reset->isHiddenOrHasHiddenAncestor()) << "the reset button does not show under the pointer";
        clickAt(window, reset->convertPointToView(reset->bounds().center(), nullptr));
    }

    void clickTopbar(const std::shared_ptr<VXDocument>& doc, bool undo)
    {
        auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
        ASSERT_TRUE(topbar);
        auto button = undo ? topbar->undoButton() : topbar->redoButton();
        ASSERT_TRUE(button && button->isEnabled());
        clickAt(button->window(), button->convertPointToView(button->bounds().center(), nullptr));
    }
};

TEST_P(FilterControlsFollowTheFilterTest, TheSliderShowsTheFiltersValueAndADragStartsThere)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    ASSERT_TRUE(filter);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    finishAnimations();
    auto exposure = filter->effects().front()->parameterWithIdentifier("Exposure");
    ASSERT_TRUE(exposure);
    const double origin = exposure->defaultValue();
    auto list = filterListOf(doc);
    ASSERT_TRUE(list && !list->headers().empty());
    auto header = list->headers().front();
    auto body = list->bodyOfHeader(0);
    ASSERT_TRUE(header && body && header->layer() == filter && body->layer() == filter);

    // The exposure raised well up with the knob.
    auto slider = sliderOf(doc, exposure);
    ASSERT_TRUE(slider) << "the filter shows no exposure slider";
    const double perPoint = (slider->slider()->maxValue() - slider->slider()->minValue()) / slider->slider()->trackRect().width();
    dragKnob(slider, 0.2 * slider->slider()->trackRect().width());
    const double raised = exposure->value();
    ASSERT_GT(raised, origin + 0.5) << "the drag did not raise the exposure";

    double expected = origin;
    switch (row.way) {
    case Way::ResetFromMenu: resetFromMenu(header); break;
    case Way::ResetButton: resetFromBody(body); break;
    case Way::UndoOfReset:
        resetFromBody(body);
        clickTopbar(doc, true);
        expected = raised;
        break;
    case Way::RedoOfReset:
        resetFromBody(body);
        clickTopbar(doc, true);
        clickTopbar(doc, false);
        break;
    }
    if (HasFatalFailure())
        return;
    ASSERT_NEAR(exposure->value(), expected, 1e-9) << "the filter does not hold the value looked for";
    slider = sliderOf(doc, exposure);
    ASSERT_TRUE(slider);
    EXPECT_NEAR(slider->value(), expected, 1e-6) << "the slider shows another value than the filter's";

    // A 10-point nudge moves the value by 10 points' worth from the value shown.
    dragKnob(slider, 10);
    EXPECT_NEAR(exposure->value(), expected + 10 * perPoint, 2 * perPoint)
        << "the drag started from " << exposure->value() - 10 * perPoint << ", not from " << expected;
}

INSTANTIATE_TEST_SUITE_P(Ways, FilterControlsFollowTheFilterTest,
                         ::testing::Values(FollowCase { "ResetFromTheFilterMenu", Way::ResetFromMenu },
                                           FollowCase { "ResetButtonOfTheBody", Way::ResetButton },
                                           FollowCase { "UndoOfAReset", Way::UndoOfReset },
                                           FollowCase { "RedoOfAReset", Way::RedoOfReset }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
