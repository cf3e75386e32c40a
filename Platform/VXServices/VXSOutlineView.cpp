#include "VXSOutlineView.h"

#include "Controls/KeyInput.h"
#include "Controls/TextField.h"
#include "NotificationCenter.h"
#include "Window.h"
#include "Value.h"

#include <algorithm>
#include <cmath>
#include "FlippedView.h"

const std::string kVXSOutlineViewDidChangeStateScrollNotification = "kVXSOutlineViewDidChangeStateScrollNotification";

namespace {

// Trees deeper than this are cut off: data that answers an item as its own descendant
// would otherwise never end.
constexpr int kMaxDepth = 32;
// A pool larger than this is refused: the preload count comes from the data.
constexpr size_t kMaxPreload = 10000;
// How far a press on a row must move to drag the row rather than click it.
constexpr double kDragThreshold = 4;

// The document: as wide as the clip view, as high as the rows; the background and the
// rows fill it.
class OutlineDocumentView : public ui::FlippedView {
public:
    using ui::FlippedView::FlippedView;
    void setFrame(ui::Rect frame) override
    {
        ui::FlippedView::setFrame(frame);
        for (auto& sub : subviews())
            sub->setFrame(bounds());
    }
};

} // namespace

VXSOutlineView::VXSOutlineView(ui::Rect frame)
    : ui::View(frame)
{
}

std::shared_ptr<VXSOutlineView> VXSOutlineView::create(ui::Rect frame)
{
    auto view = std::make_shared<VXSOutlineView>(frame);
    view->m_scrollView = ui::ScrollView::create(ui::Rect(0, 0, frame.width(), frame.height()));
    view->m_scrollView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    view->m_documentView = std::make_shared<OutlineDocumentView>(ui::Rect(0, 0, frame.width(), 0));
    view->m_rootContainer = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, frame.width(), 0));
    view->m_rowsContainer = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, frame.width(), 0));
    view->m_documentView->addSubview(view->m_rootContainer);
    view->m_documentView->addSubview(view->m_rowsContainer);
    view->m_scrollView->setDocumentView(view->m_documentView);
    view->addSubview(view->m_scrollView);
    return view;
}

void VXSOutlineView::setFrame(ui::Rect frame)
{
    ui::View::setFrame(frame);
    if (m_scrollView) {
        m_scrollView->setFrame(bounds());
        layoutRows();
    }
}

void VXSOutlineView::setScrollingEnabled(bool enabled)
{
    m_scrollView->setScrollEnabled(enabled);
    m_scrollView->setHasVerticalScroller(enabled);
}

void VXSOutlineView::buildChildren(Node& parent, int depth)
{
    parent.children.clear();
    auto ds = dataSource();
    if (!ds || depth > kMaxDepth)
        return;
    size_t preload = ds->outlineViewNumberOfPreloadChildsForItem(*this, parent.item);
    parent.preloaded = preload > 0;
    size_t count = parent.preloaded ? std::min(preload, kMaxPreload)
                                    : std::min(ds->outlineViewNumberOfChildrenOfItem(*this, parent.item), kMaxPreload);
    auto d = delegate();
    for (size_t i = 0; i < count; ++i) {
        Node node;
        node.item = ds->outlineViewChildOfItem(*this, i, parent.item);
        if (!node.item)
            continue;
        node.view = d ? d->outlineViewViewForItem(*this, node.item) : nullptr;
        buildChildren(node, depth + 1);
        parent.children.push_back(std::move(node));
    }
}

void VXSOutlineView::reloadData()
{
    for (auto& sub : std::vector<ui::ViewPtr>(m_rowsContainer->subviews()))
        sub->removeFromSuperview();
    m_root = Node();
    buildChildren(m_root, 0);
    layoutRows();
}

void VXSOutlineView::reconfigureChildren(Node& parent, int depth)
{
    auto ds = dataSource();
    if (!ds || depth > kMaxDepth)
        return;
    if (!parent.preloaded) {
        // Items of a parent without a pool may come and go: keep the rows of the items
        // that stay and make the new ones.
        std::vector<Node> old = std::move(parent.children);
        parent.children.clear();
        size_t count = std::min(ds->outlineViewNumberOfChildrenOfItem(*this, parent.item), kMaxPreload);
        auto d = delegate();
        for (size_t i = 0; i < count; ++i) {
            VXSOutlineItem item = ds->outlineViewChildOfItem(*this, i, parent.item);
            if (!item)
                continue;
            auto same = std::find_if(old.begin(), old.end(), [&](const Node& n) { return n.item == item; });
            if (same != old.end()) {
                parent.children.push_back(std::move(*same));
                old.erase(same);
            } else {
                Node node;
                node.item = item;
                node.view = d ? d->outlineViewViewForItem(*this, item) : nullptr;
                buildChildren(node, depth + 1);
                parent.children.push_back(std::move(node));
            }
        }
        for (auto& gone : old)
            if (gone.view)
                gone.view->removeFromSuperview();
    }
    for (size_t i = 0; i < parent.children.size(); ++i) {
        ds->outlineViewReconfigureItem(*this, parent.children[i].item, i);
        reconfigureChildren(parent.children[i], depth + 1);
    }
}

void VXSOutlineView::reconfigureItems()
{
    reconfigureChildren(m_root, 0);
    layoutRows();
}

double VXSOutlineView::layoutChildren(Node& parent, double y, double width, int depth)
{
    auto ds = dataSource();
    auto d = delegate();
    for (Node& node : parent.children) {
        bool hidden = !parent.shown || (ds && ds->outlineViewIsViewHiddenForItem(*this, node.item));
        node.shown = !hidden;
        if (node.view) {
            node.view->setHidden(hidden);
            if (!node.view->superview())
                m_rowsContainer->addSubview(node.view);
        }
        if (hidden) {
            layoutChildren(node, y, width, depth + 1);
            continue;
        }
        double height = 0;
        if (d)
            height = d->outlineViewHeightOfItem(*this, node.item).value_or(-1);
        if (!(height >= 0) && node.view)
            height = node.view->frame().height();
        if (!std::isfinite(height) || height < 0)
            height = 0;
        if (node.view)
            node.view->setFrame(ui::Rect(0, y, width, height));
        double offset = ds ? ds->outlineViewBottomOffsetForItem(*this, node.item) : 0;
        if (!std::isfinite(offset))
            offset = 0;
        y = std::max(0.0, y + height + offset);
        if (depth < kMaxDepth)
            y = layoutChildren(node, y, width, depth + 1);
    }
    return y;
}

void VXSOutlineView::layoutRows()
{
    if (!m_scrollView)
        return;
    double width = m_scrollView->contentWidth() > 0 ? m_scrollView->contentWidth() : m_scrollView->contentSize().width;
    m_root.shown = true;
    m_contentHeight = layoutChildren(m_root, 0, width, 0);
    // A row being dragged keeps to the pointer when the others move.
    if (m_dragging)
        if (auto index = draggedIndex(); index && m_root.children[*index].view) {
            m_dragBaseY = m_root.children[*index].view->frame().y();
            placeDraggedRow();
        }
    m_documentView->setFrame(ui::Rect(0, 0, width, m_contentHeight));
    m_scrollView->tile();
    updateScrollState();
}

void VXSOutlineView::updateScrollState()
{
    bool overflowing = m_contentHeight > m_scrollView->contentSize().height + 0.5;
    if (overflowing == m_overflowing)
        return;
    m_overflowing = overflowing;
    base::Value::Dictionary info;
    info["status"] = base::Value(overflowing);
    base::NotificationCenter::defaultCenter().postNotificationName(kVXSOutlineViewDidChangeStateScrollNotification,
                                                                  self<VXSOutlineView>(), base::Value(info));
}

std::vector<VXSOutlineItem> VXSOutlineView::childrenOfItem(const VXSOutlineItem& parent) const
{
    const Node* node = parent ? findNode(m_root, parent) : &m_root;
    std::vector<VXSOutlineItem> items;
    if (node)
        for (auto& child : node->children)
            items.push_back(child.item);
    return items;
}

const VXSOutlineView::Node* VXSOutlineView::findNode(const Node& from, const VXSOutlineItem& item) const
{
    for (auto& child : from.children) {
        if (child.item == item)
            return &child;
        if (auto found = findNode(child, item))
            return found;
    }
    return nullptr;
}

ui::ViewPtr VXSOutlineView::viewForItem(const VXSOutlineItem& item) const
{
    const Node* node = findNode(m_root, item);
    return node ? node->view : nullptr;
}

bool VXSOutlineView::isItemShown(const VXSOutlineItem& item) const
{
    const Node* node = findNode(m_root, item);
    return node && node->shown;
}

std::optional<size_t> VXSOutlineView::rootIndexAtY(double y, const Node** hit) const
{
    // The root row whose block (its row and its children's rows) holds y.
    std::optional<size_t> found;
    for (size_t i = 0; i < m_root.children.size(); ++i) {
        const Node& node = m_root.children[i];
        if (!node.shown || !node.view)
            continue;
        ui::Rect r = node.view->frame();
        if (y >= r.minY() && y < r.maxY()) {
            *hit = &node;
            return i;
        }
        for (auto& child : node.children) {
            if (child.shown && child.view && y >= child.view->frame().minY() && y < child.view->frame().maxY()) {
                *hit = &child;
                return i;
            }
        }
    }
    return found;
}

std::optional<size_t> VXSOutlineView::dropIndexAtY(double y) const
{
    auto from = draggedIndex();
    if (!from)
        return std::nullopt;
    auto ds = dataSource();
    size_t limit = m_root.children.size();
    if (ds)
        if (auto first = ds->outlineViewIndexOfFirstNonDraggableItemForItem(const_cast<VXSOutlineView&>(*this), nullptr))
            limit = std::min(limit, *first);
    // The other shown rows it can land among, and how many of them lie above the pointer.
    std::vector<size_t> others;
    size_t above = 0;
    for (size_t i = 0; i < limit; ++i) {
        const Node& node = m_root.children[i];
        if (i == *from || !node.shown || !node.view)
            continue;
        others.push_back(i);
        if (node.view->frame().midY() <= y)
            ++above;
    }
    // Onto or past the first row that stays in place (an add row, say): no new place.
    if (limit < m_root.children.size()) {
        const Node& fixed = m_root.children[limit];
        if (fixed.shown && fixed.view && y >= fixed.view->frame().minY())
            return limit;
    }
    if (others.empty())
        return from;
    // Its index once taken out of the list and put back before (or, past them all, after)
    // the row it lands next to.
    auto afterRemoval = [&](size_t i) { return i > *from ? i - 1 : i; };
    if (above < others.size())
        return afterRemoval(others[above]);
    return afterRemoval(others.back()) + 1;
}

bool VXSOutlineView::isDraggedRowStillThere() const
{
    auto index = draggedIndex();
    auto ds = dataSource();
    if (!index || !ds)
        return false;
    const Node& node = m_root.children[*index];
    return node.shown && node.view && ds->outlineViewIsItemDragable(const_cast<VXSOutlineView&>(*this), node.item);
}

std::optional<size_t> VXSOutlineView::draggedIndex() const
{
    if (!m_press)
        return std::nullopt;
    for (size_t i = 0; i < m_root.children.size(); ++i)
        if (m_root.children[i].item == m_press->item)
            return i;
    return std::nullopt;
}

void VXSOutlineView::placeDraggedRow()
{
    if (!m_dragging)
        return;
    auto index = draggedIndex();
    if (!index || !m_root.children[*index].view)
        return;
    // The dragged row follows the pointer over the others.
    auto view = m_root.children[*index].view;
    view->setFrameOrigin({ view->frame().x(), m_dragBaseY + m_dragOffset });
    m_rowsContainer->addSubview(view, ui::View::Place::Above, nullptr);
}

void VXSOutlineView::cancelDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_dragOffset = 0;
    layoutRows();
}

void VXSOutlineView::viewDidMoveToWindow()
{
    ui::View::viewDidMoveToWindow();
    auto app = ui::Application::shared();
    if (m_monitor)
        app->removeMonitor(m_monitor);
    m_monitor.reset();
    if (!window()) {
        m_press.reset();
        cancelDrag();
        return;
    }
    std::weak_ptr<VXSOutlineView> weak = self<VXSOutlineView>();
    const ui::EventMask mask = ui::eventMaskFor(ui::EventType::LeftMouseDown) | ui::eventMaskFor(ui::EventType::LeftMouseDragged)
        | ui::eventMaskFor(ui::EventType::LeftMouseUp) | ui::eventMaskFor(ui::EventType::KeyDown);
    m_monitor = app->addLocalMonitorForEvents(mask, [weak](const ui::EventPtr& event) {
        auto me = weak.lock();
        return me ? me->pressMonitor(event) : event;
    });
}

VXSOutlineView::~VXSOutlineView()
{
    if (m_monitor)
        ui::Application::shared()->removeMonitor(m_monitor);
}

ui::EventPtr VXSOutlineView::pressMonitor(const ui::EventPtr& event)
{
    auto w = window();
    if (!event || !w || event->window() != w)
        return event;
    switch (event->type()) {
    case ui::EventType::LeftMouseDown:
        pressBegan(*event);
        break;
    case ui::EventType::LeftMouseDragged:
        pressMoved(*event);
        break;
    case ui::EventType::LeftMouseUp:
        pressEnded(*event);
        break;
    case ui::EventType::KeyDown:
        // Escape puts a dragged row back where it was; the key does nothing else.
        if (m_dragging && m_press && ui::Key::firstCharacter(*event) == ui::Key::Escape) {
            m_press->cancelled = true;
            cancelDrag();
            return nullptr;
        }
        break;
    default:
        break;
    }
    return event;
}

void VXSOutlineView::pressBegan(const ui::Event& event)
{
    // A new press: whatever the last one left (its release went elsewhere) is over.
    m_press.reset();
    cancelDrag();
    auto w = window();
    auto content = w ? w->contentView() : nullptr;
    auto ds = dataSource();
    if (!content || !ds || isHiddenOrHasHiddenAncestor() || event.clickCount() > 1)
        return;
    // The view the window gives the press to, as the window finds it.
    ui::ViewPtr hit = content->hitTest(event.locationInWindow());
    if (!hit || !(w->isKeyWindow() || hit->acceptsFirstMouse(&event)))
        return;
    // Text being edited or selected keeps its presses.
    if (auto field = std::dynamic_pointer_cast<ui::TextField>(hit); field && field->isSelectable())
        return;
    for (const Node& node : m_root.children) {
        if (!node.shown || !node.view || !(hit == node.view || hit->isDescendantOf(node.view.get())))
            continue;
        if (!ds->outlineViewIsItemDragable(*this, node.item))
            return;
        Press press;
        press.item = node.item;
        press.hitView = hit;
        press.downPoint = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
        m_press = press;
        return;
    }
}

void VXSOutlineView::pressMoved(const ui::Event& event)
{
    // The press must have reached the window's views (nothing in front, a modal window
    // say, took it) and the button still be down.
    if (!m_press || m_press->cancelled || !(ui::Event::pressedMouseButtons() & 1))
        return;
    if (!isDraggedRowStillThere()) {
        m_press.reset();
        cancelDrag();
        return;
    }
    const ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    if (!m_dragging) {
        if (p.distanceTo(m_press->downPoint) < kDragThreshold)
            return;
        m_dragging = true;
        m_press->dragged = true;
        m_dragOffset = 0;
        m_dragBaseY = m_root.children[*draggedIndex()].view->frame().y();
        // A label or button of the row that took the press lets go of it without acting:
        // it hears a release far away from itself.
        if (!m_press->reachedOutline)
            if (auto hit = m_press->hitView.lock())
                hit->dispatch(*ui::Event::mouse(ui::EventType::LeftMouseUp, { -1e6, -1e6 }, window(), event.modifierFlags()));
    }
    m_dragOffset = p.y - m_press->downPoint.y;
    placeDraggedRow();
    // The place it would land stays in sight.
    m_scrollView->scrollRectToVisible(m_rowsContainer->convertRectToView(ui::Rect(0, p.y - 1, 1, 2), m_documentView.get()));
}

void VXSOutlineView::pressEnded(const ui::Event& event)
{
    if (!m_press)
        return;
    if (!m_dragging) {
        // A click, or a press the views kept: the responder chain has it.
        if (!m_press->dragged)
            m_press.reset();
        return;
    }
    const ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    // A row let go of outside the list, over the rows' visible part, goes back where it was.
    const ui::Point inList = m_scrollView->convertPointFromView(event.locationInWindow(), nullptr);
    const bool landed = isDraggedRowStillThere() && m_scrollView->bounds().contains(inList);
    cancelDrag();
    // The press stays known as dragged until the next one: the release the views hear
    // next is no click.
    if (!landed)
        return;
    const size_t from = *draggedIndex();
    const size_t to = dropIndexAtY(p.y).value_or(from);
    auto ds = dataSource();
    if (to != from && ds && ds->outlineViewShouldItemAcceptDropAtIndex(*this, nullptr, to))
        if (auto d = delegate())
            d->outlineViewDidDropItemFromIndex(*this, from, nullptr, to);
}

void VXSOutlineView::mouseDown(const ui::Event& event)
{
    ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    m_downPoint = p;
    m_mouseDown = true;
    m_forwarding = false;
    const Node* hit = nullptr;
    m_pressedIndex = rootIndexAtY(p.y, &hit);
    if (m_press && hit && hit == findNode(m_root, m_press->item))
        m_press->reachedOutline = true;
    auto ds = dataSource();
    if (hit && ds && !ds->outlineViewIsItemDragable(*this, hit->item) &&
        ds->outlineViewPassDragEventsToSuperview(*this, hit->item)) {
        m_forwarding = true;
        if (auto next = nextResponder())
            next->mouseDown(event);
    }
}

void VXSOutlineView::mouseDragged(const ui::Event& event)
{
    if (m_mouseDown && m_forwarding)
        if (auto next = nextResponder())
            next->mouseDragged(event);
}

void VXSOutlineView::mouseUp(const ui::Event& event)
{
    m_mouseDown = false;
    ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    auto index = m_pressedIndex;
    m_pressedIndex.reset();
    if (m_forwarding) {
        m_forwarding = false;
        if (auto next = nextResponder())
            next->mouseUp(event);
        // A drag handed on is no click.
        if (p.distanceTo(m_downPoint) >= kDragThreshold)
            return;
    }
    // A row that was dragged was not clicked, nor one released over another row.
    const Node* hit = nullptr;
    if (!index || (m_press && m_press->dragged) || rootIndexAtY(p.y, &hit) != index)
        return;
    if (auto d = delegate())
        d->outlineViewDidSelectItemAtIndex(*this, *index);
}
