// Window tabs: windows joining a tab group as they first show, the tab bar across the top
// of the shown window and clicks on it, the tab commands of the menus, and the frame, key
// state and sheets of the tabs as they change places on the screen.

#include "UITestSupport.h"

#include "Controls/TabBarView.h"
#include "FileManager.h"
#include "Image.h"
#include "Modal/MenuItem.h"
#include "RowName.h"
#include "WindowTabGroup.h"

#include <fstream>

namespace uitest {

namespace {

// A document-style window that counts the tab bar's plus button.
class TabbingWindow : public Window {
public:
    using Window::Window;
    bool respondsToMenuAction(const std::string& action) const override
    {
        return (offersNewTab && action == "newWindowForTab:") || Window::respondsToMenuAction(action);
    }
    void newWindowForTab(const std::shared_ptr<base::Object>& sender) override
    {
        ++newTabRequests;
        lastSender = sender;
    }
    bool offersNewTab = false;
    int newTabRequests = 0;
    std::shared_ptr<base::Object> lastSender;
};

// Another class of document window: another tabbing identifier.
class OtherKindOfWindow : public Window {
public:
    using Window::Window;
};

} // namespace

class WindowTabTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        Window::setAllowsAutomaticWindowTabbing(true);
        Window::setUserTabbingPreference(WindowUserTabbingPreference::Manual);
    }
    void TearDown() override
    {
        Window::setAllowsAutomaticWindowTabbing(true);
        Window::setUserTabbingPreference(WindowUserTabbingPreference::Manual);
        UITest::TearDown();
    }

    inline static const Rect kFrame { 100, 120, 480, 300 };

    std::shared_ptr<TabbingWindow> makeTabbingWindow(const std::string& title, Rect frame = kFrame)
    {
        auto window = std::make_shared<TabbingWindow>(frame);
        window->setTitle(title);
        return window;
    }
    // Two windows shown as one group: a (first) and b, b shown in front.
    std::pair<std::shared_ptr<TabbingWindow>, std::shared_ptr<TabbingWindow>> showTwoTabs()
    {
        auto a = makeTabbingWindow("First");
        a->makeKeyAndOrderFront();
        a->toggleTabBar(nullptr);
        auto b = makeTabbingWindow("Second", Rect(400, 40, 300, 200));
        b->makeKeyAndOrderFront();
        return { a, b };
    }

    // A click as the display delivers it: press and release at a point of the window.
    static void click(const WindowPtr& window, Point p)
    {
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window));
    }
    // The middle of a part of the tab bar, in window coordinates.
    static Point inBar(const WindowPtr& window, Rect part)
    {
        auto bar = window->tabBarView();
        return bar ? bar->convertPointToView({ part.midX(), part.midY() }, nullptr) : Point {};
    }
    static std::shared_ptr<TabBarView> barOf(const WindowPtr& window)
    {
        return std::dynamic_pointer_cast<TabBarView>(window->tabBarView());
    }
    static bool isShownAlone(const WindowPtr& window)
    {
        auto shown = Application::shared()->windows();
        return window->isVisible() && std::find(shown.begin(), shown.end(), window) != shown.end();
    }
};

// --- Joining a group as a window first shows

enum class HostBar { Hidden, Shown };

struct JoinCase {
    const char* name;
    WindowTabbingMode mode;
    WindowUserTabbingPreference preference;
    HostBar hostBar;
    bool automaticTabbing;
    WindowTabbingMode hostMode;
    bool otherKind; // a window of another class (another identifier)
    bool joins;
};

class WindowTabJoinTest : public WindowTabTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(WindowTabJoinTest, NewWindowJoinsTheKeyWindowsGroupOnlyWhenItShould)
{
    const JoinCase& c = GetParam();
    auto host = makeTabbingWindow("Host");
    host->setTabbingMode(c.hostMode);
    host->makeKeyAndOrderFront();
    if (c.hostBar == HostBar::Shown)
        host->toggleTabBar(nullptr);
    Window::setUserTabbingPreference(c.preference);
    Window::setAllowsAutomaticWindowTabbing(c.automaticTabbing);

    WindowPtr added = c.otherKind ? WindowPtr(std::make_shared<OtherKindOfWindow>(Rect(300, 50, 320, 240)))
                                  : WindowPtr(makeTabbingWindow("Added", Rect(300, 50, 320, 240)));
    added->setTabbingMode(c.mode);
    added->makeKeyAndOrderFront();

    auto app = Application::shared();
    EXPECT_EQ(app->keyWindow(), added);
    EXPECT_EQ(app->mainWindow(), added);
    EXPECT_TRUE(added->isVisible());
    if (c.joins) {
        // One frame on the screen: the new tab in front, the host waiting behind it.
        EXPECT_EQ(host->tabGroup(), added->tabGroup());
        EXPECT_EQ(host->tabGroup()->windows(), (std::vector<WindowPtr> { host, added }));
        EXPECT_EQ(host->tabGroup()->selectedWindow(), added);
        EXPECT_FALSE(host->isVisible());
        EXPECT_EQ(app->windows(), (std::vector<WindowPtr> { added }));
        EXPECT_EQ(added->frame(), kFrame);
        EXPECT_NE(added->tabBarView(), nullptr);
    } else {
        EXPECT_NE(host->tabGroup(), added->tabGroup());
        EXPECT_TRUE(host->isVisible());
        EXPECT_EQ(added->frame(), Rect(300, 50, 320, 240));
        EXPECT_EQ(added->tabBarView(), nullptr);
    }
}

using M = WindowTabbingMode;
using P = WindowUserTabbingPreference;

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTabJoinTest,
    ::testing::Values(JoinCase { "ManualWithoutTabBar", M::Automatic, P::Manual, HostBar::Hidden, true, M::Automatic, false, false },
                      JoinCase { "ManualWithTabBarShown", M::Automatic, P::Manual, HostBar::Shown, true, M::Automatic, false, true },
                      JoinCase { "UserPrefersTabs", M::Automatic, P::Always, HostBar::Hidden, true, M::Automatic, false, true },
                      JoinCase { "InFullScreenOnlyThere", M::Automatic, P::InFullScreen, HostBar::Hidden, true, M::Automatic, false, false },
                      JoinCase { "PreferredJoinsWithoutTabBar", M::Preferred, P::Manual, HostBar::Hidden, true, M::Automatic, false, true },
                      JoinCase { "DisallowedNeverJoins", M::Disallowed, P::Always, HostBar::Shown, true, M::Automatic, false, false },
                      JoinCase { "HostRefusesTabs", M::Automatic, P::Always, HostBar::Shown, true, M::Disallowed, false, false },
                      JoinCase { "AutomaticTabbingSwitchedOff", M::Preferred, P::Always, HostBar::Shown, false, M::Automatic, false, false },
                      JoinCase { "OtherIdentifier", M::Automatic, P::Always, HostBar::Shown, true, M::Automatic, true, false }),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return solvane_test::rowName(info.param.name); });

TEST_F(WindowTabTest, DialogsAndPanelsTakeNoPartInTabs)
{
    auto host = makeTabbingWindow("Host");
    host->makeKeyAndOrderFront();
    host->toggleTabBar(nullptr);
    Window::setUserTabbingPreference(WindowUserTabbingPreference::Always);
    // Titled only, as alerts and panels are.
    auto alert = std::make_shared<Window>(Rect(0, 0, 200, 100), WindowStyle::Titled);
    alert->makeKeyAndOrderFront();
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(alert->tabGroup(), nullptr);
    EXPECT_FALSE(alert->respondsToMenuAction("mergeAllWindows:"));
    EXPECT_EQ(host->tabGroup()->count(), 1u);
}

// --- The tab bar on the screen

TEST_F(WindowTabTest, TabBarShowsATabPerWindowMarksTheShownOneAndMovesTheContentDown)
{
    auto [a, b] = showTwoTabs();
    b->offersNewTab = true;
    auto bar = barOf(b);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), Rect(0, kFrame.height() - TabBarView::kHeight, kFrame.width(), TabBarView::kHeight));
    EXPECT_EQ(b->contentView()->frame(), Rect(0, 0, kFrame.width(), kFrame.height() - TabBarView::kHeight));
    EXPECT_EQ(b->contentRectForFrameRect(b->frame()).height(), kFrame.height() - TabBarView::kHeight);
    const auto tabs = bar->tabRects();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_FALSE(bar->plusButtonRect().isEmpty());
    EXPECT_LE(tabs[1].maxX(), bar->plusButtonRect().minX());

    // What the window shows: the shown (second) tab lighter than the first, with the accent
    // mark along its bottom; the plus button's cross at the right end.
    gfx::Image shot = b->snapshot().converted(gfx::PixelFormat::RGBA8);
    auto pixel = [&](Point inWindow) {
        const int x = int(inWindow.x), y = int(shot.pixelHeight() - 1 - inWindow.y);
        const uint8_t* p = shot.row(y) + 4 * x;
        return std::array<int, 3> { p[0], p[1], p[2] };
    };
    const double barBottom = kFrame.height() - TabBarView::kHeight;
    const auto firstTab = pixel({ tabs[0].minX() + 40, barBottom + 6 });
    const auto secondTab = pixel({ tabs[1].minX() + 40, barBottom + 6 });
    const auto mark = pixel({ tabs[1].midX(), barBottom + 1 });
    EXPECT_GT(secondTab[0], firstTab[0]);
    EXPECT_GT(mark[0], 200) << "accent mark";
    EXPECT_LT(pixel({ tabs[0].midX(), barBottom + 1 })[0], 100) << "no mark under the first tab";
    const Rect plus = bar->plusButtonRect();
    const auto cross = pixel({ plus.midX(), barBottom + plus.midY() });
    EXPECT_GT(cross[0], 150) << "plus button";
}

TEST_F(WindowTabTest, ClickOnATabBringsItsWindowForwardInTheSameFrame)
{
    auto [a, b] = showTwoTabs();
    b->setFrame(Rect(10, 20, 500, 320)); // the shown tab moved and resized: the waiting one follows
    EXPECT_EQ(a->frame(), Rect(10, 20, 500, 320));
    auto bar = barOf(b);
    ASSERT_TRUE(bar);

    click(b, inBar(b, bar->tabRects()[0]));

    auto app = Application::shared();
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(app->windows(), (std::vector<WindowPtr> { a }));
    EXPECT_EQ(app->keyWindow(), a);
    EXPECT_EQ(app->mainWindow(), a);
    EXPECT_EQ(a->frame(), Rect(10, 20, 500, 320));
    EXPECT_EQ(a->tabGroup()->selectedWindow(), a);

    // And back with the other tab of the bar the first window shows.
    auto barA = barOf(a);
    ASSERT_TRUE(barA);
    click(a, inBar(a, barA->tabRects()[1]));
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(app->keyWindow(), b);
}

TEST_F(WindowTabTest, PressOnATabReleasedElsewhereDoesNothing)
{
    auto [a, b] = showTwoTabs();
    auto bar = barOf(b);
    const Point press = inBar(b, bar->tabRects()[0]);
    b->sendEvent(*Event::mouse(EventType::LeftMouseDown, press, b));
    b->sendEvent(*Event::mouse(EventType::LeftMouseDragged, { press.x, press.y - 80 }, b));
    b->sendEvent(*Event::mouse(EventType::LeftMouseUp, { press.x, press.y - 80 }, b));
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
}

TEST_F(WindowTabTest, CloseButtonClosesItsTabAndTheNeighbourTakesItsPlace)
{
    auto [a, b] = showTwoTabs();
    auto c = makeTabbingWindow("Third");
    c->makeKeyAndOrderFront(); // joins as the third tab, shown
    ASSERT_EQ(a->tabGroup()->count(), 3u);

    // The close button of a waiting tab: it comes forward and closes.
    auto bar = barOf(c);
    click(c, inBar(c, bar->closeButtonRect(0)));
    EXPECT_EQ(a->tabGroup()->count(), 1u);
    EXPECT_EQ(b->tabGroup()->windows(), (std::vector<WindowPtr> { b, c }));
    auto app = Application::shared();
    EXPECT_EQ(app->windows().size(), 1u);

    // The shown tab's close button: the tab beside it takes its place, with the keyboard.
    auto shown = b->tabGroup()->selectedWindow();
    auto other = shown == b ? WindowPtr(c) : WindowPtr(b);
    auto shownBar = barOf(shown);
    const long index = shown == b ? 0 : 1;
    click(shown, inBar(shown, shownBar->closeButtonRect(size_t(index))));
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(app->keyWindow(), other);
    EXPECT_EQ(app->windows(), (std::vector<WindowPtr> { other }));
    EXPECT_EQ(other->frame(), kFrame);
    // Alone again, it keeps the bar the user showed for the first window alone.
    EXPECT_EQ(other->tabbedWindows(), (std::vector<WindowPtr> { other }));
}

TEST_F(WindowTabTest, PlusButtonAsksTheWindowForANewTab)
{
    auto a = makeTabbingWindow("Alone");
    a->offersNewTab = true;
    a->makeKeyAndOrderFront();
    a->toggleTabBar(nullptr);
    auto bar = barOf(a);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->plusButtonRect().isEmpty());
    click(a, inBar(a, bar->plusButtonRect()));
    EXPECT_EQ(a->newTabRequests, 1);
    EXPECT_EQ(a->lastSender, bar);

    // A window that offers no new tab has no plus button; its last tab reaches the end.
    a->offersNewTab = false;
    EXPECT_TRUE(bar->plusButtonRect().isEmpty());
    EXPECT_EQ(bar->tabRects().back().maxX(), kFrame.width());
}

TEST_F(WindowTabTest, TitlePatternImageIsDrawnBehindTheTabBar)
{
    const std::string folder = base::FileManager::makeTemporaryDirectory("tab-pattern-");
    {
        std::ofstream svg(folder + "/tab-test-pattern.svg");
        svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"28\">"
               "<rect width=\"4\" height=\"28\" fill=\"#00ff00\"/><rect width=\"2\" height=\"28\" fill=\"#0000ff\"/></svg>";
    }
    gfx::Image::setNamedImageSearchPath(folder);
    auto a = makeTabbingWindow("Patterned");
    a->makeKeyAndOrderFront();
    a->toggleTabBar(nullptr);
    a->setTitlebarPatternImageName("tab-test-pattern");
    gfx::Image shot = a->snapshot().converted(gfx::PixelFormat::RGBA8);
    gfx::Image::setNamedImageSearchPath("");
    base::FileManager::removeItem(folder);

    // The right end of the bar (past the only tab's title) shows the pattern, tiled.
    const int y = 3;
    const int x = int(kFrame.width()) - 8;
    const uint8_t* p = shot.row(y);
    EXPECT_EQ(p[4 * x + 1] > 200 || p[4 * x + 2] > 200, true);
    int greens = 0, blues = 0;
    for (int i = x - 8; i < x; ++i) {
        greens += p[4 * i + 1] > 200 && p[4 * i + 2] < 60;
        blues += p[4 * i + 2] > 200 && p[4 * i + 1] < 60;
    }
    EXPECT_GT(greens, 0);
    EXPECT_GT(blues, 0);
}

// --- The tab commands

TEST_F(WindowTabTest, ToggleTabBarShowsAndHidesTheBarAndRetitlesItsItem)
{
    auto a = makeTabbingWindow("Alone");
    a->makeKeyAndOrderFront();
    auto item = MenuItem::create("Show Tab Bar", "toggleTabBar:");
    ASSERT_EQ(item->resolvedTarget().get(), static_cast<MenuItemTarget*>(a.get()));

    EXPECT_TRUE(a->validateMenuItem(*item));
    EXPECT_EQ(item->title(), "Show Tab Bar");
    EXPECT_TRUE(a->tabbedWindows().empty());

    item->performAction();
    EXPECT_EQ(a->tabbedWindows(), (std::vector<WindowPtr> { a }));
    EXPECT_NE(a->tabBarView(), nullptr);
    EXPECT_EQ(a->frame(), kFrame); // the frame stays; the content gives up the bar's height
    EXPECT_EQ(a->contentView()->frame().height(), kFrame.height() - TabBarView::kHeight);
    EXPECT_TRUE(a->validateMenuItem(*item));
    EXPECT_EQ(item->title(), "Hide Tab Bar");

    item->performAction();
    EXPECT_EQ(a->tabBarView(), nullptr);
    EXPECT_EQ(a->contentView()->frame().height(), kFrame.height());
    a->validateMenuItem(*item);
    EXPECT_EQ(item->title(), "Show Tab Bar");

    // Several tabs always show the bar: the item cannot hide it.
    auto b = makeTabbingWindow("Second");
    a->toggleTabBar(nullptr);
    b->makeKeyAndOrderFront();
    EXPECT_FALSE(b->validateMenuItem(*item));
    EXPECT_EQ(item->title(), "Hide Tab Bar");
    b->toggleTabBar(nullptr);
    EXPECT_NE(b->tabBarView(), nullptr);
}

TEST_F(WindowTabTest, MergeAllWindowsGathersTheWindowsThatCanBeTabs)
{
    auto a = makeTabbingWindow("A", Rect(0, 0, 300, 200));
    auto b = makeTabbingWindow("B", Rect(50, 50, 300, 200));
    auto c = makeTabbingWindow("C", Rect(90, 90, 300, 200));
    auto refusing = makeTabbingWindow("Refusing", Rect(120, 120, 300, 200));
    refusing->setTabbingMode(WindowTabbingMode::Disallowed);
    auto other = std::make_shared<OtherKindOfWindow>(Rect(150, 150, 300, 200));
    for (const WindowPtr& w : std::vector<WindowPtr> { a, b, c, refusing, other })
        w->makeKeyAndOrderFront();
    a->makeKeyAndOrderFront();

    auto merge = MenuItem::create("Merge All Windows", "mergeAllWindows:");
    auto move = MenuItem::create("Move Tab to New Window", "moveTabToNewWindow:");
    EXPECT_TRUE(a->validateMenuItem(*merge));
    EXPECT_FALSE(a->validateMenuItem(*move));
    EXPECT_FALSE(refusing->validateMenuItem(*merge));
    merge->performAction();

    auto group = a->tabGroup();
    EXPECT_EQ(group->count(), 3u);
    EXPECT_EQ(group->selectedWindow(), a);
    for (const auto& w : { b, c }) {
        EXPECT_EQ(w->tabGroup(), group);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->frame(), Rect(0, 0, 300, 200));
    }
    EXPECT_TRUE(refusing->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(refusing->tabGroup()->count(), 1u);
    EXPECT_EQ(Application::shared()->keyWindow(), a);
    EXPECT_FALSE(a->validateMenuItem(*merge)); // nothing left to merge
    EXPECT_TRUE(a->validateMenuItem(*move));

    // The windows came in the order they lay on the screen, front to back.
    EXPECT_EQ(group->windows(), (std::vector<WindowPtr> { a, c, b }));

    // Move Tab to New Window: the window leaves into one of its own a little below and to
    // the right, in front and key; the tab beside it takes the group's frame.
    move->performAction();
    EXPECT_EQ(a->tabGroup()->count(), 1u);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->frame().origin, Point(22, 0)); // kept on the screen
    EXPECT_EQ(Application::shared()->keyWindow(), a);
    EXPECT_EQ(a->tabBarView(), nullptr);
    auto rest = b->tabGroup();
    EXPECT_EQ(rest->windows(), (std::vector<WindowPtr> { c, b }));
    EXPECT_EQ(rest->selectedWindow(), c);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(rest->selectedWindow()->frame(), Rect(0, 0, 300, 200));
}

TEST_F(WindowTabTest, NextAndPreviousTabGoRound)
{
    auto [a, b] = showTwoTabs();
    auto c = makeTabbingWindow("Third");
    c->makeKeyAndOrderFront();
    auto next = MenuItem::create("Show Next Tab", "selectNextTab:");
    auto previous = MenuItem::create("Show Previous Tab", "selectPreviousTab:");
    auto key = [] { return Application::shared()->keyWindow(); };
    ASSERT_EQ(key(), c);
    next->performAction();
    EXPECT_EQ(key(), a);
    previous->performAction();
    EXPECT_EQ(key(), c);
    previous->performAction();
    EXPECT_EQ(key(), b);
    EXPECT_EQ(Application::shared()->windows().size(), 1u);
}

TEST_F(WindowTabTest, RefusingTabsTakesAWindowOutOfItsGroup)
{
    auto [a, b] = showTwoTabs();
    b->setTabbingMode(WindowTabbingMode::Disallowed);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(Application::shared()->keyWindow(), b);
    EXPECT_EQ(a->tabGroup()->count(), 1u);
    EXPECT_EQ(b->frame(), kFrame.offsetBy(22, -22));
    EXPECT_EQ(a->frame(), kFrame);
    // It does not come back by merging.
    a->makeKeyAndOrderFront();
    a->mergeAllWindows(nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->tabGroup()->count(), 1u);
}

TEST_F(WindowTabTest, SheetsStayWithTheirTab)
{
    auto [a, b] = showTwoTabs();
    auto sheet = std::make_shared<Window>(Rect(0, 0, 200, 100), WindowStyle::Titled);
    b->beginSheet(sheet);
    ASSERT_EQ(Application::shared()->keyWindow(), sheet);

    b->selectPreviousTab(nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(Application::shared()->keyWindow(), a);

    a->selectNextTab(nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(Application::shared()->keyWindow(), sheet);
    EXPECT_EQ(b->attachedSheet(), sheet);
}

// A tab shown in place of one filling the screen shows in the group's frame, on its own
// terms: its full screen comes and goes with its own switch.
TEST_F(WindowTabTest, ATabShownInPlaceOfAFullScreenOneTakesTheGroupsFrame)
{
    auto [a, b] = showTwoTabs();
    b->toggleFullScreen();
    ASSERT_TRUE(b->isFullScreen());
    EXPECT_EQ(a->windowedFrame(), kFrame) << "the waiting tab took the full-screen frame";
    b->selectPreviousTab(nullptr);
    EXPECT_FALSE(a->isFullScreen());
    EXPECT_EQ(a->frame(), kFrame);
    a->toggleFullScreen();
    EXPECT_TRUE(a->isFullScreen());
    a->toggleFullScreen();
    EXPECT_FALSE(a->isFullScreen());
    EXPECT_EQ(a->frame(), kFrame);
}

TEST_F(WindowTabTest, ResettingTheApplicationClosesEveryTab)
{
    auto [a, b] = showTwoTabs();
    Application::shared()->reset();
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(Application::shared()->windows().empty());
}

} // namespace uitest
