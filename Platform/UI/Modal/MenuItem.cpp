#include "MenuItem.h"

#include "Application.h"
#include "Event.h"
#include "Menu.h"
#include "Window.h"

#include <cctype>

namespace ui {

namespace {

constexpr uint64_t kKeyModifiers = ModifierFlags::Shift | ModifierFlags::Control | ModifierFlags::Option
    | ModifierFlags::Command;

bool isSingleAsciiLetter(const std::string& s)
{
    return s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]));
}

// The first responder of window and everything after it that handles action.
std::shared_ptr<MenuItemTarget> responderTarget(const WindowPtr& window, const std::string& action)
{
    if (!window)
        return nullptr;
    int guard = 0;
    for (ResponderPtr r = window->firstResponder(); r && guard < 1000; r = r->nextResponder(), ++guard) {
        if (auto* t = dynamic_cast<MenuItemTarget*>(r.get()); t && t->respondsToMenuAction(action))
            return std::shared_ptr<MenuItemTarget>(r, t);
    }
    return nullptr;
}

} // namespace

MenuItem::MenuItem(std::string title, std::string action, std::string keyEquivalent)
    : m_title(std::move(title))
    , m_action(std::move(action))
    , m_keyEquivalent(std::move(keyEquivalent))
    , m_keyMask(ModifierFlags::Command)
{
}

MenuItemPtr MenuItem::create(std::string title, std::string action, std::string keyEquivalent)
{
    return std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
}

MenuItemPtr MenuItem::separatorItem()
{
    auto item = std::make_shared<MenuItem>();
    item->m_separator = true;
    item->m_enabled = false;
    return item;
}

std::shared_ptr<MenuItemTarget> MenuItem::resolvedTarget() const
{
    if (auto t = m_target.lock()) {
        if (auto* cast = dynamic_cast<MenuItemTarget*>(t.get()))
            return std::shared_ptr<MenuItemTarget>(t, cast);
        return nullptr;
    }
    if (m_action.empty())
        return nullptr;
    auto app = Application::shared();
    if (auto t = responderTarget(app->keyWindow(), m_action))
        return t;
    if (app->mainWindow() != app->keyWindow())
        return responderTarget(app->mainWindow(), m_action);
    return nullptr;
}

bool MenuItem::matchesKeyEquivalent(const Event& event) const
{
    if (m_keyEquivalent.empty() || m_separator || event.type() != EventType::KeyDown)
        return false;
    std::string key = m_keyEquivalent;
    uint64_t mask = m_keyMask & kKeyModifiers;
    if (isSingleAsciiLetter(key) && std::isupper(static_cast<unsigned char>(key[0]))) {
        mask |= ModifierFlags::Shift;
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    }
    std::string chars = event.charactersIgnoringModifiers();
    if (isSingleAsciiLetter(chars))
        chars[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(chars[0])));
    return chars == key && (event.modifierFlags() & kKeyModifiers) == mask;
}

std::string MenuItem::keyEquivalentDisplayString() const
{
    if (m_keyEquivalent.empty())
        return {};
    uint64_t mask = m_keyMask;
    std::string key = m_keyEquivalent;
    if (isSingleAsciiLetter(key)) {
        if (std::isupper(static_cast<unsigned char>(key[0])))
            mask |= ModifierFlags::Shift;
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    } else if (key == "\r") {
        key = "Return";
    } else if (key == "\x1b") {
        key = "Esc";
    } else if (key == "\x7f" || key == "\b") {
        key = "Backspace";
    } else if (key == " ") {
        key = "Space";
    }
    // Keys as they are on this platform: Ctrl acts as Command, Alt as Option, Super as Control.
    std::string text;
    if (mask & ModifierFlags::Control)
        text += "Super+";
    if (mask & ModifierFlags::Command)
        text += "Ctrl+";
    if (mask & ModifierFlags::Option)
        text += "Alt+";
    if (mask & ModifierFlags::Shift)
        text += "Shift+";
    return text + key;
}

bool MenuItem::isHiddenOrHasHiddenAncestor() const
{
    if (m_hidden)
        return true;
    auto parent = parentItem();
    return parent && parent->isHiddenOrHasHiddenAncestor();
}

void MenuItem::setSubmenu(const MenuPtr& submenu)
{
    if (m_submenu)
        m_submenu->m_supermenu.reset();
    m_submenu = submenu;
    if (m_submenu)
        m_submenu->m_supermenu = m_menu;
}

MenuItemPtr MenuItem::parentItem() const
{
    auto menu = m_menu.lock();
    auto super = menu ? menu->supermenu() : nullptr;
    if (!super)
        return nullptr;
    for (auto& item : super->items()) {
        if (item->submenu() == menu)
            return item;
    }
    return nullptr;
}

bool MenuItem::performAction()
{
    if (onAction) {
        auto action = onAction; // the closure may replace itself
        action(*this);
        return true;
    }
    if (m_action.empty())
        return false;
    auto target = resolvedTarget();
    if (!target || !target->respondsToMenuAction(m_action))
        return false;
    auto keep = self<MenuItem>();
    target->performMenuAction(m_action, *this);
    return true;
}

} // namespace ui
