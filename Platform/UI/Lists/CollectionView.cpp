#include "Lists/CollectionView.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

// --- CollectionViewItem

CollectionViewItem::CollectionViewItem(Rect frame)
    : View(frame)
{
}

void CollectionViewItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setNeedsDisplay(true);
}

void CollectionViewItem::draw(const Rect&, gfx::GraphicsContext& context)
{
    if (!m_selected)
        return;
    gfx::Path frame = gfx::Path::rect(bounds().insetBy(1, 1));
    frame.setLineWidth(2);
    context.setStrokeColor(ControlTheme::accent());
    context.strokePath(frame);
}

// --- CollectionView

CollectionView::CollectionView(Rect frame)
    : View(frame)
{
}

std::pair<std::shared_ptr<CollectionView>, ScrollViewPtr> CollectionView::createInScrollView(Rect frame)
{
    auto scroll = ScrollView::create(frame);
    auto grid = std::make_shared<CollectionView>(Rect(0, 0, scroll->contentSize().width, 0));
    scroll->setDocumentView(grid);
    return { grid, scroll };
}

void CollectionView::setItemSize(Size size)
{
    m_itemSize = { std::max(1.0, size.width), std::max(1.0, size.height) };
    computeLayout();
}

void CollectionView::setMinimumInteritemSpacing(double spacing)
{
    m_interitem = std::max(0.0, spacing);
    computeLayout();
}

void CollectionView::setMinimumLineSpacing(double spacing)
{
    m_lineSpacing = std::max(0.0, spacing);
    computeLayout();
}

void CollectionView::setSectionInset(EdgeInsets insets)
{
    m_sectionInset = insets;
    computeLayout();
}

void CollectionView::setHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    computeLayout();
}

size_t CollectionView::numberOfItemsInSection(size_t section) const
{
    return section < m_counts.size() ? m_counts[section] : 0;
}

void CollectionView::registerItem(const std::string& identifier, ItemFactory factory)
{
    m_factories[identifier] = std::move(factory);
}

CollectionViewItemPtr CollectionView::makeItemWithIdentifier(const std::string& identifier, IndexPath path)
{
    CollectionViewItemPtr item;
    auto pooled = m_pool.find(identifier);
    if (pooled != m_pool.end() && !pooled->second.empty()) {
        item = pooled->second.back();
        pooled->second.pop_back();
    } else if (auto f = m_factories.find(identifier); f != m_factories.end() && f->second) {
        item = f->second();
        if (item) {
            item->setIdentifier(identifier);
            ++m_itemsMade;
        }
    }
    if (item)
        item->setIndexPath(path);
    return item;
}

Rect CollectionView::visibleArea() const
{
    if (auto clip = std::dynamic_pointer_cast<ClipView>(superview()))
        return clip->documentVisibleRect();
    return bounds();
}

void CollectionView::computeLayout()
{
    auto ds = dataSource();
    auto d = delegate();
    size_t sections = ds ? ds->numberOfSections(*this) : 0;
    m_counts.assign(sections, 0);
    m_sections.assign(sections, {});
    double width = frame().width();
    double height = frame().height();
    if (auto clip = std::dynamic_pointer_cast<ClipView>(superview())) {
        width = clip->bounds().width();
        height = clip->bounds().height();
    }
    double along = 0; // y (vertical) or x (horizontal) of the next section
    double extent = 0;
    for (size_t s = 0; s < sections; ++s) {
        m_counts[s] = ds->numberOfItemsInSection(*this, s);
        SectionLayout& layout = m_sections[s];
        layout.item = d ? d->sizeForItemsInSection(*this, s).value_or(m_itemSize) : m_itemSize;
        if (!(layout.item.width > 0) || !(layout.item.height > 0) || !std::isfinite(layout.item.width) ||
            !std::isfinite(layout.item.height))
            layout.item = m_itemSize;
        size_t n = m_counts[s];
        if (m_horizontal) {
            layout.columns = std::max<size_t>(1, n);
            layout.columnStep = layout.item.width + m_interitem;
            layout.rowStep = layout.item.height + m_lineSpacing;
            layout.top = along + m_sectionInset.left;
            double w = n ? n * layout.item.width + (n - 1) * m_interitem : 0;
            along = layout.top + w + m_sectionInset.right;
            extent = std::max(extent, m_sectionInset.top + layout.item.height + m_sectionInset.bottom);
        } else {
            double avail = width - m_sectionInset.left - m_sectionInset.right;
            size_t columns = size_t(std::max(1.0, std::floor((avail + m_interitem) / (layout.item.width + m_interitem))));
            layout.columns = columns;
            layout.columnStep = layout.item.width + m_interitem;
            layout.rowStep = layout.item.height + m_lineSpacing;
            layout.top = along + m_sectionInset.top;
            size_t rows = (n + columns - 1) / columns;
            double h = rows ? rows * layout.item.height + (rows - 1) * m_lineSpacing : 0;
            along = layout.top + h + m_sectionInset.bottom;
            extent = std::max(extent, m_sectionInset.left + columns * layout.columnStep - m_interitem + m_sectionInset.right);
        }
    }
    m_contentSize = m_horizontal ? Size { along, extent } : Size { extent, along };
    Size size = m_horizontal ? Size { along, height } : Size { width, along };
    if (!(frame().size == size)) {
        m_tiling = true;
        View::setFrame(Rect(frame().origin, size));
        m_tiling = false;
        if (auto sv = enclosingScrollView(*this))
            sv->tile();
    }
    tileItems();
}

Rect CollectionView::frameForItem(IndexPath path) const
{
    if (path.section >= m_sections.size() || path.item >= m_counts[path.section])
        return {};
    const SectionLayout& layout = m_sections[path.section];
    if (m_horizontal)
        return Rect(layout.top + path.item * layout.columnStep, m_sectionInset.top, layout.item.width, layout.item.height);
    size_t row = path.item / layout.columns, column = path.item % layout.columns;
    return Rect(m_sectionInset.left + column * layout.columnStep, layout.top + row * layout.rowStep, layout.item.width,
                layout.item.height);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const
{
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionLayout& layout = m_sections[s];
        size_t n = m_counts[s];
        if (n == 0)
            continue;
        double local = m_horizontal ? point.x - layout.top : point.y - layout.top;
        if (local < 0)
            continue;
        size_t index;
        if (m_horizontal) {
            index = size_t(local / layout.columnStep);
        } else {
            size_t row = size_t(local / layout.rowStep);
            double x = point.x - m_sectionInset.left;
            if (x < 0)
                continue;
            size_t column = size_t(x / layout.columnStep);
            if (column >= layout.columns)
                continue;
            index = row * layout.columns + column;
        }
        if (index >= n)
            continue;
        IndexPath path { s, index };
        if (frameForItem(path).contains(point))
            return path;
    }
    return std::nullopt;
}

void CollectionView::enqueue(const CollectionViewItemPtr& item)
{
    item->removeFromSuperview();
    item->setSelected(false);
    m_pool[item->identifier()].push_back(item);
}

std::vector<IndexPath> CollectionView::flatOrder() const
{
    std::vector<IndexPath> order;
    for (size_t s = 0; s < m_counts.size(); ++s)
        for (size_t i = 0; i < m_counts[s]; ++i)
            order.push_back({ s, i });
    return order;
}

void CollectionView::tileItems()
{
    if (m_tiling)
        return;
    m_tiling = true;
    Rect area = visibleArea();
    std::set<IndexPath> wanted;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionLayout& layout = m_sections[s];
        size_t n = m_counts[s];
        if (n == 0)
            continue;
        size_t first = 0, last = n;
        if (m_horizontal) {
            double from = area.minX() - layout.top, to = area.maxX() - layout.top;
            first = size_t(std::clamp(std::floor(from / layout.columnStep), 0.0, double(n)));
            last = size_t(std::clamp(std::ceil(to / layout.columnStep) + 1, 0.0, double(n)));
        } else {
            double from = area.minY() - layout.top, to = area.maxY() - layout.top;
            double firstRow = std::floor(from / layout.rowStep), lastRow = std::ceil(to / layout.rowStep) + 1;
            first = size_t(std::clamp(firstRow * layout.columns, 0.0, double(n)));
            last = size_t(std::clamp(lastRow * layout.columns, 0.0, double(n)));
        }
        for (size_t i = first; i < last; ++i) {
            IndexPath path { s, i };
            if (frameForItem(path).intersects(area))
                wanted.insert(path);
        }
    }
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!wanted.count(it->first)) {
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    auto ds = dataSource();
    for (const IndexPath& path : wanted) {
        auto found = m_visible.find(path);
        if (found == m_visible.end()) {
            CollectionViewItemPtr item = ds ? ds->itemForIndexPath(*this, path) : nullptr;
            if (!item)
                continue;
            item->setIndexPath(path);
            addSubview(item);
            found = m_visible.emplace(path, item).first;
        }
        found->second->setSelected(m_selection.count(path) != 0);
        Rect rect = frameForItem(path);
        if (!(found->second->frame() == rect))
            found->second->setFrame(rect);
    }
    m_tiling = false;
}

void CollectionView::reloadData()
{
    for (auto& [path, item] : m_visible)
        enqueue(item);
    m_visible.clear();
    computeLayout();
    std::set<IndexPath> kept;
    for (auto& path : m_selection)
        if (path.section < m_counts.size() && path.item < m_counts[path.section])
            kept.insert(path);
    setSelection(kept);
}

void CollectionView::reloadItemsAtIndexPaths(const std::set<IndexPath>& paths)
{
    for (auto& path : paths) {
        auto it = m_visible.find(path);
        if (it == m_visible.end())
            continue;
        enqueue(it->second);
        m_visible.erase(it);
    }
    tileItems();
}

CollectionViewItemPtr CollectionView::itemAtIndexPath(IndexPath path) const
{
    auto it = m_visible.find(path);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> paths;
    for (auto& [path, item] : m_visible)
        paths.push_back(path);
    return paths;
}

void CollectionView::scrollToItem(IndexPath path)
{
    Rect rect = frameForItem(path);
    if (rect.isEmpty())
        return;
    if (auto sv = enclosingScrollView(*this))
        sv->scrollRectToVisible(convertRectToView(rect, sv->documentView().get()));
}

void CollectionView::setSelection(std::set<IndexPath> selection)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    for (auto& [path, item] : m_visible)
        item->setSelected(m_selection.count(path) != 0);
    if (auto d = delegate())
        d->selectionDidChange(*this);
}

void CollectionView::selectItemsAtIndexPaths(const std::set<IndexPath>& paths, bool byExtending)
{
    std::set<IndexPath> selection = byExtending ? m_selection : std::set<IndexPath> {};
    for (auto& path : paths)
        if (path.section < m_counts.size() && path.item < m_counts[path.section])
            selection.insert(path);
    if (!m_allowsMultiple && selection.size() > 1)
        selection = { *paths.rbegin() };
    if (!paths.empty())
        m_anchor = *paths.rbegin();
    setSelection(selection);
}

void CollectionView::deselectAll()
{
    m_anchor.reset();
    setSelection({});
}

void CollectionView::visibleRectDidChange()
{
    if (m_tiling)
        return;
    computeLayout();
}

void CollectionView::setFrame(Rect frame)
{
    View::setFrame(frame);
    if (!m_tiling)
        computeLayout();
}

void CollectionView::viewDidMoveToSuperview()
{
    computeLayout();
}

void CollectionView::mouseDown(const Event& event)
{
    if (auto w = window())
        w->makeFirstResponder(self<CollectionView>());
    if (!m_selectable)
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    auto path = indexPathForItemAtPoint(p);
    uint64_t flags = event.modifierFlags();
    if (!path) {
        if (!(flags & (ModifierFlags::Command | ModifierFlags::Shift)))
            deselectAll();
        return;
    }
    auto d = delegate();
    if (d && !d->shouldSelectItem(*this, *path))
        return;
    if ((flags & ModifierFlags::Command) && m_allowsMultiple) {
        auto selection = m_selection;
        if (!selection.erase(*path))
            selection.insert(*path);
        m_anchor = *path;
        setSelection(selection);
    } else if ((flags & ModifierFlags::Shift) && m_allowsMultiple && m_anchor) {
        IndexPath a = std::min(*m_anchor, *path), b = std::max(*m_anchor, *path);
        std::set<IndexPath> selection;
        for (auto& each : flatOrder())
            if (!(each < a) && !(b < each) && (!d || d->shouldSelectItem(*this, each)))
                selection.insert(each);
        setSelection(selection);
    } else {
        m_anchor = *path;
        setSelection({ *path });
    }
}

void CollectionView::scrollWheel(const Event& event)
{
    if (m_passScroll) {
        // Skip our own scroll view: the enclosing views take it.
        if (auto sv = enclosingScrollView(*this)) {
            if (auto next = sv->nextResponder())
                next->scrollWheel(event);
            return;
        }
    }
    View::scrollWheel(event);
}

void CollectionView::draw(const Rect& dirtyRect, gfx::GraphicsContext& context)
{
    if (!m_drawsBackground)
        return;
    context.setFillColor(ControlTheme::windowBackground());
    context.fillRect(dirtyRect);
}

uint64_t CollectionView::draggingEntered(const DraggingInfo& info)
{
    auto d = delegate();
    return d && d->validateDropOfFiles(*this, info.draggedFilePaths()) ? DragOperation::Copy : DragOperation::None;
}

std::optional<uint64_t> CollectionView::draggingUpdated(const DraggingInfo& info)
{
    return draggingEntered(info);
}

bool CollectionView::performDragOperation(const DraggingInfo& info)
{
    auto d = delegate();
    auto paths = info.draggedFilePaths();
    return d && d->validateDropOfFiles(*this, paths) && d->acceptDropOfFiles(*this, paths);
}

} // namespace ui
