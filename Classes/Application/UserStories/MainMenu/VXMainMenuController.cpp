#include "Application/UserStories/MainMenu/VXMainMenuController.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/AboutWindow/VXAboutWindow.h"
#include "Application/UserStories/Main/VXMainProtocol.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Application/Window/VXWindow.h"
#include "Common/QWCommon.h"
#include "Common/VXKeyEquivalents.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Services/VXUnicodeService.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"

#include "Application.h"
#include "Controls/TextField.h"
#include "Document/DocumentController.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "Modal/OpenPanel.h"
#include "NotificationCenter.h"
#include "VXAbstractMenuItem.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXPresetService.h"
#include "VXSAboutWindow.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"
#include "VXShareManager.h"
#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColorSelectionMenu.h"
#include "Application/UserStories/Preview/VXPreviewProtocol.h"
#include "VXWorkspaceService.h"
#include "Window.h"

#include <map>
#include <set>

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }

// The canvas's own colour menu (a plain one), when the canvas takes colour choices.
ui::MenuPtr backgroundColorMenu(const std::shared_ptr<VXPreviewProtocol>& preview, int64_t selectedIndex)
{
    auto delegate = std::dynamic_pointer_cast<VXColorSelectionMenuDelegate>(preview);
    if (!delegate)
        return nullptr;
    auto colours = VXBackgroundColorSelectionMenu::menuWithType(0, delegate);
    if (!colours)
        return nullptr;
    colours->selectItemWithIndex(selectedIndex);
    return colours->menu();
}

struct Seams {
    VXMainMenuController::BackgroundMenuMaker backgroundMenuMaker;
    VXMainMenuController::PluginsMenuProvider pluginsMenuProvider;
};

Seams& seams()
{
    static Seams s;
    return s;
}

constexpr uint64_t kCommand = ui::ModifierFlags::Command;
constexpr uint64_t kShift = ui::ModifierFlags::Shift;

// Actions whose item sends its own key equivalent into the shortcut dispatcher.
const std::set<std::string>& shortcutActions()
{
    static const std::set<std::string> actions {
        "batchProcessingAction:", "undo:", "redo:", "onIncreaseBrushSize:", "onDecreaseBrushSize:",
        "onIncreaseBrushSoftness:", "onDecreaseBrushSoftness:", "onRotateLeft:", "onRotateRight:", "onZoomIn:",
        "onZoomOut:", "onOriginalSize:", "onFitToScreen:", "onShowHideClipping:", "showAdditionalImageInfo:",
        "onCompare:", "onFullScreenPreview:",
    };
    return actions;
}

// Actions performed by the controller itself.
const std::set<std::string>& directActions()
{
    static const std::set<std::string> actions {
        "onAbout:", "showWorkspaceFolderAction:", "showPresetFolderAction:", "addCustomPresetAction:",
        "flipHorizontalItemClick:", "flipVerticalItemClick:", "addAdjustmentLayerAction:", "addCustomTextureAction:",
        "menuItemMergeToStampedLayerPressed:", "menuItemMergeAllLayersPressed:", "menuItemMergeVisibleLayersPressed:",
        "showEffectsPopover:", "rasterizeLayer:", "resetFilters:", "deleteAllFilters:", "createNewPreset:",
        "onToolSubmenuItemClick:", "onMaskToolItemClick:", "onShowOrHideHisto:", "onShowOrHideLayers:",
        "showOrHideLeftToolbar:", "showOrHidePresets:", "showOrHideAllToolbars:", "onUserGuide:", "onVideoTutorials:",
        "onVeltrixBlog:", "onHelpLaunchScreen:", "onHalcyonHdr2017:", "vaMenuItemPressed:", "installPlugins:",
    };
    return actions;
}

// Actions of the current document (save, export, print).
const std::set<std::string>& documentActions()
{
    static const std::set<std::string> actions { "saveDocument:", "saveDocumentAs:", "export:", "printDocument:" };
    return actions;
}

// Actions of the document controller and of the key window.
const std::set<std::string>& applicationActions()
{
    static const std::set<std::string> actions { "openDocument:", "openRecentDocument:", "terminate:", "showInFinder:",
                                                 "performClose:" };
    return actions;
}

// The fixed items of the Mask menu start the mask tools.
const std::map<int64_t, unsigned>& maskToolModes()
{
    static const std::map<int64_t, unsigned> modes {
        { 711, kVXModeBrush },
        { 712, kVXModeGradient },
        { 713, kVXModeRadialGradient },
    };
    return modes;
}

const char* kCampaignSource = "?utm_source=Solvane&utm_medium=menu";

std::shared_ptr<VXImageProcessorProtocol> processorOf(const std::shared_ptr<VXMainModelProtocol>& model)
{
    return model ? model->imageProcessor() : nullptr;
}

std::shared_ptr<VXImageLayerProtocol> activeLayerOf(const std::shared_ptr<VXMainModelProtocol>& model)
{
    auto processor = processorOf(model);
    return processor ? processor->activeLayer() : nullptr;
}

// The window controller of the document that owns window, or null.
std::shared_ptr<VXWindowController> windowControllerFor(const std::shared_ptr<VXMainModelProtocol>& model,
                                                        const ui::WindowPtr& window)
{
    auto document = std::dynamic_pointer_cast<ui::Document>(model);
    if (!document || !window)
        return nullptr;
    for (const auto& controller : document->windowControllers())
        if (controller->window() == window)
            return std::dynamic_pointer_cast<VXWindowController>(controller);
    return nullptr;
}

} // namespace

// --- Making

std::shared_ptr<VXMainMenuController> VXMainMenuController::create()
{
    auto controller = std::shared_ptr<VXMainMenuController>(new VXMainMenuController());
    controller->buildMainMenu();
    controller->awakeFromNib();
    std::weak_ptr<VXMainMenuController> weak = controller;
    // The menu bar's items must not keep the layers of a closed document.
    base::NotificationCenter::defaultCenter().addObserver(
        controller.get(), ui::WindowWillCloseNotification, nullptr, [weak](const base::Notification& note) {
            if (!weak.lock())
                return;
            auto window = std::dynamic_pointer_cast<ui::Window>(note.object);
            auto documents = ui::DocumentController::shared();
            if (std::dynamic_pointer_cast<VXWindow>(window) || (documents && documents->documentForWindow(window)))
                VXLayerMenuController::removeLinksToLayer();
        });
    return controller;
}

VXMainMenuController::~VXMainMenuController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXMainMenuController::buildMainMenu()
{
    m_mainMenu = VXMenu::create("Main Menu");
    auto target = self<VXMainMenuController>();
    auto delegate = std::static_pointer_cast<ui::MenuDelegate>(target);
    std::shared_ptr<VXMenu> menu;
    auto submenu = [&](const std::string& titleKey, int64_t tag) {
        menu = VXMenu::create(localized(titleKey));
        menu->setDelegate(delegate);
        auto item = m_mainMenu->addItemWithTitleKey(titleKey, "");
        item->setTag(tag);
        item->setSubmenu(menu);
    };
    auto add = [&](const std::string& titleKey, const std::string& action, const std::string& key = {},
                   uint64_t mask = kCommand, int64_t tag = 0) {
        auto item = menu->addItemWithTitleKey(titleKey, action, key);
        item->setKeyEquivalentModifierMask(mask);
        item->setTag(tag);
        item->setTarget(target);
        return item;
    };
    auto separator = [&] { menu->addItem(ui::MenuItem::separatorItem()); };

    submenu("Solvane", kApplicationMenuTag);
    add("About Solvane", "onAbout:");
    // The document controller points it at the software updater when the application
    // launches; until then it answers nothing.
    auto checkForUpdates = menu->addItemWithTitleKey("Check for Updates...", "");
    if (auto controller = VXDocumentController::sharedController())
        controller->setCheckForUpdatesMenuItem(checkForUpdates);
    separator();
    add("Install Plug-ins...", "installPlugins:");
    separator();
    add("Quit Solvane", "terminate:", "q");

    submenu("File", kFileMenuTag);
    add("Open...", "openDocument:", "o");
    auto recent = add("Open Recent", "", {}, kCommand, kOpenRecentItemTag);
    auto recentMenu = VXMenu::create(localized("Open Recent"));
    recent->setSubmenu(recentMenu);
    add("Show in File Manager", "showInFinder:");
    separator();
    add("Close", "performClose:", "w");
    add("Save", "saveDocument:", "s");
    // Save As marks the place of Export and Share (tags 208, 210), which the top bar rebuilds.
    add("Save As...", "saveDocumentAs:", "s", kCommand | kShift, 208);
    separator();
    // No key: Ctrl+E chooses the Erase tool.
    add("Export...", "export:", {}, kCommand, 210);
    add("Batch Processing...", "batchProcessingAction:", "b");
    separator();
    add("Add Custom Preset...", "addCustomPresetAction:");
    add("Show Presets Folder", "showPresetFolderAction:");
    add("Show Workspaces Folder", "showWorkspaceFolderAction:");
    separator();
    add("Print...", "printDocument:", "p");

    submenu("Edit", kEditMenuTag);
    add("Undo", "undo:", "z");
    add("Redo", "redo:", "z", kCommand | kShift);

    submenu("Layers", kLayersMenuTag);
    add("Add New Adjustment Layer...", "addAdjustmentLayerAction:");
    add("Add New Image Layer...", "addCustomTextureAction:");
    add("Create New Stamped Layer", "menuItemMergeToStampedLayerPressed:");
    separator();
    add("Merge Visible Layers", "menuItemMergeVisibleLayersPressed:");
    add("Merge All Layers", "menuItemMergeAllLayersPressed:");
    separator();
    auto current = add("Current Layer", "", {}, kCommand, kCurrentLayerItemTag);
    current->setSubmenu(VXMenu::create(localized("Current Layer")));

    submenu("Filters", kFiltersMenuTag);
    add("Add Filter...", "showEffectsPopover:");
    separator();
    add("Rasterize Layer", "rasterizeLayer:");
    add("Reset Filters", "resetFilters:");
    add("Delete All Filters", "deleteAllFilters:");
    separator();
    add("Create New Preset...", "createNewPreset:");

    submenu("Tools", kToolsMenuTag);
    add("Main Editing", "onToolSubmenuItemClick:", {}, kCommand, 602);
    add("Masking Brush", "onToolSubmenuItemClick:", {}, kCommand, 601);
    add("Linear Gradient", "onToolSubmenuItemClick:", {}, kCommand, 609);
    add("Radial Gradient", "onToolSubmenuItemClick:", {}, kCommand, 610);
    add("Crop", "onToolSubmenuItemClick:", {}, kCommand, 607);
    add("Transform", "onToolSubmenuItemClick:", {}, kCommand, 604);
    add("Erase", "onToolSubmenuItemClick:", {}, kCommand, 605);
    add("Clone & Stamp", "onToolSubmenuItemClick:", {}, kCommand, 603);
    add("Denoise", "onToolSubmenuItemClick:", {}, kCommand, 606);
    separator();
    add("Increase Brush Size", "onIncreaseBrushSize:", "]", 0);
    add("Decrease Brush Size", "onDecreaseBrushSize:", "[", 0);
    add("Increase Brush Softness", "onIncreaseBrushSoftness:", "]", kShift);
    add("Decrease Brush Softness", "onDecreaseBrushSoftness:", "[", kShift);
    separator();
    add("Rotate Left", "onRotateLeft:", "[");
    add("Rotate Right", "onRotateRight:", "]");
    add("Flip Horizontal", "flipHorizontalItemClick:");
    add("Flip Vertical", "flipVerticalItemClick:");

    submenu("Mask", kMaskMenuTag);
    add("Brush Mask", "onMaskToolItemClick:", {}, kCommand, 711);
    add("Linear Gradient Mask", "onMaskToolItemClick:", {}, kCommand, 712);
    add("Radial Gradient Mask", "onMaskToolItemClick:", {}, kCommand, 713);

    submenu("View", kViewMenuTag);
    add("Show Histogram", "onShowOrHideHisto:", {}, kCommand, kHistogramItemTag);
    add("Show Layers", "onShowOrHideLayers:", {}, kCommand, kLayersItemTag);
    add("Show Side Toolbar", "showOrHideLeftToolbar:", {}, kCommand, kSideToolbarItemTag);
    add("Show Presets", "showOrHidePresets:", {}, kCommand, kPresetsItemTag);
    add("Show All Toolbars", "showOrHideAllToolbars:", {}, kCommand, kAllToolbarsItemTag);
    separator();
    add("Zoom In", "onZoomIn:", "+");
    add("Zoom Out", "onZoomOut:", "-");
    add("Original Size", "onOriginalSize:", "1");
    add("Fit to Screen", "onFitToScreen:", "0");
    separator();
    add("Compare", "onCompare:", ";", 0);
    add("Show Clipping", "onShowHideClipping:", "j", 0);
    add("Show Image Info", "showAdditionalImageInfo:", "i", 0);
    add("Full Screen Preview", "onFullScreenPreview:", "f", 0);
    separator();
    // Answered by the document window (the responder chain).
    auto tabBar = menu->addItemWithTitleKey("Show Tab Bar", "toggleTabBar:");
    tabBar->setTag(kBackgroundAnchorTag);

    // The window's tab commands, answered by the key window (the responder chain).
    submenu("Window", kWindowMenuTag);
    // No keys for the tab switches: Tab and its chords belong to the document window's panels.
    menu->addItemWithTitleKey("Show Previous Tab", "selectPreviousTab:");
    menu->addItemWithTitleKey("Show Next Tab", "selectNextTab:");
    separator();
    menu->addItemWithTitleKey("Move Tab to New Window", "moveTabToNewWindow:");
    menu->addItemWithTitleKey("Merge All Windows", "mergeAllWindows:");

    submenu("Help", kHelpMenuTag);
    add("Getting Started", "onHelpLaunchScreen:", {}, kCommand, 910);
    add("Solvane Blog", "onVeltrixBlog:", {}, kCommand, 920);
    add("User Guide", "onUserGuide:", {}, kCommand, kUserGuideItemTag);
    add("Video Tutorials", "onVideoTutorials:", {}, kCommand, kVideoTutorialsItemTag);
    add("HDR Editor", "onHalcyonHdr2017:", {}, kCommand, 950);

    submenu("Account", kAccountMenuTag);
    add("Sign In...", "vaMenuItemPressed:", {}, kCommand, 1201);
    separator();
    add("Quick Access", "vaMenuItemPressed:", {}, kCommand, 1203);
    add("My Software", "vaMenuItemPressed:", {}, kCommand, 1204);
    add("Photo Contests", "vaMenuItemPressed:", {}, kCommand, 1205);
    add("Video Galleries", "vaMenuItemPressed:", {}, kCommand, 1206);
    add("Support", "vaMenuItemPressed:", {}, kCommand, 1207);

    submenu("Plug-ins", kPluginsMenuTag);

    for (const auto& top : m_mainMenu->items())
        if (auto sub = top->submenu())
            addAlternateKeysForSymbolKeys(*sub);
}

void VXMainMenuController::addAlternateKeysForSymbolKeys(ui::Menu& menu)
{
    // Symbols that share a key, typed without and with Shift on the common layouts.
    static const std::pair<char, char> kShared[] = { { '=', '+' }, { '[', '{' }, { ']', '}' }, { ';', ':' },
                                                     { '-', '_' }, { '\\', '|' }, { '/', '?' } };
    auto alternate = [&](const ui::MenuItemPtr& item, char key, uint64_t mask) {
        for (const auto& other : menu.items())
            if (other->keyEquivalent() == std::string(1, key) && other->keyEquivalentModifierMask() == mask)
                return;
        auto copy = ui::MenuItem::create(item->title(), item->action(), std::string(1, key));
        copy->setKeyEquivalentModifierMask(mask);
        copy->setTag(item->tag());
        copy->setTarget(item->target());
        copy->setHidden(true);
        copy->setAllowsKeyEquivalentWhenHidden(true);
        menu.addItem(copy);
    };
    for (const auto& item : std::vector<ui::MenuItemPtr>(menu.items())) {
        const std::string& key = item->keyEquivalent();
        if (key.size() != 1 || item->isHidden())
            continue;
        const uint64_t mask = item->keyEquivalentModifierMask();
        for (const auto& [plain, shifted] : kShared) {
            if (key[0] == shifted) {
                // "Ctrl++" is the "=" key with Shift; the same key without Shift does it too.
                alternate(item, plain, mask | kShift);
                alternate(item, plain, mask & ~kShift);
            } else if (key[0] == plain && (mask & kShift)) {
                // "Shift+]" arrives as the "}" it types when no Ctrl is held.
                alternate(item, shifted, mask);
            }
        }
    }
}

ui::MenuPtr VXMainMenuController::submenuWithTag(int64_t tag) const
{
    auto item = m_mainMenu ? m_mainMenu->itemWithTag(tag) : nullptr;
    return item ? item->submenu() : nullptr;
}

std::shared_ptr<VXMainModelProtocol> VXMainMenuController::mainModel() const
{
    auto controller = ui::DocumentController::shared();
    auto document = controller ? controller->currentDocument() : nullptr;
    return std::dynamic_pointer_cast<VXMainModelProtocol>(document);
}

bool VXMainMenuController::isPluginMode() const
{
    auto manager = VXDocument::pluginModeManager();
    return manager && manager->isPluginMode();
}

bool VXMainMenuController::isPhotoshopHost() const
{
    auto manager = VXDocument::pluginModeManager();
    return manager && manager->isPluginMode()
        && (manager->pluginOwner() == kPhotoshopOwner || manager->pluginOwner() == kPhotoshopElementsOwner);
}

bool VXMainMenuController::isCurrentMode(std::initializer_list<int32_t> modes)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state && state->isCurrentMode(modeArray(modes));
}

// --- Wake

void VXMainMenuController::awakeFromNib()
{
    if (isPluginMode()) {
        configureFileMenuForPluginMode();
        // The one window of a plug-in run never becomes a tab: no tab commands.
        if (auto window = m_mainMenu->itemWithTag(kWindowMenuTag))
            m_mainMenu->removeItem(window);
        if (auto view = submenuWithTag(kViewMenuTag))
            if (auto tabBar = view->itemWithTag(kBackgroundAnchorTag))
                tabBar->setHidden(true);
    }
    configurePluginsMenuAvailability();
}

void VXMainMenuController::configureFileMenuForPluginMode()
{
    auto file = submenuWithTag(kFileMenuTag);
    if (!file)
        return;
    ui::MenuItemPtr save;
    ui::MenuItemPtr close;
    for (const auto& item : file->items()) {
        if (item->action() == "saveDocumentAs:" && !save)
            save = item;
        else if (item->action() == "performClose:" && !close)
            close = item;
    }
    if (save) {
        if (auto abstract = std::dynamic_pointer_cast<VXAbstractMenuItem>(save))
            abstract->setTitleKey("Save");
        else
            save->setTitle(localized("Save"));
        save->setKeyEquivalent("s");
        save->setKeyEquivalentModifierMask(kCommand);
    }
    for (const auto& item : std::vector<ui::MenuItemPtr>(file->items()))
        if (item != save)
            file->removeItem(item);
    if (close)
        file->addItem(close);
}

void VXMainMenuController::configurePluginsMenuAvailability()
{
    if (QWCommon::pluginsMenuAvailable() || !m_mainMenu)
        return;
    if (auto item = m_mainMenu->itemWithTag(kPluginsMenuTag))
        m_mainMenu->removeItem(item);
}

void VXMainMenuController::removeMenuItemForPSPluginMode(const ui::MenuItemPtr& item, const ui::MenuPtr& menu)
{
    if (!item || !menu)
        return;
    auto manager = VXDocument::pluginModeManager();
    if (!manager || !manager->isPluginMode())
        return;
    if (manager->pluginOwner() == kPhotoshopOwner || manager->pluginOwner() == kPhotoshopElementsOwner)
        menu->removeItem(item);
}

// --- Menus opening

void VXMainMenuController::menuNeedsUpdate(ui::Menu& menu)
{
    auto is = [&](int64_t tag) {
        auto sub = submenuWithTag(tag);
        return sub && sub.get() == &menu;
    };
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    const long mode = state ? static_cast<long>(state->currentMode()) : -1;

    if (is(kFileMenuTag)) {
        if (auto recent = menu.itemWithTag(kOpenRecentItemTag)) {
            recent->setEnabled(mode != kVXModeOnboarding);
            if (auto list = recent->submenu())
                fillRecentDocumentsMenu(*list);
        }
    } else if (is(kToolsMenuTag)) {
        auto self = menu.self<ui::Menu>();
        removeMenuItemForPSPluginMode(menu.itemWithTag(607), self);
        for (const auto& item : menu.items())
            item->setState(item->tag() - kToolsMenuTag == mode ? ui::ControlState::On : ui::ControlState::Off);
    } else if (is(kViewMenuTag)) {
        updateViewMenu(menu);
        hideRedundantSeparators(menu);
    } else if (is(kApplicationMenuTag)) {
        if (isPluginMode())
            for (const auto& item : std::vector<ui::MenuItemPtr>(menu.items()))
                if (item->action() == "installPlugins:")
                    menu.removeItem(item);
        hideRedundantSeparators(menu);
    } else if (is(kMaskMenuTag)) {
        updateMaskMenu(menu);
    } else if (is(kHelpMenuTag)) {
        if (isPhotoshopHost())
            for (const auto& item : std::vector<ui::MenuItemPtr>(menu.items()))
                if (item->tag() != kUserGuideItemTag && item->tag() != kVideoTutorialsItemTag)
                    menu.removeItem(item);
    } else if (is(kLayersMenuTag)) {
        updateLayersMenu(menu);
    } else if (is(kPluginsMenuTag)) {
        updatePluginsMenu(menu);
    }
}

bool VXMainMenuController::menuNeedsUpdateForKeyEquivalent(ui::Menu& menu, const ui::Event& event)
{
    // The other updates set titles, check marks and enabled states, fill the Open Recent,
    // Background and Plug-ins lists and trim items for the plug-in hosts: none of those
    // items has a key, and every item found for a key is validated afresh anyway.
    for (int64_t tag : { kMaskMenuTag, kLayersMenuTag })
        if (auto sub = submenuWithTag(tag); sub && sub.get() == &menu)
            return VXDocument::isEditMaskMenuKeyEquivalent(event);
    return false;
}

void VXMainMenuController::hideRedundantSeparators(ui::Menu& menu)
{
    bool itemSinceSeparator = false;
    ui::MenuItemPtr waiting; // shown once a shown item follows it
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            item->setHidden(true);
            if (itemSinceSeparator)
                waiting = item;
            itemSinceSeparator = false;
            continue;
        }
        if (item->isHidden())
            continue;
        if (waiting)
            waiting->setHidden(false);
        waiting.reset();
        itemSinceSeparator = true;
    }
}

void VXMainMenuController::fillRecentDocumentsMenu(ui::Menu& menu)
{
    menu.removeAllItems();
    auto controller = ui::DocumentController::shared();
    for (const auto& path : controller ? controller->recentDocumentURLs() : std::vector<std::string> {}) {
        auto slash = path.find_last_of('/');
        auto item = ui::MenuItem::create(slash == std::string::npos ? path : path.substr(slash + 1), "openRecentDocument:");
        item->setToolTip(path);
        item->setTarget(self<VXMainMenuController>());
        menu.addItem(item);
    }
    if (menu.numberOfItems() == 0)
        menu.addItem(ui::MenuItem::create(localized("No Recent Documents")));
}

void VXMainMenuController::updateViewMenu(ui::Menu& menu)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    const long mode = state ? static_cast<long>(state->currentMode()) : -1;
    auto retitle = [&](int64_t tag, const std::string& title) {
        if (auto item = menu.itemWithTag(tag))
            item->setTitle(title);
    };
    if (state) {
        retitle(kHistogramItemTag, localized(state->histogramVisible() ? "Hide Histogram" : "Show Histogram"));
        retitle(kLayersItemTag, state->layersVisible() ? "Hide Layers" : "Show Layers");
        retitle(kSideToolbarItemTag, state->adjustersVisible() ? "Hide Side Toolbar" : "Show Side Toolbar");
        retitle(kPresetsItemTag, state->presetsVisible() ? "Hide Presets" : "Show Presets");
        retitle(kAllToolbarsItemTag,
                state->adjustersVisible() || state->presetsVisible() ? "Hide All Toolbars" : "Show All Toolbars");
    }
    for (const auto& item : menu.items())
        item->setState(item->tag() - kToolsMenuTag == mode ? ui::ControlState::On : ui::ControlState::Off);
    addBackgroundSubMenuIfNeeded(menu);
}

void VXMainMenuController::addBackgroundSubMenuIfNeeded(ui::Menu& viewMenu)
{
    if (auto item = viewMenu.itemWithTag(kBackgroundItemTag))
        viewMenu.removeItem(item);
    if (auto item = viewMenu.itemWithTag(kBackgroundSeparatorTag))
        viewMenu.removeItem(item);
    if (isCurrentMode({ kVXModeOnboarding, kVXModeWelcomeScreen }))
        return;
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto keyWindow = ui::Application::shared()->keyWindow();
    if (!state || !std::dynamic_pointer_cast<VXWindow>(keyWindow))
        return;
    const long anchor = viewMenu.indexOfItemWithTag(kBackgroundAnchorTag);
    if (anchor < 1)
        return;
    auto windowController = windowControllerFor(model, keyWindow);
    auto main = windowController ? windowController->contentViewController() : nullptr;
    auto preview = main ? main->previewHandler() : nullptr;
    auto& maker = seams().backgroundMenuMaker;
    auto colours = !preview ? nullptr
        : maker             ? maker(preview, state->selectedBackgroundColorIdx())
                            : backgroundColorMenu(preview, state->selectedBackgroundColorIdx());
    if (!colours)
        return;
    // Both go where the item above the anchor stood.
    const size_t at = static_cast<size_t>(anchor - 1);
    auto separator = ui::MenuItem::separatorItem();
    separator->setTag(kBackgroundSeparatorTag);
    viewMenu.insertItem(separator, at);
    auto background = ui::MenuItem::create(localized("Background"));
    background->setTag(kBackgroundItemTag);
    background->setSubmenu(colours);
    viewMenu.insertItem(background, at + 1);
}

void VXMainMenuController::updateMaskMenu(ui::Menu& menu)
{
    std::vector<ui::MenuItemPtr> fixed;
    for (const auto& item : menu.items())
        if (item->tag() > kLastRebuiltMaskItemTag)
            fixed.push_back(item);
    menu.removeAllItems();
    auto model = mainModel();
    auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(model);
    if (commands) {
        auto state = model->appState();
        auto processor = state && state->workingProcessor() ? state->workingProcessor() : model->imageProcessor();
        std::shared_ptr<VXImageLayerProtocol> layer;
        if (processor)
            layer = processor->editedLayer() ? processor->editedLayer() : processor->activeLayer();
        if (auto maskMenu = commands->editMaskMenuForLayer(layer, 0)) {
            auto items = maskMenu->items();
            maskMenu->removeAllItems();
            for (const auto& item : items)
                menu.addItem(item);
            menu.addItem(ui::MenuItem::separatorItem());
        }
    }
    for (const auto& item : fixed)
        menu.addItem(item);
}

void VXMainMenuController::updateLayersMenu(ui::Menu& menu)
{
    auto item = menu.itemWithTag(kCurrentLayerItemTag);
    auto model = mainModel();
    auto active = activeLayerOf(model);
    if (!item || !model)
        return;
    auto current = item->submenu();
    const bool stillShowsActive = current && current->numberOfItems() > 1
        && current->itemAtIndex(0)->representedObject() == std::static_pointer_cast<base::Object>(active);
    if (!stillShowsActive) {
        if (auto layerMenus = VXLayerMenuController::controllerForDocument(model)) {
            auto layerMenu = layerMenus->menuForLayer(active);
            if (layerMenu) {
                layerMenu->setTitle(item->title());
                item->setSubmenu(layerMenu);
            }
        }
    }
    if (auto submenu = item->submenu())
        if (auto mapping = submenu->itemWithTag(kImageMappingItemTag))
            mapping->setEnabled(active && !active->isAdjustmentLayer());
}

void VXMainMenuController::updatePluginsMenu(ui::Menu& menu)
{
    menu.removeAllItems();
    auto model = mainModel();
    if (auto& provider = seams().pluginsMenuProvider; provider && model) {
        for (const auto& item : provider(model))
            menu.addItem(item);
    } else if (auto document = std::dynamic_pointer_cast<VXDocument>(model)) {
        // The document's own plug-ins menu, item by item.
        if (auto plugins = document->pluginsMenuWithType(0))
            for (const auto& item : std::vector<ui::MenuItemPtr>(plugins->items())) {
                plugins->removeItem(item);
                menu.addItem(item);
            }
    }
    if (menu.numberOfItems() == 0)
        menu.addItem(ui::MenuItem::create(localized("No Plug-ins Found")));
}

void VXMainMenuController::menuWillHighlightItem(ui::Menu&, ui::MenuItem*)
{
    VXShareManager::refreshMenus();
}

// --- Validation

bool VXMainMenuController::isRestricted()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto controller = ui::DocumentController::shared();
    if (!controller || controller->documents().empty() || !state)
        return true;
    if (VXProgress::isProgressActive(state->currentWindow()))
        return true;
    return state->isCurrentMode(modeArray({ kVXModeOnboarding, kVXModeWelcomeScreen }));
}

bool VXMainMenuController::validateBrushItemWithParameter(int parameter)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state)
        return false;
    switch (state->currentMode()) {
    case kVXModeBrush: {
        auto s = state->brushSettings();
        if (!s)
            return false;
        switch (parameter) {
        case 0: return !s->isBrushRadiusMax();
        case 1: return !s->isBrushRadiusMin();
        case 2: return !s->isSoftnessMax();
        case 3: return !s->isSoftnessMin();
        default: return false;
        }
    }
    case kVXModeCloneAndStamp: {
        auto s = state->cloneAndStampSettings();
        if (!s)
            return false;
        switch (parameter) {
        case 0: return !s->isCloneBrushRadiusMax();
        case 1: return !s->isCloneBrushRadiusMin();
        case 2: return !s->isCloneSoftnessMax();
        case 3: return !s->isCloneSoftnessMin();
        default: return false;
        }
    }
    case kVXModeErase: {
        auto s = state->eraseSettings();
        if (!s)
            return false;
        switch (parameter) {
        case 0: return !s->isEraseBrushRadiusMax();
        case 1: return !s->isEraseBrushRadiusMin();
        default: return false;
        }
    }
    default: return false;
    }
}

bool VXMainMenuController::validModeForZoomMenuItem()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state && !state->isCurrentMode(modeArray({ kVXModeCrop, kVXModeGradient, kVXModeRadialGradient }));
}

bool VXMainMenuController::validateCompareMenuItem(ui::MenuItem& item)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    item.setState(state && state->compareEnabled() ? ui::ControlState::On : ui::ControlState::Off);
    return isCurrentMode({ kVXModeMain, kVXModeDenoise });
}

bool VXMainMenuController::validModeForFiltersMenu()
{
    return isCurrentMode({ kVXModeBrush, kVXModeMain, kVXModeGradient, kVXModeRadialGradient });
}

bool VXMainMenuController::validModeForViewMenu()
{
    return validModeForFiltersMenu();
}

bool VXMainMenuController::validateMenuItem(const ui::MenuItem& item)
{
    const bool enabled = validateByRules(item);
    // A shortcut-routed item is a key for the dispatcher; where the dispatcher takes no keys
    // (another window is key, or a text field has the keyboard) the item does nothing and
    // its key must reach the text field instead of being eaten by the menu.
    if (enabled && shortcutActions().count(item.action()) && !dispatcherTakesKeys())
        return false;
    return enabled;
}

bool VXMainMenuController::dispatcherTakesKeys()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto window = state ? state->currentWindow() : nullptr;
    if (!window || ui::Application::shared()->keyWindow() != window)
        return false;
    return !std::dynamic_pointer_cast<ui::TextField>(window->firstResponder());
}

bool VXMainMenuController::validateByRules(const ui::MenuItem& constItem)
{
    auto& item = const_cast<ui::MenuItem&>(constItem);
    const std::string& action = item.action();
    auto model = mainModel();

    // Items that belong to others are theirs to validate.
    if (action == "openDocument:" || action == "openRecentDocument:" || action == "terminate:"
        || action == "showInFinder:") {
        auto controller = VXDocumentController::sharedController();
        return controller ? controller->validateMenuItem(item) : action != "showInFinder:";
    }
    if (action == "performClose:") {
        auto app = ui::Application::shared();
        return app->keyWindow() != nullptr || app->mainWindow() != nullptr;
    }
    if (documentActions().count(action)) {
        auto document = std::dynamic_pointer_cast<ui::MenuItemTarget>(model);
        return document && document->respondsToMenuAction(action) && document->validateMenuItem(item);
    }
    if (action == "showAdditionalImageInfo:" && !model) {
        item.setHidden(true);
        return false;
    }
    // The installation window needs a document's window to show on.
    if (action == "installPlugins:") {
        item.setHidden(false);
        return std::dynamic_pointer_cast<VXDocument>(model) != nullptr;
    }

    if (isRestricted()) {
        if (action == "batchProcessingAction:" || action == "addCustomPresetAction:")
            return isCurrentMode({ kVXModeWelcomeScreen });
        if (action == "onAbout:" || action == "onUserGuide:" || action == "onVideoTutorials:" || action == "onVeltrixBlog:")
            return true;
        return item.tag() >= kAccountMenuTag && item.tag() <= kLastAccountItemTag;
    }

    auto state = model->appState();
    auto processor = processorOf(model);
    auto active = activeLayerOf(model);
    auto history = model->historyManager();
    const bool toolMode = isCurrentMode({ kVXModeCloneAndStamp, kVXModeTransform, kVXModeErase, kVXModeDenoise, kVXModeCrop });
    auto setKey = [&](const std::string& key) { item.setKeyEquivalent(localizedKeyEquivalent(item, key)); };

    if (action == "batchProcessingAction:") {
        state->setFileMenuValidationFlag(!state->fileMenuValidationFlag());
        return true;
    }
    if (action == "undo:" || action == "redo:") {
        const bool undo = action == "undo:";
        const std::string word = undo ? "Undo" : "Redo";
        const bool can = history && (undo ? history->canUndo() : history->canRedo());
        if (auto abstract = std::dynamic_pointer_cast<VXAbstractMenuItem>(item.shared_from_this());
            abstract && typeid(*abstract) == typeid(VXAbstractMenuItem))
            abstract->setTitleKey(word);
        if (can) {
            const std::string name = undo ? history->undoActionName() : history->redoActionName();
            item.setTitle(name.empty() ? localized(word) : localized(word) + " " + localized(name));
        } else {
            item.setTitle(localized(word));
        }
        return can;
    }
    if (action == "onRotateLeft:" || action == "onRotateRight:") {
        setKey(action == "onRotateLeft:" ? "[" : "]");
        return isCurrentMode({ kVXModeBrush, kVXModeMain });
    }
    if (action == "flipHorizontalItemClick:" || action == "flipVerticalItemClick:")
        return isCurrentMode({ kVXModeBrush, kVXModeMain });
    if (action == "menuItemMergeVisibleLayersPressed:" || action == "menuItemMergeAllLayersPressed:") {
        auto layerMenus = VXLayerMenuController::controllerForDocument(model);
        return layerMenus && layerMenus->validateMenuItem(item);
    }
    if (action == "addAdjustmentLayerAction:" || action == "addCustomTextureAction:"
        || action == "menuItemMergeToStampedLayerPressed:") {
        VXLayerMenuController::setLayerLimitToolTip(item, processor.get());
        return processor && processor->canAddNewLayers() && !toolMode;
    }
    if (auto parent = item.parentItem(); parent && parent->tag() == kLayersMenuTag)
        return !toolMode;
    if (action == "showEffectsPopover:")
        return processor && processor->canAddNewFilters() && validModeForFiltersMenu();
    if (action == "rasterizeLayer:" || action == "resetFilters:" || action == "deleteAllFilters:"
        || action == "createNewPreset:")
        return validModeForFiltersMenu() && active && !active->subLayers().empty();
    if (action == "onIncreaseBrushSize:" || action == "onDecreaseBrushSize:" || action == "onIncreaseBrushSoftness:"
        || action == "onDecreaseBrushSoftness:") {
        static const std::map<std::string, std::pair<int, const char*>> brush {
            { "onIncreaseBrushSize:", { 0, "]" } },
            { "onDecreaseBrushSize:", { 1, "[" } },
            { "onIncreaseBrushSoftness:", { 2, "]" } },
            { "onDecreaseBrushSoftness:", { 3, "[" } },
        };
        const auto& [parameter, key] = brush.at(action);
        setKey(key);
        return validateBrushItemWithParameter(parameter);
    }
    if (action == "showAdditionalImageInfo:") {
        item.setHidden(false);
        item.setTitle(localized(state->imageInfoAvailable() ? "Hide Image Info" : "Show Image Info"));
        return true;
    }
    if (action == "onZoomIn:")
        return validModeForZoomMenuItem() && state->zoomInAvailable();
    if (action == "onZoomOut:")
        return validModeForZoomMenuItem() && state->zoomOutAvailable();
    if (action == "onOriginalSize:" || action == "onFitToScreen:")
        return validModeForZoomMenuItem();
    if (action == "onCompare:") {
        setKey(";");
        return validateCompareMenuItem(item);
    }
    if (action == "onFullScreenPreview:") {
        auto main = ui::Application::shared()->mainWindow();
        return isCurrentMode({ kVXModeBrush, kVXModeMain }) && !(main && main->attachedSheet());
    }
    if (action == "onShowHideClipping:") {
        item.setState(state->isClippedPixelsShown() ? ui::ControlState::On : ui::ControlState::Off);
        return state->clippedPixelsModeAvailable();
    }
    if (action == "onShowOrHideHisto:" || action == "onShowOrHideLayers:" || action == "showOrHideLeftToolbar:"
        || action == "showOrHidePresets:" || action == "showOrHideAllToolbars:")
        return validModeForViewMenu();
    return true;
}

// --- Actions

bool VXMainMenuController::respondsToMenuAction(const std::string& action) const
{
    return shortcutActions().count(action) || directActions().count(action) || documentActions().count(action)
        || applicationActions().count(action);
}

void VXMainMenuController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (shortcutActions().count(action)) {
        handlingMenuItem(sender);
        return;
    }
    if (documentActions().count(action)) {
        auto document = std::dynamic_pointer_cast<ui::MenuItemTarget>(mainModel());
        if (document && document->respondsToMenuAction(action))
            document->performMenuAction(action, sender);
        return;
    }
    if (applicationActions().count(action)) {
        auto controller = VXDocumentController::sharedController();
        auto senderObject = sender.self<ui::MenuItem>();
        if (action == "openDocument:") {
            if (controller)
                controller->openDocument(senderObject);
            else if (auto plain = ui::DocumentController::shared())
                plain->openDocument(senderObject);
        } else if (action == "openRecentDocument:") {
            if (controller && !sender.toolTip().empty())
                controller->openRecentDocument(sender.toolTip());
            else if (auto plain = ui::DocumentController::shared(); plain && !sender.toolTip().empty())
                plain->openDocumentWithContentsOfURL(sender.toolTip(), true, [](ui::DocumentPtr, bool, const std::string&) {});
        } else if (action == "terminate:") {
            if (controller)
                controller->quit(senderObject);
            else
                ui::Application::shared()->terminate();
        } else if (action == "showInFinder:") {
            if (controller)
                controller->showInFinder(senderObject);
        } else if (action == "performClose:") {
            auto app = ui::Application::shared();
            auto window = app->keyWindow() ? app->keyWindow() : app->mainWindow();
            if (window)
                window->performClose();
        }
        return;
    }
    performDirectAction(action, sender);
}

void VXMainMenuController::handlingMenuItem(ui::MenuItem& item)
{
    // A hidden alternate key sends the key of the item it stands for.
    const ui::MenuItem* shown = &item;
    if (auto menu = item.isHidden() ? item.menu() : nullptr)
        for (const auto& other : menu->items())
            if (!other->isHidden() && other->action() == item.action() && !other->keyEquivalent().empty()) {
                shown = other.get();
                break;
            }
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForMenuItem(*shown);
    VXKeyEventService::executeWithMainModel(mainModel(), values);
}

void VXMainMenuController::performDirectAction(const std::string& action, ui::MenuItem& sender)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto processor = processorOf(model);
    auto active = activeLayerOf(model);
    auto senderObject = sender.self<ui::MenuItem>();

    if (action == "onAbout:") {
        auto about = VXAboutWindow::aboutWindow();
        if (!about)
            return;
        if (auto main = ui::Application::shared()->mainWindow())
            about->showInWindow(main);
        else
            about->makeKeyAndOrderFront();
    } else if (action == "showWorkspaceFolderAction:") {
        VXWorkspaceService::showFolder();
    } else if (action == "showPresetFolderAction:") {
        VXPresetService::showFolder();
    } else if (action == "addCustomPresetAction:") {
        auto panel = ui::OpenPanel::openPanel();
        panel->setCanChooseFiles(true);
        panel->setCanChooseDirectories(false);
        panel->setAllowsMultipleSelection(false);
        panel->setAllowedContentTypes({ "vxsolpack" });
        // Installed in the background with its progress shown; a refusal is told in an alert.
        if (panel->runModal() == ui::ModalResponse::OK && !panel->urls().empty())
            if (auto controller = VXDocumentController::sharedController())
                controller->installPresetPack(panel->urls().front());
    } else if (action == "flipHorizontalItemClick:" || action == "flipVerticalItemClick:") {
        if (processor)
            processor->rotateFlip(action == "flipHorizontalItemClick:" ? 2 : 3);
    } else if (action == "addAdjustmentLayerAction:") {
        if (auto layerMenus = VXLayerMenuController::controllerForDocument(model))
            layerMenus->addAdjustmentLayerActionShowEffectListController(true);
    } else if (action == "addCustomTextureAction:") {
        if (auto layerMenus = VXLayerMenuController::controllerForDocument(model))
            layerMenus->addCustomTextureAction();
    } else if (action == "menuItemMergeToStampedLayerPressed:" || action == "menuItemMergeAllLayersPressed:"
               || action == "menuItemMergeVisibleLayersPressed:") {
        if (auto layerMenus = VXLayerMenuController::controllerForDocument(model))
            layerMenus->performMenuAction(action, sender);
    } else if (action == "showEffectsPopover:") {
        if (state)
            state->setEffectControllerVisible(true);
    } else if (action == "rasterizeLayer:") {
        if (auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(model); commands && active)
            commands->rasterizeLayer(active);
    } else if (action == "resetFilters:") {
        if (active)
            active->resetAdjustmentLayers();
        QWCommon::sendEditImageGAEventEditPanelForResetFilters();
    } else if (action == "deleteAllFilters:") {
        if (active)
            active->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    } else if (action == "createNewPreset:") {
        if (active)
            VXPresetHelpers::create(senderObject, active, processor);
    } else if (action == "onToolSubmenuItemClick:" || action == "onMaskToolItemClick:") {
        if (!state || sender.state() == ui::ControlState::On)
            return;
        unsigned mode = 0;
        if (action == "onToolSubmenuItemClick:") {
            mode = static_cast<unsigned>(optionSegmentModeForToolSubmenuItemTag(sender.tag()));
        } else {
            auto it = maskToolModes().find(sender.tag());
            if (it == maskToolModes().end())
                return;
            mode = it->second;
        }
        // While a mode change runs the item is refused, as the keys and the tool strip refuse:
        // releasing here would free a hold someone else took for that change.
        if (state->currentMode() == mode || state->currentMode() == kVXModeTransit)
            return;
        state->transitStart(mode);
        state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
    } else if (action == "onShowOrHideHisto:") {
        if (state)
            state->setHistogramVisible(!state->histogramVisible());
    } else if (action == "onShowOrHideLayers:") {
        if (state)
            state->setLayersVisible(!state->layersVisible());
    } else if (action == "showOrHideLeftToolbar:") {
        if (state)
            state->setAdjustersVisible(!state->adjustersVisible(), true);
    } else if (action == "showOrHidePresets:") {
        if (state)
            state->setPresetsVisible(!state->presetsVisible(), true);
    } else if (action == "showOrHideAllToolbars:") {
        if (state) {
            const bool show = !state->adjustersVisible() && !state->presetsVisible();
            state->setAdjustersVisible(show, true);
            state->setPresetsVisible(show, true);
        }
    } else if (action == "installPlugins:") {
        if (auto document = std::dynamic_pointer_cast<VXDocument>(model))
            document->installPlugins(senderObject);
    } else if (action == "vaMenuItemPressed:") {
        if (auto link = linkForAccountTag(sender.tag()); !link.empty())
            QWCommon::openLink(link);
    } else if (auto link = linkForAction(action); !link.empty()) {
        QWCommon::openLink(link);
    }
}

std::string VXMainMenuController::linkForAction(const std::string& action)
{
    static const std::map<std::string, std::string> links {
        { "onUserGuide:", "https://solvane.app/user-guide" },
        { "onVideoTutorials:", "https://solvane.app/video-tutorials" },
        { "onVeltrixBlog:", "https://solvane.app/blog" },
        { "onHelpLaunchScreen:", "https://solvane.app/getting-started" },
        { "onHalcyonHdr2017:", "https://solvane.app/hdr" },
    };
    auto it = links.find(action);
    return it == links.end() ? std::string() : it->second + kCampaignSource;
}

std::string VXMainMenuController::linkForAccountTag(int64_t tag)
{
    static const std::map<int64_t, std::string> links {
        { 1201, "https://account.solvane.app/sign-in" },
        { 1203, "https://account.solvane.app/quick-access" },
        { 1204, "https://account.solvane.app/software" },
        { 1205, "https://account.solvane.app/contests" },
        { 1206, "https://account.solvane.app/galleries" },
        { 1207, "https://account.solvane.app/support" },
    };
    auto it = links.find(tag);
    return it == links.end() ? std::string() : it->second + kCampaignSource;
}

void VXMainMenuController::setBackgroundMenuMaker(BackgroundMenuMaker maker)
{
    seams().backgroundMenuMaker = std::move(maker);
}

void VXMainMenuController::setPluginsMenuProvider(PluginsMenuProvider provider)
{
    seams().pluginsMenuProvider = std::move(provider);
}
