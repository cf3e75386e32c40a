#include "../Main/MainTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "RowName.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Services/VXUnicodeService.h"

#include "Controls/TextField.h"
#include "Common/QWCommon.h"
#include "Modal/Menu.h"
#include "VXIPEffectsProvider.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "ToolTip.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

// Document windows as the application makes them, with the menu bar and its controller.
class VXMainMenuTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        makeController();
    }

    void TearDown() override
    {
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        VXMainMenuController::setBackgroundMenuMaker({});
        VXKeyEventService::setBatchProcessingHandler({});
        menus.reset();
        MainWindowTest::TearDown();
    }

    // A new controller (it reads the plug-in mode when it wakes).
    void makeController()
    {
        menus = VXMainMenuController::create();
        VXMenu::setMainMenu(menus->mainMenu());
    }

    // Opens and closes the top-level menu with the tag, as the menu bar does; answers it.
    ui::MenuPtr openMenu(int64_t tag)
    {
        auto menu = menus->submenuWithTag(tag);
        EXPECT_TRUE(menu) << tag;
        if (!menu)
            return nullptr;
        menu->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
        EXPECT_TRUE(menu->isOpen());
        menu->cancelTracking();
        return menu;
    }

    static ui::MenuItemPtr itemWithAction(const ui::MenuPtr& menu, const std::string& action)
    {
        for (const auto& item : menu->items())
            if (item->action() == action)
                return item;
        return nullptr;
    }

    // The enabled items of every menu whose validation is the controller's own (not the
    // document's or the document controller's), by action.
    std::multiset<std::string> enabledOwnItems()
    {
        static const std::set<std::string> foreign { "openDocument:",  "openRecentDocument:", "terminate:",
                                                     "showInFinder:", "performClose:",       "saveDocument:",
                                                     "saveDocumentAs:", "export:",           "printDocument:" };
        std::multiset<std::string> enabled;
        for (const auto& top : menus->mainMenu()->items()) {
            auto menu = openMenu(top->tag());
            for (const auto& item : menu->items())
                if (item->isEnabled() && item->target() == std::static_pointer_cast<base::Object>(menus)
                    && !foreign.count(item->action()) && !item->hasSubmenu())
                    enabled.insert(item->action());
        }
        return enabled;
    }

    std::shared_ptr<VXMainMenuController> menus;
};

TEST_F(VXMainMenuTest, WelcomeScreenEnablesOnlyTheRestrictedItems)
{
    auto doc = makeWelcomeDocument();
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeWelcomeScreen);
    const std::multiset<std::string> expected { "onAbout:", "installPlugins:",
                                                "batchProcessingAction:", "addCustomPresetAction:", "onUserGuide:",
                                                "onVideoTutorials:",      "onVeltrixBlog:",         "vaMenuItemPressed:",
                                                "vaMenuItemPressed:",     "vaMenuItemPressed:",     "vaMenuItemPressed:",
                                                "vaMenuItemPressed:",     "vaMenuItemPressed:" };
    EXPECT_EQ(enabledOwnItems(), expected);
}

TEST_F(VXMainMenuTest, ProgressSheetRestrictsTheMenusOfAnOpenImage)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    doc->appState()->currentWindow()->makeFirstResponder(nullptr);
    auto view = [&] { return itemWithAction(openMenu(VXMainMenuController::kViewMenuTag), "onFitToScreen:"); };
    auto file = [&] { return itemWithAction(openMenu(VXMainMenuController::kFileMenuTag), "batchProcessingAction:"); };
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_TRUE(file()->isEnabled());
    auto window = doc->appState()->currentWindow();
    VXProgress::beginProgressForWindow(window, "Working...");
    EXPECT_FALSE(view()->isEnabled());
    EXPECT_FALSE(file()->isEnabled());
    VXProgress::endProgressForWindow(window);
    EXPECT_TRUE(view()->isEnabled());
}

TEST_F(VXMainMenuTest, UndoAndRedoTitlesFollowTheHistory)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    doc->appState()->currentWindow()->makeFirstResponder(nullptr);
    auto history = doc->historyManager();
    auto edit = [&] { return openMenu(VXMainMenuController::kEditMenuTag); };
    auto undo = itemWithAction(edit(), "undo:");
    auto redo = itemWithAction(edit(), "redo:");
    ASSERT_TRUE(undo && redo);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->title(), "Undo");

    history->registerHistoryWithActionName("Exposure");
    doc->imageProcessor()->layers().front()->setAmount(0.5);
    base::RunLoop::main().runUntilIdle();
    edit();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->title(), "Undo Exposure");
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->title(), "Redo");

    ASSERT_TRUE(history->undo());
    edit();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->title(), "Undo");
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->title(), "Redo Exposure");
}

TEST_F(VXMainMenuTest, UndoItemSendsItsKeyToTheShortcutDispatcher)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    // Keys typed into a text field stay there; the canvas's window takes them here.
    doc->appState()->currentWindow()->makeFirstResponder(nullptr);
    auto history = doc->historyManager();
    doc->imageProcessor()->layers().front()->setAmount(0.5);
    base::RunLoop::main().runUntilIdle();
    const int level = history->currentLevelOfHistory();
    auto undo = itemWithAction(openMenu(VXMainMenuController::kEditMenuTag), "undo:");
    ASSERT_TRUE(undo->isEnabled());
    ASSERT_TRUE(undo->performAction());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history->currentLevelOfHistory(), level - 1);
}

TEST_F(VXMainMenuTest, PlainKeyItemsLeaveTypingToATextField)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto window = doc->appState()->currentWindow();
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 10, 120, 22));
    window->contentView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    const bool info = doc->appState()->imageInfoAvailable();
    auto typed = ui::Event::key(ui::EventType::KeyDown, "i", "i", 34, 0, window);
    EXPECT_FALSE(menus->mainMenu()->performKeyEquivalent(*typed)) << "the key is the text field's";
    EXPECT_EQ(doc->appState()->imageInfoAvailable(), info);
    auto imageInfo = itemWithAction(openMenu(VXMainMenuController::kViewMenuTag), "showAdditionalImageInfo:");
    EXPECT_FALSE(imageInfo->isEnabled());

    window->makeFirstResponder(nullptr);
    imageInfo = itemWithAction(openMenu(VXMainMenuController::kViewMenuTag), "showAdditionalImageInfo:");
    EXPECT_TRUE(imageInfo->isEnabled());
}

TEST_F(VXMainMenuTest, MaskMenuOpenedTwiceKeepsItsFixedItemsOnce)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto active = doc->imageProcessor()->activeLayer();
    ASSERT_TRUE(active);
    openMenu(VXMainMenuController::kMaskMenuTag);
    auto menu = openMenu(VXMainMenuController::kMaskMenuTag);
    const auto& items = menu->items();
    ASSERT_EQ(items.size(), 14u + 1u + 3u);
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(items[i]->representedObject(), std::static_pointer_cast<base::Object>(active)) << i;
    EXPECT_EQ(items[13]->action(), "deleteMask:");
    EXPECT_TRUE(items[14]->isSeparatorItem());
    for (size_t i = 15; i < items.size(); ++i)
        EXPECT_GT(items[i]->tag(), VXMainMenuController::kLastRebuiltMaskItemTag);
}

TEST_F(VXMainMenuTest, ClosingTheDocumentDropsTheLayersTheMenusHold)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    std::weak_ptr<VXImageLayerProtocol> layer = doc->imageProcessor()->activeLayer();
    auto mask = openMenu(VXMainMenuController::kMaskMenuTag);
    ASSERT_EQ(mask->itemAtIndex(0)->representedObject(), layer.lock());
    doc->close();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(mask->itemAtIndex(0)->representedObject(), nullptr);
}

// Closing the document itself, whether or not a window closes with it, drops the layers
// the menus hold and stops the processor's update checks.
TEST_F(VXMainMenuTest, ClosingTheDocumentWithoutItsWindowStillLetsGoOfItsLayers)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto processor = std::dynamic_pointer_cast<VXKavoProcessor>(doc->imageProcessor());
    ASSERT_TRUE(processor);
    EXPECT_TRUE(processor->isCheckingNeedUpdateStatus());
    std::weak_ptr<VXImageLayerProtocol> layer = processor->activeLayer();
    auto mask = openMenu(VXMainMenuController::kMaskMenuTag);
    ASSERT_EQ(mask->itemAtIndex(0)->representedObject(), layer.lock());
    // The window stays (as a window handed to another document would): no window closes.
    auto controllerOfWindow = doc->windowControllers().front();
    doc->removeWindowController(controllerOfWindow);
    doc->close();
    EXPECT_EQ(mask->itemAtIndex(0)->representedObject(), nullptr);
    EXPECT_FALSE(processor->isCheckingNeedUpdateStatus());
    controllerOfWindow->close();
    base::RunLoop::main().runUntilIdle();
}

TEST_F(VXMainMenuTest, BackgroundSubmenuIsInsertedOnceBeforeItsAnchor)
{
    int made = 0;
    VXMainMenuController::setBackgroundMenuMaker([&](const std::shared_ptr<VXPreviewProtocol>& preview, int64_t) {
        ++made;
        EXPECT_TRUE(preview);
        auto colours = ui::Menu::create("Background");
        colours->addItem("Dark", "");
        colours->addItem("Light", "");
        return colours;
    });
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    windowControllerOf(doc)->window()->makeKeyAndOrderFront();
    openMenu(VXMainMenuController::kViewMenuTag);
    auto view = openMenu(VXMainMenuController::kViewMenuTag);
    EXPECT_EQ(made, 2);
    int backgrounds = 0, separators = 0;
    for (const auto& item : view->items()) {
        backgrounds += item->tag() == VXMainMenuController::kBackgroundItemTag;
        separators += item->tag() == VXMainMenuController::kBackgroundSeparatorTag;
    }
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(separators, 1);
    const long anchor = view->indexOfItemWithTag(VXMainMenuController::kBackgroundAnchorTag);
    EXPECT_EQ(view->indexOfItemWithTag(VXMainMenuController::kBackgroundItemTag), anchor - 2);
    EXPECT_EQ(view->indexOfItemWithTag(VXMainMenuController::kBackgroundSeparatorTag), anchor - 3);
    auto background = view->itemWithTag(VXMainMenuController::kBackgroundItemTag);
    ASSERT_TRUE(background->submenu());
    EXPECT_EQ(background->submenu()->numberOfItems(), 2u);

    // On the welcome screen it goes.
    doc->appState()->setCurrentMode(kVXModeWelcomeScreen);
    view = openMenu(VXMainMenuController::kViewMenuTag);
    EXPECT_EQ(view->itemWithTag(VXMainMenuController::kBackgroundItemTag), nullptr);
    EXPECT_EQ(view->itemWithTag(VXMainMenuController::kBackgroundSeparatorTag), nullptr);
}

TEST_F(VXMainMenuTest, ToolItemsFollowTheModeAndTheCheckedOneStartsNoTransit)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto state = doc->appState();
    auto tools = openMenu(VXMainMenuController::kToolsMenuTag);
    auto main = tools->itemWithTag(602);
    auto brush = tools->itemWithTag(601);
    EXPECT_EQ(main->state(), ui::ControlState::On);
    EXPECT_EQ(brush->state(), ui::ControlState::Off);
    const auto transits = state->transitCount();
    main->performAction();
    EXPECT_EQ(state->transitCount(), transits);
    brush->performAction();
    ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeBrush; }));
    tools = openMenu(VXMainMenuController::kToolsMenuTag);
    EXPECT_EQ(tools->itemWithTag(601)->state(), ui::ControlState::On);
}

// With the most layers a photo can have, the Layers menu's items that add a layer are
// disabled and, when the pointer rests on one, say why; with room again the tip is gone.
TEST_F(VXMainMenuTest, ItemsThatAddALayerTellTheLayerLimit)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    while (processor->canAddNewLayers())
        ASSERT_TRUE(processor->createLayerAtIndex(processor->layers().size()));
    ASSERT_EQ(processor->layers().size(), VXKavoProcessor::kMaximumLayers);

    auto layers = menus->submenuWithTag(VXMainMenuController::kLayersMenuTag);
    ASSERT_TRUE(layers);
    layers->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
    auto shown = layers->menuWindow();
    ASSERT_TRUE(shown);
    auto tipOver = [&](const std::string& action) -> std::string {
        for (size_t i = 0; i < layers->numberOfItems(); ++i)
            if (layers->itemAtIndex(i)->action() == action) {
                EXPECT_FALSE(layers->itemAtIndex(i)->isEnabled()) << action;
                const ui::Rect r = shown->rectOfItemAtIndex(static_cast<int>(i));
                shown->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, { r.midX(), r.midY() }, shown));
                base::RunLoop::main().runUntilIdle();
                clock->advance(ui::ToolTip::kDelay + 0.1);
                base::RunLoop::main().runUntilIdle();
                return ui::ToolTip::shownText();
            }
        ADD_FAILURE() << "no item " << action;
        return {};
    };
    for (const char* action : { "addAdjustmentLayerAction:", "addCustomTextureAction:", "menuItemMergeToStampedLayerPressed:" })
        EXPECT_EQ(tipOver(action), "A photo can have at most 10 layers.") << action;
    layers->cancelTracking();
    ui::ToolTip::hide();

    processor->removeLayer(processor->layers().back());
    layers->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
    layers->cancelTracking();
    for (size_t i = 0; i < layers->numberOfItems(); ++i)
        EXPECT_EQ(layers->itemAtIndex(i)->toolTip(), "") << layers->itemAtIndex(i)->action();
}

TEST_F(VXMainMenuTest, CurrentLayerSubmenuFollowsTheActiveLayer)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    auto currentLayer = [&] {
        auto item = openMenu(VXMainMenuController::kLayersMenuTag)->itemWithTag(VXMainMenuController::kCurrentLayerItemTag);
        return item ? item->submenu() : nullptr;
    };
    auto first = currentLayer();
    ASSERT_TRUE(first && first->numberOfItems() > 1);
    EXPECT_EQ(first->itemAtIndex(0)->representedObject(), std::static_pointer_cast<base::Object>(processor->activeLayer()));
    EXPECT_EQ(currentLayer(), first) << "kept while it shows the active layer";
    auto mapping = [&](const ui::MenuPtr& menu) { return menu->itemWithTag(VXMainMenuController::kImageMappingItemTag); };
    processor->activeLayer()->setIsAdjustmentLayer(false);
    ASSERT_TRUE(mapping(currentLayer()));
    EXPECT_TRUE(mapping(currentLayer())->isEnabled());
    processor->activeLayer()->setIsAdjustmentLayer(true);
    EXPECT_FALSE(mapping(currentLayer())->isEnabled());

    auto added = processor->createLayer();
    processor->setActiveLayer(added);
    base::RunLoop::main().runUntilIdle();
    auto second = currentLayer();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->itemAtIndex(0)->representedObject(), std::static_pointer_cast<base::Object>(added));
}

// --- Direct actions

struct DirectActionRow {
    std::string action;
    int64_t tag;
    // What the action must have changed, judged from the state before and after.
    std::function<bool(VXDocument& doc, const std::map<std::string, double>& before)> changed;
};

std::map<std::string, double> documentState(VXDocument& doc)
{
    auto state = doc.appState();
    auto processor = doc.imageProcessor();
    return { { "orientation", processor->orientation() },
             { "histogram", state->histogramVisible() },
             { "layers", state->layersVisible() },
             { "adjusters", state->adjustersVisible() },
             { "presets", state->presetsVisible() },
             { "filters", static_cast<double>(processor->activeLayer()->subLayers().size()) } };
}

class VXMainMenuDirectActionTest : public VXMainMenuTest, public ::testing::WithParamInterface<DirectActionRow> { };

TEST_P(VXMainMenuDirectActionTest, ChangesTheDocument)
{
    std::vector<std::string> links;
    QWCommon::setLinkOpener([&](const std::string& url) { links.push_back(url); });
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    base::RunLoop::main().runUntilIdle();
    const auto before = documentState(*doc);

    auto item = ui::MenuItem::create(GetParam().action, GetParam().action);
    item->setTag(GetParam().tag);
    item->setTarget(menus);
    ASSERT_TRUE(item->performAction());
    base::RunLoop::main().runUntilIdle();
    QWCommon::setLinkOpener({});
    if (GetParam().action == "vaMenuItemPressed:" || GetParam().action == "onUserGuide:") {
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].rfind("https://", 0), 0u);
        EXPECT_NE(links[0].find("utm_source=Solvane"), std::string::npos);
        return;
    }
    EXPECT_TRUE(GetParam().changed(*doc, before)) << GetParam().action;
}

bool flipped(VXDocument& doc, const std::map<std::string, double>& before, int expected)
{
    return doc.imageProcessor()->orientation() == expected && before.at("orientation") == 1;
}

bool toggled(VXDocument& doc, const std::map<std::string, double>& before, const char* key)
{
    return documentState(doc).at(key) != before.at(key);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, VXMainMenuDirectActionTest,
    ::testing::Values(
        DirectActionRow { "flipHorizontalItemClick:", 0, [](auto& d, auto& b) { return flipped(d, b, 2); } },
        DirectActionRow { "flipVerticalItemClick:", 0, [](auto& d, auto& b) { return flipped(d, b, 4); } },
        DirectActionRow { "onShowOrHideHisto:", 0, [](auto& d, auto& b) { return toggled(d, b, "histogram"); } },
        DirectActionRow { "onShowOrHideLayers:", 0, [](auto& d, auto& b) { return toggled(d, b, "layers"); } },
        DirectActionRow { "showOrHideLeftToolbar:", 0, [](auto& d, auto& b) { return toggled(d, b, "adjusters"); } },
        DirectActionRow { "showOrHidePresets:", 0, [](auto& d, auto& b) { return toggled(d, b, "presets"); } },
        DirectActionRow { "showOrHideAllToolbars:", 0,
                          [](auto& d, auto& b) {
                              // Both shown: both hide.
                              auto after = documentState(d);
                              return b.at("adjusters") == 1 && b.at("presets") == 1 && after.at("adjusters") == 0
                                  && after.at("presets") == 0;
                          } },
        DirectActionRow { "deleteAllFilters:", 0,
                          [](auto& d, auto& b) { return b.at("filters") == 1 && documentState(d).at("filters") == 0; } },
        DirectActionRow { "onUserGuide:", 0, nullptr },
        DirectActionRow { "vaMenuItemPressed:", 1204, nullptr }),
    [](const auto& info) { return solvane_test::rowName(info.param.action, info.param.tag); });

// --- Plug-in mode

struct HostRow {
    std::string name;
    std::vector<std::string> arguments;
    bool pluginMode;
    bool photoshop;
};

class VXMainMenuHostTest : public VXMainMenuTest, public ::testing::WithParamInterface<HostRow> { };

TEST_P(VXMainMenuHostTest, TrimsTheMenusForTheHost)
{
    VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(GetParam().arguments));
    makeController();
    makeWelcomeDocument();

    auto file = openMenu(VXMainMenuController::kFileMenuTag);
    if (GetParam().pluginMode) {
        ASSERT_EQ(file->numberOfItems(), 2u);
        EXPECT_EQ(file->itemAtIndex(0)->title(), "Save");
        EXPECT_EQ(file->itemAtIndex(0)->keyEquivalent(), "s");
        EXPECT_EQ(file->itemAtIndex(0)->keyEquivalentModifierMask(), ui::ModifierFlags::Command);
        EXPECT_EQ(file->itemAtIndex(1)->action(), "performClose:");
    } else {
        EXPECT_GT(file->numberOfItems(), 2u);
    }
    auto tools = openMenu(VXMainMenuController::kToolsMenuTag);
    EXPECT_EQ(tools->itemWithTag(607) == nullptr, GetParam().photoshop);
    auto help = openMenu(VXMainMenuController::kHelpMenuTag);
    std::set<int64_t> tags;
    for (const auto& item : help->items())
        tags.insert(item->tag());
    if (GetParam().photoshop)
        EXPECT_EQ(tags, (std::set<int64_t> { 930, 940 }));
    else
        EXPECT_EQ(tags.size(), 5u);
    auto application = openMenu(VXMainMenuController::kApplicationMenuTag);
    EXPECT_EQ(itemWithAction(application, "installPlugins:") == nullptr, GetParam().pluginMode);
    // The one window of a plug-in run is never a tab: no tab commands.
    EXPECT_EQ(menus->submenuWithTag(VXMainMenuController::kWindowMenuTag) == nullptr, GetParam().pluginMode);
    auto tabBar = itemWithAction(openMenu(VXMainMenuController::kViewMenuTag), "toggleTabBar:");
    ASSERT_TRUE(tabBar);
    EXPECT_EQ(tabBar->isHidden(), GetParam().pluginMode);
    // What the trimming took away leaves no separator at an end or beside another.
    for (int64_t tag : { VXMainMenuController::kApplicationMenuTag, VXMainMenuController::kViewMenuTag }) {
        std::string shown;
        for (const auto& item : openMenu(tag)->items())
            if (!item->isHidden())
                shown += item->isSeparatorItem() ? "-" : "i";
        ASSERT_FALSE(shown.empty()) << tag;
        EXPECT_NE(shown.front(), '-') << "menu " << tag << " starts with a separator: " << shown;
        EXPECT_NE(shown.back(), '-') << "menu " << tag << " ends with a separator: " << shown;
        EXPECT_EQ(shown.find("--"), std::string::npos) << "menu " << tag << " has two separators together: " << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, VXMainMenuHostTest,
    ::testing::Values(HostRow { "standalone", {}, false, false },
                      HostRow { "photoshop", { "-VXPhotoshopPluginOwner", "-VXPluginMode" }, true, true },
                      HostRow { "elements", { "-VXElementsPluginOwner", "-VXPluginMode" }, true, true },
                      HostRow { "lightroom", { "-VXLightroomPluginOwner", "-VXPluginMode" }, true, false }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace

namespace {

// --- How the menu bar looks

class VXMenuBarSnapshotTest : public VXMainMenuTest { };

// The window's top left corner with the open menu's window laid over it where the screen
// shows it.
gfx::Image compositeTopLeft(const ui::WindowPtr& window, const ui::WindowPtr& menuWindow, int width, int height)
{
    window->displayIfNeeded();
    menuWindow->displayIfNeeded();
    gfx::Image base = window->snapshot();
    gfx::Image menu = menuWindow->snapshot();
    gfx::Image out = base.cropped({ 0, 0, width, height });
    ui::Rect wf = window->frame();
    ui::Rect mf = menuWindow->frame();
    const int ox = static_cast<int>(std::lround(mf.minX() - wf.minX()));
    const int oy = static_cast<int>(std::lround(wf.maxY() - mf.maxY()));
    for (int y = 0; y < menu.pixelHeight(); ++y)
        for (int x = 0; x < menu.pixelWidth(); ++x)
            out.setPixel(ox + x, oy + y, menu.pixel(x, y));
    return out;
}

TEST_F(VXMenuBarSnapshotTest, MenuBarWithTheFileMenuOpen)
{
    auto doc = makeWelcomeDocument();
    auto window = windowControllerOf(doc)->window();
    std::shared_ptr<ui::MenuBar> bar;
    for (const auto& view : window->contentView()->subviews())
        if (auto found = std::dynamic_pointer_cast<ui::MenuBar>(view))
            bar = found;
    ASSERT_TRUE(bar) << "the document window shows the menu bar";
    EXPECT_EQ(bar->frame().maxY(), window->contentView()->bounds().maxY());
    bar->openMenuAtIndex(1, false);
    auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
    ASSERT_TRUE(file->isOpen());
    gfx::Image shot = compositeTopLeft(window, file->menuWindow(), 720, 360);
    file->cancelTracking();

    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/MainMenu/References/menu-bar-file-menu.png"));
}

} // namespace

#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"

namespace {

TEST_F(VXMainMenuTest, OpeningAMenuFromTheBarClosesTheFilterPicker)
{
    auto doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(doc->isClosed());
    auto window = windowControllerOf(doc)->window();
    std::shared_ptr<ui::MenuBar> bar;
    for (const auto& view : window->contentView()->subviews())
        if (auto found = std::dynamic_pointer_cast<ui::MenuBar>(view))
            bar = found;
    ASSERT_TRUE(bar);
    std::vector<bool> presented;
    base::NotificationCenter::defaultCenter().addObserver(
        this, kVXEffectSelectionControllerStateChangedNotification, doc->appState(),
        [&](const base::Notification& n) { presented.push_back(n.userInfo["presented"].asBool()); });
    doc->appState()->setEffectControllerVisible(true);
    finishAnimations();
    ASSERT_EQ(presented, (std::vector<bool> { true }));

    bar->openMenuAtIndex(2, false);
    finishAnimations();
    bar->closeMenu();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(presented, (std::vector<bool> { true, false }));
}

} // namespace

#include "Service/Settings/VXBrushSettings.h"
#include "VXLayerMaskProtocol.h"

namespace {

// --- Menu shortcuts typed into the document window

// Two layers of the open picture, what the keys may change, and the menus as the user
// last saw them.
struct ShortcutCase {
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXImageLayerProtocol> first, second;
    std::function<void(int64_t)> openMenu;
    int level = 0;
};

struct ShortcutRow {
    std::string name;
    unsigned mode;
    std::function<void(ShortcutCase&)> arrange;
    std::string key;
    uint16_t keyCode;
    uint64_t flags;
    int presses;
    // What the keys changed, as the test reads it (empty: nothing).
    std::string changed;
};

class VXMainMenuShortcutTest : public VXMainMenuTest, public ::testing::WithParamInterface<ShortcutRow> {
protected:
    // What a shortcut of these rows can change.
    std::string readState(const ShortcutCase& c)
    {
        auto state = c.doc->appState();
        auto history = c.doc->historyManager();
        std::string s;
        s += "first " + std::string(c.first->mask()->inverted() ? "inverted" : "plain");
        s += ", second " + std::string(c.second->mask()->inverted() ? "inverted" : "plain");
        // History steps from where the keys started.
        const int level = history->currentLevelOfHistory() - c.level;
        s += ", steps " + std::string(level > 0 ? "+" : "") + std::to_string(level);
        s += ", info " + std::to_string(state->imageInfoAvailable());
        s += ", orientation " + std::to_string(c.doc->imageProcessor()->orientation());
        s += ", radius " + std::to_string(static_cast<int>(state->brushSettings()->brushRadius()));
        return s;
    }

    // The parts of two readings that differ, as "after" values.
    static std::string difference(const std::string& before, const std::string& after)
    {
        auto split = [](const std::string& s) {
            std::vector<std::string> parts;
            size_t start = 0;
            for (size_t end; (end = s.find(", ", start)) != std::string::npos; start = end + 2)
                parts.push_back(s.substr(start, end - start));
            parts.push_back(s.substr(start));
            return parts;
        };
        auto a = split(before), b = split(after);
        std::string out;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i])
                out += (out.empty() ? "" : ", ") + b[i];
        return out;
    }
};

TEST_P(VXMainMenuShortcutTest, TypedKeyDoesWhatItsItemDoesNow)
{
    const ShortcutRow& row = GetParam();
    ShortcutCase c;
    c.doc = openImage(writePNG(64, 64, "picture.png"));
    ASSERT_FALSE(c.doc->isClosed());
    auto processor = c.doc->imageProcessor();
    c.first = processor->activeLayer();
    c.second = processor->createLayer();
    processor->setActiveLayer(c.first);
    ASSERT_TRUE(c.first && c.second && c.first->mask() && c.second->mask());
    // Steps to undo, none to redo.
    c.doc->historyManager()->registerHistoryWithActionName("Exposure");
    processor->layers().front()->setAmount(0.5);
    c.doc->appState()->brushSettings()->setBrushRadius(60);
    c.doc->appState()->setCurrentMode(row.mode);
    base::RunLoop::main().runUntilIdle();
    c.openMenu = [this](int64_t tag) { openMenu(tag); };
    if (row.arrange)
        row.arrange(c);
    base::RunLoop::main().runUntilIdle();

    auto window = c.doc->appState()->currentWindow();
    ASSERT_TRUE(window);
    // Keys typed into a text field stay there; the canvas's window takes them here.
    window->makeFirstResponder(nullptr);
    c.level = c.doc->historyManager()->currentLevelOfHistory();
    const std::string before = readState(c);
    for (int i = 0; i < row.presses; ++i) {
        window->sendEvent(*ui::Event::key(ui::EventType::KeyDown, row.key, row.key, row.keyCode, row.flags, window));
        window->sendEvent(*ui::Event::key(ui::EventType::KeyUp, row.key, row.key, row.keyCode, row.flags, window));
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(difference(before, readState(c)), row.changed) << before;
}

constexpr uint64_t kCmd = ui::ModifierFlags::Command;
constexpr uint64_t kShiftKey = ui::ModifierFlags::Shift;

void maskFirst(ShortcutCase& c) { c.first->mask()->fillMask(); }
void maskBoth(ShortcutCase& c)
{
    c.first->mask()->fillMask();
    c.second->mask()->fillMask();
}
// The menus opened once while the first layer was the one they acted on.
void openMenusOnFirst(ShortcutCase& c)
{
    c.openMenu(VXMainMenuController::kMaskMenuTag);
    c.openMenu(VXMainMenuController::kLayersMenuTag);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, VXMainMenuShortcutTest,
    ::testing::Values(
        ShortcutRow { "invert_maskedActiveLayer", kVXModeMain, maskFirst, "i", 34, kCmd, 1, "first inverted, steps +1" },
        ShortcutRow { "invert_twiceGivesBack", kVXModeMain, maskFirst, "i", 34, kCmd, 2, "steps +2" },
        ShortcutRow { "invert_brushMode", kVXModeBrush, maskFirst, "i", 34, kCmd, 1, "first inverted, steps +1" },
        ShortcutRow { "invert_layerWithoutMask", kVXModeMain, nullptr, "i", 34, kCmd, 1, "first inverted, steps +1" },
        ShortcutRow { "invert_followsTheActiveLayerAfterTheMenusWereOpened", kVXModeMain,
                      [](ShortcutCase& c) {
                          maskBoth(c);
                          openMenusOnFirst(c);
                          c.doc->imageProcessor()->setActiveLayer(c.second);
                      },
                      "i", 34, kCmd, 1, "second inverted, steps +1" },
        ShortcutRow { "invert_maskGivenAfterTheMenusWereOpened", kVXModeMain,
                      [](ShortcutCase& c) {
                          openMenusOnFirst(c);
                          maskFirst(c);
                      },
                      "i", 34, kCmd, 1, "first inverted, steps +1" },
        // The Current Layer submenu's item is the deeper one: it acts on the active layer.
        ShortcutRow { "invert_activeLayerBeforeTheEditedOne", kVXModeMain,
                      [](ShortcutCase& c) {
                          openMenusOnFirst(c);
                          c.second->mask()->fillMask();
                          c.doc->imageProcessor()->setEditedLayer(c.second);
                      },
                      "i", 34, kCmd, 1, "first inverted, steps +1" },
        ShortcutRow { "invert_welcomeModeDoesNothing", kVXModeWelcomeScreen, maskFirst, "i", 34, kCmd, 1, "" },
        ShortcutRow { "undo_oneStep", kVXModeMain, nullptr, "z", 6, kCmd, 1, "steps -1" },
        ShortcutRow { "undo_nothingLeftToUndo", kVXModeMain,
                      [](ShortcutCase& c) {
                          c.openMenu(VXMainMenuController::kEditMenuTag);
                          for (int i = 0; i < 20 && c.doc->historyManager()->canUndo(); ++i)
                              c.doc->historyManager()->undo();
                      },
                      "z", 6, kCmd, 1, "" },
        ShortcutRow { "redo_nothingToRedo", kVXModeMain, nullptr, "Z", 6, kCmd | kShiftKey, 1, "" },
        ShortcutRow { "redo_afterUndo", kVXModeMain,
                      [](ShortcutCase& c) {
                          c.openMenu(VXMainMenuController::kEditMenuTag);
                          c.doc->historyManager()->undo();
                      },
                      "Z", 6, kCmd | kShiftKey, 1, "steps +1" },
        ShortcutRow { "imageInfo_shows", kVXModeMain, nullptr, "i", 34, 0, 1, "info 1" },
        ShortcutRow { "imageInfo_titleFollowsSoTheSecondHides", kVXModeMain, nullptr, "i", 34, 0, 2, "" },
        ShortcutRow { "rotateLeft_main", kVXModeMain, nullptr, "[", 33, kCmd, 1, "steps +1, orientation 8" },
        ShortcutRow { "rotateLeft_cropDoesNothing", kVXModeCrop, nullptr, "[", 33, kCmd, 1, "" },
        ShortcutRow { "brushSize_brushMode", kVXModeBrush, nullptr, "]", 30, 0, 1, "radius 66" },
        ShortcutRow { "brushSize_mainModeDoesNothing", kVXModeMain, nullptr, "]", 30, 0, 1, "" }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace
