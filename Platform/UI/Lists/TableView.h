#pragma once

#include "Lists/ScrollView.h"
#include "Value.h"
#include "View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class TableView;
using IndexSet = std::set<size_t>;

// The view behind one row: it draws the row's selection and group style and holds the
// row's cell view. Made by the delegate or by the table, and reused.
class TableRowView : public View {
public:
    explicit TableRowView(Rect frame = {});
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isGroupRowStyle() const { return m_groupStyle; }
    void setGroupRowStyle(bool group);
    // Where the drop indicator line is drawn (none, above or below the row).
    enum class DropMark { None, Above, Below };
    DropMark dropMark() const { return m_dropMark; }
    void setDropMark(DropMark mark);
    // A disclosure triangle at x (outline rows): none, or pointing down when expanded.
    enum class Disclosure { None, Collapsed, Expanded };
    Disclosure disclosure() const { return m_disclosure; }
    void setDisclosure(Disclosure disclosure, double x = 0);

    bool isFlipped() const override { return true; }
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    virtual void drawSelection(gfx::GraphicsContext& context);
    virtual void drawBackground(gfx::GraphicsContext& context);

private:
    bool m_selected = false;
    bool m_groupStyle = false;
    DropMark m_dropMark = DropMark::None;
    Disclosure m_disclosure = Disclosure::None;
    double m_disclosureX = 0;
};

using TableRowViewPtr = std::shared_ptr<TableRowView>;

// A cell: an ordinary view that knows the object it shows.
class TableCellView : public View {
public:
    explicit TableCellView(Rect frame = {});
    const base::Value& objectValue() const { return m_objectValue; }
    virtual void setObjectValue(const base::Value& value);
    bool isFlipped() const override { return true; }

private:
    base::Value m_objectValue;
};

// What the table asks of its data. Drag reordering is offered when canDragRows answers
// true: the table asks validateDrop while the rows move over the table (row is the gap
// before which they would land, 0 to the row count) and acceptDrop on release.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual size_t numberOfRowsInTableView(TableView& table) = 0;
    virtual base::Value objectValueForRow(TableView&, size_t) { return {}; }
    virtual bool canDragRows(TableView&, const IndexSet&) { return false; }
    virtual bool validateDrop(TableView&, const IndexSet&, size_t) { return true; }
    virtual bool acceptDrop(TableView&, const IndexSet&, size_t) { return false; }
};

// How rows look and behave. All optional.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The cell view for row: take one with table.makeViewWithIdentifier(...) and make a
    // new one when that gives null. Null leaves the row empty.
    virtual ViewPtr viewForRow(TableView&, size_t) { return nullptr; }
    // A row view of the delegate's own kind (null: the table's).
    virtual TableRowViewPtr rowViewForRow(TableView&, size_t) { return nullptr; }
    // The row's height (none: the table's rowHeight).
    virtual std::optional<double> heightOfRow(TableView&, size_t) { return std::nullopt; }
    virtual bool shouldSelectRow(TableView&, size_t) { return true; }
    virtual void selectionDidChange(TableView&) {}
    virtual bool isGroupRow(TableView&, size_t) { return false; }
};

// A one-column list of rows, the document view of a scroll view. Only rows in the visible
// part have views; the rest are only numbers (heights), so a list of thousands of rows
// stays quick. Cell and row views leaving the visible part go into pools by identifier
// and come back through makeViewWithIdentifier. Clicks, Shift-clicks (a range from the
// anchor) and Command-clicks (toggle) select rows, as do the up and down arrow keys
// (with Shift, extending).
class TableView : public View, public ScrollingDocument {
public:
    explicit TableView(Rect frame = {});
    // A table inside a new scroll view of the given frame.
    static std::pair<std::shared_ptr<TableView>, ScrollViewPtr> createInScrollView(Rect frame);

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) { m_dataSource = dataSource; }
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) { m_delegate = delegate; }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    // Space between rows.
    double intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(double spacing);

    // --- Rows
    size_t numberOfRows() const { return m_offsets.empty() ? 0 : m_offsets.size() - 1; }
    void reloadData();
    // Builds the given rows' views again (when visible).
    void reloadDataForRowIndexes(const IndexSet& rows);
    // Tell the table that rows were added or removed in the data (indexes after the change
    // for inserts, before it for removals); selected rows stay on the same objects.
    enum class Animation { None, Fade, Slide };
    void insertRowsAtIndexes(const IndexSet& rows, Animation animation = Animation::None);
    void removeRowsAtIndexes(const IndexSet& rows, Animation animation = Animation::None);
    void moveRowAtIndex(size_t from, size_t to);
    void noteHeightOfRowsWithIndexesChanged(const IndexSet& rows);

    // --- Geometry (own, flipped coordinates)
    Rect rectOfRow(size_t row) const;
    // The row at point, or -1.
    int64_t rowAtPoint(Point point) const;
    // The rows with any part in rect.
    std::pair<size_t, size_t> rowsInRect(Rect rect) const;
    void scrollRowToVisible(size_t row);

    // --- Views
    ViewPtr makeViewWithIdentifier(const std::string& identifier);
    // The cell or row view of a row that has one now (visible rows only), else null.
    ViewPtr viewAtRow(size_t row) const;
    TableRowViewPtr rowViewAtRow(size_t row) const;
    // Rows that have views now.
    std::vector<size_t> rowsWithViews() const;
    // Calls f for each row that has views now.
    void enumerateAvailableRowViews(const std::function<void(TableRowView&, size_t row)>& f) const;

    // --- Selection
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool value) { m_allowsMultiple = value; }
    bool allowsEmptySelection() const { return m_allowsEmpty; }
    void setAllowsEmptySelection(bool value) { m_allowsEmpty = value; }
    const IndexSet& selectedRowIndexes() const { return m_selection; }
    // The last row selected, or -1.
    int64_t selectedRow() const;
    void selectRowIndexes(const IndexSet& rows, bool byExtendingSelection);
    void deselectRow(size_t row);
    void deselectAll();
    bool isRowSelected(size_t row) const { return m_selection.count(row) != 0; }
    // The row of the last click (-1 outside any row).
    int64_t clickedRow() const { return m_clickedRow; }

    // Called on a double-click with the clicked row.
    std::function<void(TableView&, int64_t row)> onDoubleAction;

    // --- Drag reordering state (while a drag is going on): the gap row the rows would
    // land before, or -1.
    int64_t dropRow() const { return m_dropRow; }

    // --- View
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void visibleRectDidChange() override;
    void setFrame(Rect frame) override;
    void viewDidMoveToSuperview() override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void keyDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

    // Views of the table made so far (cell views only when none were reused): lets a host
    // see how much the table builds.
    size_t rowViewsMade() const { return m_rowViewsMade; }

protected:
    // The row model behind the table; the outline view answers these from its items.
    virtual size_t dataRowCount();
    virtual std::optional<double> dataHeightOfRow(size_t row);
    virtual ViewPtr dataViewForRow(size_t row);
    virtual TableRowViewPtr dataRowViewForRow(size_t row);
    virtual bool dataIsGroupRow(size_t row);
    virtual bool dataShouldSelectRow(size_t row);
    virtual void dataSelectionDidChange();
    // Left indentation of the cell in the row.
    virtual double indentationForRow(size_t) const { return 0; }
    // A mouse down the subclass takes over (a disclosure triangle); true when handled.
    virtual bool handleMouseDownInRow(size_t, Point, const Event&) { return false; }
    // Brings a shown row's view up to date (each time rows are laid out).
    virtual void configureRowView(TableRowView&, size_t) {}

    // Rebuilds the row heights from the data and lays the visible rows out again.
    void recomputeRows();
    // Drops every row view into the pools (they are built again when shown).
    void discardRowViews();
    void tileRows();

private:
    struct Visible {
        TableRowViewPtr rowView;
        ViewPtr cellView;
    };
    void enqueue(Visible& visible);
    void setSelection(IndexSet selection, bool notify = true);
    void updateRowSelectionStyles();
    void updateDocumentHeight();
    void clearDropMarks();
    int64_t gapRowAt(Point point) const;
    Rect visibleArea() const;
    std::optional<size_t> nextSelectableRow(int64_t from, int step) const;

    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight = 24;
    double m_spacing = 0;
    std::vector<double> m_offsets; // m_offsets[i] = top of row i; back = total height
    std::map<size_t, Visible> m_visible;
    std::map<std::string, std::vector<ViewPtr>> m_cellPool;
    std::vector<TableRowViewPtr> m_rowPool;
    IndexSet m_selection;
    std::optional<size_t> m_anchor;
    std::optional<size_t> m_cursor;
    bool m_allowsMultiple = false;
    bool m_allowsEmpty = true;
    int64_t m_clickedRow = -1;
    // Drag reordering.
    bool m_mouseDown = false;
    bool m_dragging = false;
    Point m_downPoint;
    IndexSet m_dragRows;
    int64_t m_dropRow = -1;
    std::optional<size_t> m_pendingSelect;
    size_t m_rowViewsMade = 0;
    bool m_tiling = false;
};

using TableViewPtr = std::shared_ptr<TableView>;

} // namespace ui
