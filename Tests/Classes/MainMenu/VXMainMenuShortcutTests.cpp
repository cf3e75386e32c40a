#include "../Main/MainTestSupport.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "RowName.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "NotificationCenter.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"

#include "EventTranslator.h"
#include "Modal/Menu.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuItem.h"
#include "Modal/MenuWindow.h"
#include "Modal/SavePanel.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWindowID = 7;

// Answers every item it is given and remembers the titles of those performed.
class RecordingTarget : public base::Object, public ui::MenuItemTarget {
public:
    bool respondsToMenuAction(const std::string&) const override { return true; }
    void performMenuAction(const std::string&, ui::MenuItem& sender) override { performed.push_back(sender.title()); }
    bool validateMenuItem(const ui::MenuItem&) override { return true; }
    std::vector<std::string> performed;
};

// The editing window of a photo with the application's menu bar, and the display's own
// translation of key presses into the window's key events.
class VXMainMenuShortcutTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        menus = VXMainMenuController::create();
        VXMenu::setMainMenu(menus->mainMenu());
        translator = std::make_unique<display::EventTranslator>([this](uint32_t id) {
            return id == kWindowID ? display::InputTarget { window, 1.0 } : display::InputTarget {};
        });
    }

    void TearDown() override
    {
        translator.reset();
        window.reset();
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        menus.reset();
        MainWindowTest::TearDown();
    }

    std::shared_ptr<VXDocument> openPhoto()
    {
        auto doc = openImage(writePNG(96, 64, "picture.png"));
        if (doc->isClosed())
            return doc;
        window = windowControllerOf(doc)->window();
        // Keys typed into a text field stay there; the canvas's window takes them here.
        window->makeFirstResponder(nullptr);
        finishAnimations();
        return doc;
    }

    // A key press as the display delivers it: the key down (with the text it types when no
    // Ctrl is held), then its key up, each handed to the application; then the run loop's
    // work, unless the next key follows in the same batch of input.
    void press(SDL_Keycode sym, SDL_Scancode scancode, uint16_t modifiers, const std::string& typed = {},
               bool thenIdle = true)
    {
        translator->modifierState = [modifiers] { return modifiers; };
        auto send = [&](const SDL_Event& e) {
            for (const auto& event : translator->translate(e))
                ui::Application::shared()->sendEvent(*event);
        };
        SDL_Event down {};
        down.key.type = SDL_KEYDOWN;
        down.key.windowID = kWindowID;
        down.key.state = SDL_PRESSED;
        down.key.keysym.sym = sym;
        down.key.keysym.scancode = scancode;
        down.key.keysym.mod = modifiers;
        send(down);
        if (!typed.empty() && !(modifiers & KMOD_CTRL)) {
            SDL_Event text {};
            text.text.type = SDL_TEXTINPUT;
            text.text.windowID = kWindowID;
            std::strncpy(text.text.text, typed.c_str(), sizeof text.text.text - 1);
            send(text);
        }
        SDL_Event up = down;
        up.key.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        send(up);
        for (const auto& event : translator->flush())
            ui::Application::shared()->sendEvent(*event);
        if (thenIdle)
            base::RunLoop::main().runUntilIdle();
    }

    // The menu bar the editing window shows.
    std::shared_ptr<ui::MenuBar> menuBar() const
    {
        for (const auto& view : window->contentView()->subviews())
            if (auto found = std::dynamic_pointer_cast<ui::MenuBar>(view))
                return found;
        return nullptr;
    }

    static void eachItem(const ui::MenuPtr& menu, const std::function<void(const ui::MenuItemPtr&)>& visit)
    {
        if (!menu)
            return;
        for (const auto& item : menu->items()) {
            visit(item);
            eachItem(item->submenu(), visit);
        }
    }

    std::shared_ptr<VXMainMenuController> menus;
    ui::WindowPtr window;
    std::unique_ptr<display::EventTranslator> translator;
};

// --- Every shortcut a menu shows, typed as it reads on a US keyboard

struct ShortcutRow {
    int64_t menuTag;
    std::string title;
};

// What a user presses to type a shown key: the key's own symbol and whether Shift is held.
struct KeyPress {
    SDL_Keycode sym;
    bool shift;
    std::string typed;
};

KeyPress keyPressFor(char shown, bool shiftShown)
{
    static const std::pair<char, char> kShiftedOnUS[] = { { '=', '+' }, { '[', '{' }, { ']', '}' }, { ';', ':' } };
    for (const auto& [plain, shifted] : kShiftedOnUS)
        if (shown == shifted)
            return { plain, true, std::string(1, shifted) };
    if (std::isupper(static_cast<unsigned char>(shown)))
        return { std::tolower(static_cast<unsigned char>(shown)), true, std::string(1, shown) };
    char typed = shown;
    if (shiftShown)
        for (const auto& [plain, shifted] : kShiftedOnUS)
            if (shown == plain)
                typed = shifted;
    if (shiftShown && std::isalpha(static_cast<unsigned char>(shown)))
        typed = static_cast<char>(std::toupper(static_cast<unsigned char>(shown)));
    return { shown, shiftShown, std::string(1, typed) };
}

// The position of the key on a US keyboard.
SDL_Scancode scancodeFor(SDL_Keycode sym)
{
    if (sym >= 'a' && sym <= 'z')
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (sym - 'a'));
    switch (sym) {
    case '0': return SDL_SCANCODE_0;
    case '1': return SDL_SCANCODE_1;
    case '=': return SDL_SCANCODE_EQUALS;
    case '-': return SDL_SCANCODE_MINUS;
    case '[': return SDL_SCANCODE_LEFTBRACKET;
    case ']': return SDL_SCANCODE_RIGHTBRACKET;
    case ';': return SDL_SCANCODE_SEMICOLON;
    case SDLK_KP_PLUS: return SDL_SCANCODE_KP_PLUS;
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

class VXMainMenuShortcutTableTest : public VXMainMenuShortcutTest, public ::testing::WithParamInterface<ShortcutRow> { };

TEST_P(VXMainMenuShortcutTableTest, TypingTheShownKeysPerformsTheItem)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto menu = menus->submenuWithTag(GetParam().menuTag);
    ASSERT_TRUE(menu);
    ui::MenuItemPtr shown;
    for (const auto& item : menu->items())
        if (!item->isHidden() && item->title() == GetParam().title)
            shown = item;
    ASSERT_TRUE(shown) << GetParam().title;
    ASSERT_EQ(shown->keyEquivalent().size(), 1u);

    // Every item answers to a recorder, so the menu's own choice is seen whatever the mode.
    auto recorder = std::make_shared<RecordingTarget>();
    eachItem(menus->mainMenu(), [&](const ui::MenuItemPtr& item) { item->setTarget(recorder); });

    const uint64_t mask = shown->keyEquivalentModifierMask();
    const KeyPress key = keyPressFor(shown->keyEquivalent()[0], mask & ui::ModifierFlags::Shift);
    uint16_t modifiers = 0;
    if (mask & ui::ModifierFlags::Command)
        modifiers |= KMOD_LCTRL;
    if (mask & ui::ModifierFlags::Option)
        modifiers |= KMOD_LALT;
    if (key.shift)
        modifiers |= KMOD_LSHIFT;
    press(key.sym, scancodeFor(key.sym), modifiers, key.typed);
    EXPECT_EQ(recorder->performed, (std::vector<std::string> { GetParam().title }))
        << shown->keyEquivalentDisplayString();
}

const std::vector<ShortcutRow>& shortcutRows()
{
    using C = VXMainMenuController;
    static const std::vector<ShortcutRow> rows {
        { C::kApplicationMenuTag, "Quit Solvane" },
        { C::kFileMenuTag, "Open..." },
        { C::kFileMenuTag, "Close" },
        { C::kFileMenuTag, "Save" },
        { C::kFileMenuTag, "Save As..." },
        { C::kFileMenuTag, "Batch Processing..." },
        { C::kFileMenuTag, "Print..." },
        { C::kEditMenuTag, "Undo" },
        { C::kEditMenuTag, "Redo" },
        { C::kToolsMenuTag, "Increase Brush Size" },
        { C::kToolsMenuTag, "Decrease Brush Size" },
        { C::kToolsMenuTag, "Increase Brush Softness" },
        { C::kToolsMenuTag, "Decrease Brush Softness" },
        { C::kToolsMenuTag, "Rotate Left" },
        { C::kToolsMenuTag, "Rotate Right" },
        { C::kViewMenuTag, "Zoom In" },
        { C::kViewMenuTag, "Zoom Out" },
        { C::kViewMenuTag, "Original Size" },
        { C::kViewMenuTag, "Fit to Screen" },
        { C::kViewMenuTag, "Compare" },
        { C::kViewMenuTag, "Show Clipping" },
        { C::kViewMenuTag, "Show Image Info" },
        { C::kViewMenuTag, "Full Screen Preview" },
    };
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Menus, VXMainMenuShortcutTableTest, ::testing::ValuesIn(shortcutRows()),
                         [](const auto& info) { return solvane_test::rowName(info.param.title); });

// Items made afresh each time their menu opens, whose shown key CtrlIInvertsTheMaskOfTheActiveLayer
// types: the layer's mask commands in the Layers menu's Current Layer submenu and in the Mask menu.
const std::vector<ShortcutRow>& rebuiltItemRows()
{
    using C = VXMainMenuController;
    static const std::vector<ShortcutRow> rows { { C::kLayersMenuTag, "Invert Mask" }, { C::kMaskMenuTag, "Invert Mask" } };
    return rows;
}

TEST_F(VXMainMenuShortcutTest, CtrlIInvertsTheMaskOfTheActiveLayer)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto layer = doc->imageProcessor()->activeLayer();
    ASSERT_TRUE(layer && layer->mask());
    layer->mask()->fillMask();
    base::RunLoop::main().runUntilIdle();
    for (auto mode : { kVXModeMain, kVXModeBrush }) {
        SCOPED_TRACE(mode);
        doc->appState()->setCurrentMode(mode);
        const bool inverted = layer->mask()->inverted();
        press('i', SDL_SCANCODE_I, KMOD_LCTRL);
        EXPECT_NE(layer->mask()->inverted(), inverted) << "inverted twice or not at all";
    }
}

// Every menu as the user sees it in an editing window: opened from the window's menu bar,
// so each is filled as it opens and the File menu holds the top bar's Export and Share. No
// item shows a key that no row above types and sees performed.
TEST_F(VXMainMenuShortcutTest, TheTableCoversEveryShortcutTheMenusShow)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto bar = menuBar();
    ASSERT_TRUE(bar) << "the document window shows the menu bar";
    std::vector<std::string> missing;
    const auto titles = bar->visibleItems();
    for (size_t i = 0; i < titles.size(); ++i) {
        bar->openMenuAtIndex(long(i), false);
        base::RunLoop::main().runUntilIdle();
        eachItem(titles[i]->submenu(), [&](const ui::MenuItemPtr& item) {
            if (item->isHidden() || item->keyEquivalent().empty())
                return;
            bool listed = false;
            for (const auto& row : shortcutRows())
                listed = listed || (row.menuTag == titles[i]->tag() && row.title == item->title());
            for (const auto& row : rebuiltItemRows())
                listed = listed || (row.menuTag == titles[i]->tag() && row.title == item->title());
            if (!listed)
                missing.push_back(titles[i]->title() + " > " + item->title() + " " + item->keyEquivalentDisplayString());
        });
        bar->closeMenu();
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
    ASSERT_TRUE(file && file->itemWithTag(211)) << "the File menu was not seen with the top bar's items";
}

// --- File > Export with the top bar's items in the File menu

// Chosen with a click in the menu the user opened from the window's menu bar, Export opens
// the export panel; it shows no key, for Ctrl+E chooses the Erase tool, which it still does.
TEST_F(VXMainMenuShortcutTest, FileExportFromTheMenuBarOpensTheExportPanel)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto bar = menuBar();
    ASSERT_TRUE(bar) << "the document window shows the menu bar";
    int panels = 0;
    ui::SavePanel::setTestResponder([&](const ui::SavePanel&) {
        ++panels;
        return std::vector<std::string> {};
    });

    auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
    long fileIndex = -1;
    const auto titles = bar->visibleItems();
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i]->submenu() == file)
            fileIndex = long(i);
    ASSERT_GE(fileIndex, 0);
    const ui::Rect title = bar->rectOfItemAtIndex(fileIndex);
    const ui::Point inTitle = bar->convertPointToView({ title.midX(), title.midY() }, nullptr);
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, inTitle, window));
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, inTitle, window));
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(file->isOpen());
    auto exportItem = file->itemWithTag(210);
    ASSERT_TRUE(exportItem);
    ASSERT_TRUE(file->itemWithTag(211)) << "the top bar's Share item";
    EXPECT_TRUE(exportItem->isEnabled());
    EXPECT_TRUE(exportItem->keyEquivalent().empty()) << exportItem->keyEquivalentDisplayString();

    auto menuWindow = file->menuWindow();
    ASSERT_TRUE(menuWindow);
    const ui::Rect row = menuWindow->rectOfItemAtIndex(int(file->indexOfItemWithTag(210)));
    const ui::Point p { row.midX(), row.midY() };
    menuWindow->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, menuWindow));
    menuWindow->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, menuWindow));
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(panels, 1) << "File > Export did not open the export panel";
    ui::SavePanel::setTestResponder(nullptr);

    press('e', SDL_SCANCODE_E, KMOD_LCTRL);
    EXPECT_TRUE(waitForAnimated([&] { return doc->appState()->currentMode() == kVXModeErase; }));
    EXPECT_EQ(panels, 1);
}

// --- Zoom in, end to end

TEST_F(VXMainMenuShortcutTest, CtrlPlusZoomsTheCanvasInFromEveryPlusKey)
{
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto canvas = std::dynamic_pointer_cast<VXPreviewViewController>(mainViewOf(doc)->previewHandler());
    ASSERT_TRUE(canvas && canvas->imageView());
    struct Way {
        const char* name;
        SDL_Keycode sym;
        uint16_t modifiers;
    };
    const Way ways[] = { { "Ctrl+Shift+= (the + key)", SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT },
                         { "Ctrl+=", SDLK_EQUALS, KMOD_LCTRL },
                         { "Ctrl+keypad +", SDLK_KP_PLUS, KMOD_LCTRL } };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto state = doc->appState();
        ASSERT_TRUE(state->zoomInAvailable());
        const double before = canvas->imageView()->imageScale();
        press(way.sym, scancodeFor(way.sym), way.modifiers);
        finishAnimations();
        EXPECT_GT(canvas->imageView()->imageScale(), before * 1.01);
    }
}

// --- Undo and redo keys that come faster than steps are restored

enum class Key { Undo, Redo, Rotate };

struct UndoRunRow {
    const char* name;
    std::vector<Key> keys; // pressed in one batch of input, the loop's work after the last
    int level;             // the level reached, from level 4 of 5
    int levels;            // how many the history then holds
    int restores;          // states put back on the picture (each with its progress sheet)
};

class VXUndoRunTest : public VXMainMenuShortcutTest, public ::testing::WithParamInterface<UndoRunRow> {};

// Each press counts as one step, in the order given (an edit among them acts on the state
// the presses before it reached), but the picture is restored once for a run of presses,
// with one progress sheet, not once per press.
TEST_P(VXUndoRunTest, EachPressIsAStepAndARunRestoresThePictureOnce)
{
    const UndoRunRow& row = GetParam();
    auto doc = openPhoto();
    ASSERT_FALSE(doc->isClosed());
    auto history = doc->historyManager();
    for (int i = 0; i < 4; ++i)
        press(']', SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL); // Rotate Right, one step each
    ASSERT_EQ(history->levelsOfHistory(), 5);
    ASSERT_EQ(history->currentLevelOfHistory(), 4);

    int restores = 0, sheets = 0;
    auto& center = base::NotificationCenter::defaultCenter();
    auto restoring = center.addObserver(kVXImageProcessorHardStateStartChangeNotification, doc->imageProcessor(),
                                        [&](const base::Notification&) { ++restores; });
    auto sheet = center.addObserver(VXProgressStartProgressForWindow, nullptr, [&](const base::Notification&) { ++sheets; });
    for (Key key : row.keys) {
        if (key == Key::Rotate)
            press(']', SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL, {}, false);
        else
            press('z', SDL_SCANCODE_Z, key == Key::Undo ? KMOD_LCTRL : KMOD_LCTRL | KMOD_LSHIFT, {}, false);
    }
    base::RunLoop::main().runUntilIdle();
    center.removeObserver(restoring);
    center.removeObserver(sheet);

    EXPECT_EQ(history->currentLevelOfHistory(), row.level);
    EXPECT_EQ(history->levelsOfHistory(), row.levels);
    EXPECT_EQ(restores, row.restores);
    EXPECT_EQ(sheets, row.restores);
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    // The picture is the one of the level reached: one more undo shows the level before it.
    if (row.level > 0) {
        const int orientation = doc->imageProcessor()->orientation();
        press('z', SDL_SCANCODE_Z, KMOD_LCTRL);
        EXPECT_EQ(history->currentLevelOfHistory(), row.level - 1);
        EXPECT_NE(doc->imageProcessor()->orientation(), orientation);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, VXUndoRunTest,
                         ::testing::Values(UndoRunRow { "ThreeUndos", { Key::Undo, Key::Undo, Key::Undo }, 1, 5, 1 },
                                           UndoRunRow { "MoreUndosThanSteps", std::vector<Key>(7, Key::Undo), 0, 5, 1 },
                                           UndoRunRow { "UndosThenARedo", { Key::Undo, Key::Undo, Key::Redo }, 3, 5, 1 },
                                           UndoRunRow { "UndoThenRedoBackToTheStep", { Key::Undo, Key::Redo }, 4, 5, 0 },
                                           UndoRunRow { "AnEditBetweenUndos", { Key::Undo, Key::Undo, Key::Rotate, Key::Undo }, 2, 4, 2 }),
                         [](const ::testing::TestParamInfo<UndoRunRow>& info) { return std::string(info.param.name); });

} // namespace
