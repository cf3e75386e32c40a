#include "VXSOutlineView.h"

#include "NotificationCenter.h"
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
    auto ds = dataSource();
    size_t limit = m_root.children.size();
    if (ds)
        if (auto first = ds->outlineViewIndexOfFirstNonDraggableItemForItem(const_cast<VXSOutlineView&>(*this), nullptr))
            limit = std::min(limit, *first);
    // The last shown draggable index: rows can land anywhere among them.
    std::optional<size_t> last;
    for (size_t i = 0; i < limit; ++i) {
        const Node& node = m_root.children[i];
        if (!node.shown || !node.view)
            continue;
        last = i;
        if (y < node.view->frame().midY())
            return i;
    }
    return last;
}

void VXSOutlineView::mouseDown(const ui::Event& event)
{
    ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    m_downPoint = p;
    m_mouseDown = true;
    m_dragging = false;
    m_forwarding = false;
    const Node* hit = nullptr;
    m_pressedIndex = rootIndexAtY(p.y, &hit);
    auto ds = dataSource();
    if (hit && ds && !ds->outlineViewIsItemDragable(*this, hit->item) &&
        ds->outlineViewPassDragEventsToSuperview(*this, hit->item)) {
        m_forwarding = true;
        if (auto next = nextResponder())
            next->mouseDown(event);
    }
    m_lastDragY = p.y;
    // Only a press on the root row itself (not on its children) may start a reorder.
    m_canDrag = hit && ds && ds->outlineViewIsItemDragable(*this, hit->item) && hit == &m_root.children[*m_pressedIndex];
}

void VXSOutlineView::mouseDragged(const ui::Event& event)
{
    if (!m_mouseDown)
        return;
    if (m_forwarding) {
        if (auto next = nextResponder())
            next->mouseDragged(event);
        return;
    }
    if (!m_canDrag || !m_pressedIndex)
        return;
    ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    if (!m_dragging && p.distanceTo(m_downPoint) < 4)
        return;
    m_dragging = true;
    // The dragged row follows the pointer over the others.
    auto& node = m_root.children[*m_pressedIndex];
    if (node.view) {
        ui::Rect r = node.view->frame();
        node.view->setFrameOrigin({ r.x(), r.y() + (p.y - m_lastDragY) });
        m_rowsContainer->addSubview(node.view, ui::View::Place::Above, nullptr);
    }
    m_lastDragY = p.y;
    m_scrollView->scrollRectToVisible(m_rowsContainer->convertRectToView(ui::Rect(0, p.y - 1, 1, 2), m_documentView.get()));
}

void VXSOutlineView::mouseUp(const ui::Event& event)
{
    bool dragging = m_dragging;
    m_mouseDown = false;
    m_dragging = false;
    ui::Point p = m_rowsContainer->convertPointFromView(event.locationInWindow(), nullptr);
    auto index = m_pressedIndex;
    m_pressedIndex.reset();
    if (m_forwarding) {
        m_forwarding = false;
        if (auto next = nextResponder())
            next->mouseUp(event);
        // A drag handed on is no click.
        if (p.distanceTo(m_downPoint) >= 4)
            return;
    }
    if (!index)
        return;
    if (dragging) {
        layoutRows();
        auto to = dropIndexAtY(p.y);
        auto ds = dataSource();
        if (to && *to != *index && ds && ds->outlineViewShouldItemAcceptDropAtIndex(*this, nullptr, *to))
            if (auto d = delegate())
                d->outlineViewDidDropItemFromIndex(*this, *index, nullptr, *to);
        return;
    }
    if (auto d = delegate())
        d->outlineViewDidSelectItemAtIndex(*this, *index);
}
