#include "MainTestSupport.h"

#include "Application.h"
#include "Application/Window/VXWindow.h"
#include "Controls/TextField.h"
#include "VXSuperPopoverController.h"
#include "ViewController.h"

namespace {

class VXWindowControllerTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        ui::Application::shared()->setPresentationOptions(0);
        MainWindowTest::TearDown();
    }
};

TEST_F(VXWindowControllerTest, FullScreenChromeFollowsImageFullScreen)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto wc = windowControllerOf(doc);
    ASSERT_TRUE(wc);
    auto& window = *wc->window();
    auto state = doc->appState();
    auto& app = *ui::Application::shared();
    const uint64_t proposed = 0x80;

    // Plain system full screen: the proposed chrome, and the application's options stay.
    EXPECT_EQ(wc->windowWillUseFullScreenPresentationOptions(window, proposed), proposed);
    wc->windowDidEnterFullScreen(window);
    EXPECT_EQ(app.presentationOptions(), 0u);

    // Image full screen hides toolbar, menu bar and dock; leaving puts the default back.
    state->setImageFullScreen(true);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(wc->windowWillUseFullScreenPresentationOptions(window, proposed), 3078u);
    wc->windowDidEnterFullScreen(window);
    EXPECT_EQ(app.presentationOptions(), 10u);
    wc->windowDidExitFullScreen(window);
    EXPECT_EQ(app.presentationOptions(), 0u);

    // A failed entry turns image full screen off again.
    wc->windowDidFailToEnterFullScreen(window);
    EXPECT_FALSE(state->imageFullScreen());

    ui::Rect sheet = wc->windowWillPositionSheet(window, nullptr, ui::Rect(10, 200, 300, 0));
    EXPECT_EQ(sheet, ui::Rect(10, 201, 300, 0));
}

TEST_F(VXWindowControllerTest, MinimisingAnyWindowClosesEveryWindowsPopover)
{
    auto first = openImage(writePNG(96, 64, "one.png"));
    auto second = openImage(writePNG(96, 64, "two.png"));
    auto a = windowControllerOf(first), b = windowControllerOf(second);
    ASSERT_TRUE(a && b);
    auto content = std::make_shared<ui::ViewController>();
    content->setView(std::make_shared<ui::View>(ui::Rect(0, 0, 120, 80)));
    auto popover = std::make_shared<VXSuperPopoverController>(content, a->window());
    popover->presentPopoverFromRect({ 10, 10, 20, 20 }, a->window()->contentView(), 2, false);
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(a->shownPopover(), popover);
    EXPECT_FALSE(b->shownPopover());
    // Every document window lets no pressure through while a kit popover shows.
    EXPECT_TRUE(a->vxWindow()->interceptPressureEvents());
    EXPECT_TRUE(b->vxWindow()->interceptPressureEvents());

    b->window()->miniaturize();
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(a->shownPopover());
    EXPECT_FALSE(a->vxWindow()->interceptPressureEvents());
}

// Single-key shortcuts are refused while a text field has the keyboard, so a fresh editing
// window must not hand it to the hidden filter picker's search field.
TEST_F(VXWindowControllerTest, FreshEditingWindowLeavesTheKeyboardToShortcuts)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto wc = windowControllerOf(doc);
    ASSERT_TRUE(wc);
    finishAnimations();
    auto responder = wc->window()->firstResponder();
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::TextField>(responder)) << "a text field has the keyboard";
}

} // namespace
