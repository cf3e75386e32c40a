#pragma once

#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXMainModelProtocol;
class VXMenu;
class VXPreviewProtocol;

// The target of every item of the application's menu bar and the delegate of its menus.
// It works on the current document of the shared document controller: validates each item
// by its action, the document's mode and a few document states, retitles Undo, Redo and the
// View items, rebuilds the mask, layer, background and plug-ins menus each time they open,
// trims the menus in plug-in mode, and performs the actions. Items whose action is also a
// shortcut send their own key equivalent into the shortcut dispatcher, so an item and its
// key always do the same.
class VXMainMenuController : public base::Object, public ui::MenuItemTarget, public ui::MenuDelegate {
public:
    // Tags of the menu bar.
    static constexpr int64_t kApplicationMenuTag = 100;
    static constexpr int64_t kFileMenuTag = 200;
    static constexpr int64_t kOpenRecentItemTag = 201610261822; // disabled during onboarding
    static constexpr int64_t kEditMenuTag = 300;
    static constexpr int64_t kLayersMenuTag = 400;
    static constexpr int64_t kCurrentLayerItemTag = 470;
    static constexpr int64_t kImageMappingItemTag = 4709;
    static constexpr int64_t kFiltersMenuTag = 500;
    static constexpr int64_t kToolsMenuTag = 600;
    static constexpr int64_t kMaskMenuTag = 700;
    static constexpr int64_t kLastRebuiltMaskItemTag = 709; // items tagged above it are fixed
    static constexpr int64_t kViewMenuTag = 800;
    static constexpr int64_t kBackgroundItemTag = 805;
    static constexpr int64_t kBackgroundSeparatorTag = 806;
    static constexpr int64_t kBackgroundAnchorTag = 807;
    static constexpr int64_t kHistogramItemTag = 810;
    static constexpr int64_t kLayersItemTag = 811;
    static constexpr int64_t kSideToolbarItemTag = 812;
    static constexpr int64_t kPresetsItemTag = 813;
    static constexpr int64_t kAllToolbarsItemTag = 814;
    static constexpr int64_t kHelpMenuTag = 900;
    static constexpr int64_t kWindowMenuTag = 1000; // the window's tab commands
    static constexpr int64_t kUserGuideItemTag = 930;     // kept for the Photoshop hosts
    static constexpr int64_t kVideoTutorialsItemTag = 940; // kept for the Photoshop hosts
    static constexpr int64_t kAccountMenuTag = 1200;
    static constexpr int64_t kLastAccountItemTag = 1207;
    static constexpr int64_t kPluginsMenuTag = 1300;
    // The hosts whose plug-in mode trims the menus (the plug-in mode manager's owner codes).
    static constexpr int32_t kPhotoshopOwner = 1;
    static constexpr int32_t kPhotoshopElementsOwner = 3;

    // The controller with its menu bar built and woken.
    static std::shared_ptr<VXMainMenuController> create();
    ~VXMainMenuController() override;

    // The menu bar: every item targets this controller, every menu has it as delegate.
    std::shared_ptr<VXMenu> mainMenu() const { return m_mainMenu; }
    // The top-level menu with the tag, or null.
    ui::MenuPtr submenuWithTag(int64_t tag) const;

    // The shared document controller's current document, or null.
    std::shared_ptr<VXMainModelProtocol> mainModel() const;

    // --- Wake
    void awakeFromNib();
    // In plug-in mode the File menu holds only Save (Ctrl+S) and Close.
    void configureFileMenuForPluginMode();
    // The Plug-ins menu goes when plug-ins are not offered.
    void configurePluginsMenuAvailability();

    // Removes the item from the menu only in plug-in mode for a Photoshop host.
    static void removeMenuItemForPSPluginMode(const ui::MenuItemPtr& item, const ui::MenuPtr& menu);
    static int64_t optionSegmentModeForToolSubmenuItemTag(int64_t tag) { return tag - kToolsMenuTag; }
    static int64_t toolSubmenuItemTagForOptionSegmentMode(int64_t mode) { return mode + kToolsMenuTag; }

    // --- ui::MenuDelegate
    void menuNeedsUpdate(ui::Menu& menu) override;
    // A typed key rebuilds only the menus whose rebuilt items may carry it: the Mask menu
    // and the Layers menu (its Current Layer submenu holds a mask menu) for the mask
    // menu's keys. What the other updates change carries no key.
    bool menuNeedsUpdateForKeyEquivalent(ui::Menu& menu, const ui::Event& event) override;
    void menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item) override;
    // The View menu's "Background" item and its separator, inserted afresh.
    void addBackgroundSubMenuIfNeeded(ui::Menu& viewMenu);

    // --- ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

    // Validation helpers.
    // 0 increase size, 1 decrease size, 2 increase softness, 3 decrease softness.
    bool validateBrushItemWithParameter(int parameter);
    bool validModeForZoomMenuItem();
    bool validateCompareMenuItem(ui::MenuItem& item);
    bool validModeForFiltersMenu();
    bool validModeForViewMenu();
    // Whether the menus show their restricted set (welcome, onboarding, a progress sheet,
    // no document).
    bool isRestricted();

    // Sends the item's key equivalent into the shortcut dispatcher with the document.
    void handlingMenuItem(ui::MenuItem& item);

    // --- Seams for parts that arrive later.
    // The canvas's background colour menu for the View menu, ticked at the index; null when
    // the canvas offers none (then the View menu has no "Background" item).
    using BackgroundMenuMaker = std::function<ui::MenuPtr(const std::shared_ptr<VXPreviewProtocol>& preview,
                                                          int64_t selectedIndex)>;
    static void setBackgroundMenuMaker(BackgroundMenuMaker maker);
    // The document's plug-ins menu items, in their order.
    using PluginsMenuProvider = std::function<std::vector<ui::MenuItemPtr>(const std::shared_ptr<VXMainModelProtocol>&)>;
    static void setPluginsMenuProvider(PluginsMenuProvider provider);
    // The fixed web pages of the help and account items, for a tag or an action.
    static std::string linkForAction(const std::string& action);
    static std::string linkForAccountTag(int64_t tag);

private:
    VXMainMenuController() = default;
    void buildMainMenu();
    // Hidden items that give a shortcut shown with a symbol the other keys the user may press
    // for it (the symbol's key with or without Shift); they act as the item shown.
    static void addAlternateKeysForSymbolKeys(ui::Menu& menu);
    bool isPhotoshopHost() const;
    bool isPluginMode() const;
    bool isCurrentMode(std::initializer_list<int32_t> modes);
    void performDirectAction(const std::string& action, ui::MenuItem& sender);
    bool validateByRules(const ui::MenuItem& item);
    // Whether the shortcut dispatcher takes keys now (the document's window is key and no
    // text field has the keyboard).
    bool dispatcherTakesKeys();
    void updateMaskMenu(ui::Menu& menu);
    void updateLayersMenu(ui::Menu& menu);
    void updatePluginsMenu(ui::Menu& menu);
    void updateViewMenu(ui::Menu& menu);
    // Shows a separator only between shown items: none leads or ends the menu, and none
    // follows another, whatever the mode removed or hid around it.
    static void hideRedundantSeparators(ui::Menu& menu);
    void fillRecentDocumentsMenu(ui::Menu& menu);

    std::shared_ptr<VXMenu> m_mainMenu;
};
