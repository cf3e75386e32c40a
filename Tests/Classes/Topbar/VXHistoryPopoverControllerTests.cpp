#include "TopbarTestSupport.h"
#include "ReferenceImage.h"

#include "TestPaths.h"

#include "Application/UserStories/Topbar/VXHistoryPopoverCellController.h"
#include "Application/UserStories/Topbar/VXHistoryPopoverController.h"
#include "Controls/Button.h"
#include "Event.h"
#include "Text.h"
#include "ToolTip.h"
#include "VXLocalizedTextField.h"
#include "VXSuperPopoverController.h"
#include "Window.h"

#include <cstdlib>

namespace {

// The history list opened from the top bar of a shown window, over a history of six levels
// (0 to 5, the current one 5).
class HistoryPopoverTest : public topbartest::TopbarTest {
protected:
    void SetUp() override
    {
        TopbarTest::SetUp();
        giveDocumentAProcessor();
        for (int i = 0; i < 12 && document->history->levelsOfHistory() < 6; ++i)
            document->processor->createLayer();
        ASSERT_EQ(document->history->levelsOfHistory(), 6);
        ASSERT_EQ(document->history->currentLevelOfHistory(), 5);
        makeTopbar();
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 1000, 300));
        window->setContentView(topbar->contentView());
        window->makeKeyAndOrderFront();
        transitTo(kVXModeMain);
        ASSERT_TRUE(topbar->historyButton()->isEnabled());
    }

    void TearDown() override
    {
        if (auto popover = topbar ? topbar->popoverController() : nullptr)
            popover->forceClosePopover(nullptr);
        if (window)
            window->close();
        window.reset();
        TopbarTest::TearDown();
    }

    std::shared_ptr<VXHistoryPopoverController> open()
    {
        topbar->historyButton()->performClick();
        base::RunLoop::main().runUntilIdle();
        auto popover = topbar->popoverController();
        EXPECT_TRUE(popover && popover->isShown());
        return popover ? std::dynamic_pointer_cast<VXHistoryPopoverController>(popover->contentViewController()) : nullptr;
    }

    // The levels of the rows and the row marked as current (-1 when none).
    static std::pair<std::vector<std::uint64_t>, int> rows(VXHistoryPopoverController& list)
    {
        std::vector<std::uint64_t> levels;
        int marked = -1;
        for (size_t row = 0; row < list.tableView()->numberOfRows(); ++row) {
            auto cell = list.cellControllerForRow(row);
            if (!cell) {
                ADD_FAILURE() << "row " << row << " has no controller";
                continue;
            }
            levels.push_back(cell->level());
            if (cell->isSelected())
                marked = static_cast<int>(row);
        }
        return { levels, marked };
    }

    std::shared_ptr<ui::Window> window;
};

TEST_F(HistoryPopoverTest, ListsNewestFirstAndGoesToAClickedStep)
{
    auto list = open();
    ASSERT_TRUE(list);
    auto [levels, marked] = rows(*list);
    EXPECT_EQ(levels, (std::vector<std::uint64_t> { 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(list->cellControllerForRow(5)->name(), document->history->actionNameOfLevel(0));

    list->cellControllerForRow(3)->clickButton()->performClick();
    EXPECT_EQ(document->history->currentLevelOfHistory(), 2);
    EXPECT_EQ(rows(*list).second, 3) << "the list reloads with the clicked row marked";

    document->history->undo();
    EXPECT_EQ(rows(*list).second, 4) << "after undo the mark moves down one row";

    list->resetButton()->performClick();
    EXPECT_EQ(document->history->currentLevelOfHistory(), 0);
    EXPECT_EQ(rows(*list).second, 5);
}

TEST_F(HistoryPopoverTest, AStepWithoutInformationShowsASpace)
{
    auto list = open();
    ASSERT_TRUE(list);
    auto cell = list->cellControllerForRow(5);
    ASSERT_TRUE(cell);
    ASSERT_EQ(document->history->additionalInfoOfLevel(0), "");
    EXPECT_EQ(cell->lblValue()->stringValue(), " ");
}

// A long step name takes the room the value leaves; cut all the same, its whole text shows
// as a tip once the pointer rests on it.
TEST_F(HistoryPopoverTest, ALongStepNameShowsWhole)
{
    auto list = open();
    ASSERT_TRUE(list);
    auto cell = list->cellControllerForRow(1);
    ASSERT_TRUE(cell);
    auto name = cell->lblName();
    const std::string longName = "Masking Brush: Painted over the sky";
    auto widthOf = [&](const std::string& text) { return gfx::Text::measure(text, name->font()).width; };
    cell->setName(longName);
    cell->setValue("");
    EXPECT_GE(name->frame().width(), widthOf(longName) + 4) << "without a value the whole name fits";
    EXPECT_EQ(ui::ToolTip::toolTip(*name), "");

    const std::string longer = "Masking Brush: Painted over the sky, the hills and the river";
    cell->setName(longer);
    cell->setValue("Exposure +1.25");
    ASSERT_LT(name->frame().width(), widthOf(longer));
    EXPECT_EQ(ui::ToolTip::toolTip(*name), longer);

    auto shown = topbar->popoverController()->popover()->popoverWindow();
    ASSERT_TRUE(shown);
    shown->displayIfNeeded();
    const ui::Point over = name->convertPointToView({ 20, name->bounds().midY() }, nullptr);
    shown->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, over, shown));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ui::ToolTip::shownText(), "") << "the tip waits for the pointer to rest";
    clock->advance(ui::ToolTip::kDelay + 0.1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ui::ToolTip::shownText(), longer);
    ASSERT_TRUE(ui::ToolTip::shownWindow());
    EXPECT_FALSE(ui::ToolTip::shownWindow()->isKeyWindow());

    // Moving onto a row whose name fits takes the tip away.
    auto other = list->cellControllerForRow(2)->lblName();
    shown->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, other->convertPointToView({ 20, other->bounds().midY() }, nullptr), shown));
    base::RunLoop::main().runUntilIdle();
    clock->advance(ui::ToolTip::kDelay + 0.1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ui::ToolTip::shownText(), "");
    EXPECT_FALSE(ui::ToolTip::shownWindow());
}

TEST_F(HistoryPopoverTest, OnlyTheRowUnderThePointerIsHighlighted)
{
    auto list = open();
    ASSERT_TRUE(list);
    auto first = list->cellControllerForRow(1);
    auto second = list->cellControllerForRow(2);
    first->pointerEntered(true);
    EXPECT_TRUE(first->isHighlighted());
    second->pointerEntered(true);
    EXPECT_FALSE(first->isHighlighted());
    EXPECT_TRUE(second->isHighlighted());
    list->mouseExited(*ui::Event::mouse(ui::EventType::MouseMoved, { -10, -10 }));
    EXPECT_FALSE(second->isHighlighted()) << "leaving the list drops the highlight";
}

TEST_F(HistoryPopoverTest, ScrollingUnderAStillPointerMovesTheHighlight)
{
    // More steps than the list shows at once.
    for (int i = 0; i < 12 && document->history->levelsOfHistory() < 10; ++i)
        document->processor->createLayer();
    ASSERT_EQ(document->history->levelsOfHistory(), 10);
    auto list = open();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    table->scrollRowToVisible(0);
    base::RunLoop::main().runUntilIdle();
    auto top = list->cellControllerForRow(1);
    ASSERT_TRUE(top && top->isViewLoaded());
    auto rowView = top->view();
    ui::Rect b = rowView->bounds();
    ui::Event::setMouseLocation(rowView->convertPointToScreen({ b.midX(), b.midY() }));
    list->hitTestPointer();
    ASSERT_TRUE(top->isHighlighted());

    table->scrollRowToVisible(9);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(top->isHighlighted());
    int highlighted = -1;
    for (size_t row = 0; row < table->numberOfRows(); ++row)
        if (auto cell = list->cellControllerForRow(row); cell && cell->isHighlighted())
            highlighted = static_cast<int>(row);
    EXPECT_GT(highlighted, 1) << "the row now under the pointer is highlighted";

    // The pointer leaves the list.
    ui::Event::setMouseLocation({ -500, -500 });
    list->hitTestPointer();
    if (highlighted >= 0) {
        EXPECT_FALSE(list->cellControllerForRow(static_cast<size_t>(highlighted))->isHighlighted());
    }
}

// The list with the current step moved to level 2 and the pointer over row 1, against a
// reference checked by eye (SOLVANE_UPDATE_REFERENCES writes it anew).
TEST_F(HistoryPopoverTest, Snapshot)
{
    document->history->setCurrentLevelOfHistory(2);
    auto list = open();
    ASSERT_TRUE(list);
    list->cellControllerForRow(1)->pointerEntered(true);
    auto shown = topbar->popoverController()->popover()->popoverWindow();
    ASSERT_TRUE(shown);
    shown->displayIfNeeded();
    gfx::Image shot = shown->snapshot();
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Topbar/References/history-list.png"));
}

TEST_F(HistoryPopoverTest, OpenAndCloseAreAnnouncedAroundThePopover)
{
    std::vector<std::string> events;
    auto& center = base::NotificationCenter::defaultCenter();
    auto opened = center.addObserver(kVXTopbarHistoryOpenNotification, nullptr, [&](const base::Notification&) {
        auto popover = topbar->popoverController();
        events.push_back(popover && popover->isShown() ? "open after showing" : "open");
    });
    auto closed = center.addObserver(kVXTopbarHistoryCloseNotification, nullptr, [&](const base::Notification&) {
        events.push_back(topbar->historyButton()->isPushed() ? "close while pushed" : "close");
    });
    ASSERT_TRUE(open());
    EXPECT_TRUE(topbar->historyButton()->isPushed());
    topbar->popoverController()->closePopover(nullptr);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string> { "open", "close" }));
    EXPECT_FALSE(topbar->popoverController());
}

} // namespace
