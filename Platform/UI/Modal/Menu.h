#pragma once

#include "MenuItem.h"
#include "UIGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class MenuWindow;
class View;
class Window;

// What a menu tells its delegate. All optional.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Before the menu shows or is searched for a key equivalent: rebuild items here.
    virtual void menuNeedsUpdate(Menu&) {}
    // Whether the key-equivalent search has to call menuNeedsUpdate before it looks for
    // this key in the menu. A delegate answers false only when its update can neither
    // add nor remove an item carrying the key, nor change such an item's key, hidden
    // state, target or represented object; the menu is then searched as it stands (the
    // matching items are still validated afresh). Everything the update changes for
    // showing (titles, check marks, items without keys) waits until the menu opens.
    virtual bool menuNeedsUpdateForKeyEquivalent(Menu&, const Event&) { return true; }
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
    virtual void menuWillHighlightItem(Menu&, MenuItem*) {}
};

// A list of items, the main menu's submenus, or a pop-up menu. Shown, it is a borderless
// window the pointer and the arrow keys move through; choosing an item runs its action
// after the menu has closed.
class Menu : public base::Object {
public:
    explicit Menu(std::string title = {});
    static MenuPtr create(std::string title = {});
    ~Menu() override;

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title) { m_title = title; }

    // --- Items
    const std::vector<MenuItemPtr>& items() const { return m_items; }
    size_t numberOfItems() const { return m_items.size(); }
    void addItem(const MenuItemPtr& item);
    // Makes, adds and returns an item.
    MenuItemPtr addItem(const std::string& title, const std::string& action, const std::string& keyEquivalent = {});
    void insertItem(const MenuItemPtr& item, size_t index);
    void removeItem(const MenuItemPtr& item);
    void removeItemAtIndex(size_t index);
    void removeAllItems();
    MenuItemPtr itemAtIndex(size_t index) const;
    MenuItemPtr itemWithTag(int64_t tag) const;
    MenuItemPtr itemWithTitle(const std::string& title) const;
    // -1 when absent.
    long indexOfItem(const MenuItemPtr& item) const;
    long indexOfItemWithTag(int64_t tag) const;

    MenuPtr supermenu() const { return m_supermenu.lock(); }

    std::shared_ptr<MenuDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<MenuDelegate>& delegate) { m_delegate = delegate; }

    // --- Validation. With auto-enabling on (the default), update() sets every item's
    // enabled state: items without an action are off, items whose target (or responder)
    // validates them take its answer, other items with an action are on. Items with a
    // submenu keep the state they have (on unless turned off, e.g. by the delegate).
    bool autoenablesItems() const { return m_autoenables; }
    void setAutoenablesItems(bool autoenables) { m_autoenables = autoenables; }
    void update();
    // The enabled state validation would give the item now.
    static bool validatedEnabledState(const MenuItem& item);

    // --- Key equivalents. Searches the menu and every submenu (updating each first when
    // its delegate asks for it, menuNeedsUpdateForKeyEquivalent) and performs the deepest
    // matching item that is enabled after validation; the first in item order wins among
    // equally deep ones. Returns whether an item was performed.
    bool performKeyEquivalent(const Event& event);
    // The item performKeyEquivalent would perform, without performing it.
    MenuItemPtr itemForKeyEquivalent(const Event& event);

    // --- Showing
    // Pops the menu up with its top-left corner at location (in view's coordinates, or the
    // screen's when view is null); with a positioningItem, that item's top-left corner goes
    // to location and the item starts highlighted.
    // Returns at once: the choice is made by the user (or by events a test sends to
    // menuWindow()).
    void popUpMenuPositioningItem(const MenuItemPtr& positioningItem, Point location, const std::shared_ptr<View>& view);
    // Pop-up for a (right) mouse event in a view, at the event's location.
    static void popUpContextMenu(const MenuPtr& menu, const Event& event, const std::shared_ptr<View>& view);
    bool isOpen() const { return m_window != nullptr; }
    // The window showing the menu while it is open.
    std::shared_ptr<MenuWindow> menuWindow() const { return m_window; }
    // Closes the menu (and its open submenus) without choosing.
    void cancelTracking();
    // The item the user chose last time the menu was shown, or null.
    MenuItemPtr chosenItem() const { return m_chosen.lock(); }

    // --- The application's main menu. Setting it makes it answer the key equivalents
    // no view of the window took (Application::onKeyEquivalent).
    static MenuPtr mainMenu();
    static void setMainMenu(const MenuPtr& menu);

private:
    friend class MenuItem;
    friend class MenuWindow;

    void itemWasChosen(const MenuItemPtr& item);
    void windowDidClose();
    void collectKeyEquivalentMatches(const Event& event, int depth, std::vector<std::pair<int, MenuItemPtr>>& out);

    std::string m_title;
    std::vector<MenuItemPtr> m_items;
    std::weak_ptr<Menu> m_supermenu;
    std::weak_ptr<MenuDelegate> m_delegate;
    bool m_autoenables = true;
    std::shared_ptr<MenuWindow> m_window;
    std::weak_ptr<MenuItem> m_chosen;
};

} // namespace ui
