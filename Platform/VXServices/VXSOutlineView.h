#pragma once

#include "Application.h"
#include "Lists/ScrollView.h"
#include "Object.h"
#include "View.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXSOutlineView;
using VXSOutlineItem = std::shared_ptr<base::Object>;

// Posted with the outline view as object when its content starts or stops overflowing
// the visible area; userInfo "status" is true while it overflows.
extern const std::string kVXSOutlineViewDidChangeStateScrollNotification;

// What the pooled outline asks of its data. A null item is the root. A parent with a
// preload count gets that many children once, at reload, which it keeps in index order;
// a parent without one gets its children counted and asked again at each reconfiguration.
class VXSOutlineViewDataSource {
public:
    virtual ~VXSOutlineViewDataSource() = default;
    virtual size_t outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, const VXSOutlineItem&) { return 0; }
    virtual size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView& outlineView, const VXSOutlineItem& item) = 0;
    virtual VXSOutlineItem outlineViewChildOfItem(VXSOutlineView& outlineView, size_t index,
                                                  const VXSOutlineItem& item) = 0;
    virtual bool outlineViewIsViewHiddenForItem(VXSOutlineView&, const VXSOutlineItem&) { return false; }
    virtual bool outlineViewIsItemDragable(VXSOutlineView&, const VXSOutlineItem&) { return false; }
    // Whether a drag that starts on the item's row goes on to the enclosing view.
    virtual bool outlineViewPassDragEventsToSuperview(VXSOutlineView&, const VXSOutlineItem&) { return true; }
    virtual bool outlineViewShouldItemAcceptDropAtIndex(VXSOutlineView&, const VXSOutlineItem&, size_t) { return true; }
    // Added below the item's row (negative values overlap the next row).
    virtual double outlineViewBottomOffsetForItem(VXSOutlineView&, const VXSOutlineItem&) { return 0; }
    // Children from this index on cannot be dragged or dropped before (none: all can).
    virtual std::optional<size_t> outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&,
                                                                                 const VXSOutlineItem&)
    {
        return std::nullopt;
    }
    virtual void outlineViewReconfigureItem(VXSOutlineView&, const VXSOutlineItem&, size_t) {}
};

class VXSOutlineViewDelegate {
public:
    virtual ~VXSOutlineViewDelegate() = default;
    virtual ui::ViewPtr outlineViewViewForItem(VXSOutlineView& outlineView, const VXSOutlineItem& item) = 0;
    // The row's height (none: the height of the item's view).
    virtual std::optional<double> outlineViewHeightOfItem(VXSOutlineView&, const VXSOutlineItem&)
    {
        return std::nullopt;
    }
    virtual void outlineViewDidDropItemFromIndex(VXSOutlineView&, size_t, const VXSOutlineItem&, size_t) {}
    virtual void outlineViewDidSelectItemAtIndex(VXSOutlineView&, size_t) {}
};

// The services component's outline of pooled rows: every item's view is made once and
// kept; the data only decides which rows show (hidden rows take no room) and what each
// pooled item shows (reconfigureItems). Children are always shown below their parent.
// A click on a root row selects it. Root rows can be reordered by dragging: a press
// anywhere on a draggable row, on its labels and buttons too, that moves a few points
// becomes a drag of the row, which follows the pointer and lands where it is released; a
// button pressed that way lets go without acting.
class VXSOutlineView : public ui::View {
public:
    explicit VXSOutlineView(ui::Rect frame = {});
    ~VXSOutlineView() override;
    static std::shared_ptr<VXSOutlineView> create(ui::Rect frame = {});

    std::shared_ptr<VXSOutlineViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<VXSOutlineViewDataSource>& ds) { m_dataSource = ds; }
    std::shared_ptr<VXSOutlineViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXSOutlineViewDelegate>& d) { m_delegate = d; }

    ui::ScrollViewPtr scrollView() const { return m_scrollView; }
    // The view behind the rows, as large as the content.
    ui::ViewPtr rootContainer() const { return m_rootContainer; }

    // Builds every row anew.
    void reloadData();
    // Asks the data to re-assign each pooled item (by index), then lays the rows out again.
    void reconfigureItems();
    // Lays the rows out again (after a row's height changed).
    void layoutRows();

    // Whether the content scrolls; off, the wheel goes on to the enclosing view.
    bool isScrollingEnabled() const { return m_scrollView->isScrollEnabled(); }
    void setScrollingEnabled(bool enabled);
    // Height of all shown rows.
    double contentHeight() const { return m_contentHeight; }
    // The items of parent in index order (the pool for a preloaded parent).
    std::vector<VXSOutlineItem> childrenOfItem(const VXSOutlineItem& parent) const;
    ui::ViewPtr viewForItem(const VXSOutlineItem& item) const;
    // Whether the item's row shows now.
    bool isItemShown(const VXSOutlineItem& item) const;
    // Whether a row is being dragged now.
    bool isDragging() const { return m_dragging; }

    void setFrame(ui::Rect frame) override;
    void viewDidMoveToWindow() override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    struct Node {
        VXSOutlineItem item;
        ui::ViewPtr view;
        std::vector<Node> children;
        bool preloaded = false;
        bool shown = false;
    };
    void buildChildren(Node& parent, int depth);
    void reconfigureChildren(Node& parent, int depth);
    double layoutChildren(Node& parent, double y, double width, int depth);
    const Node* findNode(const Node& from, const VXSOutlineItem& item) const;
    // The root index and node of the row at y (rows container coordinates).
    std::optional<size_t> rootIndexAtY(double y, const Node** hit) const;
    // Where the dragged root row lands when released at y: its index after the move.
    std::optional<size_t> dropIndexAtY(double y) const;
    void updateScrollState();

    // The press that may become a row drag. The outline sees every press in its window
    // before the views do, so a row's label or button taking the press does not keep the
    // row from being dragged.
    ui::Application::MonitorToken m_monitor;
    ui::EventPtr pressMonitor(const ui::EventPtr& event);
    void pressBegan(const ui::Event& event);
    void pressMoved(const ui::Event& event);
    void pressEnded(const ui::Event& event);
    // The root index of the pressed item now (none once it left the outline).
    std::optional<size_t> draggedIndex() const;
    // Whether the pressed row still shows and may still be dragged.
    bool isDraggedRowStillThere() const;
    // Puts the dragged row where the pointer holds it (after the rows were laid out).
    void placeDraggedRow();
    // Ends a drag without a drop: the rows go back to their places.
    void cancelDrag();

    std::weak_ptr<VXSOutlineViewDataSource> m_dataSource;
    std::weak_ptr<VXSOutlineViewDelegate> m_delegate;
    ui::ScrollViewPtr m_scrollView;
    ui::ViewPtr m_documentView;
    ui::ViewPtr m_rootContainer;
    ui::ViewPtr m_rowsContainer;
    Node m_root;
    double m_contentHeight = 0;
    bool m_overflowing = false;
    // Mouse tracking through the responder chain: clicks, and presses handed on.
    bool m_mouseDown = false;
    bool m_forwarding = false;
    std::optional<size_t> m_pressedIndex;
    ui::Point m_downPoint;
    // The press on a draggable root row, followed from the monitor.
    struct Press {
        VXSOutlineItem item;
        std::weak_ptr<ui::View> hitView; // what the window gave the press to
        ui::Point downPoint;             // rows container coordinates
        bool reachedOutline = false;     // the views handed the press on to the outline
        bool dragged = false;            // it became a drag (and so is no click)
        bool cancelled = false;          // Escape ended the drag: the rest of the press moves nothing
    };
    std::optional<Press> m_press;
    bool m_dragging = false;
    double m_dragBaseY = 0;   // where the dragged row is laid out
    double m_dragOffset = 0;  // how far the pointer moved it from there
};
