#pragma once

#include "Modal/MenuItem.h"
#include "VXSuperMenuItemSettings.h"
#include "View.h"

#include <memory>
#include <string>

class VXSuperMenu;
class VXSuperMenuItem;
using VXSuperMenuItemPtr = std::shared_ptr<VXSuperMenuItem>;

// An item of a styled popover menu: a menu item with state images, a label and its own
// settings. The menu draws items whose class is exactly VXSuperMenuItem as plain rows.
class VXSuperMenuItem : public ui::MenuItem {
public:
    // initWithTitle:action:keyEquivalent:
    VXSuperMenuItem(std::string title = {}, std::string action = {}, std::string keyEquivalent = {});
    // initWithTitle:withSelector:withTarget:
    static VXSuperMenuItemPtr create(const std::string& title, const std::string& action,
                                     const std::shared_ptr<base::Object>& target);
    static VXSuperMenuItemPtr separatorItem();

    // The name the menu asks for to tell plain items from custom ones.
    static constexpr const char* kClassName = "VXSuperMenuItem";
    virtual std::string className() const { return kClassName; }

    const std::string& label() const { return title(); }
    void setLabel(const std::string& label) { setTitle(label); }
    const gfx::Image& highlightStateImage() const { return m_highlightImage; }
    void setHighlightStateImage(const gfx::Image& image) { m_highlightImage = image; }
    const gfx::Image& onStateImage() const { return m_onStateImage; }
    void setOnStateImage(const gfx::Image& image) { m_onStateImage = image; }
    std::shared_ptr<VXSuperMenuItemSettings> settings() const { return m_settings; }
    void setSettings(const std::shared_ptr<VXSuperMenuItemSettings>& settings) { m_settings = settings; }

    // The row's own view. The menu shows it for items whose className() is not exactly
    // VXSuperMenuItem; plain items are drawn by the menu.
    ui::ViewPtr view() const { return m_view; }
    void setView(const ui::ViewPtr& view) { m_view = view; }

    // Whether this is a separator line (made by separatorItem()).
    bool isSeparator() const { return m_isSeparator || isSeparatorItem(); }

    // The styled menu holding the item, or null.
    std::shared_ptr<VXSuperMenu> parentMenu() const;

private:
    gfx::Image m_highlightImage;
    gfx::Image m_onStateImage;
    std::shared_ptr<VXSuperMenuItemSettings> m_settings;
    bool m_isSeparator = false;
    ui::ViewPtr m_view;
};
