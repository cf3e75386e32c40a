#pragma once

#include "Modal/Menu.h"
#include "VXSuperMenuItem.h"
#include "VXSuperMenuSettings.h"
#include "VXSuperPopoverController.h"

#include <cstdint>
#include <functional>
#include <memory>

class VXSuperMenu;
using VXSuperMenuPtr = std::shared_ptr<VXSuperMenu>;

// A menu shown as a styled popover from a sender view: one row per item; a click on an
// enabled row closes the menu and then runs the item's action. The close callback runs
// once per showing, however the menu closed.
//
// The row under the pointer is highlighted. An item whose submenu is a styled menu shows an
// arrow and opens that submenu beside its row, to the right (to the left when the right
// would leave the screen or the owner window), when the pointer rests on the row, when the
// row is clicked, and by Right or Return while the row is highlighted. The submenu stays
// open while the pointer travels towards it and closes when the pointer rests on another
// row of its menu, or by Left or Escape. Up and Down move the highlight of the innermost
// open menu. Choosing an item of a submenu runs its action with every menu still open,
// then closes the whole chain.
class VXSuperMenu : public ui::Menu {
public:
    explicit VXSuperMenu(std::string title = {});
    ~VXSuperMenu() override;

    std::shared_ptr<VXSuperMenuSettings> settings() const { return m_settings; }
    void setSettings(const std::shared_ptr<VXSuperMenuSettings>& settings);

    std::function<void()> closeCallback() const { return m_closeCallback; }
    void setCloseCallback(std::function<void()> callback) { m_closeCallback = std::move(callback); }

    const std::vector<ui::MenuItemPtr>& itemArray() const { return items(); }

    // The view controller showing the rows (made on first use).
    ui::ViewControllerPtr contentController();
    // The popover that will show contentController() for sender (a view).
    virtual std::shared_ptr<VXSuperPopoverController> popoverControllerForSender(const ui::ViewPtr& sender);
    // The monitor that follows the pointer over the rows while shown; null when none.
    virtual ui::Application::MonitorToken mouseMoveMonitor();

    // show: and show:withEvent:. Shows the menu below the sender (at the event's location
    // with an event).
    void show(const ui::ViewPtr& sender);
    void show(const ui::ViewPtr& sender, const ui::EventPtr& event);
    bool isShown() const { return m_popoverController && m_popoverController->isShown(); }
    std::shared_ptr<VXSuperPopoverController> popoverController() const { return m_popoverController; }
    // Closes the menu (and the submenus it opened) without choosing.
    void hideAll();

    // How long the pointer rests on a row before its submenu opens or another row's closes.
    static constexpr double kSubmenuRestDelay = 0.2;
    // The submenu shown beside one of this menu's rows, or null.
    std::shared_ptr<VXSuperMenu> openSubmenu() const { return m_openSubmenu; }
    // The menu whose row opened this one while it shows as a submenu, or null.
    std::shared_ptr<VXSuperMenu> openingMenu() const { return m_openingMenu.lock(); }
    // Shows the item's submenu beside its row (closing another one this menu shows); with
    // highlightFirst its first row that can be chosen is highlighted.
    void openSubmenuOfItem(const ui::MenuItemPtr& item, bool highlightFirst);
    // Closes the submenu this menu shows, if any.
    void closeSubmenu();
    // Moves the highlight to the next (1) or previous (-1) row that can be chosen.
    void moveHighlight(int direction);

    // The item under a point of contentController()'s view, or null.
    ui::MenuItemPtr itemAtPoint(gfx::Point point);
    // The frame of an item's row in contentController()'s view.
    gfx::Rect rectOfItem(const ui::MenuItemPtr& item);
    // The item under the pointer while shown, or null.
    ui::MenuItemPtr highlightedItem() const { return m_highlighted.lock(); }
    void setHighlightedItem(const ui::MenuItemPtr& item);

    // Performs the item (when enabled): an item with a submenu opens it; an item of the
    // first menu closes the menu, then runs; an item of a submenu runs, then closes every
    // menu of the chain.
    void chooseItem(const ui::MenuItemPtr& item);
    // Handles a menu key (arrows, Return, Escape) for the innermost open menu of this chain;
    // whether it was one.
    bool handleMenuKey(const ui::Event& event);

    // The size of the rows as they are shown, margins included.
    gfx::Size contentSize() const;

private:
    double rowHeight(const ui::MenuItem& item) const;
    void popoverDidClose();
    void layoutRows();
    // Rebuilds, validates and lays the rows out, and makes the popover styled as the menu.
    bool preparePopover(const ui::ViewPtr& sender);
    // The styled submenu of an item, or null.
    static std::shared_ptr<VXSuperMenu> styledSubmenuOf(const ui::MenuItemPtr& item);
    // The first menu of the chain this menu belongs to while shown.
    std::shared_ptr<VXSuperMenu> rootMenu();
    // The pointer rested: opens the highlighted row's submenu or closes another row's.
    void pointerRested();
    void scheduleRest();
    void cancelRest();
    void redrawRows();

    std::shared_ptr<VXSuperMenuSettings> m_settings;
    std::function<void()> m_closeCallback;
    ui::ViewControllerPtr m_contentController;
    std::shared_ptr<VXSuperPopoverController> m_popoverController;
    ui::Application::MonitorToken m_mouseMoveMonitor;
    std::weak_ptr<ui::MenuItem> m_highlighted;
    ui::Application::MonitorToken m_keyMonitor;
    std::shared_ptr<VXSuperMenu> m_openSubmenu;
    std::weak_ptr<ui::MenuItem> m_openSubmenuItem;
    std::weak_ptr<VXSuperMenu> m_openingMenu;
    uint64_t m_restTimer = 0;
};
