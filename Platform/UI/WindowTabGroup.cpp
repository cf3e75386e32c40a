#include "WindowTabGroup.h"

#include "Window.h"

#include <algorithm>

namespace ui {

namespace {

// While the group orders a window in or out, or sets its frame, the window's own tab hooks
// stay out of the way.
class Quietly {
public:
    explicit Quietly(bool& flag)
        : m_flag(flag)
        , m_was(flag)
    {
        m_flag = true;
    }
    ~Quietly() { m_flag = m_was; }
    Quietly(const Quietly&) = delete;
    Quietly& operator=(const Quietly&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

WindowTabGroup::WindowTabGroup(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

WindowTabGroup::~WindowTabGroup() = default;

std::vector<WindowPtr> WindowTabGroup::windows() const
{
    std::vector<WindowPtr> result;
    for (const auto& weak : m_windows)
        if (auto window = weak.lock())
            result.push_back(window);
    return result;
}

long WindowTabGroup::indexOf(const Window& window) const
{
    const auto all = windows();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == &window)
            return long(i);
    return -1;
}

bool WindowTabGroup::isTabBarVisible() const
{
    return count() > 1 || m_tabBarShownAlone;
}

void WindowTabGroup::setSelectedWindow(const WindowPtr& window)
{
    if (!window || indexOf(*window) < 0)
        return;
    auto previous = selectedWindow();
    if (previous == window)
        return;
    if (previous && previous->isVisible()) {
        replace(previous, window);
        return;
    }
    m_selected = window;
    groupDidChange();
}

void WindowTabGroup::insert(const WindowPtr& window, size_t index)
{
    auto all = windows();
    index = std::min(index, all.size());
    all.insert(all.begin() + long(index), window);
    m_windows.assign(all.begin(), all.end());
    window->m_tabGroup = self<WindowTabGroup>();
    // A window that has been a tab never joins a group on its own again.
    window->m_tabbingConsidered = true;
    if (!selectedWindow())
        m_selected = window;
}

WindowPtr WindowTabGroup::remove(Window& window)
{
    auto keep = window.self<Window>();
    const long index = indexOf(window);
    if (index < 0)
        return nullptr;
    auto all = windows();
    all.erase(all.begin() + index);
    m_windows.assign(all.begin(), all.end());
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), keep), m_waiting.end());

    // The window goes on alone.
    auto alone = std::make_shared<WindowTabGroup>(window.tabbingIdentifier());
    alone->m_windows.push_back(keep);
    alone->m_selected = keep;
    window.m_tabGroup = alone;

    WindowPtr next;
    auto selected = selectedWindow();
    if (!selected || selected == keep) {
        m_selected.reset();
        if (!all.empty()) {
            next = all[std::min(size_t(index), all.size() - 1)];
            m_selected = next;
        }
    }
    if (next && window.isVisible())
        showInPlaceOf(window, next);
    else
        next.reset();
    groupDidChange();
    alone->groupDidChange();
    return next;
}

void WindowTabGroup::showInPlaceOf(Window& previous, const WindowPtr& window)
{
    const bool key = previous.isKeyWindow()
        || std::any_of(previous.m_sheets.begin(), previous.m_sheets.end(),
                       [](const Window::SheetEntry& e) { return e.sheet->isKeyWindow(); });
    const bool main = previous.isMainWindow();
    {
        Quietly quiet(window->m_orderingByTabGroup);
        window->takePlaceOfTab(previous);
        window->orderFront();
        for (const auto& sheet : window->sheets())
            sheet->orderFront();
    }
    if (main)
        window->makeMainWindow();
    if (key) {
        auto sheets = window->sheets();
        (sheets.empty() ? window : sheets.back())->makeKeyWindow();
    }
}

void WindowTabGroup::hide(Window& window)
{
    Quietly quiet(window.m_orderingByTabGroup);
    for (const auto& sheet : window.sheets())
        sheet->orderOut();
    window.orderOut();
}

void WindowTabGroup::replace(const WindowPtr& previous, const WindowPtr& window)
{
    m_selected = window;
    showInPlaceOf(*previous, window);
    // The window shown before waits behind, its sheets with it.
    hide(*previous);
    groupDidChange();
}

void WindowTabGroup::groupDidChange()
{
    auto all = windows();
    auto selected = selectedWindow();
    m_waiting.clear();
    for (const auto& window : all)
        if (window != selected)
            m_waiting.push_back(window);
    for (const auto& window : all)
        window->updateTabBar();
}

} // namespace ui
