#include "UITestEnvironment.h"
#include "NotificationCenter.h"
#include "VXAbstractScroller.h"
#include "VXSOutlineView.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

class Row : public base::Object {
public:
    explicit Row(int index, bool body = false)
        : index(index)
        , body(body)
    {
    }
    int index;
    bool body;
    int assigned = -1; // what the row shows now (a filter slot), -1 none
    std::shared_ptr<Row> child;
};

// A pool of 6 root rows: 5 slots, each with a body row below, and an "add" row at 5.
// Slots without content are hidden, like a list of filters.
class Pool : public VXSOutlineViewDataSource, public VXSOutlineViewDelegate {
public:
    int filters = 2;
    int childCalls = 0;
    int viewsMade = 0;
    std::vector<std::pair<size_t, size_t>> drops;
    std::vector<size_t> selected;
    std::vector<size_t> reconfigured;

    static Row& row(const VXSOutlineItem& item) { return static_cast<Row&>(*item); }

    size_t outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        return item ? 0 : 6;
    }
    size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        if (!item)
            return size_t(filters + 1);
        return row(item).body || row(item).index == 5 ? 0 : 1;
    }
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, size_t index, const VXSOutlineItem& item) override
    {
        ++childCalls;
        if (!item) {
            auto r = std::make_shared<Row>(int(index));
            if (index < 5)
                r->child = std::make_shared<Row>(int(index), true);
            r->assigned = int(index) < filters ? int(index) : -1;
            return r;
        }
        return row(item).child;
    }
    bool outlineViewIsViewHiddenForItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        return !row(item).body && row(item).index < 5 && row(item).assigned < 0;
    }
    bool outlineViewIsItemDragable(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        return !row(item).body && row(item).index < 5;
    }
    bool outlineViewPassDragEventsToSuperview(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        return row(item).body;
    }
    double outlineViewBottomOffsetForItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        return row(item).body || row(item).index == 5 ? 0 : -5;
    }
    std::optional<size_t> outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        return item ? std::nullopt : std::optional<size_t>(5);
    }
    void outlineViewReconfigureItem(VXSOutlineView&, const VXSOutlineItem& item, size_t index) override
    {
        if (!row(item).body && row(item).index < 5) {
            reconfigured.push_back(index);
            row(item).assigned = int(index) < filters ? int(index) : -1;
        }
    }
    ui::ViewPtr outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        ++viewsMade;
        double height = row(item).body ? 40 : 25;
        return std::make_shared<ui::View>(ui::Rect(0, 0, 100, height));
    }
    void outlineViewDidDropItemFromIndex(VXSOutlineView&, size_t from, const VXSOutlineItem&, size_t to) override
    {
        drops.push_back({ from, to });
    }
    void outlineViewDidSelectItemAtIndex(VXSOutlineView&, size_t index) override { selected.push_back(index); }
};

class VXSOutlineViewTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 200, 300));
        window->makeKeyAndOrderFront();
        pool = std::make_shared<Pool>();
        outline = VXSOutlineView::create(ui::Rect(0, 0, 200, 300));
        outline->setDataSource(pool);
        outline->setDelegate(pool);
        window->contentView()->addSubview(outline);
        outline->reloadData();
    }

    std::vector<VXSOutlineItem> roots() { return outline->childrenOfItem(nullptr); }
    // A point inside the root row's view, in the window.
    ui::Point pointIn(size_t root, double fraction = 0.5)
    {
        auto view = outline->viewForItem(roots().at(root));
        ui::Rect b = view->bounds();
        return view->convertPointToView({ b.midX(), b.minY() + b.height() * fraction }, nullptr);
    }
    void mouse(ui::EventType type, ui::Point p) { window->sendEvent(*ui::Event::mouse(type, p, window)); }

    ui::WindowPtr window;
    std::shared_ptr<Pool> pool;
    std::shared_ptr<VXSOutlineView> outline;
};

TEST_F(VXSOutlineViewTest, PoolIsMadeOnceAndOnlyReassignedAfterwards)
{
    ASSERT_EQ(roots().size(), 6u);
    int calls = pool->childCalls, views = pool->viewsMade;
    EXPECT_EQ(views, 6 + 5);
    auto before = roots();
    pool->filters = 4;
    outline->reconfigureItems();
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(pool->viewsMade, views);
    // Only the bodies (parents without a pool) are asked for again.
    EXPECT_EQ(pool->childCalls - calls, 5);
    EXPECT_EQ(pool->reconfigured, (std::vector<size_t> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(outline->isItemShown(before[3]));
    EXPECT_FALSE(outline->isItemShown(before[4]));
}

TEST_F(VXSOutlineViewTest, HiddenRowsAndTheirChildrenTakeNoRoom)
{
    auto items = roots();
    // Two slots of 25 - 5 plus a 40-point body each, then the add row.
    EXPECT_DOUBLE_EQ(outline->contentHeight(), 2 * (25 - 5 + 40) + 25);
    EXPECT_FALSE(outline->isItemShown(items[2]));
    EXPECT_FALSE(outline->isItemShown(Pool::row(items[2]).child));
    EXPECT_TRUE(outline->viewForItem(items[2])->isHidden());
    EXPECT_EQ(outline->viewForItem(items[5])->frame().y(), 2 * 60.0);
    EXPECT_EQ(outline->viewForItem(items[1])->frame().y(), 60.0);
}

TEST_F(VXSOutlineViewTest, ClickOnARootRowSelectsItsIndex)
{
    mouse(ui::EventType::LeftMouseDown, pointIn(1));
    mouse(ui::EventType::LeftMouseUp, pointIn(1));
    mouse(ui::EventType::LeftMouseDown, pointIn(5));
    mouse(ui::EventType::LeftMouseUp, pointIn(5));
    EXPECT_EQ(pool->selected, (std::vector<size_t> { 1, 5 }));
}

TEST_F(VXSOutlineViewTest, DragReordersOnlyBeforeTheFirstNonDraggableRow)
{
    pool->filters = 3;
    outline->reconfigureItems();
    // Row 0 dragged to the lower half of row 2.
    mouse(ui::EventType::LeftMouseDown, pointIn(0));
    mouse(ui::EventType::LeftMouseDragged, pointIn(2, 0.9));
    EXPECT_TRUE(outline->isDragging());
    mouse(ui::EventType::LeftMouseUp, pointIn(2, 0.9));
    ASSERT_EQ(pool->drops.size(), 1u);
    EXPECT_EQ(pool->drops[0], (std::pair<size_t, size_t> { 0, 2 }));
    EXPECT_TRUE(pool->selected.empty());
    // Past the add row it still lands on the last slot; the add row cannot be dragged.
    ui::Point bottom = pointIn(5, 0.9);
    mouse(ui::EventType::LeftMouseDown, pointIn(1));
    mouse(ui::EventType::LeftMouseDragged, bottom);
    mouse(ui::EventType::LeftMouseUp, bottom);
    EXPECT_EQ(pool->drops.back(), (std::pair<size_t, size_t> { 1, 2 }));
    size_t count = pool->drops.size();
    mouse(ui::EventType::LeftMouseDown, pointIn(5));
    mouse(ui::EventType::LeftMouseDragged, pointIn(0));
    mouse(ui::EventType::LeftMouseUp, pointIn(0));
    EXPECT_EQ(pool->drops.size(), count);
    // Rows are back in their places after a drop.
    EXPECT_EQ(outline->viewForItem(roots()[0])->frame().y(), 0.0);
}

TEST_F(VXSOutlineViewTest, OverflowIsAnnounced)
{
    std::vector<bool> states;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXSOutlineViewDidChangeStateScrollNotification, outline, [&](const base::Notification& n) {
            states.push_back(n.userInfo["status"].asBool());
        });
    pool->filters = 5; // 5 x 60 + 25 > 300
    outline->reconfigureItems();
    pool->filters = 1;
    outline->reconfigureItems();
    EXPECT_EQ(states, (std::vector<bool> { true, false }));
}

TEST(VXAbstractScrollerTest, RefusesNonsenseWidths)
{
    VXAbstractScroller scroller;
    scroller.setScrollerWidth(std::nan(""));
    EXPECT_EQ(scroller.scrollerWidth(), VXAbstractScroller::defaultScrollerWidth());
    scroller.setScrollerWidth(-4);
    EXPECT_EQ(scroller.scrollerWidth(), VXAbstractScroller::defaultScrollerWidth());
    scroller.setScrollerWidth(4);
    EXPECT_EQ(scroller.scrollerWidth(), 4);
}

} // namespace
