#pragma once

#include "Application.h"
#include "Menu.h"
#include "NotificationCenter.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

// The borderless window that shows an open menu. The pointer highlights items and opens
// submenus beside them; a release on an enabled item chooses it. Keys: up and down move
// the highlight, right opens a submenu, left closes one, Return or space chooses and
// Escape closes. A press in any other window, or any other window taking the keyboard
// (the desktop switching to another window, say), closes the whole menu.
class MenuWindow : public Window {
public:
    // Shows menu with its top-left corner at topLeft (screen), kept on the screen.
    // parent is the menu window whose item opened this one (null for the root); owner is
    // the window the root menu belongs to (the keyboard goes back to it when the menu closes).
    static std::shared_ptr<MenuWindow> open(const MenuPtr& menu, Point topLeft, MenuWindow* parent,
                                            const WindowPtr& owner = nullptr);
    MenuWindow(const MenuPtr& menu, Rect frame);
    ~MenuWindow() override;

    MenuPtr menu() const { return m_menu; }

    // --- Highlight (item indexes of the menu; -1 none)
    int highlightedIndex() const { return m_highlighted; }
    MenuItemPtr highlightedItem() const;
    void highlightItemAtIndex(int index);
    // Moves the highlight to the next (or previous) item that can be chosen or opened.
    void moveHighlight(int direction);
    // The item's rectangle in window coordinates (empty for hidden items).
    Rect rectOfItemAtIndex(int index) const;
    // -1 when the point (window coordinates) is on no item.
    int indexOfItemAtPoint(Point point) const;

    // Chooses the highlighted item: closes every menu window, then runs its action.
    void chooseHighlightedItem();
    // Opens the highlighted item's submenu beside this window.
    void openSubmenuOfHighlightedItem(bool highlightFirst);
    std::shared_ptr<MenuWindow> childWindow() const { return m_child; }
    MenuWindow* parentMenuWindow() const { return m_parent; }
    // Closes the root of this chain and everything it opened.
    void closeMenuChain();
    void close() override;
    // Hands a horizontal key to the root's onHorizontalKey.
    void horizontalKey(int direction);

    bool canBecomeMainWindow() const override { return false; }

    // Hooks for whoever opened a root menu (the menu bar). All optional.
    // Left in the root menu, or Right on an item without an open-able submenu: -1 / +1.
    std::function<void(int direction)> onHorizontalKey;
    // After the whole chain has closed (set on the root).
    std::function<void()> onClose;
    // A press outside the menus closes them; when this answers true for it, the press then
    // goes on to its window instead of being swallowed (set on the root).
    std::function<bool(const Event&)> pressPassesThrough;

private:
    void layoutItems();
    void closeChild();
    bool belongsToChain(const Window* window) const;

    MenuPtr m_menu;
    MenuWindow* m_parent = nullptr;
    std::shared_ptr<MenuWindow> m_child;
    std::vector<Rect> m_itemRects;
    int m_highlighted = -1;
    bool m_closing = false;
    Application::MonitorToken m_monitor;
    base::ObservationToken m_keyWatch;
};

} // namespace ui
