// The clone tool's size popover in the real document window: opened with a click on the
// bar's size button and dragged with the mouse, every event sent as the display sends it.
// The popover and the bar show the one stored size, and a popover opened at the window's
// left edge lies within the window and the screen, so its slider reaches the smallest size.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/Clone/VXCloneModeViewController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "Controls/KeyInput.h"
#include "Controls/Slider.h"
#include "Screen.h"
#include "VXSingleSliderPopoverController.h"
#include "VXSolvaneSliderView.h"

#include <cmath>

namespace {

class CloneSizePopoverTest : public CanvasWindowTest {
protected:
    void SetUp() override
    {
        CanvasWindowTest::SetUp();
        doc = openImage(writeGrey(160, 120, 90));
        ASSERT_TRUE(doc && doc->imageProcessor());
        window = windowOf(doc);
        window->makeKeyWindow();
    }

    std::shared_ptr<VXCloneModeViewController> panel()
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<VXCloneModeViewController>(host->currentContainer()) : nullptr;
    }

    void send(const ui::WindowPtr& to, ui::EventType type, ui::Point at)
    {
        ui::Event::setMouseLocation(to->convertPointToScreen(at));
        ui::Application::shared()->sendEvent(*ui::Event::mouse(type, at, to));
        base::RunLoop::main().runUntilIdle();
    }

    void click(const std::shared_ptr<ui::View>& view)
    {
        auto w = view->window();
        ASSERT_TRUE(w);
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        send(w, ui::EventType::MouseMoved, at);
        send(w, ui::EventType::LeftMouseDown, at);
        send(w, ui::EventType::LeftMouseUp, at);
    }

    // Clone and stamp chosen on the tool strip, its bar shown.
    void chooseClone()
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        ASSERT_TRUE(strip);
        click(strip->cloneButton());
        auto state = doc->appState();
        ASSERT_TRUE(waitForAnimated([&] {
            auto p = panel();
            return state->currentMode() == kVXModeCloneAndStamp && state->transitStep() == 0 && p
                && p->diameterButton.lock() && p->diameterButton.lock()->window() == window;
        }));
    }

    // The size popover opened with a click on the bar's size button.
    std::shared_ptr<VXSolvaneSliderView> openSizePopover()
    {
        auto p = panel();
        auto button = p->diameterButton.lock();
        click(button);
        auto controller = p->sizeSliderPopoverController;
        EXPECT_TRUE(controller) << "the size button opens no popover";
        auto slider = controller ? controller->sliderView() : nullptr;
        EXPECT_TRUE(slider && slider->window() && slider->window() != window) << "the popover shows no slider";
        return slider && slider->window() ? slider : nullptr;
    }

    // The knob pressed where it is drawn and moved through the given offsets (points).
    void drag(const std::shared_ptr<VXSolvaneSliderView>& view, std::initializer_list<double> offsets,
              const std::function<void()>& afterEachMove = {})
    {
        auto slider = view->slider();
        auto w = slider->window();
        const ui::Point from = slider->convertPointToView(slider->knobRect().center(), nullptr);
        send(w, ui::EventType::MouseMoved, from);
        send(w, ui::EventType::LeftMouseDown, from);
        ui::Point at = from;
        for (double dx : offsets) {
            at = { from.x + dx, from.y };
            send(w, ui::EventType::LeftMouseDragged, at);
            if (afterEachMove)
                afterEachMove();
        }
        send(w, ui::EventType::LeftMouseUp, at);
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
};

// Through drags of several lengths, while dragging and after each release (which sets
// the value once more from where the pointer is), the popover and the bar show the same
// size, the one the settings hold.
TEST_F(CloneSizePopoverTest, PopoverAndBarShowTheSameSizeThroughDrags)
{
    ASSERT_NO_FATAL_FAILURE(chooseClone());
    auto settings = doc->appState()->cloneAndStampSettings();
    auto bar = panel()->diameterButton.lock();
    auto popover = openSizePopover();
    ASSERT_TRUE(popover);
    auto agree = [&] {
        const std::string stored = VXCloneModeViewController::diameterTitle(settings->brushRadius());
        EXPECT_EQ(bar->title(), stored) << "the bar does not show the stored size";
        EXPECT_EQ(popover->valueText(), stored) << "the popover shows " << popover->valueText() << ", the bar " << bar->title();
    };
    agree();
    for (double dx : { 5.0, 9.0, 4.0, 13.0, -6.0, 3.0, 7.0, -11.0 }) {
        SCOPED_TRACE(testing::Message() << "a drag by " << dx << " points");
        const double before = settings->brushRadius();
        drag(popover, { dx / 2, dx }, agree);
        EXPECT_NE(settings->brushRadius(), before) << "the drag did not change the size";
        agree();
    }
}

// Opened with the document window at the screen's left edge, the popover lies within the
// window and the screen, and a drag to the slider's left end gives the smallest size.
TEST_F(CloneSizePopoverTest, PopoverAtTheLeftEdgeReachesTheSmallestSize)
{
    const ui::Rect screen = ui::Screen::main().visibleFrame();
    window->setFrameOrigin({ screen.minX(), window->frame().y() });
    base::RunLoop::main().runUntilIdle();
    ASSERT_NO_FATAL_FAILURE(chooseClone());
    auto settings = doc->appState()->cloneAndStampSettings();
    settings->setBrushRadius(50);
    auto bar = panel()->diameterButton.lock();
    auto popover = openSizePopover();
    ASSERT_TRUE(popover);
    const ui::Rect shown = popover->window()->frame();
    const ui::Rect inside = window->frame().intersection(screen);
    EXPECT_GE(shown.minX(), inside.minX()) << "the popover hangs over the window's left edge";
    EXPECT_LE(shown.maxX(), inside.maxX());
    auto slider = popover->slider();
    const ui::Point leftEnd = popover->window()->convertPointToScreen(
        slider->convertPointToView({ slider->trackRect().minX(), slider->trackRect().midY() }, nullptr));
    EXPECT_GE(leftEnd.x, inside.minX()) << "the slider's left end lies outside the window";

    // The knob dragged onto the track's left end.
    const double toLeftEnd = slider->trackRect().minX() - slider->knobRect().midX();
    drag(popover, { toLeftEnd / 2, toLeftEnd });
    EXPECT_EQ(settings->brushRadius(), settings->sizeValues().min) << "the smallest size cannot be reached";
    EXPECT_EQ(bar->title(), VXCloneModeViewController::diameterTitle(settings->sizeValues().min));
    EXPECT_EQ(popover->valueText(), bar->title());
}

// The size typed in the popover: a click on its value text, the size typed and Return (or
// Escape), as key events to the popover's window. The popover and the bar then show the
// stored size; a size below the range gives the smallest; Escape leaves the size and the
// popover open.
TEST_F(CloneSizePopoverTest, TypedSizeIsStoredAndShownOnBoth)
{
    ASSERT_NO_FATAL_FAILURE(chooseClone());
    auto settings = doc->appState()->cloneAndStampSettings();
    settings->setBrushRadius(15);
    auto bar = panel()->diameterButton.lock();
    auto popover = openSizePopover();
    ASSERT_TRUE(popover);
    auto shown = popover->window();
    struct Typed {
        const char* text;
        char32_t end;
        double radius;
    };
    for (const Typed& t : { Typed { "43", ui::Key::Return, 22 }, Typed { "1", ui::Key::Return, 5 },
                            Typed { "120", ui::Key::Escape, 5 }, Typed { "120", ui::Key::Return, 60 } }) {
        SCOPED_TRACE(testing::Message() << "typed " << t.text << (t.end == ui::Key::Escape ? " and Escape" : " and Return"));
        auto value = popover->valueTextField();
        click(value);
        ASSERT_TRUE(popover->isEditingValue()) << "a click on the value text starts no editing";
        auto app = ui::Application::shared();
        for (const char* c = t.text; *c; ++c)
            app->sendEvent(*ui::Key::typing(std::string(1, *c), shown));
        app->sendEvent(*ui::Key::down(t.end, 0, shown));
        base::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(popover->isEditingValue());
        ASSERT_TRUE(panel()->sizeSliderPopoverController && popover->window() == shown) << "the popover closed";
        EXPECT_EQ(settings->brushRadius(), t.radius);
        EXPECT_EQ(bar->title(), VXCloneModeViewController::diameterTitle(t.radius));
        EXPECT_EQ(popover->valueText(), bar->title());
    }
}

} // namespace
