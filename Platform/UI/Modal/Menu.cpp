#include "Menu.h"

#include "Application.h"
#include "Log.h"
#include "MenuWindow.h"
#include "Screen.h"
#include "SheetPresenter.h"
#include "View.h"
#include "Window.h"

#include <algorithm>

namespace ui {

namespace {

MenuPtr& mainMenuSlot()
{
    static MenuPtr menu;
    return menu;
}

} // namespace

Menu::Menu(std::string title)
    : m_title(std::move(title))
{
}

MenuPtr Menu::create(std::string title)
{
    return std::make_shared<Menu>(std::move(title));
}

Menu::~Menu() = default;

// --- Items

void Menu::addItem(const MenuItemPtr& item)
{
    insertItem(item, m_items.size());
}

MenuItemPtr Menu::addItem(const std::string& title, const std::string& action, const std::string& keyEquivalent)
{
    auto item = MenuItem::create(title, action, keyEquivalent);
    addItem(item);
    return item;
}

void Menu::insertItem(const MenuItemPtr& item, size_t index)
{
    if (!item)
        return;
    if (auto old = item->menu()) {
        if (old.get() != this) {
            VXLogError("menu item \"", item->title(), "\" already belongs to another menu");
            return;
        }
        removeItem(item);
    }
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<long>(index), item);
    item->m_menu = weakSelf<Menu>();
    if (item->m_submenu)
        item->m_submenu->m_supermenu = weakSelf<Menu>();
}

void Menu::removeItem(const MenuItemPtr& item)
{
    long index = indexOfItem(item);
    if (index >= 0)
        removeItemAtIndex(static_cast<size_t>(index));
}

void Menu::removeItemAtIndex(size_t index)
{
    if (index >= m_items.size())
        return;
    auto item = m_items[index];
    m_items.erase(m_items.begin() + static_cast<long>(index));
    item->m_menu.reset();
    if (item->m_submenu)
        item->m_submenu->m_supermenu.reset();
}

void Menu::removeAllItems()
{
    while (!m_items.empty())
        removeItemAtIndex(m_items.size() - 1);
}

MenuItemPtr Menu::itemAtIndex(size_t index) const
{
    return index < m_items.size() ? m_items[index] : nullptr;
}

MenuItemPtr Menu::itemWithTag(int64_t tag) const
{
    for (auto& item : m_items) {
        if (item->tag() == tag)
            return item;
    }
    return nullptr;
}

MenuItemPtr Menu::itemWithTitle(const std::string& title) const
{
    for (auto& item : m_items) {
        if (item->title() == title)
            return item;
    }
    return nullptr;
}

long Menu::indexOfItem(const MenuItemPtr& item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<long>(it - m_items.begin());
}

long Menu::indexOfItemWithTag(int64_t tag) const
{
    return indexOfItem(itemWithTag(tag));
}

// --- Validation

bool Menu::validatedEnabledState(const MenuItem& item)
{
    if (item.isSeparatorItem())
        return false;
    if (item.hasSubmenu())
        return true;
    if (!item.hasAction())
        return false;
    if (auto target = item.resolvedTarget()) {
        if (!item.onAction && !target->respondsToMenuAction(item.action()))
            return false;
        return target->validateMenuItem(item);
    }
    // A closure needs no target; an identifier nobody answers cannot run.
    return static_cast<bool>(item.onAction);
}

void Menu::update()
{
    if (!m_autoenables)
        return;
    auto items = m_items; // validation may change the menu
    for (auto& item : items) {
        // An item with a submenu keeps the state it was given (on unless the delegate
        // turned it off while updating the menu).
        if (item->hasSubmenu() && !item->isSeparatorItem())
            continue;
        item->m_enabled = validatedEnabledState(*item);
    }
}

// --- Key equivalents

void Menu::collectKeyEquivalentMatches(const Event& event, int depth, std::vector<std::pair<int, MenuItemPtr>>& out)
{
    if (auto d = delegate(); d && d->menuNeedsUpdateForKeyEquivalent(*this, event))
        d->menuNeedsUpdate(*this);
    auto items = m_items;
    for (auto& item : items) {
        if (item->isHidden() && !item->allowsKeyEquivalentWhenHidden())
            continue;
        if (auto sub = item->submenu())
            sub->collectKeyEquivalentMatches(event, depth + 1, out);
        else if (item->matchesKeyEquivalent(event))
            out.emplace_back(depth, item);
    }
}

MenuItemPtr Menu::itemForKeyEquivalent(const Event& event)
{
    if (event.type() != EventType::KeyDown)
        return nullptr;
    std::vector<std::pair<int, MenuItemPtr>> matches;
    collectKeyEquivalentMatches(event, 0, matches);
    std::stable_sort(matches.begin(), matches.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [depth, item] : matches) {
        auto menu = item->menu();
        bool enabled = menu && menu->autoenablesItems() ? validatedEnabledState(*item) : item->isEnabled();
        item->m_enabled = enabled;
        if (enabled)
            return item;
    }
    return nullptr;
}

bool Menu::performKeyEquivalent(const Event& event)
{
    auto item = itemForKeyEquivalent(event);
    if (!item)
        return false;
    item->performAction();
    return true;
}

// --- Showing

void Menu::popUpMenuPositioningItem(const MenuItemPtr& positioningItem, Point location, const std::shared_ptr<View>& view)
{
    if (m_window)
        cancelTracking();
    Point screenPoint = view ? view->convertPointToScreen(location) : location;
    m_chosen.reset();
    // The menu belongs to the view's window (or, without a view, to the window that has
    // the keyboard).
    auto owner = view ? view->window() : Application::shared()->keyWindow();
    m_window = MenuWindow::open(self<Menu>(), screenPoint, nullptr, owner);
    if (m_window && positioningItem) {
        long index = indexOfItem(positioningItem);
        Rect r = m_window->rectOfItemAtIndex(static_cast<int>(index));
        if (index >= 0 && !r.isEmpty()) {
            // The positioning item's top-left corner goes to the point (as a pop-up button
            // shows its menu), as far as the screen allows.
            Rect f = m_window->frame();
            Rect screen = Screen::main().visibleFrame();
            double y = screenPoint.y - r.maxY();
            y = std::clamp(y, screen.minY(), std::max(screen.minY(), screen.maxY() - f.height()));
            m_window->setFrameOrigin({ f.minX(), y });
            m_window->highlightItemAtIndex(static_cast<int>(index));
        }
    }
}

void Menu::popUpContextMenu(const MenuPtr& menu, const Event& event, const std::shared_ptr<View>& view)
{
    if (!menu)
        return;
    if (view) {
        Point p = view->convertPointFromView(event.locationInWindow(), nullptr);
        menu->popUpMenuPositioningItem(nullptr, p, view);
    } else if (auto w = event.window()) {
        menu->popUpMenuPositioningItem(nullptr, w->convertPointToScreen(event.locationInWindow()), nullptr);
    } else {
        menu->popUpMenuPositioningItem(nullptr, event.locationInWindow(), nullptr);
    }
}

void Menu::cancelTracking()
{
    if (auto w = m_window)
        w->closeMenuChain();
}

void Menu::itemWasChosen(const MenuItemPtr& item)
{
    m_chosen = item;
}

void Menu::windowDidClose()
{
    m_window.reset();
    if (auto d = delegate())
        d->menuDidClose(*this);
}

// --- Main menu

MenuPtr Menu::mainMenu()
{
    return mainMenuSlot();
}

void Menu::setMainMenu(const MenuPtr& menu)
{
    mainMenuSlot() = menu;
    auto app = Application::shared();
    if (!menu) {
        app->onKeyEquivalent = nullptr;
        return;
    }
    SheetPresenter::installKeyEquivalentGuard();
    app->onKeyEquivalent = [](const Event& event) {
        auto menu = mainMenuSlot();
        if (!menu)
            return false;
        // While a sheet shows, the window it belongs to takes no menu commands.
        auto window = event.window() ? event.window() : Application::shared()->keyWindow();
        if (window && (window->attachedSheet() || window->isSheet()))
            return false;
        return menu->performKeyEquivalent(event);
    };
}

} // namespace ui
