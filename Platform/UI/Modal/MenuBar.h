#pragma once

#include "Application.h"
#include "Menu.h"
#include "View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Posted with the menu bar's menu (the main menu) as object when the bar opens one of its
// menus after none was open, and when the last one closes. Texts as the names.
extern const std::string MenuDidBeginTrackingNotification; // "NSMenuDidBeginTrackingNotification"
extern const std::string MenuDidEndTrackingNotification;   // "NSMenuDidEndTrackingNotification"

// The application's menu bar as a strip at the top of a window: one title per top-level
// item of the menu that has a submenu and is not hidden. A press on a title opens its menu
// below it (a second press on the same title closes it, and while one is open the pointer
// moving onto another title opens that one); F10, or Alt pressed and released
// on its own, opens the first menu from the keyboard; Left and Right move to the
// neighbouring menu while one is open.
class MenuBar : public View {
public:
    static constexpr double kHeight = 24;

    // menu null: the application's main menu at each use.
    explicit MenuBar(Rect frame, MenuPtr menu = nullptr);
    ~MenuBar() override;

    MenuPtr menu() const;
    void setMenu(const MenuPtr& menu);

    // The items that show a title, left to right.
    std::vector<MenuItemPtr> visibleItems() const;
    // The title's rectangle of the visible item at index (bar coordinates); empty when none.
    Rect rectOfItemAtIndex(long index) const;
    // -1 when the point (bar coordinates) is on no title.
    long indexOfItemAtPoint(Point point) const;

    // Opens the menu of the visible item at index (closing another one first); with
    // highlightFirst its first item that can be chosen starts highlighted.
    void openMenuAtIndex(long index, bool highlightFirst);
    // The index of the open menu, or -1.
    long openIndex() const { return m_openIndex; }
    bool isTracking() const { return m_openIndex >= 0; }
    void closeMenu();

    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void viewDidMoveToWindow() override;

private:
    void installKeyMonitor();
    void removeKeyMonitor();
    EventPtr monitorEvent(const EventPtr& event);
    void menuDidClose(long index);
    void postTracking(const std::string& name);

    MenuPtr m_menu;
    long m_openIndex = -1;
    MenuPtr m_openMenu;
    bool m_switching = false;
    bool m_carrySession = false;
    long m_pressClosedIndex = -1;
    // Alt went down alone: letting it go opens the first menu, unless something came in
    // between (a key, a click, or the pointer taken away by a window manager's Alt-click).
    bool m_altArmed = false;
    Application::MonitorToken m_keyMonitor;
};

} // namespace ui
