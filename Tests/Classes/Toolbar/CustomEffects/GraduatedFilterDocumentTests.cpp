// The graduated filter panel in a real document window: filters added through the filter
// picker, the panel's button putting the effect's gradient control on the canvas, and the
// control dragged with mouse events sent to the window.

#include "../../Preview/CanvasWindowTestSupport.h"

#include "Application/UserStories/Gradient/VXGraduatedNDControlView.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXAdjustableGradientEffectViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Common/VXSearchField.h"
#include "Common/VXSearchFieldController.h"
#include "Service/Services/VXAppModes.h"

#include "Controls/KeyInput.h"
#include "Lists/TableView.h"
#include "Lists/ScrollView.h"
#include "VXAbstractButton.h"
#include "VXEffectParameterProtocol.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

#include <cmath>
#include <numbers>

namespace {

class GraduatedFilterDocumentTest : public CanvasWindowTest {
protected:
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    // Scrolls the list holding the view with the wheel until the view shows under the pointer.
    void scrollIntoView(const ui::ViewPtr& view)
    {
        auto window = view->window();
        std::shared_ptr<ui::ScrollView> scroll;
        for (auto v = view->superview(); v && !scroll; v = v->superview())
            scroll = std::dynamic_pointer_cast<ui::ScrollView>(v);
        if (!window || !scroll)
            return;
        auto content = window->contentView();
        for (int i = 0; i < 60; ++i) {
            const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
            if (content->hitTest(content->convertPointFromView(at, nullptr)) == view)
                return;
            const ui::Rect list = scroll->convertRectToView(scroll->bounds(), nullptr);
            const double towardsTop = at.y > list.maxY() ? 1 : -1;
            window->sendEvent(*ui::Event::scrollWheel(list.center(), 0, towardsTop * 20, true, ui::EventPhase::Changed,
                                                      ui::EventPhase::None, window));
            base::RunLoop::main().runUntilIdle();
        }
    }

    void click(const ui::ViewPtr& view)
    {
        auto window = view->window();
        ASSERT_TRUE(window);
        scrollIntoView(view);
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        deliver(window, ui::EventType::MouseMoved, at);
        deliver(window, ui::EventType::LeftMouseDown, at);
        deliver(window, ui::EventType::LeftMouseUp, at);
    }

    void drag(const ui::WindowPtr& window, const std::vector<ui::Point>& points)
    {
        deliver(window, ui::EventType::MouseMoved, points.front());
        deliver(window, ui::EventType::LeftMouseDown, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, points[i]);
        deliver(window, ui::EventType::LeftMouseUp, points.back());
    }

    std::shared_ptr<VXAdjustListViewController> filterListOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        return side ? std::dynamic_pointer_cast<VXAdjustListViewController>(side->adjusterList) : nullptr;
    }

    // Adds the filter as the user does: the add-filter row's button opens the picker, the
    // name is typed into its search field and the filter's row clicked.
    std::shared_ptr<VXImageEffectProtocol> addThroughPicker(const std::shared_ptr<VXDocument>& doc, const std::string& identifier)
    {
        auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        auto list = filterListOf(doc);
        if (!side || !list || !list->addFilterRow())
            return nullptr;
        auto window = windowOf(doc);
        const size_t filters = doc->imageProcessor()->activeLayer()->subLayers().size();
        click(list->addFilterRow()->addFilterButton.lock());
        finishAnimations();
        auto picker = side->effectSelectionController();
        if (!picker || !picker->shown())
            return nullptr;
        click(picker->searchFieldController()->searchField());
        // Whatever the field holds from an earlier search is selected and typed over.
        window->sendEvent(*ui::Key::down('a', 0x100000, window));
        window->sendEvent(*ui::Key::typing("graduated", window));
        base::RunLoop::main().runUntilIdle();
        const auto& rows = picker->filteredAdjLayersOfSelectedGroup();
        EXPECT_EQ(picker->searchFieldController()->searchField()->stringValue(), "graduated");
        auto table = picker->tableView();
        table->layoutSubtreeIfNeeded();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r]["Identifier"].asString() == identifier) {
                auto row = table->viewAtRow(r);
                if (!row)
                    return nullptr;
                click(row);
                break;
            }
        finishAnimations();
        const auto layers = doc->imageProcessor()->activeLayer()->subLayers();
        if (layers.size() != filters + 1 || layers.back()->effects().empty())
            return nullptr;
        return layers.back()->effects().front();
    }

    std::shared_ptr<VXAdjustableGradientEffectViewController> panelOf(const std::shared_ptr<VXDocument>& doc,
                                                                      const std::shared_ptr<VXImageEffectProtocol>& effect)
    {
        auto list = filterListOf(doc);
        for (size_t i = 0; list && i < list->headers().size(); ++i)
            if (auto body = list->bodyOfHeader(i))
                for (const auto& panel : body->panels())
                    if (auto p = std::dynamic_pointer_cast<VXAdjustableGradientEffectViewController>(panel); p && p->effect() == effect)
                        return p;
        return nullptr;
    }

    bool chooseTool(const std::shared_ptr<VXDocument>& doc, const std::shared_ptr<VXAbstractButton>& button, unsigned mode)
    {
        click(button);
        auto state = doc->appState();
        return waitForAnimated([&] { return state->currentMode() == mode && state->transitStep() == 0; });
    }

    static double value(const std::shared_ptr<VXImageEffectProtocol>& effect, const char* identifier)
    {
        return effect->parameterWithIdentifier(identifier)->value();
    }

    // A point of the control given from its centre, in points along its own (untilted) axes.
    static ui::Point fromCentre(const VXGradientControlView& control, double dx, double dy)
    {
        const ui::Size size = control.bounds().size;
        const ui::Point c { control.relativeOrigin().x * size.width, control.relativeOrigin().y * size.height };
        return control.convertPointToView({ c.x + dx, c.y + dy }, nullptr);
    }
};

TEST_F(GraduatedFilterDocumentTest, ButtonPutsTheControlOnTheCanvasAndDraggingItPlacesTheFilter)
{
    auto doc = openImage(writeGrey(160, 120, 140));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto state = doc->appState();
    auto canvas = canvasOf(doc);
    auto first = addThroughPicker(doc, "KAVOAdjustableGraduatedEffect");
    ASSERT_TRUE(first) << "the picker added no graduated filter";
    auto firstPanel = panelOf(doc, first);
    ASSERT_TRUE(firstPanel) << "the filter body shows no graduated filter panel";
    auto firstButton = firstPanel->showOrientationViewButton.lock();
    ASSERT_TRUE(firstButton && firstButton->window() == windowOf(doc));
    EXPECT_TRUE(firstButton->isEnabled());
    EXPECT_FALSE(firstButton->isPushed());
    EXPECT_FALSE(canvas->adjustableGradientControlView());

    // Pressed: the canvas shows the control over the picture and the button stays pushed.
    click(firstButton);
    finishAnimations();
    EXPECT_TRUE(firstButton->isPushed());
    EXPECT_EQ(state->gradientEffectForShownOrientationControl(), first);
    auto control = canvas->adjustableGradientControlView();
    ASSERT_TRUE(control && control->window());

    // A second graduated filter's button takes the control; the first one unpushes.
    auto second = addThroughPicker(doc, "KAVOToolGraduatedNaturalDensityEffect");
    ASSERT_TRUE(second);
    auto secondPanel = panelOf(doc, second);
    ASSERT_TRUE(secondPanel);
    firstPanel = panelOf(doc, first);
    ASSERT_TRUE(firstPanel);
    firstButton = firstPanel->showOrientationViewButton.lock();
    auto secondButton = secondPanel->showOrientationViewButton.lock();
    ASSERT_TRUE(firstButton && secondButton);
    click(secondButton);
    finishAnimations();
    EXPECT_TRUE(secondButton->isPushed());
    EXPECT_FALSE(firstButton->isPushed());
    EXPECT_EQ(state->gradientEffectForShownOrientationControl(), second);
    control = canvas->adjustableGradientControlView();
    ASSERT_TRUE(control && control->window());

    // Back to the first filter.
    click(firstButton);
    finishAnimations();
    ASSERT_EQ(state->gradientEffectForShownOrientationControl(), first);
    EXPECT_FALSE(secondButton->isPushed());
    // The second filter is switched off so that only the first one shades the export.
    second->layer()->setEnabled(false);
    finishAnimations();
    ASSERT_EQ(state->gradientEffectForShownOrientationControl(), first);
    control = canvas->adjustableGradientControlView();
    ASSERT_TRUE(control && control->window());
    const gfx::Image before = exported(doc, "before.png");

    // The centre thumb dragged down a quarter of the picture moves the filter's band there.
    auto window = windowOf(doc);
    const double h = control->bounds().height(), w = control->bounds().width();
    drag(window, { fromCentre(*control, 0, 0), fromCentre(*control, 0, -0.1 * h), fromCentre(*control, 0, -0.25 * h) });
    EXPECT_NEAR(value(first, "VerticalShift"), 75, 1.5);
    EXPECT_NEAR(value(first, "HorizontalShift"), 50, 1.5);
    const gfx::Image moved = exported(doc, "moved.png");
    double largest = 0;
    for (int i = 1; i < 20; ++i)
        largest = std::max(largest, std::abs(lightness(moved, 0.5, i / 20.0) - lightness(before, 0.5, i / 20.0)));
    EXPECT_GT(largest, 0.05) << "the export follows the moved band";

    // The centre line grabbed to the right of the centre and turned anticlockwise by 30 degrees.
    std::vector<ui::Point> turn;
    const double grip = 0.3 * w;
    for (int i = 0; i <= 6; ++i) {
        const double a = i * std::numbers::pi / 36;
        turn.push_back(fromCentre(*control, grip * std::cos(a), grip * std::sin(a)));
    }
    drag(window, turn);
    EXPECT_NEAR(value(first, "Rotation"), 30, 2);
    const gfx::Image turned = exported(doc, "turned.png");
    EXPECT_GT(std::abs(lightness(turned, 0.2, 0.75) - lightness(turned, 0.8, 0.75)), 0.03) << "the band runs across the picture at a slant";
    EXPECT_NEAR(lightness(moved, 0.2, 0.75), lightness(moved, 0.8, 0.75), 2.0 / 255) << "level before the turn";
    // Along the line as the control now draws it the shade is the same (fractions, y down).
    const double alongX = 0.3 * std::cos(std::numbers::pi / 6), alongY = 0.3 * w / h * std::sin(std::numbers::pi / 6);
    EXPECT_NEAR(lightness(turned, 0.5 + alongX, 0.75 - alongY), lightness(turned, 0.5 - alongX, 0.75 + alongY), 3.0 / 255)
        << "the band turned the way the control's line did";
}

TEST_F(GraduatedFilterDocumentTest, ModesWithoutTheControlDisableTheButtonAndHideTheControl)
{
    auto doc = openImage(writeGrey(160, 120, 140));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto state = doc->appState();
    auto effect = addThroughPicker(doc, "KAVOAdjustableGraduatedEffect");
    ASSERT_TRUE(effect);
    auto panel = panelOf(doc, effect);
    ASSERT_TRUE(panel);
    auto button = panel->showOrientationViewButton.lock();
    click(button);
    finishAnimations();
    ASSERT_TRUE(canvasOf(doc)->adjustableGradientControlView());

    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    ASSERT_TRUE(strip);
    ASSERT_TRUE(chooseTool(doc, strip->cropButton(), kVXModeCrop));
    EXPECT_FALSE(state->gradientEffectForShownOrientationControl());
    EXPECT_FALSE(canvasOf(doc)->adjustableGradientControlView());
    EXPECT_FALSE(button->isPushed());
    EXPECT_FALSE(button->isEnabled()) << "no control while cropping";
    click(button);
    EXPECT_FALSE(state->gradientEffectForShownOrientationControl()) << "a disabled button does nothing";

    ASSERT_TRUE(chooseTool(doc, strip->handButton(), kVXModeMain));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isPushed());
}

} // namespace
