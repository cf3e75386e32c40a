#include "MenuBar.h"

#include "GraphicsContext.h"
#include "MenuWindow.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Text.h"
#include "Window.h"

#include <algorithm>

namespace ui {

const std::string MenuDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";
const std::string MenuDidEndTrackingNotification = "NSMenuDidEndTrackingNotification";

namespace {

constexpr double kLeftInset = 6;
constexpr double kTitlePadding = 10;
constexpr double kFontSize = 13;
constexpr uint16_t kF10KeyCode = 109;
constexpr uint64_t kModifierMask = ModifierFlags::Shift | ModifierFlags::Control | ModifierFlags::Option
    | ModifierFlags::Command;

std::string titleOf(const MenuItem& item)
{
    if (!item.title().empty())
        return item.title();
    return item.submenu() ? item.submenu()->title() : std::string();
}

gfx::Font titleFont(long index)
{
    // The application menu's title stands out, as the application's name.
    return gfx::Font::systemFont(kFontSize, index == 0 ? gfx::FontWeight::Bold : gfx::FontWeight::Regular);
}

} // namespace

MenuBar::MenuBar(Rect frame, MenuPtr menu)
    : View(frame)
    , m_menu(std::move(menu))
{
}

MenuBar::~MenuBar()
{
    removeKeyMonitor();
}

MenuPtr MenuBar::menu() const
{
    return m_menu ? m_menu : Menu::mainMenu();
}

void MenuBar::setMenu(const MenuPtr& menu)
{
    closeMenu();
    m_menu = menu;
    setNeedsDisplay(true);
}

std::vector<MenuItemPtr> MenuBar::visibleItems() const
{
    std::vector<MenuItemPtr> out;
    auto m = menu();
    if (!m)
        return out;
    for (const auto& item : m->items())
        if (item->hasSubmenu() && !item->isHidden())
            out.push_back(item);
    return out;
}

Rect MenuBar::rectOfItemAtIndex(long index) const
{
    auto items = visibleItems();
    if (index < 0 || index >= static_cast<long>(items.size()))
        return Rect();
    double x = kLeftInset;
    for (long i = 0; i <= index; ++i) {
        double width = gfx::Text::measure(titleOf(*items[static_cast<size_t>(i)]), titleFont(i)).width + 2 * kTitlePadding;
        if (i == index)
            return Rect(x, 0, width, bounds().height());
        x += width;
    }
    return Rect();
}

long MenuBar::indexOfItemAtPoint(Point point) const
{
    const long count = static_cast<long>(visibleItems().size());
    for (long i = 0; i < count; ++i)
        if (rectOfItemAtIndex(i).contains(point))
            return i;
    return -1;
}

void MenuBar::openMenuAtIndex(long index, bool highlightFirst)
{
    auto items = visibleItems();
    if (index < 0 || index >= static_cast<long>(items.size()))
        return;
    auto submenu = items[static_cast<size_t>(index)]->submenu();
    if (!submenu)
        return;
    const bool wasTracking = isTracking() || m_carrySession;
    m_carrySession = false;
    if (m_openMenu) {
        // Moving to another menu is one tracking session.
        m_switching = true;
        m_openMenu->cancelTracking();
        m_switching = false;
    }
    // The window whose menu bar is used is the one its menus act on.
    if (auto win = window(); win && win->isVisible() && !win->isKeyWindow())
        win->makeKeyWindow();
    if (!wasTracking)
        postTracking(MenuDidBeginTrackingNotification);
    Rect r = rectOfItemAtIndex(index);
    submenu->popUpMenuPositioningItem(nullptr, Point(r.minX(), r.minY()), self<MenuBar>());
    auto menuWindow = submenu->menuWindow();
    if (!menuWindow) {
        m_openIndex = -1;
        m_openMenu.reset();
        postTracking(MenuDidEndTrackingNotification);
        setNeedsDisplay(true);
        return;
    }
    m_openIndex = index;
    m_openMenu = submenu;
    std::weak_ptr<MenuBar> weak = self<MenuBar>();
    menuWindow->onClose = [weak, index] {
        if (auto bar = weak.lock())
            bar->menuDidClose(index);
    };
    menuWindow->onHorizontalKey = [weak](int direction) {
        auto bar = weak.lock();
        if (!bar || !bar->isTracking())
            return;
        const long count = static_cast<long>(bar->visibleItems().size());
        if (count == 0)
            return;
        bar->openMenuAtIndex((bar->m_openIndex + direction + count) % count, true);
    };
    menuWindow->pressPassesThrough = [weak](const Event& event) {
        auto bar = weak.lock();
        if (!bar || event.window() != bar->window())
            return false;
        Point p = bar->convertPointFromView(event.locationInWindow(), nullptr);
        if (!bar->bounds().contains(p))
            return false;
        bar->m_pressClosedIndex = bar->m_openIndex;
        // A press on another title moves to its menu within the same session.
        const long index = bar->indexOfItemAtPoint(p);
        bar->m_carrySession = index >= 0 && index != bar->m_openIndex;
        return true;
    };
    if (highlightFirst)
        menuWindow->moveHighlight(1);
    setNeedsDisplay(true);
}

void MenuBar::closeMenu()
{
    if (m_openMenu)
        m_openMenu->cancelTracking();
}

void MenuBar::menuDidClose(long index)
{
    if (m_switching || index != m_openIndex)
        return;
    m_openIndex = -1;
    m_openMenu.reset();
    setNeedsDisplay(true);
    if (m_carrySession) {
        // The press that closed the menu opens the next one; should it not, the session
        // ends once the press has been handled.
        std::weak_ptr<MenuBar> weak = self<MenuBar>();
        base::RunLoop::main().post([weak] {
            auto bar = weak.lock();
            if (bar && bar->m_carrySession && !bar->isTracking()) {
                bar->m_carrySession = false;
                bar->postTracking(MenuDidEndTrackingNotification);
            }
        });
        return;
    }
    postTracking(MenuDidEndTrackingNotification);
}

void MenuBar::postTracking(const std::string& name)
{
    base::NotificationCenter::defaultCenter().post(name, menu());
}

void MenuBar::mouseDown(const Event& event)
{
    m_altArmed = false;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    long index = indexOfItemAtPoint(p);
    const long closedByThisPress = m_pressClosedIndex;
    m_pressClosedIndex = -1;
    // The press that closed a menu on its own title only closes it.
    if (index < 0 || index == closedByThisPress)
        return;
    openMenuAtIndex(index, false);
}

void MenuBar::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    context.setFillColor(gfx::Color::white(0.93));
    context.fillRect(b);
    context.setFillColor(gfx::Color::white(0.72));
    context.fillRect(Rect(b.minX(), b.minY(), b.width(), 1));
    auto items = visibleItems();
    for (long i = 0; i < static_cast<long>(items.size()); ++i) {
        Rect r = rectOfItemAtIndex(i);
        const bool open = i == m_openIndex;
        if (open) {
            context.setFillColor(gfx::Color::from255(40, 110, 220));
            context.fillRect(Rect(r.minX(), r.minY() + 1, r.width(), r.height() - 1));
        }
        gfx::TextStyle style;
        style.font = titleFont(i);
        style.color = open ? gfx::Color::whiteColor() : gfx::Color::black();
        style.alignment = gfx::TextAlignment::Center;
        style.verticalAlignment = gfx::TextVerticalAlignment::Center;
        gfx::Text::draw(context, titleOf(*items[static_cast<size_t>(i)]), r, style);
    }
}

void MenuBar::viewDidMoveToWindow()
{
    if (window())
        installKeyMonitor();
    else
        removeKeyMonitor();
}

void MenuBar::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    std::weak_ptr<MenuBar> weak = self<MenuBar>();
    EventMask mask = eventMaskFor(EventType::KeyDown) | eventMaskFor(EventType::FlagsChanged)
        | eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown)
        | eventMaskFor(EventType::MouseMoved) | eventMaskFor(EventType::LeftMouseDragged)
        | eventMaskFor(EventType::MouseExited);
    m_keyMonitor = Application::shared()->addLocalMonitorForEvents(mask, [weak](const EventPtr& event) -> EventPtr {
        auto bar = weak.lock();
        return bar ? bar->monitorEvent(event) : event;
    });
}

void MenuBar::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    if (auto app = Application::shared())
        app->removeMonitor(m_keyMonitor);
    m_keyMonitor.reset();
}

EventPtr MenuBar::monitorEvent(const EventPtr& event)
{
    auto win = window();
    if (!event || !win || event->window() != win || isHiddenOrHasHiddenAncestor())
        return event;
    if (event->type() == EventType::MouseMoved || event->type() == EventType::LeftMouseDragged) {
        // While a menu is open, the pointer moving onto another title opens its menu.
        if (isTracking()) {
            long index = indexOfItemAtPoint(convertPointFromView(event->locationInWindow(), nullptr));
            if (index >= 0 && index != m_openIndex)
                openMenuAtIndex(index, false);
        }
        return event;
    }
    if (isTracking())
        return event;
    switch (event->type()) {
    case EventType::FlagsChanged: {
        const uint64_t flags = event->modifierFlags() & kModifierMask;
        if (flags == ModifierFlags::Option) {
            m_altArmed = true;
        } else if (flags == 0 && m_altArmed) {
            m_altArmed = false;
            openMenuAtIndex(0, true);
        } else {
            m_altArmed = false;
        }
        return event;
    }
    case EventType::KeyDown: {
        m_altArmed = false;
        const bool f10 = event->keyCode() == kF10KeyCode || event->charactersIgnoringModifiers() == "\xEF\x9C\x8D";
        if (f10 && (event->modifierFlags() & kModifierMask) == 0 && !win->attachedSheet()) {
            openMenuAtIndex(0, true);
            return nullptr;
        }
        return event;
    }
    default:
        m_altArmed = false;
        return event;
    }
}

} // namespace ui
