// Window tabs through the running application: two documents merged into one tab group
// from the Window menu, the tab bar drawn across the shared frame, a click on a tab bringing
// its document forward, Show/Hide Tab Bar from the View menu, and Move Tab to New Window
// splitting them again; on a bare screen and under a window manager.

#include "SolvaneScreenSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class TabScreen { Bare, Openbox };

class SolvaneTabsOnScreen : public SolvaneOnScreen, public ::testing::WithParamInterface<TabScreen> {
protected:
    // The height of the tab bar across the top of a tab group's window.
    static constexpr int kBar = 28;

    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (!IsSkipped() && GetParam() == TabScreen::Openbox) {
            ASSERT_TRUE(startWindowManager());
        }
    }

    // The level of the canvas in a window: a point well inside the shown picture.
    int canvasLevel(Window window, int top)
    {
        const auto frame = screen().frameOf(window);
        return frame ? screen().level(frame->x + 415, frame->y + top + 317) : -1;
    }
    // Waits until the window with the name shows the picture's grey on its canvas.
    Window waitForDocument(const std::string& name, int grey, int top)
    {
        Window found = 0;
        screen().waitUntil([&] {
            found = screen().windowNamed(name);
            return found && std::abs(canvasLevel(found, top) - grey) <= 4;
        }, 60);
        if (!found || std::abs(canvasLevel(found, top) - grey) > 4)
            ADD_FAILURE() << name << " does not show its picture" << (found ? "" : " (no window)") << ": "
                          << (found ? canvasLevel(found, top) : -1) << "\n" << screen().describe() << app().standardError();
        return found;
    }
    bool shown(const std::string& name) { return screen().windowNamed(name) != 0; }
};

TEST_P(SolvaneTabsOnScreen, TwoDocumentsMergeIntoTabsSwitchByATabClickAndSplitAgain)
{
    constexpr int kDark = 60, kLight = 200;
    ASSERT_TRUE(writeFlatGrey(home() + "/dark.png", kDark));
    ASSERT_TRUE(writeFlatGrey(home() + "/light.png", kLight));
    ASSERT_TRUE(launch({ home() + "/dark.png", home() + "/light.png" }));
    // The second window opens over the first.
    const Window dark = screen().waitForWindow("dark.png", 90);
    const Window light = waitForDocument("light.png", kLight, 0);
    ASSERT_TRUE(dark && light);
    screen().setWindow(light);

    // Window > Merge All Windows: one window on the screen with a tab bar across its top.
    using C = VXMainMenuController;
    ASSERT_TRUE(choose(light, 0, C::kWindowMenuTag, "mergeAllWindows:"));
    ASSERT_TRUE(screen().waitUntil([&] { return shown("dark.png") != shown("light.png"); }, 30))
        << "both documents stay on the screen after Merge All Windows\n" << app().standardError();
    const bool lightInFront = shown("light.png");
    const std::string front = lightInFront ? "light.png" : "dark.png";
    const std::string behind = lightInFront ? "dark.png" : "light.png";
    Window window = waitForDocument(front, lightInFront ? kLight : kDark, kBar);
    ASSERT_TRUE(window);
    screen().setWindow(window);
    auto frame = screen().frameOf(window);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(screen().waitForStill({ frame->x, frame->y, frame->width, kBar }));
    // The bar: dark, the plus button's light cross at its right end, the accent mark under
    // the front tab only.
    EXPECT_LT(screen().level(frame->x + frame->width - 60, frame->y + 8), 90) << "no dark tab bar";
    EXPECT_GT(screen().level(frame->x + frame->width - 14, frame->y + kBar / 2), 150) << "no plus button";
    const int tabWidth = (frame->width - kBar) / 2;
    const auto markLeft = screen().colour(frame->x + tabWidth / 2, frame->y + kBar - 1);
    const auto markRight = screen().colour(frame->x + tabWidth + tabWidth / 2, frame->y + kBar - 1);
    ASSERT_TRUE(markLeft && markRight);
    EXPECT_NE(*markLeft, *markRight) << "the front tab is not marked: " << describeColour(markLeft) << " / "
                                     << describeColour(markRight);

    // A click on the other tab (the group keeps the merging window's tab first) brings the
    // other document forward in the same frame.
    const int otherTab = lightInFront ? 1 : 0;
    // The window answering the session's pings leaves the screen: the server's answers stand in.
    screen().setWindow(0);
    screen().click(frame->x + otherTab * tabWidth + tabWidth / 2 + 20, frame->y + kBar / 2);
    ASSERT_TRUE(screen().waitUntil([&] { return shown(behind) && !shown(front); }, 30))
        << "the click on the tab did not bring " << behind << " forward\n" << app().standardError();
    window = waitForDocument(behind, lightInFront ? kDark : kLight, kBar);
    ASSERT_TRUE(window);
    screen().setWindow(window);
    const auto sameFrame = screen().frameOf(window);
    ASSERT_TRUE(sameFrame);
    EXPECT_EQ(std::pair(sameFrame->width, sameFrame->height), std::pair(frame->width, frame->height));

    // Window > Move Tab to New Window: both documents on the screen again, no tab bar.
    screen().setWindow(0);
    ASSERT_TRUE(choose(window, kBar, C::kWindowMenuTag, "moveTabToNewWindow:"));
    ASSERT_TRUE(screen().waitUntil([&] { return shown("dark.png") && shown("light.png"); }, 30))
        << "Move Tab to New Window did not split the tabs\n" << app().standardError();
    const Window moved = waitForDocument(behind, lightInFront ? kDark : kLight, 0);
    ASSERT_TRUE(moved);
    screen().setWindow(moved);

    // View > Show Tab Bar on the window alone: the bar comes and the canvas moves down;
    // the same item (now Hide Tab Bar) takes it away again.
    const auto movedFrame = screen().frameOf(moved);
    ASSERT_TRUE(movedFrame);
    const int menuBarLevel = screen().level(movedFrame->x + movedFrame->width - 60, movedFrame->y + 8);
    std::vector<unsigned long> showRow, hideRow;
    ASSERT_TRUE(choose(moved, 0, C::kViewMenuTag, "toggleTabBar:", &showRow));
    EXPECT_TRUE(screen().waitUntil(
        [&] { return screen().level(movedFrame->x + movedFrame->width - 60, movedFrame->y + 8) < 90; }, 30))
        << "Show Tab Bar drew no bar (level was " << menuBarLevel << ")";
    ASSERT_TRUE(choose(moved, kBar, C::kViewMenuTag, "toggleTabBar:", &hideRow));
    EXPECT_NE(showRow, hideRow) << "the item kept its title (Show Tab Bar) with the bar shown";
    EXPECT_TRUE(screen().waitUntil(
        [&] { return screen().level(movedFrame->x + movedFrame->width - 60, movedFrame->y + 8) == menuBarLevel; }, 30))
        << "Hide Tab Bar left the bar";
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Screens, SolvaneTabsOnScreen, ::testing::Values(TabScreen::Bare, TabScreen::Openbox),
                         [](const auto& info) { return info.param == TabScreen::Bare ? "Bare" : "Openbox"; });

} // namespace
