#pragma once

#include "Lists/TableView.h"
#include "Object.h"

#include <memory>
#include <set>
#include <vector>

namespace ui {

class OutlineView;
using OutlineItem = std::shared_ptr<base::Object>;

// What the outline asks of its items. A null item is the invisible root.
class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    virtual size_t numberOfChildrenOfItem(OutlineView& outline, const OutlineItem& item) = 0;
    virtual OutlineItem childOfItem(OutlineView& outline, size_t index, const OutlineItem& item) = 0;
    virtual bool isItemExpandable(OutlineView& outline, const OutlineItem& item) = 0;
    virtual base::Value objectValueForItem(OutlineView&, const OutlineItem&) { return {}; }
    // Drag reordering among siblings: the rows move within one parent, dropped before
    // the child index given.
    virtual bool canDragItem(OutlineView&, const OutlineItem&) { return false; }
    virtual bool acceptDropOfItem(OutlineView&, const OutlineItem&, const OutlineItem&, size_t) { return false; }
};

class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    virtual ViewPtr viewForItem(OutlineView&, const OutlineItem&) { return nullptr; }
    virtual TableRowViewPtr rowViewForItem(OutlineView&, const OutlineItem&) { return nullptr; }
    virtual std::optional<double> heightOfRowByItem(OutlineView&, const OutlineItem&) { return std::nullopt; }
    virtual bool isGroupItem(OutlineView&, const OutlineItem&) { return false; }
    virtual bool shouldExpandItem(OutlineView&, const OutlineItem&) { return true; }
    virtual bool shouldCollapseItem(OutlineView&, const OutlineItem&) { return true; }
    virtual bool shouldSelectItem(OutlineView&, const OutlineItem&) { return true; }
    virtual void selectionDidChange(OutlineView&) {}
};

// A table whose rows are a tree of items: an expanded item's children follow it, each
// level indented further. Expandable rows show a disclosure triangle that toggles them.
class OutlineView : public TableView {
public:
    explicit OutlineView(Rect frame = {});
    static std::pair<std::shared_ptr<OutlineView>, ScrollViewPtr> createInScrollView(Rect frame);

    std::shared_ptr<OutlineViewDataSource> outlineDataSource() const { return m_outlineDataSource.lock(); }
    void setOutlineDataSource(const std::shared_ptr<OutlineViewDataSource>& ds) { m_outlineDataSource = ds; }
    std::shared_ptr<OutlineViewDelegate> outlineDelegate() const { return m_outlineDelegate.lock(); }
    void setOutlineDelegate(const std::shared_ptr<OutlineViewDelegate>& d) { m_outlineDelegate = d; }

    double indentationPerLevel() const { return m_indentation; }
    void setIndentationPerLevel(double points);
    // Whether every row keeps room for a disclosure triangle (so rows of one level line
    // up whether or not they have children). An outline without triangles turns it off.
    bool reservesDisclosureColumn() const { return m_reservesDisclosure; }
    void setReservesDisclosureColumn(bool reserves);

    // Rebuilds the rows from the items; expanded items that are still there stay expanded.
    void reloadData();
    // Asks the item's row (and with reloadChildren its subtree) again.
    void reloadItem(const OutlineItem& item, bool reloadChildren = false);

    void expandItem(const OutlineItem& item, bool expandChildren = false);
    void collapseItem(const OutlineItem& item, bool collapseChildren = false);
    bool isItemExpanded(const OutlineItem& item) const;

    OutlineItem itemAtRow(size_t row) const;
    int64_t rowForItem(const OutlineItem& item) const;
    int levelForRow(size_t row) const;
    int levelForItem(const OutlineItem& item) const;
    OutlineItem parentForItem(const OutlineItem& item) const;

    // Where the disclosure triangle of row is (own coordinates); the zero rectangle for
    // rows without one. Subclasses that show no triangles answer zero always.
    virtual Rect frameOfOutlineCellAtRow(size_t row) const;

    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    size_t dataRowCount() override { return m_rows.size(); }
    std::optional<double> dataHeightOfRow(size_t row) override;
    ViewPtr dataViewForRow(size_t row) override;
    TableRowViewPtr dataRowViewForRow(size_t row) override;
    bool dataIsGroupRow(size_t row) override;
    bool dataShouldSelectRow(size_t row) override;
    void dataSelectionDidChange() override;
    double indentationForRow(size_t row) const override;
    bool handleMouseDownInRow(size_t row, Point point, const Event& event) override;
    void configureRowView(TableRowView& rowView, size_t row) override;

private:
    struct Node {
        OutlineItem item;
        OutlineItem parent;
        int level = 0;
        bool expandable = false;
    };
    void appendChildren(const OutlineItem& parent, int level, std::vector<Node>& out, int depth);
    void rebuild();

    std::weak_ptr<OutlineViewDataSource> m_outlineDataSource;
    std::weak_ptr<OutlineViewDelegate> m_outlineDelegate;
    double m_indentation = 16;
    bool m_reservesDisclosure = true;
    static constexpr double kDisclosureWidth = 14;
    std::vector<Node> m_rows;
    std::set<OutlineItem> m_expanded;
};

using OutlineViewPtr = std::shared_ptr<OutlineView>;

} // namespace ui
