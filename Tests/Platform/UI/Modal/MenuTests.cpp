#include "../UITestSupport.h"
#include "Modal/Menu.h"
#include "Modal/MenuWindow.h"

#include <set>

using namespace ui;
using namespace uitest;

namespace {

// A document-like target: answers the actions it knows and enables those listed.
class DocumentTarget : public base::Object, public MenuItemTarget {
public:
    bool respondsToMenuAction(const std::string& action) const override { return action != "unknownAction"; }
    void performMenuAction(const std::string& action, MenuItem&) override { performed.push_back(action); }
    bool validateMenuItem(const MenuItem& item) override { return enabled.count(item.action()) > 0; }

    std::set<std::string> enabled;
    std::vector<std::string> performed;
};

// A first responder that handles "copy:" only.
class CopyingView : public View, public MenuItemTarget {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    bool respondsToMenuAction(const std::string& action) const override { return action == "copy:"; }
    void performMenuAction(const std::string& action, MenuItem&) override { performed.push_back(action); }
    std::vector<std::string> performed;
};

class RecordingMenuDelegate : public MenuDelegate {
public:
    void menuNeedsUpdate(Menu& m) override { log.push_back("update " + m.title()); }
    void menuWillOpen(Menu& m) override { log.push_back("open " + m.title()); }
    void menuDidClose(Menu& m) override { log.push_back("close " + m.title()); }
    std::vector<std::string> log;
};

EventPtr commandKey(const std::string& key, uint64_t extra = 0, const WindowPtr& window = nullptr)
{
    return Event::key(EventType::KeyDown, key, key, 1, ModifierFlags::Command | extra, window);
}

EventPtr plainKey(uint16_t keyCode, const std::string& chars, const WindowPtr& window)
{
    return Event::key(EventType::KeyDown, chars, chars, keyCode, 0, window);
}

class MenuTest : public UITest {
protected:
    void TearDown() override
    {
        Menu::setMainMenu(nullptr);
        UITest::TearDown();
    }
};

TEST_F(MenuTest, ValidationAsksTheTargetAndDisablesWhatItRefuses)
{
    auto target = std::make_shared<DocumentTarget>();
    target->enabled = { "save:", "revert:" };
    auto menu = Menu::create("File");
    auto add = [&](const std::string& title, const std::string& action) {
        auto item = menu->addItem(title, action);
        item->setTarget(target);
        return item;
    };
    auto save = add("Save", "save:");
    auto revert = add("Revert", "revert:");
    auto undo = add("Undo", "undo:");             // the target refuses it
    auto unknown = add("Other", "unknownAction"); // the target does not answer it
    auto plain = menu->addItem("No action", "");
    auto closure = menu->addItem("Closure", "");
    closure->onAction = [](MenuItem&) {};
    auto separator = MenuItem::separatorItem();
    menu->addItem(separator);
    auto anchor = menu->addItem("Recent", "");
    anchor->setSubmenu(Menu::create("Recent"));

    undo->setEnabled(true);
    menu->update();

    struct Row {
        MenuItemPtr item;
        bool enabled;
    };
    for (const Row& row : std::vector<Row> { { save, true }, { revert, true }, { undo, false }, { unknown, false },
                                             { plain, false }, { closure, true }, { separator, false }, { anchor, true } })
        EXPECT_EQ(row.item->isEnabled(), row.enabled) << row.item->title();

    // The answer follows the target's state.
    target->enabled = { "undo:" };
    menu->update();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(undo->isEnabled());

    // Without auto-enabling the items keep what they were given.
    menu->setAutoenablesItems(false);
    save->setEnabled(true);
    menu->update();
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(MenuTest, ItemsWithoutTargetFollowTheKeyWindowsResponderChain)
{
    auto window = makeWindow();
    auto view = std::make_shared<CopyingView>(Rect(0, 0, 50, 50));
    window->contentView()->addSubview(view);
    auto menu = Menu::create("Edit");
    auto copy = menu->addItem("Copy", "copy:", "c");

    menu->update();
    EXPECT_FALSE(copy->isEnabled());

    ASSERT_TRUE(window->makeFirstResponder(view));
    menu->update();
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(menu->performKeyEquivalent(*commandKey("c")));
    EXPECT_EQ(view->performed, std::vector<std::string> { "copy:" });
}

TEST_F(MenuTest, KeyEquivalentReachesTheDeepestEnabledMatch)
{
    auto window = makeWindow();
    std::vector<std::string> fired;
    auto target = std::make_shared<DocumentTarget>();
    target->enabled = { "exportSave:" };

    auto mainMenu = Menu::create("Main");
    auto file = Menu::create("File");
    mainMenu->addItem("File", "")->setSubmenu(file);
    auto save = file->addItem("Save", "");
    save->onAction = [&](MenuItem&) { fired.push_back("save"); };
    auto exportMenu = Menu::create("Export");
    file->addItem("Export", "")->setSubmenu(exportMenu);
    auto deep = exportMenu->addItem("Save Copy", "exportSave:", "s");
    deep->setTarget(target);
    save->setKeyEquivalent("s");
    auto saveAs = file->addItem("Save As", "");
    saveAs->setKeyEquivalent("S"); // with Shift
    saveAs->onAction = [&](MenuItem&) { fired.push_back("saveAs"); };
    auto hidden = file->addItem("Hidden", "");
    hidden->setKeyEquivalent("h");
    hidden->setHidden(true);
    hidden->onAction = [&](MenuItem&) { fired.push_back("hidden"); };
    Menu::setMainMenu(mainMenu);

    // Through the window: no view takes it, so the main menu does.
    window->sendEvent(*commandKey("s", 0, window));
    EXPECT_EQ(target->performed, std::vector<std::string> { "exportSave:" });
    EXPECT_TRUE(fired.empty());

    // Once the deep item is refused, the shallower match fires instead.
    target->enabled.clear();
    window->sendEvent(*commandKey("s", 0, window));
    EXPECT_FALSE(deep->isEnabled());
    EXPECT_EQ(fired, std::vector<std::string> { "save" });

    fired.clear();
    window->sendEvent(*commandKey("S", ModifierFlags::Shift, window));
    window->sendEvent(*commandKey("h", 0, window)); // hidden items take no keys
    EXPECT_EQ(fired, std::vector<std::string> { "saveAs" });

    hidden->setAllowsKeyEquivalentWhenHidden(true);
    EXPECT_EQ(mainMenu->itemForKeyEquivalent(*commandKey("h")), hidden);
    EXPECT_EQ(mainMenu->itemForKeyEquivalent(*commandKey("x")), nullptr);
    EXPECT_EQ(mainMenu->itemForKeyEquivalent(*Event::key(EventType::KeyDown, "s", "s", 1, 0)), nullptr);
}

TEST_F(MenuTest, PopUpMenuIsNavigatedWithKeysAndTellsItsDelegate)
{
    auto window = makeWindow();
    auto delegate = std::make_shared<RecordingMenuDelegate>();
    auto menu = Menu::create("Context");
    menu->setDelegate(delegate);
    std::vector<std::string> fired;
    for (const char* title : { "One", "Two", "Three" }) {
        auto item = menu->addItem(title, "");
        item->onAction = [&fired, title](MenuItem&) { fired.push_back(title); };
    }
    menu->itemAtIndex(1)->onAction = nullptr; // "Two" cannot be chosen
    menu->insertItem(MenuItem::separatorItem(), 1);

    menu->popUpMenuPositioningItem(nullptr, { 20, 100 }, window->contentView());
    auto mw = menu->menuWindow();
    ASSERT_TRUE(mw);
    EXPECT_TRUE(mw->isVisible());
    EXPECT_TRUE(mw->isKeyWindow());
    // Top-left corner at the point, on the screen.
    EXPECT_DOUBLE_EQ(mw->frame().minX(), 120);
    EXPECT_DOUBLE_EQ(mw->frame().maxY(), 300);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "update Context", "open Context" }));

    // Down skips the separator and the disabled item.
    mw->sendEvent(*plainKey(125, "", mw));
    mw->sendEvent(*plainKey(125, "", mw));
    EXPECT_EQ(mw->highlightedItem()->title(), "Three");
    mw->sendEvent(*plainKey(36, "\r", mw));
    EXPECT_EQ(fired, std::vector<std::string> { "Three" });
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(mw->isVisible());
    EXPECT_EQ(menu->chosenItem()->title(), "Three");
    EXPECT_EQ(delegate->log.back(), "close Context");
}

TEST_F(MenuTest, PointerChoosesItemsOpensSubmenusAndOutsidePressCloses)
{
    auto window = makeWindow();
    auto menu = Menu::create("Context");
    auto sub = Menu::create("More");
    menu->addItem("First", "")->onAction = [](MenuItem&) {};
    menu->addItem("More", "")->setSubmenu(sub);
    int deepFired = 0;
    sub->addItem("Deep", "")->onAction = [&](MenuItem&) { ++deepFired; };

    menu->popUpMenuPositioningItem(nullptr, { 10, 140 }, window->contentView());
    auto mw = menu->menuWindow();
    ASSERT_TRUE(mw);
    Point anchor = mw->rectOfItemAtIndex(1).center();
    mw->sendEvent(*Event::mouse(EventType::MouseMoved, anchor, mw));
    auto child = mw->childWindow();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->menu(), sub);
    EXPECT_NEAR(child->frame().minX(), mw->frame().maxX() - 2, 0.01);

    Point deep = child->rectOfItemAtIndex(0).center();
    child->sendEvent(*Event::mouse(EventType::MouseMoved, deep, child));
    child->sendEvent(*Event::mouse(EventType::LeftMouseUp, deep, child));
    EXPECT_EQ(deepFired, 1);
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(menu->isOpen());

    // A press in another window closes the menu and goes no further.
    auto log = makeLog();
    auto recorder = std::make_shared<RecordingView>("doc", Rect(0, 0, 200, 150), log);
    window->setContentView(recorder);
    menu->popUpMenuPositioningItem(nullptr, { 10, 140 }, window->contentView());
    ASSERT_TRUE(menu->isOpen());
    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, { 5, 5 }, window));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(log->empty());
}

TEST_F(MenuTest, OpenMenuDrawsItsItems)
{
    auto menu = Menu::create("Context");
    menu->addItem("Alpha", "")->onAction = [](MenuItem&) {};
    menu->addItem(MenuItem::separatorItem());
    menu->addItem("Beta", "", "b")->onAction = [](MenuItem&) {};
    menu->popUpMenuPositioningItem(menu->itemAtIndex(2), { 300, 500 }, nullptr);
    auto mw = menu->menuWindow();
    ASSERT_TRUE(mw);
    // The positioning item sits at the point.
    EXPECT_DOUBLE_EQ(mw->convertPointToScreen({ 0, mw->rectOfItemAtIndex(2).maxY() }).y, 500);
    gfx::Image shot = mw->snapshot();
    ASSERT_FALSE(shot.isEmpty());
    // The highlighted item is filled with the selection colour; the rest is light.
    Rect beta = mw->rectOfItemAtIndex(2);
    int row = static_cast<int>(mw->frame().height() - beta.midY());
    gfx::Color selected = shot.pixel(8, row);
    EXPECT_GT(selected.blue(), selected.red() + 0.3);
    gfx::Color plain = shot.pixel(8, static_cast<int>(mw->frame().height() - mw->rectOfItemAtIndex(0).midY()));
    EXPECT_GT(plain.red(), 0.8);
    EXPECT_EQ(menu->itemAtIndex(2)->keyEquivalentDisplayString(), "Ctrl+B");
}

} // namespace
