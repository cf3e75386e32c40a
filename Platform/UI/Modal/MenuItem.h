#pragma once

#include "Image.h"
#include "Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Menu;
class MenuItem;
class Event;
using MenuPtr = std::shared_ptr<Menu>;
using MenuItemPtr = std::shared_ptr<MenuItem>;

// What a menu item's target may answer. Any base::Object that also derives from this
// class can be an item's target; responders on the key window's chain that derive from it
// are asked when an item has an action but no target.
class MenuItemTarget {
public:
    virtual ~MenuItemTarget() = default;
    // Whether the target handles the action identifier.
    virtual bool respondsToMenuAction(const std::string& action) const
    {
        (void)action;
        return true;
    }
    virtual void performMenuAction(const std::string& action, MenuItem& sender)
    {
        (void)action;
        (void)sender;
    }
    // Asked before the menu shows and before a key equivalent fires (menus that
    // auto-enable their items). The answer becomes the item's enabled state.
    virtual bool validateMenuItem(const MenuItem& item)
    {
        (void)item;
        return true;
    }
};

enum class ControlState { Off = 0, On = 1, Mixed = -1 };

// One entry of a menu: a titled command, a separator or the anchor of a submenu.
class MenuItem : public base::Object {
public:
    MenuItem(std::string title = {}, std::string action = {}, std::string keyEquivalent = {});
    static MenuItemPtr create(std::string title, std::string action = {}, std::string keyEquivalent = {});
    static MenuItemPtr separatorItem();

    bool isSeparatorItem() const { return m_separator; }

    // --- Title
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title) { m_title = title; }
    // Styled titles are kept as text; the menu draws them in bold when asked.
    const std::string& attributedTitle() const { return m_attributedTitle.empty() ? m_title : m_attributedTitle; }
    void setAttributedTitle(const std::string& title, bool bold = false)
    {
        m_attributedTitle = title;
        m_boldTitle = bold;
    }
    bool hasBoldTitle() const { return m_boldTitle; }

    // --- Action: a closure, or an action identifier sent to the target (or, without a
    // target, to the first responder chain of the key window that responds to it).
    const std::string& action() const { return m_action; }
    void setAction(const std::string& action) { m_action = action; }
    std::shared_ptr<base::Object> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<base::Object>& target) { m_target = target; }
    std::function<void(MenuItem&)> onAction;
    bool hasAction() const { return static_cast<bool>(onAction) || !m_action.empty(); }
    // The target the action would reach now (the explicit target, or a responder), or null.
    std::shared_ptr<MenuItemTarget> resolvedTarget() const;

    // --- Key equivalent. An upper-case letter means that letter with Shift.
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const std::string& key) { m_keyEquivalent = key; }
    uint64_t keyEquivalentModifierMask() const { return m_keyMask; }
    void setKeyEquivalentModifierMask(uint64_t mask) { m_keyMask = mask; }
    // Whether the key event matches this item's key equivalent and modifiers.
    bool matchesKeyEquivalent(const Event& event) const;
    // "⇧⌘S"-style text as drawn in the menu (Ctrl+Shift+S on this platform).
    std::string keyEquivalentDisplayString() const;
    bool allowsKeyEquivalentWhenHidden() const { return m_keyWhenHidden; }
    void setAllowsKeyEquivalentWhenHidden(bool allows) { m_keyWhenHidden = allows; }

    // --- State and appearance
    ControlState state() const { return m_state; }
    void setState(ControlState state) { m_state = state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool isHiddenOrHasHiddenAncestor() const;
    int indentationLevel() const { return m_indentation; }
    void setIndentationLevel(int level) { m_indentation = level < 0 ? 0 : (level > 15 ? 15 : level); }
    const gfx::Image& image() const { return m_image; }
    void setImage(const gfx::Image& image) { m_image = image; }
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    std::shared_ptr<base::Object> representedObject() const { return m_representedObject; }
    void setRepresentedObject(const std::shared_ptr<base::Object>& object) { m_representedObject = object; }
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(const std::string& tip) { m_toolTip = tip; }

    // --- Place in the tree
    MenuPtr submenu() const { return m_submenu; }
    // The submenu gets this item as its anchor and this item's menu as its supermenu.
    void setSubmenu(const MenuPtr& submenu);
    bool hasSubmenu() const { return m_submenu != nullptr; }
    MenuPtr menu() const { return m_menu.lock(); }
    // The item (in the supermenu) whose submenu is this item's menu, or null.
    MenuItemPtr parentItem() const;

    // Runs the action: the closure, else the identifier sent to the resolved target.
    // Returns whether something ran.
    bool performAction();

protected:
    // For subclasses whose own separators must read as separators wherever they are shown.
    void setSeparatorItem(bool separator) { m_separator = separator; }

private:
    friend class Menu;

    std::string m_title;
    std::string m_attributedTitle;
    bool m_boldTitle = false;
    std::string m_action;
    std::weak_ptr<base::Object> m_target;
    std::string m_keyEquivalent;
    uint64_t m_keyMask;
    bool m_keyWhenHidden = false;
    ControlState m_state = ControlState::Off;
    bool m_enabled = true;
    bool m_hidden = false;
    bool m_separator = false;
    int m_indentation = 0;
    gfx::Image m_image;
    int64_t m_tag = 0;
    std::shared_ptr<base::Object> m_representedObject;
    std::string m_toolTip;
    MenuPtr m_submenu;
    std::weak_ptr<Menu> m_menu;
};

} // namespace ui
