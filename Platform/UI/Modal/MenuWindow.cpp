#include "MenuWindow.h"

#include "MenuKeys.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Screen.h"
#include "Text.h"
#include "ToolTip.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kItemHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kVerticalPadding = 5;
constexpr double kLeftMargin = 22;
constexpr double kIndentStep = 12;
constexpr double kImageSize = 16;
constexpr double kRightMargin = 22;

bool canHighlight(const MenuItem& item)
{
    return !item.isSeparatorItem() && !item.isHidden() && item.isEnabled();
}

// Draws the items of its window and turns pointer and key events into menu tracking.
class MenuView : public View {
public:
    explicit MenuView(Rect frame)
        : View(frame)
    {
    }

    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const Event*) override { return true; }

    MenuWindow* menuWindow() const { return dynamic_cast<MenuWindow*>(window().get()); }

    void track(const Event& e)
    {
        auto* w = menuWindow();
        if (!w)
            return;
        int index = w->indexOfItemAtPoint(e.locationInWindow());
        auto item = w->menu()->itemAtIndex(index < 0 ? 0 : static_cast<size_t>(index));
        // The item under the pointer lends its tip to the view, a disabled one as well: its
        // tip may say why it cannot be chosen.
        ToolTip::setToolTip(*this, index >= 0 && item ? item->toolTip() : std::string());
        if (e.type() == EventType::MouseMoved)
            ToolTip::pointerMoved(*w, e.locationInWindow());
        if (index < 0 || !item || !canHighlight(*item)) {
            w->highlightItemAtIndex(-1);
            return;
        }
        if (index != w->highlightedIndex()) {
            w->highlightItemAtIndex(index);
            if (item->hasSubmenu())
                w->openSubmenuOfHighlightedItem(false);
        }
    }

    void mouseMoved(const Event& e) override { track(e); }
    void mouseDragged(const Event& e) override { track(e); }
    void mouseDown(const Event& e) override { track(e); }
    void mouseUp(const Event& e) override
    {
        track(e);
        if (auto* w = menuWindow()) {
            auto item = w->highlightedItem();
            if (item && !item->hasSubmenu())
                w->chooseHighlightedItem();
        }
    }

    void keyDown(const Event& e) override
    {
        auto* w = menuWindow();
        if (!w)
            return;
        auto keep = w->self<MenuWindow>();
        switch (menuKeyFor(e, true)) {
        case MenuKey::Up: w->moveHighlight(-1); break;
        case MenuKey::Down: w->moveHighlight(1); break;
        case MenuKey::Right:
            if (auto item = w->highlightedItem(); item && item->hasSubmenu() && item->isEnabled())
                w->openSubmenuOfHighlightedItem(true);
            else
                w->horizontalKey(1);
            break;
        case MenuKey::Left:
            if (w->parentMenuWindow())
                w->close();
            else
                w->horizontalKey(-1);
            break;
        case MenuKey::Choose:
            if (auto item = w->highlightedItem(); item && item->hasSubmenu())
                w->openSubmenuOfHighlightedItem(true);
            else
                w->chooseHighlightedItem();
            break;
        case MenuKey::Cancel:
            if (w->parentMenuWindow())
                w->close();
            else
                w->closeMenuChain();
            break;
        case MenuKey::None: break;
        }
    }

    void draw(const Rect&, gfx::GraphicsContext& context) override
    {
        auto* w = menuWindow();
        if (!w)
            return;
        Rect b = bounds();
        context.setFillColor(gfx::Color::white(0.96));
        context.fillRect(b);
        context.setStrokeColor(gfx::Color::white(0.65));
        gfx::Path border = gfx::Path::rect(b.insetBy(0.5, 0.5));
        context.strokePath(border);

        auto& items = w->menu()->items();
        for (size_t i = 0; i < items.size(); ++i) {
            auto& item = *items[i];
            Rect r = w->rectOfItemAtIndex(static_cast<int>(i));
            if (r.isEmpty())
                continue;
            if (item.isSeparatorItem()) {
                context.setFillColor(gfx::Color::white(0.8));
                context.fillRect(Rect(r.minX() + 8, r.midY(), r.width() - 16, 1));
                continue;
            }
            bool highlighted = static_cast<int>(i) == w->highlightedIndex();
            if (highlighted) {
                context.setFillColor(gfx::Color::from255(40, 110, 220));
                context.fillRect(r.insetBy(4, 0));
            }
            gfx::TextStyle style;
            style.font = gfx::Font::systemFont(13, item.hasBoldTitle() ? gfx::FontWeight::Bold : gfx::FontWeight::Regular);
            style.color = highlighted ? gfx::Color::whiteColor()
                                      : (item.isEnabled() ? gfx::Color::black() : gfx::Color::white(0.6));
            style.verticalAlignment = gfx::TextVerticalAlignment::Center;
            style.truncation = gfx::TextTruncation::Tail;
            double x = r.minX() + kLeftMargin + kIndentStep * item.indentationLevel();
            if (item.state() != ControlState::Off)
                gfx::Text::draw(context, item.state() == ControlState::On ? "\u2713" : "\u2013",
                                Rect(r.minX() + 6, r.minY(), 16, r.height()), style);
            if (!item.image().isEmpty()) {
                context.drawImage(item.image(), Rect(x, r.midY() - kImageSize / 2, kImageSize, kImageSize));
                x += kImageSize + 4;
            }
            gfx::Text::draw(context, item.attributedTitle(), Rect(x, r.minY(), r.maxX() - x - kRightMargin, r.height()), style);
            style.alignment = gfx::TextAlignment::Right;
            if (item.hasSubmenu())
                gfx::Text::draw(context, "\u25B8", Rect(r.maxX() - 18, r.minY(), 12, r.height()), style);
            else if (!item.keyEquivalent().empty())
                gfx::Text::draw(context, item.keyEquivalentDisplayString(),
                                Rect(r.minX(), r.minY(), r.width() - 10, r.height()), style);
        }
    }
};

// The width the items need.
double menuWidth(const Menu& menu)
{
    double width = 120;
    gfx::Font font = gfx::Font::systemFont(13);
    for (auto& item : menu.items()) {
        if (item->isHidden() || item->isSeparatorItem())
            continue;
        double w = kLeftMargin + kIndentStep * item->indentationLevel() + gfx::Text::measure(item->attributedTitle(), font).width
            + kRightMargin;
        if (!item->image().isEmpty())
            w += kImageSize + 4;
        if (!item->keyEquivalent().empty())
            w += 24 + gfx::Text::measure(item->keyEquivalentDisplayString(), font).width;
        width = std::max(width, w);
    }
    return std::min(width, 600.0);
}

double menuHeight(const Menu& menu)
{
    double height = 2 * kVerticalPadding;
    for (auto& item : menu.items()) {
        if (!item->isHidden())
            height += item->isSeparatorItem() ? kSeparatorHeight : kItemHeight;
    }
    return height;
}

} // namespace

std::shared_ptr<MenuWindow> MenuWindow::open(const MenuPtr& menu, Point topLeft, MenuWindow* parent,
                                             const WindowPtr& owner)
{
    if (!menu)
        return nullptr;
    if (auto d = menu->delegate())
        d->menuNeedsUpdate(*menu);
    menu->update();
    if (auto d = menu->delegate())
        d->menuWillOpen(*menu);

    Size size { menuWidth(*menu), menuHeight(*menu) };
    Rect screen = Screen::main().visibleFrame();
    Point origin { topLeft.x, topLeft.y - size.height };
    // A submenu without room right of its menu opens on the menu's left, beside it rather
    // than over it (it would cover the rows and open under the pointer).
    if (parent && origin.x + size.width > screen.maxX() && parent->frame().minX() + 2 - size.width >= screen.minX())
        origin.x = parent->frame().minX() + 2 - size.width;
    origin.x = std::clamp(origin.x, screen.minX(), std::max(screen.minX(), screen.maxX() - size.width));
    origin.y = std::clamp(origin.y, screen.minY(), std::max(screen.minY(), screen.maxY() - size.height));

    auto window = std::make_shared<MenuWindow>(menu, Rect(origin, size));
    window->m_parent = parent;
    window->setParentWindow(parent ? parent->self<Window>() : owner);
    menu->m_window = window;
    window->layoutItems();
    auto view = std::make_shared<MenuView>(Rect(0, 0, size.width, size.height));
    window->setContentView(view);
    window->setAcceptsMouseMovedEvents(true);
    window->orderFront();
    window->makeKeyWindow();
    window->makeFirstResponder(view);

    if (!parent) {
        // A press in any window outside the menus closes them and goes no further.
        std::weak_ptr<MenuWindow> weak = window;
        EventMask mask = eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown)
            | eventMaskFor(EventType::OtherMouseDown);
        window->m_monitor = Application::shared()->addLocalMonitorForEvents(mask, [weak](const EventPtr& e) -> EventPtr {
            auto root = weak.lock();
            if (!root || root->belongsToChain(e->window().get()))
                return e;
            const bool passes = root->pressPassesThrough && root->pressPassesThrough(*e);
            root->closeMenuChain();
            return passes ? e : nullptr;
        });
        // Another window taking the keyboard ends the menu: it would otherwise stay on top
        // of the window the user went to.
        window->m_keyWatch = base::NotificationCenter::defaultCenter().addObserver(
            WindowDidBecomeKeyNotification, nullptr, [weak](const base::Notification& note) {
                auto root = weak.lock();
                auto* became = dynamic_cast<MenuWindow*>(note.object.get());
                MenuWindow* itsRoot = became;
                while (itsRoot && itsRoot->m_parent)
                    itsRoot = itsRoot->m_parent;
                if (root && itsRoot != root.get())
                    root->closeMenuChain();
            });
    }
    return window;
}

MenuWindow::MenuWindow(const MenuPtr& menu, Rect frame)
    : Window(frame, WindowStyle::Borderless)
    , m_menu(menu)
{
    setOpaque(true);
}

MenuWindow::~MenuWindow() = default;

void MenuWindow::layoutItems()
{
    m_itemRects.clear();
    double width = frame().width();
    double top = frame().height() - kVerticalPadding;
    for (auto& item : m_menu->items()) {
        if (item->isHidden()) {
            m_itemRects.push_back(Rect());
            continue;
        }
        double h = item->isSeparatorItem() ? kSeparatorHeight : kItemHeight;
        top -= h;
        m_itemRects.push_back(Rect(0, top, width, h));
    }
}

MenuItemPtr MenuWindow::highlightedItem() const
{
    return m_highlighted < 0 ? nullptr : m_menu->itemAtIndex(static_cast<size_t>(m_highlighted));
}

void MenuWindow::highlightItemAtIndex(int index)
{
    if (index >= static_cast<int>(m_menu->numberOfItems()))
        index = -1;
    if (index == m_highlighted)
        return;
    if (m_child && m_child->menu() != (index >= 0 ? m_menu->items()[static_cast<size_t>(index)]->submenu() : nullptr))
        closeChild();
    m_highlighted = index;
    if (auto d = m_menu->delegate())
        d->menuWillHighlightItem(*m_menu, highlightedItem().get());
    if (auto v = contentView())
        v->setNeedsDisplay(true);
}

void MenuWindow::moveHighlight(int direction)
{
    int n = static_cast<int>(m_menu->numberOfItems());
    if (n == 0)
        return;
    int i = m_highlighted;
    for (int step = 0; step < n; ++step) {
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (canHighlight(*m_menu->items()[static_cast<size_t>(i)])) {
            highlightItemAtIndex(i);
            return;
        }
    }
}

Rect MenuWindow::rectOfItemAtIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_itemRects.size()))
        return Rect();
    return m_itemRects[static_cast<size_t>(index)];
}

int MenuWindow::indexOfItemAtPoint(Point point) const
{
    for (size_t i = 0; i < m_itemRects.size(); ++i) {
        if (!m_itemRects[i].isEmpty() && m_itemRects[i].contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

void MenuWindow::chooseHighlightedItem()
{
    auto item = highlightedItem();
    if (!item || !canHighlight(*item) || item->hasSubmenu())
        return;
    MenuWindow* root = this;
    while (root->m_parent)
        root = root->m_parent;
    auto keepRoot = root->self<MenuWindow>();
    for (MenuWindow* w = this; w; w = w->m_parent)
        w->m_menu->itemWasChosen(item);
    root->closeMenuChain();
    item->performAction();
}

void MenuWindow::openSubmenuOfHighlightedItem(bool highlightFirst)
{
    auto item = highlightedItem();
    if (!item || !item->hasSubmenu() || !item->isEnabled())
        return;
    if (!m_child || m_child->menu() != item->submenu()) {
        closeChild();
        Rect r = rectOfItemAtIndex(m_highlighted);
        Point topLeft = convertPointToScreen({ frame().width() - 2, r.maxY() + kVerticalPadding });
        m_child = open(item->submenu(), topLeft, this);
    }
    if (m_child && highlightFirst && m_child->highlightedIndex() < 0)
        m_child->moveHighlight(1);
}

void MenuWindow::closeChild()
{
    if (auto child = m_child) {
        m_child.reset();
        child->close();
    }
}

void MenuWindow::closeMenuChain()
{
    MenuWindow* root = this;
    while (root->m_parent)
        root = root->m_parent;
    root->close();
}

void MenuWindow::close()
{
    if (m_closing)
        return;
    m_closing = true;
    auto keep = self<MenuWindow>();
    closeChild();
    if (m_monitor) {
        Application::shared()->removeMonitor(m_monitor);
        m_monitor.reset();
    }
    m_keyWatch.remove();
    if (m_parent) {
        if (m_parent->m_child.get() == this)
            m_parent->m_child.reset();
        // Keys go back to the menu that opened this one.
        if (m_parent->isVisible())
            m_parent->makeKeyWindow();
    }
    Window::close();
    if (m_menu->m_window.get() == this)
        m_menu->windowDidClose();
    if (!m_parent && onClose) {
        auto done = std::move(onClose);
        onClose = nullptr;
        done();
    }
}

void MenuWindow::horizontalKey(int direction)
{
    MenuWindow* root = this;
    while (root->m_parent)
        root = root->m_parent;
    if (root->onHorizontalKey) {
        auto hook = root->onHorizontalKey;
        hook(direction);
    }
}

bool MenuWindow::belongsToChain(const Window* window) const
{
    for (const MenuWindow* w = this; w; w = w->m_child.get()) {
        if (w == window)
            return true;
    }
    return false;
}

} // namespace ui
