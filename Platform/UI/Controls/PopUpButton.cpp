#include "PopUpButton.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "KeyInput.h"
#include "Window.h"

#include <algorithm>

namespace ui {

namespace {

PopUpButton::MenuPresenter& presenter()
{
    static PopUpButton::MenuPresenter p;
    return p;
}

constexpr double kArrowWidth = 18;

} // namespace

PopUpButton::PopUpButton(Rect frame, bool pullsDown)
    : Control(frame)
    , m_pullsDown(pullsDown)
{
    Control::setObjectValue(int64_t(-1));
}

void PopUpButton::setPullsDown(bool pullsDown)
{
    m_pullsDown = pullsDown;
    setNeedsDisplay(true);
}

// --- Items

void PopUpButton::addItem(PopUpItem item)
{
    insertItem(std::move(item), numberOfItems());
}

void PopUpButton::addItemWithTitle(const std::string& title)
{
    // A title already present moves to the end, as titles identify items.
    int existing = indexOfItemWithTitle(title);
    if (existing >= 0)
        removeItemAtIndex(existing);
    PopUpItem item;
    item.title = title;
    addItem(std::move(item));
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles)
{
    for (auto& t : titles)
        addItemWithTitle(t);
}

void PopUpButton::insertItem(PopUpItem item, int index)
{
    index = std::clamp(index, 0, numberOfItems());
    m_items.insert(m_items.begin() + index, std::move(item));
    if (m_selected >= index)
        ++m_selected;
    if (m_selected < 0)
        m_selected = 0;
    Control::setObjectValue(int64_t(m_selected));
}

void PopUpButton::removeItemAtIndex(int index)
{
    if (index < 0 || index >= numberOfItems())
        return;
    m_items.erase(m_items.begin() + index);
    if (m_selected > index || m_selected >= numberOfItems())
        --m_selected;
    if (m_selected < 0 && !m_items.empty())
        m_selected = 0;
    Control::setObjectValue(int64_t(m_selected));
}

void PopUpButton::removeAllItems()
{
    m_items.clear();
    m_selected = -1;
    Control::setObjectValue(int64_t(-1));
}

const PopUpItem* PopUpButton::itemAtIndex(int index) const
{
    return index >= 0 && index < numberOfItems() ? &m_items[size_t(index)] : nullptr;
}

PopUpItem* PopUpButton::itemAtIndex(int index)
{
    return index >= 0 && index < numberOfItems() ? &m_items[size_t(index)] : nullptr;
}

std::string PopUpButton::itemTitleAtIndex(int index) const
{
    auto item = itemAtIndex(index);
    return item ? item->title : std::string();
}

int PopUpButton::indexOfItemWithTitle(const std::string& title) const
{
    for (int i = 0; i < numberOfItems(); ++i)
        if (m_items[size_t(i)].title == title)
            return i;
    return -1;
}

int PopUpButton::indexOfItemWithTag(int64_t tag) const
{
    for (int i = 0; i < numberOfItems(); ++i)
        if (m_items[size_t(i)].tag == tag)
            return i;
    return -1;
}

int PopUpButton::indexOfItemWithRepresentedObject(const base::Value& object) const
{
    for (int i = 0; i < numberOfItems(); ++i)
        if (m_items[size_t(i)].representedObject == object)
            return i;
    return -1;
}

// --- Selection

void PopUpButton::selectItemAtIndex(int index)
{
    if (index < -1 || index >= numberOfItems())
        return;
    m_selected = index;
    Control::setObjectValue(int64_t(index));
}

bool PopUpButton::selectItemWithTag(int64_t tag)
{
    int index = indexOfItemWithTag(tag);
    if (index < 0)
        return false;
    selectItemAtIndex(index);
    return true;
}

bool PopUpButton::selectItemWithTitle(const std::string& title)
{
    int index = indexOfItemWithTitle(title);
    if (index < 0)
        return false;
    selectItemAtIndex(index);
    return true;
}

int64_t PopUpButton::selectedTag() const
{
    auto item = selectedItem();
    return item ? item->tag : -1;
}

std::string PopUpButton::titleOfSelectedItem() const
{
    return itemTitleAtIndex(m_selected);
}

std::string PopUpButton::title() const
{
    return m_pullsDown ? itemTitleAtIndex(0) : titleOfSelectedItem();
}

void PopUpButton::setObjectValue(const base::Value& value)
{
    selectItemAtIndex(int(value.asInt(-1)));
}

void PopUpButton::chooseItemAtIndex(int index)
{
    auto item = itemAtIndex(index);
    if (!item || !item->enabled)
        return;
    auto keep = self<PopUpButton>();
    selectItemAtIndex(index);
    sendAction();
}

// --- The list

void PopUpButton::setMenuPresenter(MenuPresenter p)
{
    presenter() = std::move(p);
}

void PopUpButton::openMenu()
{
    if (!isEnabled() || m_items.empty() || m_list)
        return;
    if (presenter()) {
        std::weak_ptr<PopUpButton> weak = self<PopUpButton>();
        presenter()(*this, [weak](int index) {
            if (auto button = weak.lock())
                button->chooseItemAtIndex(index);
        });
        return;
    }
    auto w = window();
    auto content = w ? w->contentView() : nullptr;
    if (!content)
        return;

    int first = m_pullsDown ? 1 : 0;
    std::vector<std::string> titles;
    std::vector<bool> enabled;
    double width = bounds().width();
    for (int i = first; i < numberOfItems(); ++i) {
        titles.push_back(m_items[size_t(i)].title);
        enabled.push_back(m_items[size_t(i)].enabled);
        width = std::max(width, gfx::Text::measure(m_items[size_t(i)].title, font()).width + 36);
    }
    if (titles.empty())
        return;
    double height = titles.size() * PopUpList::RowHeight + 8;
    Rect face = content->convertRectFromView(convertRectToView(bounds(), nullptr), nullptr);
    double top;
    if (m_pullsDown) {
        top = face.minY();
    } else {
        // The selected row lies over the button's face.
        int row = std::max(m_selected, 0);
        top = face.midY() + PopUpList::RowHeight / 2 + 4 + row * PopUpList::RowHeight;
    }
    Rect listRect(face.minX(), top - height, width, height);
    Rect area = content->bounds();
    if (listRect.maxY() > area.maxY())
        listRect.origin.y = area.maxY() - height;
    if (listRect.minY() < area.minY())
        listRect.origin.y = area.minY();
    m_list = std::make_shared<PopUpList>(listRect, titles, enabled, first);
    m_list->setHighlightedIndex(m_pullsDown ? -1 : m_selected);
    content->addSubview(m_list);
    m_listDragged = false;
    m_listReleasedOnce = false;
    setHighlighted(true);

    std::weak_ptr<PopUpButton> weak = self<PopUpButton>();
    EventMask mask = eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::LeftMouseDragged)
        | eventMaskFor(EventType::LeftMouseUp) | eventMaskFor(EventType::KeyDown) | eventMaskFor(EventType::MouseMoved);
    w->trackEvents(mask, [weak](const Event& event) {
        auto button = weak.lock();
        return button && button->trackListEvent(event);
    });
}

bool PopUpButton::trackListEvent(const Event& event)
{
    if (!m_list)
        return false;
    auto keep = self<PopUpButton>();
    int index = m_list->indexAtWindowPoint(event.locationInWindow());
    switch (event.type()) {
    case EventType::MouseMoved:
        // The row under the pointer lights up as the pointer goes over the open list.
        if (index >= 0)
            m_list->setHighlightedIndex(index);
        return true;
    case EventType::LeftMouseDragged:
        m_listDragged = true;
        m_list->setHighlightedIndex(index);
        return true;
    case EventType::LeftMouseDown:
        if (index < 0) {
            closeMenu();
            return false;
        }
        m_list->setHighlightedIndex(index);
        return true;
    case EventType::LeftMouseUp:
        if (index >= 0 && (m_listDragged || m_listReleasedOnce)) {
            closeMenu();
            chooseItemAtIndex(index);
            return false;
        }
        if (!m_listReleasedOnce && !m_listDragged) {
            // The release of the press that opened the list: it stays open for a click.
            m_listReleasedOnce = true;
            return true;
        }
        closeMenu();
        return false;
    case EventType::KeyDown: {
        char32_t c = Key::firstCharacter(event);
        int count = numberOfItems();
        int h = m_list->highlightedIndex();
        if (c == Key::Escape) {
            closeMenu();
            return false;
        }
        if (c == Key::Return || c == Key::Space) {
            closeMenu();
            chooseItemAtIndex(h);
            return false;
        }
        if (c == Key::DownArrow)
            m_list->setHighlightedIndex(std::min(h < 0 ? (m_pullsDown ? 1 : 0) : h + 1, count - 1));
        else if (c == Key::UpArrow)
            m_list->setHighlightedIndex(std::max(h - 1, m_pullsDown ? 1 : 0));
        return true;
    }
    default:
        return true;
    }
}

void PopUpButton::closeMenu()
{
    if (!m_list)
        return;
    auto list = m_list;
    m_list = nullptr;
    list->removeFromSuperview();
    if (auto w = window(); w && w->isTrackingEvents())
        w->stopTrackingEvents();
    setHighlighted(false);
}

void PopUpButton::viewWillMoveToWindow(const std::shared_ptr<Window>& window)
{
    if (!window)
        closeMenu();
}

// --- Events and drawing

Size PopUpButton::intrinsicContentSize() const
{
    double width = 0;
    for (auto& item : m_items)
        width = std::max(width, gfx::Text::measure(item.title, font()).width);
    return { width + 16 + kArrowWidth, 24 };
}

void PopUpButton::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (bounds().contains(p))
        openMenu();
}

void PopUpButton::keyDown(const Event& event)
{
    char32_t c = Key::firstCharacter(event);
    if (isEnabled() && (c == Key::Space || ((c == Key::UpArrow || c == Key::DownArrow) && m_pullsDown))) {
        openMenu();
        return;
    }
    if (isEnabled() && !m_pullsDown && (c == Key::UpArrow || c == Key::DownArrow)) {
        int next = m_selected + (c == Key::DownArrow ? 1 : -1);
        while (next >= 0 && next < numberOfItems() && !m_items[size_t(next)].enabled)
            next += c == Key::DownArrow ? 1 : -1;
        if (next >= 0 && next < numberOfItems())
            chooseItemAtIndex(next);
        return;
    }
    Control::keyDown(event);
}

void PopUpButton::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    ControlTheme::drawBezel(context, b, 5, isHighlighted() ? ControlTheme::controlFillPressed() : ControlTheme::controlFill(),
                            ControlTheme::controlBorder());
    Rect titleRect(b.x() + 8, b.y(), b.width() - 8 - kArrowWidth, b.height());
    ControlTheme::drawLabel(context, title(), titleRect, font(), isEnabled() ? ControlTheme::text() : ControlTheme::disabledText(),
                            gfx::TextAlignment::Left);
    // Arrows: up and down for a pop-up, one down for a pull-down.
    double cx = b.maxX() - kArrowWidth / 2 - 2, cy = b.midY();
    context.setFillColor(isEnabled() ? ControlTheme::accent() : ControlTheme::disabledText());
    gfx::Path down;
    double dy = m_pullsDown ? -1.5 : -2;
    down.moveTo({ cx - 3.5, cy + dy });
    down.lineTo({ cx + 3.5, cy + dy });
    down.lineTo({ cx, cy + dy - 4 });
    down.close();
    context.fillPath(down);
    if (!m_pullsDown) {
        gfx::Path up;
        up.moveTo({ cx - 3.5, cy + 2 });
        up.lineTo({ cx + 3.5, cy + 2 });
        up.lineTo({ cx, cy + 6 });
        up.close();
        context.fillPath(up);
    }
    drawFocusRingIfNeeded(context, b, 5);
}

// --- PopUpList

PopUpList::PopUpList(Rect frame, std::vector<std::string> titles, std::vector<bool> enabled, int firstIndex)
    : View(frame)
    , m_titles(std::move(titles))
    , m_enabled(std::move(enabled))
    , m_firstIndex(firstIndex)
{
}

int PopUpList::indexAtWindowPoint(Point point) const
{
    Point p = convertPointFromView(point, nullptr);
    Rect b = bounds();
    if (!b.contains(p))
        return -1;
    int row = int((b.maxY() - 4 - p.y) / RowHeight);
    if (row < 0 || row >= int(m_titles.size()) || !m_enabled[size_t(row)])
        return -1;
    return row + m_firstIndex;
}

void PopUpList::setHighlightedIndex(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    setNeedsDisplay(true);
}

void PopUpList::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    ControlTheme::drawBezel(context, b, 6, gfx::Color::from255(48, 48, 52), ControlTheme::controlBorder());
    gfx::Font font = ControlTheme::controlFont();
    for (size_t i = 0; i < m_titles.size(); ++i) {
        Rect row(b.x() + 4, b.maxY() - 4 - (i + 1) * RowHeight, b.width() - 8, RowHeight);
        bool highlighted = int(i) + m_firstIndex == m_highlighted;
        if (highlighted) {
            context.setFillColor(ControlTheme::accent());
            context.fillPath(gfx::Path::roundedRect(row, 4, 4));
        }
        gfx::Color color = !m_enabled[i] ? ControlTheme::disabledText()
            : highlighted                ? gfx::Color::from255(24, 24, 26)
                                         : ControlTheme::text();
        ControlTheme::drawLabel(context, m_titles[i], row.insetBy(10, 0), font, color, gfx::TextAlignment::Left);
    }
}

} // namespace ui
