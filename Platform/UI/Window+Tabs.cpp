// Window tabs: the window's part in its tab group, the tab bar across its top and the tab
// commands of the menus.

#include "Window.h"

#include "Application.h"
#include "Controls/TabBarView.h"
#include "Screen.h"

#include <algorithm>
#include <typeinfo>

namespace ui {

namespace {

constexpr const char* kToggleTabBar = "toggleTabBar:";
constexpr const char* kSelectNextTab = "selectNextTab:";
constexpr const char* kSelectPreviousTab = "selectPreviousTab:";
constexpr const char* kMoveTabToNewWindow = "moveTabToNewWindow:";
constexpr const char* kMergeAllWindows = "mergeAllWindows:";
// How far a tab moved into a window of its own lands from the group's frame.
constexpr double kCascadeOffset = 22;

struct TabbingSettings {
    bool allowsAutomaticTabbing = true;
    WindowUserTabbingPreference preference = WindowUserTabbingPreference::Manual;
};

TabbingSettings& settings()
{
    static TabbingSettings s;
    return s;
}

bool isTabCommand(const std::string& action)
{
    return action == kToggleTabBar || action == kSelectNextTab || action == kSelectPreviousTab
        || action == kMoveTabToNewWindow || action == kMergeAllWindows;
}

} // namespace

bool Window::allowsAutomaticWindowTabbing()
{
    return settings().allowsAutomaticTabbing;
}

void Window::setAllowsAutomaticWindowTabbing(bool allows)
{
    settings().allowsAutomaticTabbing = allows;
}

WindowUserTabbingPreference Window::userTabbingPreference()
{
    return settings().preference;
}

void Window::setUserTabbingPreference(WindowUserTabbingPreference preference)
{
    settings().preference = preference;
}

// --- Taking part

std::string Window::tabbingIdentifier() const
{
    if (m_tabbingIdentifierSet)
        return m_tabbingIdentifier;
    constexpr uint64_t documentStyle = WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Resizable;
    if ((m_styleMask & documentStyle) != documentStyle)
        return {};
    return typeid(*this).name();
}

void Window::setTabbingIdentifier(const std::string& identifier)
{
    if (m_tabbingIdentifierSet && identifier == m_tabbingIdentifier)
        return;
    if (m_tabGroup && m_tabGroup->count() > 1)
        leaveTabGroupIntoOwnWindow();
    m_tabbingIdentifier = identifier;
    m_tabbingIdentifierSet = true;
    // A group of one is made again for the new identifier when asked for.
    m_tabGroup.reset();
    updateTabBar();
}

bool Window::takesPartInTabs() const
{
    return !isSheet() && !tabbingIdentifier().empty();
}

void Window::setTabbingMode(WindowTabbingMode mode)
{
    m_tabbingMode = mode;
    if (mode == WindowTabbingMode::Disallowed && m_tabGroup && m_tabGroup->count() > 1)
        leaveTabGroupIntoOwnWindow();
}

std::shared_ptr<WindowTabGroup> Window::tabGroup() const
{
    if (!takesPartInTabs())
        return nullptr;
    if (!m_tabGroup) {
        auto self = std::const_pointer_cast<Window>(
            std::static_pointer_cast<const Window>(weak_from_this().lock()));
        if (!self)
            return nullptr;
        auto group = std::make_shared<WindowTabGroup>(tabbingIdentifier());
        group->m_windows.push_back(self);
        group->m_selected = self;
        m_tabGroup = group;
    }
    return m_tabGroup;
}

std::vector<WindowPtr> Window::tabbedWindows() const
{
    auto group = tabGroup();
    return group && group->isTabBarVisible() ? group->windows() : std::vector<WindowPtr> {};
}

// --- Joining and leaving

void Window::addTabbedWindow(const WindowPtr& window, WindowOrderingMode ordered)
{
    if (!window || window.get() == this || !takesPartInTabs() || !window->takesPartInTabs()
        || m_tabbingMode == WindowTabbingMode::Disallowed || window->m_tabbingMode == WindowTabbingMode::Disallowed)
        return;
    auto group = tabGroup();
    if (!group || window->m_tabGroup == group)
        return;
    // Out of its own group first (the tab beside it there takes its place).
    if (window->m_tabGroup && window->m_tabGroup->count() > 1)
        window->m_tabGroup->remove(*window);
    const long here = group->indexOf(*this);
    group->insert(window, size_t(std::max(0L, ordered == WindowOrderingMode::Above ? here + 1 : here)));
    auto shown = group->selectedWindow();
    if (shown && shown != window && shown->isVisible()) {
        group->replace(shown, window);
        return;
    }
    if (window->isVisible() && shown != window)
        group->hide(*window);
    group->groupDidChange();
}

void Window::mergeAllWindows(const MenuItem*)
{
    if (!takesPartInTabs() || m_tabbingMode == WindowTabbingMode::Disallowed)
        return;
    auto group = tabGroup();
    if (!group)
        return;
    const std::string identifier = tabbingIdentifier();
    // Every window on the screen that can be a tab of this one, with the tabs waiting
    // behind it, in the order they show.
    std::vector<WindowPtr> joining;
    for (const auto& shown : Application::shared()->windows()) {
        if (shown.get() == this || !shown->takesPartInTabs() || shown->m_tabbingMode == WindowTabbingMode::Disallowed
            || shown->tabbingIdentifier() != identifier)
            continue;
        auto other = shown->tabGroup();
        if (!other || other == group)
            continue;
        for (const auto& window : other->windows())
            if (std::find(joining.begin(), joining.end(), window) == joining.end())
                joining.push_back(window);
    }
    if (joining.empty())
        return;
    for (const auto& window : joining) {
        // Whole groups move, so the groups they leave need nobody shown in their place.
        if (auto old = window->m_tabGroup) {
            auto rest = old->windows();
            rest.erase(std::remove(rest.begin(), rest.end(), window), rest.end());
            old->m_windows.assign(rest.begin(), rest.end());
            old->m_waiting.erase(std::remove(old->m_waiting.begin(), old->m_waiting.end(), window),
                                 old->m_waiting.end());
        }
        group->insert(window, group->count());
        if (window->isVisible())
            group->hide(*window);
        bool& quiet = window->m_orderingByTabGroup;
        const bool was = quiet;
        quiet = true;
        window->takePlaceOfTab(*this);
        quiet = was;
    }
    group->groupDidChange();
}

void Window::moveTabToNewWindow(const MenuItem*)
{
    if (m_tabGroup && m_tabGroup->count() > 1)
        leaveTabGroupIntoOwnWindow();
}

void Window::leaveTabGroupIntoOwnWindow()
{
    auto keep = self<Window>();
    auto group = m_tabGroup;
    if (!group || group->count() < 2)
        return;
    const Rect frame = m_frame;
    const bool key = isKeyWindow();
    group->remove(*this);
    // A little below and to the right of the group, kept on the screen.
    const Rect screen = Screen::main().visibleFrame();
    Rect moved = frame.offsetBy(kCascadeOffset, -kCascadeOffset);
    if (!screen.isEmpty()) {
        moved.origin.x = std::max(screen.minX(), std::min(moved.minX(), screen.maxX() - moved.width()));
        moved.origin.y = std::max(screen.minY(), std::min(moved.minY(), screen.maxY() - moved.height()));
    }
    setFrame(moved);
    if (key)
        makeKeyAndOrderFront();
    else
        orderFront();
}

// --- Tab bar and commands

void Window::toggleTabBar(const MenuItem*)
{
    auto group = tabGroup();
    if (!group || group->count() > 1)
        return;
    group->m_tabBarShownAlone = !group->m_tabBarShownAlone;
    group->groupDidChange();
}

void Window::selectNextTab(const MenuItem*)
{
    auto group = tabGroup();
    const auto all = group ? group->windows() : std::vector<WindowPtr> {};
    const long here = group ? group->indexOf(*this) : -1;
    if (all.size() > 1 && here >= 0)
        group->setSelectedWindow(all[(size_t(here) + 1) % all.size()]);
}

void Window::selectPreviousTab(const MenuItem*)
{
    auto group = tabGroup();
    const auto all = group ? group->windows() : std::vector<WindowPtr> {};
    const long here = group ? group->indexOf(*this) : -1;
    if (all.size() > 1 && here >= 0)
        group->setSelectedWindow(all[(size_t(here) + all.size() - 1) % all.size()]);
}

void Window::newWindowForTab(const std::shared_ptr<base::Object>&) {}

void Window::setTitlebarPatternImageName(const std::string& name)
{
    if (name == m_titlebarPatternImageName)
        return;
    m_titlebarPatternImageName = name;
    if (m_tabBarView)
        m_tabBarView->setNeedsDisplay(true);
}

bool Window::respondsToMenuAction(const std::string& action) const
{
    return isTabCommand(action) && takesPartInTabs();
}

void Window::performMenuAction(const std::string& action, MenuItem& sender)
{
    if (action == kToggleTabBar)
        toggleTabBar(&sender);
    else if (action == kSelectNextTab)
        selectNextTab(&sender);
    else if (action == kSelectPreviousTab)
        selectPreviousTab(&sender);
    else if (action == kMoveTabToNewWindow)
        moveTabToNewWindow(&sender);
    else if (action == kMergeAllWindows)
        mergeAllWindows(&sender);
}

bool Window::validateMenuItem(const MenuItem& item)
{
    auto group = tabGroup();
    if (!group)
        return false;
    const std::string& action = item.action();
    if (action == kToggleTabBar) {
        // The menus retitle their items as they validate them.
        const_cast<MenuItem&>(item).setTitle(group->isTabBarVisible() ? "Hide Tab Bar" : "Show Tab Bar");
        return group->count() <= 1;
    }
    if (action == kSelectNextTab || action == kSelectPreviousTab || action == kMoveTabToNewWindow)
        return group->count() > 1;
    if (action == kMergeAllWindows) {
        if (m_tabbingMode == WindowTabbingMode::Disallowed)
            return false;
        const std::string identifier = tabbingIdentifier();
        for (const auto& shown : Application::shared()->windows())
            if (shown.get() != this && shown->takesPartInTabs()
                && shown->m_tabbingMode != WindowTabbingMode::Disallowed && shown->tabbingIdentifier() == identifier
                && shown->tabGroup() != group)
                return true;
        return false;
    }
    return true;
}

// --- Hooks of the window's own operations

Rect Window::contentViewFrame() const
{
    const double bar = m_tabBarView ? std::min(TabBarView::kHeight, m_frame.height()) : 0;
    return Rect(0, 0, m_frame.width(), m_frame.height() - bar);
}

Rect Window::contentRectForFrameRect(Rect frame) const
{
    const double bar = m_tabBarView ? std::min(TabBarView::kHeight, frame.height()) : 0;
    return Rect(frame.minX(), frame.minY(), frame.width(), frame.height() - bar);
}

Rect Window::frameRectForContentRect(Rect content) const
{
    const double bar = m_tabBarView ? TabBarView::kHeight : 0;
    return Rect(content.minX(), content.minY(), content.width(), content.height() + bar);
}

void Window::layoutTabBarAndContent()
{
    if (m_contentView)
        m_contentView->setFrame(contentViewFrame());
    if (m_tabBarView) {
        const double bar = std::min(TabBarView::kHeight, m_frame.height());
        m_tabBarView->setFrame(Rect(0, m_frame.height() - bar, m_frame.width(), bar));
    }
}

void Window::updateTabBar()
{
    const bool wanted = m_tabGroup && m_tabGroup->isTabBarVisible() && takesPartInTabs();
    if (wanted == (m_tabBarView != nullptr)) {
        if (m_tabBarView)
            m_tabBarView->setNeedsDisplay(true);
        return;
    }
    if (wanted) {
        m_tabBarView = std::make_shared<TabBarView>();
        m_tabBarView->setWindowRecursively(self<Window>());
    } else {
        auto bar = std::move(m_tabBarView);
        m_tabBarView.reset();
        viewWillLeaveWindow(*bar);
        bar->setWindowRecursively(nullptr);
    }
    layoutTabBarAndContent();
    viewGeometryDidChange();
    viewNeedsDisplayInWindowRect(Rect(0, 0, m_frame.width(), m_frame.height()));
}

WindowPtr Window::tabbingWillOrderFront()
{
    if (m_orderingByTabGroup)
        return nullptr;
    auto self = this->self<Window>();
    if (m_tabGroup && m_tabGroup->count() > 1) {
        // A waiting tab asked onto the screen comes forward in its group's frame.
        auto shown = m_tabGroup->selectedWindow();
        if (shown == self)
            return nullptr;
        m_tabGroup->m_selected = self;
        if (!shown || !shown->isVisible())
            return nullptr;
        m_orderingByTabGroup = true;
        takePlaceOfTab(*shown);
        m_orderingByTabGroup = false;
        return shown;
    }
    if (m_visible || m_tabbingConsidered)
        return nullptr;
    // Shown for the first time: a tab of the key window's group, when that is wanted.
    m_tabbingConsidered = true;
    if (!settings().allowsAutomaticTabbing || m_tabbingMode == WindowTabbingMode::Disallowed || !takesPartInTabs())
        return nullptr;
    auto app = Application::shared();
    auto host = app->keyWindow();
    if (!host || !host->takesPartInTabs())
        host = app->mainWindow();
    if (!host || host == self || !host->isVisible() || !host->takesPartInTabs()
        || host->m_tabbingMode == WindowTabbingMode::Disallowed || host->tabbingIdentifier() != tabbingIdentifier())
        return nullptr;
    auto group = host->tabGroup();
    const auto preference = settings().preference;
    const bool join = m_tabbingMode == WindowTabbingMode::Preferred || group->isTabBarVisible()
        || preference == WindowUserTabbingPreference::Always
        || (preference == WindowUserTabbingPreference::InFullScreen && host->isFullScreen());
    if (!join)
        return nullptr;
    group->insert(self, size_t(group->indexOf(*host) + 1));
    group->m_selected = self;
    m_orderingByTabGroup = true;
    takePlaceOfTab(*host);
    m_orderingByTabGroup = false;
    return host;
}

void Window::tabbingDidOrderFront(const WindowPtr& replaced)
{
    if (!replaced || !m_tabGroup)
        return;
    for (const auto& sheet : sheets())
        sheet->orderFront();
    m_tabGroup->hide(*replaced);
    m_tabGroup->groupDidChange();
}

void Window::tabbingWillOrderOut()
{
    if (m_orderingByTabGroup || !m_tabGroup || m_tabGroup->count() < 2)
        return;
    m_tabGroup->remove(*this);
}

void Window::tabbingFrameDidChange()
{
    if (m_orderingByTabGroup || !m_tabGroup || m_tabGroup->count() < 2 || m_tabGroup->selectedWindow().get() != this)
        return;
    // The waiting tabs keep the frame of the one shown (the one it returns to when it fills
    // the screen).
    for (const auto& window : m_tabGroup->windows()) {
        if (window.get() == this)
            continue;
        window->m_orderingByTabGroup = true;
        window->takePlaceOfTab(*this);
        window->m_orderingByTabGroup = false;
    }
}

void Window::takePlaceOfTab(const Window& previous)
{
    m_styleMask &= ~WindowStyle::FullScreen;
    setFrame(previous.windowedFrame());
}

void Window::tabbingTitleDidChange()
{
    if (!m_tabGroup || !m_tabGroup->isTabBarVisible())
        return;
    for (const auto& window : m_tabGroup->windows())
        if (window->m_tabBarView)
            window->m_tabBarView->setNeedsDisplay(true);
}

} // namespace ui
