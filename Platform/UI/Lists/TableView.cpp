#include "Lists/TableView.h"

#include "Controls/ControlTheme.h"
#include "Controls/KeyInput.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "ViewAnimator.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

// --- TableRowView

TableRowView::TableRowView(Rect frame)
    : View(frame)
{
}

void TableRowView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setNeedsDisplay(true);
}

void TableRowView::setGroupRowStyle(bool group)
{
    if (group == m_groupStyle)
        return;
    m_groupStyle = group;
    setNeedsDisplay(true);
}

void TableRowView::setDropMark(DropMark mark)
{
    if (mark == m_dropMark)
        return;
    m_dropMark = mark;
    setNeedsDisplay(true);
}

void TableRowView::setDisclosure(Disclosure disclosure, double x)
{
    if (disclosure == m_disclosure && x == m_disclosureX)
        return;
    m_disclosure = disclosure;
    m_disclosureX = x;
    setNeedsDisplay(true);
}

void TableRowView::drawBackground(gfx::GraphicsContext& context)
{
    if (!m_groupStyle)
        return;
    context.setFillColor(ControlTheme::controlFill());
    context.fillRect(bounds());
}

void TableRowView::drawSelection(gfx::GraphicsContext& context)
{
    context.setFillColor(ControlTheme::selection());
    context.fillRect(bounds());
}

void TableRowView::draw(const Rect&, gfx::GraphicsContext& context)
{
    drawBackground(context);
    if (m_selected)
        drawSelection(context);
    if (m_disclosure != Disclosure::None) {
        Rect b = bounds();
        double cx = m_disclosureX + 7, cy = b.midY();
        gfx::Path triangle;
        if (m_disclosure == Disclosure::Expanded) {
            triangle.moveTo({ cx - 4, cy - 2 });
            triangle.lineTo({ cx + 4, cy - 2 });
            triangle.lineTo({ cx, cy + 3 });
        } else {
            triangle.moveTo({ cx - 2, cy - 4 });
            triangle.lineTo({ cx + 3, cy });
            triangle.lineTo({ cx - 2, cy + 4 });
        }
        triangle.close();
        context.setFillColor(ControlTheme::secondaryText());
        context.fillPath(triangle);
    }
    if (m_dropMark != DropMark::None) {
        Rect b = bounds();
        double y = m_dropMark == DropMark::Above ? b.minY() : b.maxY() - 2;
        context.setFillColor(ControlTheme::accent());
        context.fillRect(Rect(b.minX(), y, b.width(), 2));
    }
}

// --- TableCellView

TableCellView::TableCellView(Rect frame)
    : View(frame)
{
}

void TableCellView::setObjectValue(const base::Value& value)
{
    m_objectValue = value;
    setNeedsDisplay(true);
}

// --- TableView

TableView::TableView(Rect frame)
    : View(frame)
{
    m_offsets.push_back(0);
}

std::pair<std::shared_ptr<TableView>, ScrollViewPtr> TableView::createInScrollView(Rect frame)
{
    auto scroll = ScrollView::create(frame);
    auto table = std::make_shared<TableView>(Rect(0, 0, scroll->contentSize().width, 0));
    scroll->setDocumentView(table);
    return { table, scroll };
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = std::max(1.0, height);
    recomputeRows();
}

void TableView::setIntercellSpacing(double spacing)
{
    m_spacing = std::max(0.0, spacing);
    recomputeRows();
}

// The row model

size_t TableView::dataRowCount()
{
    auto ds = dataSource();
    return ds ? ds->numberOfRowsInTableView(*this) : 0;
}

std::optional<double> TableView::dataHeightOfRow(size_t row)
{
    auto d = delegate();
    return d ? d->heightOfRow(*this, row) : std::nullopt;
}

ViewPtr TableView::dataViewForRow(size_t row)
{
    auto d = delegate();
    ViewPtr view = d ? d->viewForRow(*this, row) : nullptr;
    if (auto cell = std::dynamic_pointer_cast<TableCellView>(view)) {
        if (auto ds = dataSource())
            cell->setObjectValue(ds->objectValueForRow(*this, row));
    }
    return view;
}

TableRowViewPtr TableView::dataRowViewForRow(size_t row)
{
    auto d = delegate();
    return d ? d->rowViewForRow(*this, row) : nullptr;
}

bool TableView::dataIsGroupRow(size_t row)
{
    auto d = delegate();
    return d && d->isGroupRow(*this, row);
}

bool TableView::dataShouldSelectRow(size_t row)
{
    if (dataIsGroupRow(row))
        return false;
    auto d = delegate();
    return !d || d->shouldSelectRow(*this, row);
}

void TableView::dataSelectionDidChange()
{
    if (auto d = delegate())
        d->selectionDidChange(*this);
}

// Rows and geometry

void TableView::recomputeRows()
{
    size_t count = dataRowCount();
    m_offsets.assign(count + 1, 0);
    double y = 0;
    for (size_t i = 0; i < count; ++i) {
        m_offsets[i] = y;
        double h = dataHeightOfRow(i).value_or(m_rowHeight);
        if (!(h > 0) || !std::isfinite(h))
            h = m_rowHeight;
        y += h + m_spacing;
    }
    m_offsets[count] = y;
    updateDocumentHeight();
    tileRows();
}

void TableView::updateDocumentHeight()
{
    double height = m_offsets.back();
    double width = frame().width();
    if (auto clip = std::dynamic_pointer_cast<ClipView>(superview())) {
        auto sv = clip->scrollView.lock();
        if (!sv || sv->contentWidth() <= 0)
            width = clip->bounds().width();
    }
    Size size { width, height };
    if (!(frame().size == size)) {
        m_tiling = true;
        View::setFrame(Rect(frame().origin, size));
        m_tiling = false;
        if (auto sv = enclosingScrollView(*this))
            sv->tile();
    }
}

Rect TableView::rectOfRow(size_t row) const
{
    if (row >= numberOfRows())
        return {};
    double h = m_offsets[row + 1] - m_offsets[row] - m_spacing;
    return Rect(0, m_offsets[row], bounds().width(), h);
}

int64_t TableView::rowAtPoint(Point point) const
{
    size_t count = numberOfRows();
    if (count == 0 || point.y < 0 || point.y >= m_offsets[count] || point.x < bounds().minX() || point.x >= bounds().maxX())
        return -1;
    auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), point.y);
    size_t row = size_t(it - m_offsets.begin()) - 1;
    return row < count ? int64_t(row) : -1;
}

std::pair<size_t, size_t> TableView::rowsInRect(Rect rect) const
{
    size_t count = numberOfRows();
    rect = rect.standardized();
    if (count == 0 || rect.isNull() || rect.height() <= 0)
        return { 0, 0 };
    auto first = std::upper_bound(m_offsets.begin(), m_offsets.end() - 1, rect.minY());
    size_t begin = first == m_offsets.begin() ? 0 : size_t(first - m_offsets.begin()) - 1;
    auto last = std::lower_bound(m_offsets.begin(), m_offsets.end() - 1, rect.maxY());
    size_t end = std::min(count, size_t(last - m_offsets.begin()));
    return { begin, std::max(begin, end) };
}

Rect TableView::visibleArea() const
{
    if (auto clip = std::dynamic_pointer_cast<ClipView>(superview()))
        return clip->documentVisibleRect();
    return bounds();
}

void TableView::scrollRowToVisible(size_t row)
{
    if (row >= numberOfRows())
        return;
    if (auto sv = enclosingScrollView(*this))
        sv->scrollRectToVisible(convertRectToView(rectOfRow(row), sv->documentView().get()));
}

// Views

ViewPtr TableView::makeViewWithIdentifier(const std::string& identifier)
{
    auto it = m_cellPool.find(identifier);
    if (it == m_cellPool.end() || it->second.empty())
        return nullptr;
    ViewPtr view = it->second.back();
    it->second.pop_back();
    return view;
}

ViewPtr TableView::viewAtRow(size_t row) const
{
    auto it = m_visible.find(row);
    return it == m_visible.end() ? nullptr : it->second.cellView;
}

TableRowViewPtr TableView::rowViewAtRow(size_t row) const
{
    auto it = m_visible.find(row);
    return it == m_visible.end() ? nullptr : it->second.rowView;
}

std::vector<size_t> TableView::rowsWithViews() const
{
    std::vector<size_t> rows;
    for (auto& [row, visible] : m_visible)
        rows.push_back(row);
    return rows;
}

void TableView::enumerateAvailableRowViews(const std::function<void(TableRowView&, size_t)>& f) const
{
    auto visible = m_visible;
    for (auto& [row, v] : visible)
        f(*v.rowView, row);
}

void TableView::enqueue(Visible& visible)
{
    if (visible.cellView) {
        visible.cellView->removeFromSuperview();
        m_cellPool[visible.cellView->identifier()].push_back(visible.cellView);
    }
    if (visible.rowView) {
        visible.rowView->removeFromSuperview();
        visible.rowView->setSelected(false);
        visible.rowView->setDropMark(TableRowView::DropMark::None);
        visible.rowView->setAlphaValue(1.0);
        if (typeid(*visible.rowView) == typeid(TableRowView))
            m_rowPool.push_back(visible.rowView);
    }
}

void TableView::discardRowViews()
{
    for (auto& [row, visible] : m_visible)
        enqueue(visible);
    m_visible.clear();
}

void TableView::tileRows()
{
    if (m_tiling)
        return;
    m_tiling = true;
    auto [begin, end] = rowsInRect(visibleArea());
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it->first < begin || it->first >= end) {
            enqueue(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t row = begin; row < end; ++row) {
        Rect rect = rectOfRow(row);
        auto found = m_visible.find(row);
        if (found == m_visible.end()) {
            Visible visible;
            visible.rowView = dataRowViewForRow(row);
            if (!visible.rowView) {
                if (!m_rowPool.empty()) {
                    visible.rowView = m_rowPool.back();
                    m_rowPool.pop_back();
                } else {
                    visible.rowView = std::make_shared<TableRowView>();
                    ++m_rowViewsMade;
                }
            }
            visible.rowView->setGroupRowStyle(dataIsGroupRow(row));
            visible.rowView->setSelected(isRowSelected(row));
            visible.cellView = dataViewForRow(row);
            addSubview(visible.rowView);
            if (visible.cellView)
                visible.rowView->addSubview(visible.cellView);
            found = m_visible.emplace(row, visible).first;
        }
        Visible& v = found->second;
        configureRowView(*v.rowView, row);
        if (!(v.rowView->frame() == rect))
            v.rowView->setFrame(rect);
        if (v.cellView) {
            double indent = indentationForRow(row);
            Rect cell(indent, 0, std::max(0.0, rect.width() - indent), rect.height());
            if (!(v.cellView->frame() == cell))
                v.cellView->setFrame(cell);
        }
    }
    m_tiling = false;
}

void TableView::visibleRectDidChange()
{
    if (m_tiling)
        return;
    updateDocumentHeight();
    tileRows();
}

void TableView::setFrame(Rect frame)
{
    View::setFrame(frame);
    if (!m_tiling)
        tileRows();
}

void TableView::viewDidMoveToSuperview()
{
    updateDocumentHeight();
    tileRows();
}

void TableView::reloadData()
{
    discardRowViews();
    recomputeRows();
    IndexSet kept;
    for (size_t row : m_selection)
        if (row < numberOfRows())
            kept.insert(row);
    if (m_anchor && *m_anchor >= numberOfRows())
        m_anchor.reset();
    if (m_cursor && *m_cursor >= numberOfRows())
        m_cursor.reset();
    setSelection(kept);
    setNeedsDisplay(true);
}

void TableView::reloadDataForRowIndexes(const IndexSet& rows)
{
    for (size_t row : rows) {
        auto it = m_visible.find(row);
        if (it == m_visible.end())
            continue;
        enqueue(it->second);
        m_visible.erase(it);
    }
    tileRows();
}

void TableView::noteHeightOfRowsWithIndexesChanged(const IndexSet&)
{
    recomputeRows();
}

static void shiftForInsert(IndexSet& set, const IndexSet& inserted)
{
    for (size_t at : inserted) {
        IndexSet next;
        for (size_t i : set)
            next.insert(i >= at ? i + 1 : i);
        set = std::move(next);
    }
}

static void shiftForRemove(IndexSet& set, const IndexSet& removed)
{
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        IndexSet next;
        for (size_t i : set) {
            if (i == *it)
                continue;
            next.insert(i > *it ? i - 1 : i);
        }
        set = std::move(next);
    }
}

static std::optional<size_t> shifted(std::optional<size_t> index, const IndexSet& changed, bool insert)
{
    if (!index)
        return index;
    IndexSet one { *index };
    if (insert)
        shiftForInsert(one, changed);
    else
        shiftForRemove(one, changed);
    return one.empty() ? std::nullopt : std::optional<size_t>(*one.begin());
}

void TableView::insertRowsAtIndexes(const IndexSet& rows, Animation animation)
{
    IndexSet selection = m_selection;
    shiftForInsert(selection, rows);
    m_anchor = shifted(m_anchor, rows, true);
    m_cursor = shifted(m_cursor, rows, true);
    discardRowViews();
    m_selection = selection;
    recomputeRows();
    if (animation != Animation::None) {
        for (size_t row : rows) {
            if (auto rv = rowViewAtRow(row)) {
                rv->setAlphaValue(0.0);
                AnimationContext::runAnimationGroup([&](AnimationContext& c) {
                    c.setDuration(0.2);
                    rv->animator().setAlphaValue(1.0);
                });
            }
        }
    }
}

void TableView::removeRowsAtIndexes(const IndexSet& rows, Animation)
{
    IndexSet selection = m_selection;
    shiftForRemove(selection, rows);
    bool changed = selection.size() != m_selection.size();
    m_anchor = shifted(m_anchor, rows, false);
    m_cursor = shifted(m_cursor, rows, false);
    discardRowViews();
    m_selection = selection;
    recomputeRows();
    if (changed)
        dataSelectionDidChange();
}

void TableView::moveRowAtIndex(size_t from, size_t to)
{
    auto move = [&](size_t i) {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (to < from && i >= to && i < from)
            return i + 1;
        return i;
    };
    IndexSet selection;
    for (size_t i : m_selection)
        selection.insert(move(i));
    if (m_anchor)
        m_anchor = move(*m_anchor);
    if (m_cursor)
        m_cursor = move(*m_cursor);
    discardRowViews();
    m_selection = selection;
    recomputeRows();
}

// Selection

int64_t TableView::selectedRow() const
{
    if (m_selection.empty())
        return -1;
    if (m_cursor && m_selection.count(*m_cursor))
        return int64_t(*m_cursor);
    return int64_t(*m_selection.rbegin());
}

void TableView::setSelection(IndexSet selection, bool notify)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    updateRowSelectionStyles();
    if (notify)
        dataSelectionDidChange();
}

void TableView::updateRowSelectionStyles()
{
    for (auto& [row, v] : m_visible)
        v.rowView->setSelected(isRowSelected(row));
}

void TableView::selectRowIndexes(const IndexSet& rows, bool byExtendingSelection)
{
    IndexSet selection = byExtendingSelection ? m_selection : IndexSet {};
    for (size_t row : rows) {
        if (row < numberOfRows())
            selection.insert(row);
    }
    if (!m_allowsMultiple && selection.size() > 1)
        selection = { *rows.rbegin() };
    if (!rows.empty()) {
        m_anchor = *rows.rbegin();
        m_cursor = *rows.rbegin();
    }
    setSelection(selection);
}

void TableView::deselectRow(size_t row)
{
    IndexSet selection = m_selection;
    selection.erase(row);
    setSelection(selection);
}

void TableView::deselectAll()
{
    m_anchor.reset();
    m_cursor.reset();
    setSelection({});
}

std::optional<size_t> TableView::nextSelectableRow(int64_t from, int step) const
{
    auto* self = const_cast<TableView*>(this);
    for (int64_t row = from; row >= 0 && row < int64_t(numberOfRows()); row += step) {
        if (self->dataShouldSelectRow(size_t(row)))
            return size_t(row);
    }
    return std::nullopt;
}

// Events

void TableView::mouseDown(const Event& event)
{
    if (auto w = window())
        w->makeFirstResponder(self<TableView>());
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    int64_t row = rowAtPoint(p);
    m_clickedRow = row;
    m_mouseDown = true;
    m_dragging = false;
    m_downPoint = p;
    m_pendingSelect.reset();
    m_dragRows.clear();
    if (row >= 0 && handleMouseDownInRow(size_t(row), p, event)) {
        m_mouseDown = false;
        return;
    }
    if (event.clickCount() == 2) {
        if (onDoubleAction)
            onDoubleAction(*this, row);
        return;
    }
    uint64_t flags = event.modifierFlags();
    if (row < 0) {
        if (m_allowsEmpty && !(flags & (ModifierFlags::Command | ModifierFlags::Shift)))
            deselectAll();
        return;
    }
    size_t r = size_t(row);
    if (!dataShouldSelectRow(r))
        return;
    if ((flags & ModifierFlags::Command) && m_allowsMultiple) {
        IndexSet selection = m_selection;
        if (selection.count(r)) {
            if (selection.size() > 1 || m_allowsEmpty)
                selection.erase(r);
        } else {
            selection.insert(r);
        }
        m_anchor = r;
        m_cursor = r;
        setSelection(selection);
        return;
    }
    if ((flags & ModifierFlags::Shift) && m_allowsMultiple && m_anchor) {
        IndexSet selection;
        size_t a = std::min(*m_anchor, r), b = std::max(*m_anchor, r);
        for (size_t i = a; i <= b; ++i)
            if (dataShouldSelectRow(i))
                selection.insert(i);
        m_cursor = r;
        setSelection(selection);
        return;
    }
    if (isRowSelected(r) && m_selection.size() > 1) {
        // A press on a row of a multiple selection may start dragging them all; it selects
        // the row alone only when released without a drag.
        m_pendingSelect = r;
    } else {
        m_anchor = r;
        m_cursor = r;
        setSelection({ r });
    }
    if (auto ds = dataSource()) {
        IndexSet rows = isRowSelected(r) ? m_selection : IndexSet { r };
        if (ds->canDragRows(*this, rows))
            m_dragRows = rows;
    }
}

int64_t TableView::gapRowAt(Point point) const
{
    size_t count = numberOfRows();
    if (count == 0 || point.y <= 0)
        return 0;
    if (point.y >= m_offsets[count])
        return int64_t(count);
    int64_t row = rowAtPoint({ bounds().midX(), point.y });
    if (row < 0)
        return int64_t(count);
    Rect r = rectOfRow(size_t(row));
    return point.y < r.midY() ? row : row + 1;
}

void TableView::clearDropMarks()
{
    for (auto& [row, v] : m_visible)
        v.rowView->setDropMark(TableRowView::DropMark::None);
}

void TableView::mouseDragged(const Event& event)
{
    if (!m_mouseDown || m_dragRows.empty())
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (!m_dragging) {
        if (p.distanceTo(m_downPoint) < 4)
            return;
        m_dragging = true;
        m_pendingSelect.reset();
    }
    int64_t gap = gapRowAt(p);
    auto ds = dataSource();
    bool valid = ds && ds->validateDrop(*this, m_dragRows, size_t(gap));
    m_dropRow = valid ? gap : -1;
    clearDropMarks();
    if (valid) {
        if (auto rv = rowViewAtRow(size_t(gap)))
            rv->setDropMark(TableRowView::DropMark::Above);
        else if (gap > 0)
            if (auto above = rowViewAtRow(size_t(gap - 1)))
                above->setDropMark(TableRowView::DropMark::Below);
    }
    // Keep the drop place in sight.
    if (auto sv = enclosingScrollView(*this))
        sv->scrollRectToVisible(convertRectToView(Rect(p.x, p.y - 1, 1, 2), sv->documentView().get()));
}

void TableView::mouseUp(const Event&)
{
    bool dragging = m_dragging;
    m_mouseDown = false;
    m_dragging = false;
    clearDropMarks();
    if (dragging) {
        int64_t drop = m_dropRow;
        m_dropRow = -1;
        IndexSet rows = m_dragRows;
        m_dragRows.clear();
        if (drop >= 0)
            if (auto ds = dataSource())
                ds->acceptDrop(*this, rows, size_t(drop));
        return;
    }
    m_dragRows.clear();
    if (m_pendingSelect) {
        size_t r = *m_pendingSelect;
        m_pendingSelect.reset();
        m_anchor = r;
        m_cursor = r;
        setSelection({ r });
    }
}

void TableView::keyDown(const Event& event)
{
    char32_t key = Key::firstCharacter(event);
    if (key != Key::UpArrow && key != Key::DownArrow) {
        View::keyDown(event);
        return;
    }
    if (numberOfRows() == 0)
        return;
    int step = key == Key::DownArrow ? 1 : -1;
    std::optional<size_t> next;
    if (!m_cursor || m_selection.empty())
        next = step > 0 ? nextSelectableRow(0, 1) : nextSelectableRow(int64_t(numberOfRows()) - 1, -1);
    else
        next = nextSelectableRow(int64_t(*m_cursor) + step, step);
    if (!next)
        return;
    bool extend = (event.modifierFlags() & ModifierFlags::Shift) && m_allowsMultiple && m_anchor;
    m_cursor = *next;
    if (extend) {
        IndexSet selection;
        size_t a = std::min(*m_anchor, *next), b = std::max(*m_anchor, *next);
        for (size_t i = a; i <= b; ++i)
            if (dataShouldSelectRow(i))
                selection.insert(i);
        setSelection(selection);
    } else {
        m_anchor = *next;
        setSelection({ *next });
    }
    scrollRowToVisible(*next);
}

void TableView::draw(const Rect&, gfx::GraphicsContext&)
{
}

} // namespace ui
