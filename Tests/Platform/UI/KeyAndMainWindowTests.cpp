// Which window has the keyboard and which one the menus act on, with several document
// windows, their menus, dialogs and sheets: the window the user works in keeps both.

#include "UITestSupport.h"
#include "Modal/Alert.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "Modal/ModalSession.h"
#include "Modal/SheetPresenter.h"

#include <string>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// Three document-like windows, each with a menu bar over its content, opened A, B, C (so C
// is the front one). The main menu's one item writes down which window was main when it
// was chosen.
class KeyAndMainWindowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        mainMenu = Menu::create("Main");
        auto anchor = mainMenu->addItem("File", "");
        auto file = Menu::create("File");
        file->addItem("Export", "")->onAction = [this](MenuItem&) {
            auto main = Application::shared()->mainWindow();
            chosenIn.push_back(main ? main->title() : "none");
        };
        anchor->setSubmenu(file);
        Menu::setMainMenu(mainMenu);
        for (const char* title : { "A", "B", "C" }) {
            auto window = std::make_shared<Window>(Rect(100, 100, 400, 300));
            window->setTitle(title);
            auto bar = std::make_shared<MenuBar>(Rect(0, 300 - MenuBar::kHeight, 400, MenuBar::kHeight));
            window->contentView()->addSubview(bar);
            window->makeKeyAndOrderFront();
            windows.push_back(window);
            bars.push_back(bar);
        }
    }
    void TearDown() override
    {
        ModalSession::setRunner(nullptr);
        Menu::setMainMenu(nullptr);
        bars.clear();
        windows.clear();
        UITest::TearDown();
    }

    // A press and release on the File title of window i's menu bar.
    void clickFile(size_t i)
    {
        const Rect r = bars[i]->rectOfItemAtIndex(0);
        const Point p = bars[i]->convertPointToView({ r.midX(), r.midY() }, nullptr);
        windows[i]->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, windows[i]));
        windows[i]->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, windows[i]));
    }
    void keyToKeyWindow(uint16_t keyCode, const std::string& chars)
    {
        auto target = Application::shared()->keyWindow();
        ASSERT_TRUE(target);
        target->sendEvent(*Event::key(EventType::KeyDown, chars, chars, keyCode, 0, target));
    }
    std::shared_ptr<MenuWindow> openFileMenu() const
    {
        auto file = mainMenu->itemAtIndex(0)->submenu();
        return file->isOpen() ? std::dynamic_pointer_cast<MenuWindow>(file->menuWindow()) : nullptr;
    }
    std::string keyTitle() const
    {
        auto key = Application::shared()->keyWindow();
        return key ? key->title() : "none";
    }
    std::string mainTitle() const
    {
        auto main = Application::shared()->mainWindow();
        return main ? main->title() : "none";
    }

    MenuPtr mainMenu;
    std::vector<WindowPtr> windows;
    std::vector<std::shared_ptr<MenuBar>> bars;
    std::vector<std::string> chosenIn;
};

// The desktop gives A the focus (which makes it key without bringing it to the front of the
// application's list); its menu closes with Escape; then the desktop gives B the focus and
// B's own menu is used: it acts on B.
TEST_F(KeyAndMainWindowTest, ClosingAMenuKeepsItsWindowKeyAndTheFocusedWindowIsMain)
{
    windows[0]->makeKeyWindow();
    ASSERT_EQ(mainTitle(), "A");
    clickFile(0);
    ASSERT_TRUE(openFileMenu());
    keyToKeyWindow(53, "\x1b");
    EXPECT_FALSE(openFileMenu());
    EXPECT_EQ(keyTitle(), "A") << "closing A's menu handed the keyboard to another window";
    EXPECT_EQ(mainTitle(), "A");

    windows[1]->makeKeyWindow();
    EXPECT_EQ(mainTitle(), "B") << "the window with the keyboard is not the one the menus act on";
    clickFile(1);
    ASSERT_TRUE(openFileMenu());
    keyToKeyWindow(125, "\xEF\x9C\x81"); // Down
    keyToKeyWindow(36, "\r");
    EXPECT_EQ(chosenIn, std::vector<std::string> { "B" });
    EXPECT_EQ(keyTitle(), "B");
}

// Using a window's menu bar makes it the window the menus act on, whichever had the keyboard.
TEST_F(KeyAndMainWindowTest, UsingAWindowsMenuBarMakesItMain)
{
    windows[2]->makeKeyWindow();
    // The press goes through B's menu bar monitor before B's click handling.
    bars[1]->openMenuAtIndex(0, true);
    ASSERT_TRUE(openFileMenu());
    EXPECT_EQ(mainTitle(), "B");
    keyToKeyWindow(36, "\r");
    EXPECT_EQ(chosenIn, std::vector<std::string> { "B" });
    EXPECT_EQ(keyTitle(), "B");
}

TEST_F(KeyAndMainWindowTest, AnotherWindowTakingTheKeyboardClosesAnOpenMenu)
{
    windows[0]->makeKeyWindow();
    clickFile(0);
    ASSERT_TRUE(openFileMenu());
    // The desktop moves the focus to B (Alt+Tab, say).
    windows[1]->makeKeyWindow();
    EXPECT_FALSE(openFileMenu()) << "A's menu stayed open over B";
    EXPECT_EQ(keyTitle(), "B");
    EXPECT_EQ(mainTitle(), "B");
}

// A modal alert belongs to the main window: it shows over it and leaves it key and main.
TEST_F(KeyAndMainWindowTest, AModalAlertBelongsToTheMainWindowAndGivesItTheKeyboardBack)
{
    windows[1]->setFrameOrigin({ 600, 300 });
    windows[1]->makeKeyWindow();
    WindowPtr shown;
    std::string mainWhileShown;
    ModalSession::setRunner([&](const WindowPtr& window, const std::function<bool()>&) {
        shown = window;
        mainWhileShown = mainTitle();
        ModalSession::stopModalWithCode(AlertSecondButtonReturn);
    });
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Do you want to save the changes?");
    alert->addButtonWithTitle("Save");
    alert->addButtonWithTitle("Cancel");
    EXPECT_EQ(alert->runModal(), AlertSecondButtonReturn);
    ASSERT_TRUE(shown);
    EXPECT_EQ(mainWhileShown, "B");
    const Rect b = windows[1]->frame();
    EXPECT_TRUE(b.contains({ shown->frame().midX(), shown->frame().midY() }))
        << "the alert is not over its window: " << shown->frame().x() << "," << shown->frame().y();
    EXPECT_EQ(keyTitle(), "B");
    EXPECT_EQ(mainTitle(), "B");
}

TEST_F(KeyAndMainWindowTest, ASheetStaysOnItsWindowsTopEdgeWhenTheWindowMoves)
{
    auto sheet = std::make_shared<Window>(Rect(0, 0, 200, 100), WindowStyle::Titled);
    SheetPresenter::beginSheet(windows[0], sheet);
    windows[0]->setFrame({ 300, 50, 500, 400 });
    EXPECT_EQ(sheet->frame(), Rect(450, 350, 200, 100));
    EXPECT_EQ(sheet->parentWindow(), windows[0]);
    SheetPresenter::endSheet(sheet, 0);
    EXPECT_EQ(keyTitle(), "A");
}

} // namespace
