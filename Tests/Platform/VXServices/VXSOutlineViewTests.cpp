#include "UITestEnvironment.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "NotificationCenter.h"
#include "RowName.h"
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
    // A slot's row carries a label (which keeps the drags it is given) and a button
    // (which keeps its presses), as a filter's header does.
    ui::ViewPtr outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item) override
    {
        ++viewsMade;
        double height = row(item).body ? 40 : 25;
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 100, height));
        if (!row(item).body && row(item).index < 5) {
            auto label = std::make_shared<ui::TextField>(ui::Rect(10, 2, 40, 20), "name");
            label->setEditable(false);
            auto button = std::make_shared<ui::Button>(ui::Rect(60, 2, 30, 20), "on");
            button->onAction = [this, index = row(item).index](ui::Control&) { buttonPresses.push_back(index); };
            view->addSubview(label);
            view->addSubview(button);
        }
        return view;
    }
    std::vector<int> buttonPresses;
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
    // Where a row is pressed: its bare background, its label or its button.
    enum class Grip { Row, Label, Button };
    // A point in the window inside the root row's view, `down` of its height from its top.
    ui::Point pointIn(size_t root, double down = 0.5, Grip grip = Grip::Row)
    {
        auto view = outline->viewForItem(roots().at(root));
        ui::Rect r = view->convertRectToView(view->bounds(), nullptr);
        const double x = grip == Grip::Row ? 5 : grip == Grip::Label ? 30 : 75;
        return { r.minX() + x, r.maxY() - r.height() * down };
    }
    void mouse(ui::EventType type, ui::Point p) { window->sendEvent(*ui::Event::mouse(type, p, window)); }
    // A press at `from`, moved in steps to `to` and released there.
    void drag(ui::Point from, ui::Point to)
    {
        mouse(ui::EventType::LeftMouseDown, from);
        for (int i = 1; i <= 4; ++i)
            mouse(ui::EventType::LeftMouseDragged, { from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4 });
        mouse(ui::EventType::LeftMouseUp, to);
    }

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

TEST_F(VXSOutlineViewTest, ClickOnARootRowSelectsItsIndexAndAButtonInItOnlyActs)
{
    for (auto [root, grip] : { std::pair { 1, Grip::Row }, { 0, Grip::Label }, { 5, Grip::Row }, { 1, Grip::Button } }) {
        mouse(ui::EventType::LeftMouseDown, pointIn(root, 0.5, grip));
        mouse(ui::EventType::LeftMouseUp, pointIn(root, 0.5, grip));
    }
    EXPECT_EQ(pool->selected, (std::vector<size_t> { 1, 0, 5 }));
    EXPECT_EQ(pool->buttonPresses, (std::vector<int> { 1 }));
    EXPECT_TRUE(pool->drops.empty());
}

// Drags through the window among three filled slots (0 to 2) above the add row (5): where
// the row is pressed, which row and where it is released, and the move reported.
struct DragCase {
    const char* name;
    size_t from;
    int grip; // VXSOutlineViewTest::Grip
    size_t onto;
    double down; // how far down the row it is released
    std::optional<std::pair<size_t, size_t>> drop;
};

class VXSOutlineDragTest : public VXSOutlineViewTest, public ::testing::WithParamInterface<DragCase> { };

TEST_P(VXSOutlineDragTest, LandsWhereReleased)
{
    const DragCase& c = GetParam();
    pool->filters = 3;
    outline->reconfigureItems();
    const ui::Point from = pointIn(c.from, 0.5, Grip(c.grip)), to = pointIn(c.onto, c.down, Grip(c.grip));
    mouse(ui::EventType::LeftMouseDown, from);
    mouse(ui::EventType::LeftMouseDragged, { from.x, (from.y + to.y) / 2 });
    mouse(ui::EventType::LeftMouseDragged, to);
    if (c.drop) {
        // The row follows the pointer.
        EXPECT_TRUE(outline->isDragging());
        auto view = outline->viewForItem(roots()[c.from]);
        EXPECT_TRUE(view->convertRectToView(view->bounds(), nullptr).contains(to));
    }
    mouse(ui::EventType::LeftMouseUp, to);
    EXPECT_FALSE(outline->isDragging());
    std::vector<std::pair<size_t, size_t>> expected;
    if (c.drop)
        expected.push_back(*c.drop);
    EXPECT_EQ(pool->drops, expected);
    EXPECT_TRUE(pool->selected.empty()) << "a drag is no click";
    EXPECT_TRUE(pool->buttonPresses.empty()) << "a button a drag started on does not act";
    // The rows are back in their places.
    EXPECT_EQ(outline->viewForItem(roots()[0])->frame().y(), 0.0);
    EXPECT_EQ(outline->viewForItem(roots()[2])->frame().y(), 2 * 60.0);
}

using DropMove = std::pair<size_t, size_t>;
INSTANTIATE_TEST_SUITE_P(Drags, VXSOutlineDragTest,
    ::testing::Values(
        DragCase { "DownBelowTheMiddleOfARow", 0, 0, 2, 0.75, DropMove { 0, 2 } },
        DragCase { "DownAboveTheMiddleOfARow", 0, 0, 2, 0.25, DropMove { 0, 1 } },
        DragCase { "UpToTheTop", 2, 0, 0, 0.1, DropMove { 2, 0 } },
        DragCase { "ByItsLabel", 0, 1, 1, 0.75, DropMove { 0, 1 } },
        DragCase { "ByItsButton", 2, 2, 0, 0.25, DropMove { 2, 0 } },
        // Onto the add row: reported at its index, which the filter list refuses.
        DragCase { "OntoTheAddRowIsReportedAtItsIndex", 1, 0, 5, 0.9, DropMove { 1, 5 } },
        DragCase { "BackOntoItsOwnPlace", 1, 0, 1, 0.95, std::nullopt },
        DragCase { "TheAddRowStays", 5, 0, 0, 0.5, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXSOutlineViewTest, APressSomethingInFrontTookIsNoDrag)
{
    pool->filters = 3;
    outline->reconfigureItems();
    // A modal window's guard, as it takes presses meant for the windows behind it.
    auto guard = ui::Application::shared()->addLocalMonitorForEvents(ui::eventMaskFor(ui::EventType::LeftMouseDown),
                                                                     [](const ui::EventPtr&) { return ui::EventPtr(); });
    drag(pointIn(0), pointIn(2, 0.9));
    ui::Application::shared()->removeMonitor(guard);
    EXPECT_FALSE(outline->isDragging());
    EXPECT_TRUE(pool->drops.empty());
    EXPECT_EQ(outline->viewForItem(roots()[0])->frame().y(), 0.0);
}

TEST_F(VXSOutlineViewTest, ADraggedRowThatGoesAwayIsDroppedNowhere)
{
    pool->filters = 3;
    outline->reconfigureItems();
    const ui::Point from = pointIn(0), to = pointIn(2, 0.9);
    mouse(ui::EventType::LeftMouseDown, from);
    mouse(ui::EventType::LeftMouseDragged, to);
    ASSERT_TRUE(outline->isDragging());
    outline->reloadData(); // every row made anew
    mouse(ui::EventType::LeftMouseDragged, to);
    mouse(ui::EventType::LeftMouseUp, to);
    EXPECT_FALSE(outline->isDragging());
    EXPECT_TRUE(pool->drops.empty());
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
