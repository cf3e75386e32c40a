#pragma once

#include "Modal/Menu.h"
#include "VXSuperMenuItem.h"
#include "VXSuperMenuSettings.h"
#include "VXSuperPopoverController.h"

#include <functional>
#include <memory>

class VXSuperMenu;
using VXSuperMenuPtr = std::shared_ptr<VXSuperMenu>;

// A menu shown as a styled popover from a sender view: one row per item; a click on an
// enabled row closes the menu and then runs the item's action. The close callback runs
// once per showing, however the menu closed.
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
    // Closes the menu without choosing.
    void hideAll();

    // The item under a point of contentController()'s view, or null.
    ui::MenuItemPtr itemAtPoint(gfx::Point point);
    // The frame of an item's row in contentController()'s view.
    gfx::Rect rectOfItem(const ui::MenuItemPtr& item);
    // The item under the pointer while shown, or null.
    ui::MenuItemPtr highlightedItem() const { return m_highlighted.lock(); }
    void setHighlightedItem(const ui::MenuItemPtr& item) { m_highlighted = item; }

    // Closes the menu, then performs the item (when enabled).
    void chooseItem(const ui::MenuItemPtr& item);

    // The size of the rows as they are shown, margins included.
    gfx::Size contentSize() const;

private:
    double rowHeight(const ui::MenuItem& item) const;
    void popoverDidClose();
    void layoutRows();

    std::shared_ptr<VXSuperMenuSettings> m_settings;
    std::function<void()> m_closeCallback;
    ui::ViewControllerPtr m_contentController;
    std::shared_ptr<VXSuperPopoverController> m_popoverController;
    ui::Application::MonitorToken m_mouseMoveMonitor;
    std::weak_ptr<ui::MenuItem> m_highlighted;
};
