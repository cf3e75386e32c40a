#include "Lists/OutlineView.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Path.h"

#include <algorithm>

namespace ui {

namespace {
// Deeper trees than this are cut off: a data source that answers an item as its own
// descendant would otherwise never end.
constexpr int kMaxDepth = 64;
}

OutlineView::OutlineView(Rect frame)
    : TableView(frame)
{
}

std::pair<std::shared_ptr<OutlineView>, ScrollViewPtr> OutlineView::createInScrollView(Rect frame)
{
    auto scroll = ScrollView::create(frame);
    auto outline = std::make_shared<OutlineView>(Rect(0, 0, scroll->contentSize().width, 0));
    scroll->setDocumentView(outline);
    return { outline, scroll };
}

void OutlineView::setIndentationPerLevel(double points)
{
    m_indentation = std::max(0.0, points);
    discardRowViews();
    tileRows();
}

void OutlineView::setReservesDisclosureColumn(bool reserves)
{
    m_reservesDisclosure = reserves;
    discardRowViews();
    tileRows();
}

void OutlineView::appendChildren(const OutlineItem& parent, int level, std::vector<Node>& out, int depth)
{
    auto ds = outlineDataSource();
    if (!ds || depth > kMaxDepth)
        return;
    size_t count = ds->numberOfChildrenOfItem(*this, parent);
    for (size_t i = 0; i < count; ++i) {
        OutlineItem child = ds->childOfItem(*this, i, parent);
        if (!child)
            continue;
        Node node { child, parent, level, ds->isItemExpandable(*this, child) };
        out.push_back(node);
        if (node.expandable && m_expanded.count(child))
            appendChildren(child, level + 1, out, depth + 1);
    }
}

void OutlineView::rebuild()
{
    std::vector<OutlineItem> selected;
    for (size_t row : selectedRowIndexes())
        if (row < m_rows.size())
            selected.push_back(m_rows[row].item);

    std::vector<Node> rows;
    appendChildren(nullptr, 0, rows, 0);
    m_rows = std::move(rows);
    discardRowViews();
    recomputeRows();

    IndexSet selection;
    for (auto& item : selected) {
        int64_t row = rowForItem(item);
        if (row >= 0)
            selection.insert(size_t(row));
    }
    if (selection != selectedRowIndexes()) {
        // Selected items that went out of sight leave the selection.
        if (selection.empty())
            deselectAll();
        else
            selectRowIndexes(selection, false);
    }
}

void OutlineView::reloadData()
{
    rebuild();
}

void OutlineView::reloadItem(const OutlineItem& item, bool reloadChildren)
{
    if (reloadChildren || !item) {
        rebuild();
        return;
    }
    int64_t row = rowForItem(item);
    if (row >= 0)
        reloadDataForRowIndexes({ size_t(row) });
}

void OutlineView::expandItem(const OutlineItem& item, bool expandChildren)
{
    auto ds = outlineDataSource();
    if (!ds)
        return;
    std::vector<OutlineItem> work;
    if (item)
        work.push_back(item);
    else
        for (size_t i = 0, n = ds->numberOfChildrenOfItem(*this, nullptr); i < n; ++i)
            work.push_back(ds->childOfItem(*this, i, nullptr));
    bool all = expandChildren || !item;
    size_t guard = 0;
    while (!work.empty() && ++guard < 100000) {
        OutlineItem next = work.back();
        work.pop_back();
        if (!next || !ds->isItemExpandable(*this, next))
            continue;
        auto d = outlineDelegate();
        if (d && !d->shouldExpandItem(*this, next))
            continue;
        bool fresh = m_expanded.insert(next).second;
        if (all && (fresh || expandChildren))
            for (size_t i = 0, n = ds->numberOfChildrenOfItem(*this, next); i < n; ++i)
                work.push_back(ds->childOfItem(*this, i, next));
    }
    rebuild();
}

void OutlineView::collapseItem(const OutlineItem& item, bool collapseChildren)
{
    if (!item)
        m_expanded.clear();
    else {
        auto d = outlineDelegate();
        if (d && !d->shouldCollapseItem(*this, item))
            return;
        m_expanded.erase(item);
        if (collapseChildren) {
            auto ds = outlineDataSource();
            std::vector<OutlineItem> work { item };
            size_t guard = 0;
            while (ds && !work.empty() && ++guard < 100000) {
                OutlineItem next = work.back();
                work.pop_back();
                m_expanded.erase(next);
                if (ds->isItemExpandable(*this, next))
                    for (size_t i = 0, n = ds->numberOfChildrenOfItem(*this, next); i < n; ++i)
                        work.push_back(ds->childOfItem(*this, i, next));
            }
        }
    }
    rebuild();
}

bool OutlineView::isItemExpanded(const OutlineItem& item) const
{
    return m_expanded.count(item) != 0;
}

OutlineItem OutlineView::itemAtRow(size_t row) const
{
    return row < m_rows.size() ? m_rows[row].item : nullptr;
}

int64_t OutlineView::rowForItem(const OutlineItem& item) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].item == item)
            return int64_t(i);
    return -1;
}

int OutlineView::levelForRow(size_t row) const
{
    return row < m_rows.size() ? m_rows[row].level : -1;
}

int OutlineView::levelForItem(const OutlineItem& item) const
{
    int64_t row = rowForItem(item);
    return row < 0 ? -1 : m_rows[size_t(row)].level;
}

OutlineItem OutlineView::parentForItem(const OutlineItem& item) const
{
    int64_t row = rowForItem(item);
    return row < 0 ? nullptr : m_rows[size_t(row)].parent;
}

Rect OutlineView::frameOfOutlineCellAtRow(size_t row) const
{
    if (row >= m_rows.size() || !m_rows[row].expandable)
        return {};
    Rect r = rectOfRow(row);
    double x = m_rows[row].level * m_indentation;
    return Rect(x, r.minY(), kDisclosureWidth, r.height());
}

double OutlineView::indentationForRow(size_t row) const
{
    if (row >= m_rows.size())
        return 0;
    return m_rows[row].level * m_indentation + (m_reservesDisclosure ? kDisclosureWidth : 0);
}

bool OutlineView::handleMouseDownInRow(size_t row, Point point, const Event&)
{
    Rect triangle = frameOfOutlineCellAtRow(row);
    if (triangle.isEmpty() || !triangle.contains(point))
        return false;
    OutlineItem item = m_rows[row].item;
    if (isItemExpanded(item))
        collapseItem(item);
    else
        expandItem(item);
    return true;
}

void OutlineView::configureRowView(TableRowView& rowView, size_t row)
{
    Rect triangle = frameOfOutlineCellAtRow(row);
    if (triangle.isEmpty())
        rowView.setDisclosure(TableRowView::Disclosure::None);
    else
        rowView.setDisclosure(isItemExpanded(m_rows[row].item) ? TableRowView::Disclosure::Expanded
                                                                : TableRowView::Disclosure::Collapsed,
                              triangle.minX());
}

std::optional<double> OutlineView::dataHeightOfRow(size_t row)
{
    auto d = outlineDelegate();
    return d && row < m_rows.size() ? d->heightOfRowByItem(*this, m_rows[row].item) : std::nullopt;
}

ViewPtr OutlineView::dataViewForRow(size_t row)
{
    auto d = outlineDelegate();
    if (!d || row >= m_rows.size())
        return nullptr;
    ViewPtr view = d->viewForItem(*this, m_rows[row].item);
    if (auto cell = std::dynamic_pointer_cast<TableCellView>(view))
        if (auto ds = outlineDataSource())
            cell->setObjectValue(ds->objectValueForItem(*this, m_rows[row].item));
    return view;
}

TableRowViewPtr OutlineView::dataRowViewForRow(size_t row)
{
    auto d = outlineDelegate();
    return d && row < m_rows.size() ? d->rowViewForItem(*this, m_rows[row].item) : nullptr;
}

bool OutlineView::dataIsGroupRow(size_t row)
{
    auto d = outlineDelegate();
    return d && row < m_rows.size() && d->isGroupItem(*this, m_rows[row].item);
}

bool OutlineView::dataShouldSelectRow(size_t row)
{
    if (row >= m_rows.size() || dataIsGroupRow(row))
        return false;
    auto d = outlineDelegate();
    return !d || d->shouldSelectItem(*this, m_rows[row].item);
}

void OutlineView::dataSelectionDidChange()
{
    if (auto d = outlineDelegate())
        d->selectionDidChange(*this);
}

void OutlineView::draw(const Rect& dirtyRect, gfx::GraphicsContext& context)
{
    TableView::draw(dirtyRect, context);
}

} // namespace ui
