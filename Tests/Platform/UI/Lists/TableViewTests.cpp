#include "ListsTestSupport.h"

#include "Controls/KeyInput.h"
#include "Lists/TableView.h"

using namespace ui;
using namespace liststest;

namespace {

constexpr double kRow = 20;

class TableViewTest : public uitest::UITest {
protected:
    void build(size_t rowCount, Size windowSize = { 200, 150 })
    {
        window = makeWindow(windowSize);
        auto made = TableView::createInScrollView(Rect(0, 0, windowSize.width, windowSize.height));
        table = made.first;
        scroll = made.second;
        data = std::make_shared<StringTable>();
        data->rows = letters(rowCount);
        table->setRowHeight(kRow);
        table->setAllowsMultipleSelection(true);
        table->setDataSource(data);
        table->setDelegate(data);
        window->contentView()->addSubview(scroll);
        table->reloadData();
        window->makeFirstResponder(table);
    }

    // The centre of a row in the window, through the table's own geometry.
    Point pointOfRow(size_t row, double fraction = 0.5)
    {
        Rect r = table->rectOfRow(row);
        return table->convertPointToView({ 20, r.minY() + r.height() * fraction }, nullptr);
    }

    void click(size_t row, uint64_t flags = 0, int clickCount = 1)
    {
        Point p = pointOfRow(row);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window, flags, clickCount));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window, flags, clickCount));
    }

    void key(char32_t k, uint64_t flags = 0) { window->sendEvent(*Key::down(k, flags, window)); }

    WindowPtr window;
    TableViewPtr table;
    ScrollViewPtr scroll;
    std::shared_ptr<StringTable> data;
};

// One user action of a selection sequence.
struct Action {
    enum Kind { Click, Key } kind;
    size_t row = 0;
    uint64_t flags = 0;
    char32_t key = 0;
};

Action clickRow(size_t row, uint64_t flags = 0) { return { Action::Click, row, flags, 0 }; }
Action press(char32_t key, uint64_t flags = 0) { return { Action::Key, 0, flags, key }; }

struct SelectionCase {
    std::string name;
    std::vector<Action> actions;
    IndexSet expected;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class TableSelectionTest : public TableViewTest, public ::testing::WithParamInterface<SelectionCase> {
};

TEST_P(TableSelectionTest, SequenceEndsWithTheExpectedRows)
{
    build(6);
    for (const Action& a : GetParam().actions) {
        if (a.kind == Action::Click)
            click(a.row, a.flags);
        else
            key(a.key, a.flags);
    }
    EXPECT_EQ(table->selectedRowIndexes(), GetParam().expected);
}

constexpr uint64_t Shift = ModifierFlags::Shift;
constexpr uint64_t Cmd = ModifierFlags::Command;

INSTANTIATE_TEST_SUITE_P(
    Sequences, TableSelectionTest,
    ::testing::Values(
        SelectionCase { "ClickSelectsOne", { clickRow(2) }, { 2 } },
        SelectionCase { "SecondClickReplaces", { clickRow(2), clickRow(4) }, { 4 } },
        SelectionCase { "ShiftClickSelectsRangeFromAnchor", { clickRow(1), clickRow(4, Shift) }, { 1, 2, 3, 4 } },
        SelectionCase { "ShiftClickUpwards", { clickRow(4), clickRow(2, Shift) }, { 2, 3, 4 } },
        SelectionCase { "ShiftClickAgainReplacesRange", { clickRow(2), clickRow(5, Shift), clickRow(0, Shift) }, { 0, 1, 2 } },
        SelectionCase { "CommandClickAdds", { clickRow(0), clickRow(3, Cmd) }, { 0, 3 } },
        SelectionCase { "CommandClickRemoves", { clickRow(0), clickRow(3, Cmd), clickRow(0, Cmd) }, { 3 } },
        SelectionCase { "ShiftAfterCommandUsesNewAnchor", { clickRow(0), clickRow(3, Cmd), clickRow(5, Shift) }, { 3, 4, 5 } },
        SelectionCase { "DownArrowMoves", { clickRow(1), press(Key::DownArrow) }, { 2 } },
        SelectionCase { "UpArrowMoves", { clickRow(3), press(Key::UpArrow), press(Key::UpArrow) }, { 1 } },
        SelectionCase { "DownArrowWithoutSelectionTakesFirst", { press(Key::DownArrow) }, { 0 } },
        SelectionCase { "DownArrowStopsAtEnd", { clickRow(5), press(Key::DownArrow) }, { 5 } },
        SelectionCase { "ShiftDownExtends", { clickRow(1), press(Key::DownArrow, Shift), press(Key::DownArrow, Shift) }, { 1, 2, 3 } },
        SelectionCase { "ShiftUpShrinksBack", { clickRow(1), press(Key::DownArrow, Shift), press(Key::DownArrow, Shift), press(Key::UpArrow, Shift) }, { 1, 2 } },
        SelectionCase { "ShiftUpPastAnchor", { clickRow(2), press(Key::UpArrow, Shift), press(Key::UpArrow, Shift) }, { 0, 1, 2 } }),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST_F(TableViewTest, SingleSelectionTableIgnoresModifiers)
{
    build(6);
    table->setAllowsMultipleSelection(false);
    click(1);
    click(4, ModifierFlags::Shift);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 4 }));
    click(2, ModifierFlags::Command);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 2 }));
}

TEST_F(TableViewTest, GroupRowsAreSkippedBySelection)
{
    build(6);
    data->groupRows = { 2 };
    table->reloadData();
    click(2);
    EXPECT_TRUE(table->selectedRowIndexes().empty());
    click(1);
    key(Key::DownArrow);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 3 }));
    click(0);
    click(4, ModifierFlags::Shift);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 0, 1, 3, 4 }));
    EXPECT_TRUE(table->rowViewAtRow(2)->isGroupRowStyle());
}

TEST_F(TableViewTest, SelectionChangeIsReportedOncePerChange)
{
    build(6);
    click(2);
    click(2);
    EXPECT_EQ(data->selectionChanges, 1);
    click(3);
    EXPECT_EQ(data->selectionChanges, 2);
}

TEST_F(TableViewTest, DoubleClickSendsTheClickedRow)
{
    build(6);
    int64_t doubled = -1;
    table->onDoubleAction = [&](TableView&, int64_t row) { doubled = row; };
    click(3);
    click(3, 0, 2);
    EXPECT_EQ(doubled, 3);
}

// Drags row `from` to a point `fraction` down row `over` and releases there.
struct DragCase {
    std::string name;
    size_t from;
    size_t over;
    double fraction;
    size_t expectedDrop;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class TableDragTest : public TableViewTest, public ::testing::WithParamInterface<DragCase> {
protected:
    void drag(size_t from, size_t over, double fraction)
    {
        Point start = pointOfRow(from);
        Point end = pointOfRow(over, fraction);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, start, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseDragged, { start.x, start.y + (end.y - start.y) / 2 }, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseDragged, end, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, end, window));
    }
};

TEST_P(TableDragTest, ReportsSourceAndDestination)
{
    build(6);
    data->draggable = true;
    drag(GetParam().from, GetParam().over, GetParam().fraction);
    ASSERT_EQ(data->drops.size(), 1u);
    EXPECT_EQ(data->drops[0].first, IndexSet({ GetParam().from }));
    EXPECT_EQ(data->drops[0].second, GetParam().expectedDrop);
}

INSTANTIATE_TEST_SUITE_P(Drops, TableDragTest,
                         ::testing::Values(DragCase { "DownIntoLowerHalf", 1, 3, 0.8, 4 },
                                           DragCase { "DownIntoUpperHalf", 1, 3, 0.2, 3 },
                                           DragCase { "UpToTop", 4, 0, 0.1, 0 },
                                           DragCase { "DownToEnd", 0, 5, 0.9, 6 }),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

TEST_F(TableViewTest, RefusedDropIsNotAccepted)
{
    build(6);
    data->draggable = true;
    std::vector<size_t> proposed;
    data->validate = [&](const IndexSet&, size_t row) {
        proposed.push_back(row);
        return false;
    };
    Point start = pointOfRow(1), end = pointOfRow(4, 0.8);
    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, start, window));
    window->sendEvent(*Event::mouse(EventType::LeftMouseDragged, end, window));
    EXPECT_EQ(table->dropRow(), -1);
    window->sendEvent(*Event::mouse(EventType::LeftMouseUp, end, window));
    EXPECT_FALSE(proposed.empty());
    EXPECT_TRUE(data->drops.empty());
}

TEST_F(TableViewTest, DraggingAMultipleSelectionMovesAllOfIt)
{
    build(6);
    data->draggable = true;
    click(1);
    click(2, ModifierFlags::Shift);
    Point start = pointOfRow(1), end = pointOfRow(5, 0.9);
    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, start, window));
    window->sendEvent(*Event::mouse(EventType::LeftMouseDragged, end, window));
    EXPECT_EQ(table->dropRow(), 6);
    window->sendEvent(*Event::mouse(EventType::LeftMouseUp, end, window));
    ASSERT_EQ(data->drops.size(), 1u);
    EXPECT_EQ(data->drops[0].first, IndexSet({ 1, 2 }));
    // A press on a selected row without a drag selects that row alone.
    click(2);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 2 }));
}

TEST_F(TableViewTest, InsertAndRemoveKeepTheSelectionOnTheSameObjects)
{
    build(6); // a b c d e f
    click(2);
    click(4, ModifierFlags::Command); // c, e
    data->rows.insert(data->rows.begin(), { "x", "y" });
    data->rows.insert(data->rows.begin() + 5, "z"); // x y a b c z d e f
    table->insertRowsAtIndexes({ 0, 1, 5 }, TableView::Animation::Fade);
    EXPECT_EQ(data->selectedStrings(*table), (std::vector<std::string> { "c", "e" }));

    // Remove x, and the selected c: only e stays selected.
    data->rows.erase(data->rows.begin() + 4);
    data->rows.erase(data->rows.begin());
    int before = data->selectionChanges;
    table->removeRowsAtIndexes({ 0, 4 });
    EXPECT_EQ(data->selectedStrings(*table), (std::vector<std::string> { "e" }));
    EXPECT_EQ(data->selectionChanges, before + 1);

    // Shift-click still extends from the object last clicked (e, now row 5).
    click(3, ModifierFlags::Shift);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 3, 4, 5 }));
}

TEST_F(TableViewTest, MoveRowCarriesItsSelection)
{
    build(6);
    click(1); // b
    std::string moved = data->rows[1];
    data->rows.erase(data->rows.begin() + 1);
    data->rows.insert(data->rows.begin() + 4, moved);
    table->moveRowAtIndex(1, 4);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 4 }));
}

TEST_F(TableViewTest, OnlyVisibleRowsAreBuiltForAHugeTable)
{
    build(10000);
    // 150 points of 20-point rows: 8 rows in sight.
    EXPECT_LE(data->viewsMade, 9);
    EXPECT_LE(table->rowsWithViews().size(), 9u);
    EXPECT_DOUBLE_EQ(table->frame().height(), 10000 * kRow);

    for (int step = 0; step < 200; ++step)
        window->sendEvent(*Event::scrollWheel({ 100, 75 }, 0, -1000, true, EventPhase::None, EventPhase::None, window));
    EXPECT_TRUE(table->rowsWithViews().size() <= 9u);
    EXPECT_EQ(table->rowsWithViews().back(), 9999u);
    // Scrolled views were reused, not made anew.
    EXPECT_LE(data->viewsMade, 10);
    EXPECT_LE(table->rowViewsMade(), 10u);
}

TEST_F(TableViewTest, VariableRowHeightsPlaceRowsOneAfterAnother)
{
    struct Tall : StringTable {
        std::optional<double> heightOfRow(TableView&, size_t row) override { return row == 1 ? 50.0 : 10.0; }
    };
    window = makeWindow();
    auto [t, s] = TableView::createInScrollView(Rect(0, 0, 200, 150));
    table = t;
    auto tall = std::make_shared<Tall>();
    tall->rows = letters(4);
    table->setDataSource(tall);
    table->setDelegate(tall);
    window->contentView()->addSubview(s);
    table->reloadData();
    EXPECT_EQ(table->rectOfRow(2), Rect(0, 60, 200, 10));
    EXPECT_EQ(table->rowAtPoint({ 5, 59 }), 1);
    EXPECT_EQ(table->rowAtPoint({ 5, 60 }), 2);
    EXPECT_EQ(table->rowAtPoint({ 5, 80 }), -1);
}

TEST_F(TableViewTest, KeyboardMoveScrollsTheRowIntoView)
{
    build(50);
    click(6);
    key(Key::DownArrow);
    key(Key::DownArrow);
    EXPECT_EQ(table->selectedRow(), 8);
    Rect visible = scroll->documentVisibleRect();
    EXPECT_TRUE(visible.contains(table->rectOfRow(8))) << visible.toString();
}

TEST_F(TableViewTest, ReloadDropsSelectedRowsThatAreGone)
{
    build(6);
    click(1);
    click(5, ModifierFlags::Command);
    data->rows.resize(3);
    table->reloadData();
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet({ 1 }));
}

} // namespace
