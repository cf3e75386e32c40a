#include "../UITestSupport.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "NotificationCenter.h"

#include <string>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// A window with a menu bar of three menus over a view that takes keys, and a record of the
// tracking notifications the bar posts.
class MenuBarTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        mainMenu = Menu::create("Main");
        for (const char* title : { "App", "File", "Edit" }) {
            auto anchor = mainMenu->addItem(title, "");
            auto menu = Menu::create(title);
            auto item = menu->addItem(std::string(title) + " item", "");
            item->onAction = [this, title](MenuItem&) { chosen.push_back(title); };
            anchor->setSubmenu(menu);
        }
        // A hidden top-level item and one without a submenu show no title.
        mainMenu->addItem("Hidden", "")->setHidden(true);
        mainMenu->itemAtIndex(3)->setSubmenu(Menu::create("Hidden"));
        mainMenu->addItem("Plain", "");
        Menu::setMainMenu(mainMenu);

        window = std::make_shared<Window>(Rect(100, 100, 500, 300));
        auto content = std::make_shared<RecordingView>("content", Rect(0, 0, 500, 300), log);
        content->acceptsFirst = true;
        content->handlesKeys = true;
        window->setContentView(content);
        bar = std::make_shared<MenuBar>(Rect(0, 300 - MenuBar::kHeight, 500, MenuBar::kHeight));
        content->addSubview(bar);
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(content);
        recorder = content;

        auto& center = base::NotificationCenter::defaultCenter();
        center.addObserver(this, MenuDidBeginTrackingNotification, mainMenu,
                           [this](const base::Notification&) { tracking.push_back("begin"); });
        center.addObserver(this, MenuDidEndTrackingNotification, mainMenu,
                           [this](const base::Notification&) { tracking.push_back("end"); });
    }

    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObserver(this);
        Menu::setMainMenu(nullptr);
        bar.reset();
        window.reset();
        UITest::TearDown();
    }

    void clickTitle(long index)
    {
        Rect r = bar->rectOfItemAtIndex(index);
        Point p = bar->convertPointToView({ r.midX(), r.midY() }, nullptr);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window));
    }

    void key(uint16_t keyCode, const std::string& chars, uint64_t flags = 0)
    {
        auto target = Application::shared()->keyWindow();
        target->sendEvent(*Event::key(EventType::KeyDown, chars, chars, keyCode, flags, target));
    }

    void flags(uint64_t modifierFlags) { window->sendEvent(*Event::flagsChanged(modifierFlags, window)); }

    MenuPtr openMenu() const
    {
        for (const auto& item : mainMenu->items())
            if (item->submenu() && item->submenu()->isOpen())
                return item->submenu();
        return nullptr;
    }

    MenuPtr mainMenu;
    WindowPtr window;
    std::shared_ptr<MenuBar> bar;
    std::shared_ptr<RecordingView> recorder;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> tracking;
    std::vector<std::string> chosen;
};

TEST_F(MenuBarTest, ShowsATitleForEveryVisibleMenu)
{
    ASSERT_EQ(bar->visibleItems().size(), 3u);
    EXPECT_EQ(bar->visibleItems()[1]->title(), "File");
    Rect file = bar->rectOfItemAtIndex(1);
    EXPECT_GT(file.minX(), bar->rectOfItemAtIndex(0).maxX() - 0.5);
    EXPECT_EQ(bar->indexOfItemAtPoint({ file.midX(), file.midY() }), 1);
    EXPECT_EQ(bar->indexOfItemAtPoint({ 499, 5 }), -1);
}

TEST_F(MenuBarTest, PressOpensTheMenuBelowItsTitleAndASecondPressClosesIt)
{
    clickTitle(1);
    auto file = openMenu();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title(), "File");
    EXPECT_EQ(bar->openIndex(), 1);
    // The menu hangs from the title's bottom-left corner.
    Rect title = bar->convertRectToView(bar->rectOfItemAtIndex(1), nullptr);
    Rect frame = file->menuWindow()->frame();
    EXPECT_NEAR(frame.minX(), window->convertPointToScreen(title.origin).x, 1);
    EXPECT_NEAR(frame.maxY(), window->convertPointToScreen(title.origin).y, 1);

    clickTitle(1);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_FALSE(bar->isTracking());
    EXPECT_EQ(tracking, (std::vector<std::string> { "begin", "end" }));
    for (const auto& entry : *log)
        EXPECT_EQ(entry.find(":down"), std::string::npos) << "presses on the bar are the bar's";
}

TEST_F(MenuBarTest, PressOnAnotherTitleWhileOpenMovesToItsMenu)
{
    clickTitle(1);
    clickTitle(2);
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->title(), "Edit");
    // One session: the switch posts no end and begin in between.
    EXPECT_EQ(tracking, (std::vector<std::string> { "begin" }));
}

TEST_F(MenuBarTest, PointerMovingOverTheBarWhileOpenMovesAcrossMenus)
{
    auto moveTo = [&](long index) {
        Rect r = bar->rectOfItemAtIndex(index);
        Point p = bar->convertPointToView({ r.midX(), r.midY() }, nullptr);
        window->sendEvent(*Event::mouse(EventType::MouseMoved, p, window));
    };
    moveTo(2);
    EXPECT_EQ(openMenu(), nullptr) << "hovering opens nothing while no menu is open";
    clickTitle(0);
    moveTo(2);
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->title(), "Edit");
    moveTo(2);
    EXPECT_EQ(bar->openIndex(), 2);
    EXPECT_EQ(tracking, (std::vector<std::string> { "begin" }));
}

TEST_F(MenuBarTest, F10OpensTheFirstMenuAndArrowsMoveAcrossTheBar)
{
    key(109, "\xEF\x9C\x8D");
    auto app = openMenu();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->title(), "App");
    EXPECT_EQ(app->menuWindow()->highlightedIndex(), 0);
    EXPECT_TRUE(log->empty()) << "F10 goes to the bar, not the view";

    key(124, "\xEF\x9C\x83"); // right
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->title(), "File");
    key(123, "\xEF\x9C\x82"); // left
    key(123, "\xEF\x9C\x82"); // left again wraps to the last menu
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->title(), "Edit");
    key(36, "\r");
    EXPECT_EQ(chosen, (std::vector<std::string> { "Edit" }));
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(tracking, (std::vector<std::string> { "begin", "end" }));
}

TEST_F(MenuBarTest, AltAloneOpensTheFirstMenuButNotAsAModifier)
{
    // Alt held for a click (the brush's erase) opens nothing.
    flags(ModifierFlags::Option);
    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, { 50, 50 }, window));
    window->sendEvent(*Event::mouse(EventType::LeftMouseUp, { 50, 50 }, window));
    flags(0);
    EXPECT_EQ(openMenu(), nullptr);
    // Alt with a key opens nothing either.
    flags(ModifierFlags::Option);
    key(0, "a", ModifierFlags::Option);
    flags(0);
    EXPECT_EQ(openMenu(), nullptr);
    // Alt pressed and released on its own opens the first menu.
    flags(ModifierFlags::Option);
    flags(0);
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->title(), "App");
}

TEST_F(MenuBarTest, EscapeEndsTheSessionAndKeysReachTheWindowAgain)
{
    key(109, "\xEF\x9C\x8D");
    ASSERT_TRUE(openMenu());
    key(53, "\x1b");
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(Application::shared()->keyWindow(), window);
    EXPECT_EQ(tracking, (std::vector<std::string> { "begin", "end" }));
    key(0, "a");
    EXPECT_EQ(*log, (std::vector<std::string> { "content:key a" }));
}

} // namespace
