#include "ControlTestSupport.h"

#include "Controls/Box.h"
#include "Controls/ColorPanel.h"
#include "Controls/ColorWell.h"
#include "Controls/ImageView.h"
#include "Controls/PopUpButton.h"
#include "Controls/ProgressIndicator.h"
#include "Controls/SearchField.h"
#include "Controls/SegmentedControl.h"
#include "Controls/TextField.h"

#include "RunLoop.h"

using namespace controltest;

namespace {

class ChoiceTest : public ControlTest {};

std::shared_ptr<PopUpButton> makePopUp(Rect frame)
{
    auto popUp = std::make_shared<PopUpButton>(frame);
    for (int i = 0; i < 3; ++i) {
        PopUpItem item;
        item.title = "Item " + std::to_string(i + 1);
        item.tag = (i + 1) * 10;
        item.representedObject = base::Value("object " + std::to_string(i));
        popUp->addItem(item);
    }
    return popUp;
}

// The centre of row `row` of the open list, in window coordinates.
Point rowCenter(const View& list, int row)
{
    Rect b = list.bounds();
    return list.convertPointToView({ b.midX(), b.maxY() - 4 - (row + 0.5) * PopUpList::RowHeight }, nullptr);
}

} // namespace

TEST_F(ChoiceTest, SearchFieldReportsIncrementallyOrWholeAndCancelEmptiesIt)
{
    auto search = add(std::make_shared<SearchField>(Rect(20, 150, 200, 24)));
    ActionLog log;
    log.attach(*search);
    click(centerOf(*search));
    type("ab");
    EXPECT_EQ(log.strings, std::vector<std::string>({ "a", "ab" }));
    ASSERT_TRUE(search->isCancelButtonVisible());
    click(inWindow(*search, search->cancelButtonRect().center()));
    EXPECT_EQ(search->stringValue(), "");
    EXPECT_EQ(log.strings.back(), "");
    EXPECT_FALSE(search->isCancelButtonVisible());

    log.strings.clear();
    search->setSendsWholeSearchString(true);
    type("cat");
    EXPECT_TRUE(log.strings.empty());
    key(Key::Return);
    EXPECT_EQ(log.strings, std::vector<std::string>({ "cat" }));
}

TEST_F(ChoiceTest, PopUpPressDragReleaseAndClickClickSelect)
{
    auto popUp = add(makePopUp(Rect(20, 100, 120, 24)));
    ActionLog log;
    log.attach(*popUp);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

    // Press, drag to the third row, release.
    mouse(EventType::LeftMouseDown, centerOf(*popUp));
    ASSERT_TRUE(popUp->isMenuOpen());
    auto list = window->contentView()->subviews().back();
    mouse(EventType::LeftMouseDragged, rowCenter(*list, 2));
    mouse(EventType::LeftMouseUp, rowCenter(*list, 2));
    EXPECT_FALSE(popUp->isMenuOpen());
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    EXPECT_EQ(popUp->selectedTag(), 30);
    EXPECT_EQ(popUp->title(), "Item 3");
    EXPECT_EQ(log.values, std::vector<double>({ 2 }));

    // Click opens and leaves the list open; a click on a row picks it.
    click(centerOf(*popUp));
    ASSERT_TRUE(popUp->isMenuOpen());
    list = window->contentView()->subviews().back();
    click(rowCenter(*list, 1));
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Item 2");
    EXPECT_EQ(log.values.size(), 2u);

    // A click outside closes without a choice.
    click(centerOf(*popUp));
    click({ 310, 5 });
    EXPECT_FALSE(popUp->isMenuOpen());
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(log.values.size(), 2u);
    EXPECT_EQ(window->contentView()->subviews().size(), 1u);
}

TEST_F(ChoiceTest, PopUpLookupsAndPullDown)
{
    auto popUp = makePopUp(Rect(20, 100, 120, 24));
    EXPECT_TRUE(popUp->selectItemWithTag(20));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_FALSE(popUp->selectItemWithTag(99)); // unchanged
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(popUp->indexOfItemWithRepresentedObject(base::Value("object 2")), 2);
    popUp->removeItemAtIndex(0);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Item 2");
    popUp->removeAllItems();
    EXPECT_EQ(popUp->selectedTag(), -1);
    EXPECT_EQ(popUp->selectedItem(), nullptr);

    auto pull = add(std::make_shared<PopUpButton>(Rect(20, 150, 120, 24), true));
    pull->addItemsWithTitles({ "Actions", "Copy", "Paste" });
    int chosen = -1;
    pull->onAction = [&](Control&) { chosen = pull->indexOfSelectedItem(); };
    mouse(EventType::LeftMouseDown, centerOf(*pull));
    auto list = window->contentView()->subviews().back();
    mouse(EventType::LeftMouseDragged, rowCenter(*list, 1)); // the second listed item: "Paste"
    mouse(EventType::LeftMouseUp, rowCenter(*list, 1));
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(pull->title(), "Actions");
}

TEST_F(ChoiceTest, SegmentsByTrackingMode)
{
    auto segments = add(std::make_shared<SegmentedControl>(Rect(20, 100, 150, 24), 3));
    for (int i = 0; i < 3; ++i)
        segments->setLabel(std::string(1, char('A' + i)), i);
    ActionLog log;
    log.attach(*segments);
    auto center = [&](int s) { return inWindow(*segments, segments->rectForSegment(s).center()); };

    click(center(1));
    EXPECT_EQ(segments->selectedSegment(), 1);
    click(center(2));
    EXPECT_FALSE(segments->isSelectedForSegment(1));
    EXPECT_EQ(segments->selectedSegment(), 2);
    // Pressed on one segment, released on another: nothing.
    mouse(EventType::LeftMouseDown, center(0));
    mouse(EventType::LeftMouseUp, center(1));
    EXPECT_EQ(segments->selectedSegment(), 2);
    EXPECT_EQ(log.values, std::vector<double>({ 1, 2 }));

    segments->setTrackingMode(SegmentTracking::SelectAny);
    click(center(0));
    click(center(1));
    click(center(0));
    EXPECT_FALSE(segments->isSelectedForSegment(0));
    EXPECT_TRUE(segments->isSelectedForSegment(1));
    EXPECT_TRUE(segments->isSelectedForSegment(2));

    segments->setTrackingMode(SegmentTracking::Momentary);
    log.values.clear();
    click(center(2));
    EXPECT_EQ(log.values, std::vector<double>({ 2 })); // selected while the action ran
    EXPECT_EQ(segments->selectedSegment(), -1);
}

TEST_F(ChoiceTest, ProgressAnimatesOnTheRunLoopUntilStopped)
{
    auto progress = add(std::make_shared<ProgressIndicator>(Rect(20, 20, 200, 10)));
    progress->startAnimation();
    EXPECT_TRUE(progress->isAnimating());
    base::RunLoop::main().advance(ProgressIndicator::FrameInterval * 3 + 0.001);
    EXPECT_NEAR(progress->animationPhase(), ProgressIndicator::FrameInterval * 3, 1e-9);
    progress->stopAnimation();
    base::RunLoop::main().advance(1.0);
    EXPECT_NEAR(progress->animationPhase(), ProgressIndicator::FrameInterval * 3, 1e-9);

    progress->setIndeterminate(false);
    progress->setDoubleValue(25);
    progress->incrementBy(25);
    EXPECT_DOUBLE_EQ(progress->fraction(), 0.5);
    EXPECT_FALSE(progress->acceptsFirstResponder());
}

TEST_F(ChoiceTest, ColorWellTakesColoursFromThePanel)
{
    auto well = add(std::make_shared<ColorWell>(Rect(20, 20, 44, 24), gfx::Color::from255(255, 0, 0)));
    std::vector<std::string> reported;
    well->onAction = [&](Control& c) { reported.push_back(static_cast<ColorWell&>(c).color().hexString()); };
    click(centerOf(*well));
    ASSERT_TRUE(well->isActive());
    auto panel = ColorPanel::shared();
    EXPECT_EQ(panel->attachedWell(), well);
    EXPECT_EQ(panel->hexField()->stringValue(), "#FF0000");

    // Drag in the square to the bottom (black) then the top-right (full red).
    auto picker = panel->picker();
    Rect square = picker->squareRect();
    panel->sendEvent(*Event::mouse(EventType::LeftMouseDown, picker->convertPointToView({ square.maxX() - 1, square.minY() + 1 }, nullptr), panel));
    panel->sendEvent(*Event::mouse(EventType::LeftMouseDragged, picker->convertPointToView({ square.maxX(), square.maxY() }, nullptr), panel));
    panel->sendEvent(*Event::mouse(EventType::LeftMouseUp, picker->convertPointToView({ square.maxX(), square.maxY() }, nullptr), panel));
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported.back(), "#FF0000FF");
    EXPECT_TRUE(well->color().isEqual(gfx::Color::from255(255, 0, 0), 1.0 / 255));

    // A hex value typed into the panel.
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(panel->makeFirstResponder(panel->hexField()));
    panel->sendEvent(*Key::down('a', ModifierFlags::Command, panel));
    for (char c : std::string("#3080ff"))
        panel->sendEvent(*Key::typing(std::string(1, c), panel));
    panel->sendEvent(*Key::down(Key::Return, 0, panel));
    EXPECT_EQ(well->color().hexString(), "#3080FFFF");
    EXPECT_EQ(panel->hexField()->stringValue(), "#3080FF");

    // Another well takes the panel over.
    auto other = add(std::make_shared<ColorWell>(Rect(80, 20, 44, 24)));
    other->activate();
    EXPECT_FALSE(well->isActive());
    EXPECT_EQ(panel->attachedWell(), other);
    other->deactivate();
}

TEST(ColorPanelHSB, RoundTripsAndPrimaryHues)
{
    struct Row {
        gfx::Color color;
        double hue, saturation, brightness;
    };
    const Row rows[] = {
        { gfx::Color(1, 0, 0), 0, 1, 1 },
        { gfx::Color(0, 1, 0), 1.0 / 3, 1, 1 },
        { gfx::Color(0, 0, 1), 2.0 / 3, 1, 1 },
        { gfx::Color(0.5, 0.5, 0.5), 0, 0, 0.5 },
        { gfx::Color(1, 0.5, 0), 1.0 / 12, 1, 1 },
    };
    for (const Row& row : rows) {
        HSB hsb = ColorPanel::hsbFromColor(row.color);
        EXPECT_NEAR(hsb.hue, row.hue, 1e-9);
        EXPECT_NEAR(hsb.saturation, row.saturation, 1e-9);
        EXPECT_NEAR(hsb.brightness, row.brightness, 1e-9);
        EXPECT_TRUE(ColorPanel::colorFromHSB(hsb).isEqual(row.color, 1e-9)) << row.color.hexString();
    }
}

TEST_F(ChoiceTest, ImageViewScalingAndBoxContent)
{
    gfx::Image image(40, 20, gfx::PixelFormat::RGBA8Premultiplied);
    auto view = std::make_shared<ImageView>(Rect(0, 0, 100, 100), image);
    EXPECT_EQ(view->imageRect(), Rect(30, 40, 40, 20)); // never grows by default
    view->setImageScaling(ImageScaling::ProportionallyUpOrDown);
    EXPECT_EQ(view->imageRect(), Rect(0, 25, 100, 50));
    view->setImageScaling(ImageScaling::AxesIndependently);
    EXPECT_EQ(view->imageRect(), Rect(0, 0, 100, 100));

    auto box = add(std::make_shared<Box>(Rect(10, 10, 200, 100)));
    box->setTitle("Group");
    auto inside = std::make_shared<View>(Rect(0, 0, 10, 10));
    box->contentView()->addSubview(inside);
    EXPECT_EQ(box->contentView()->frame(), Rect(8, 8, 184, 66));
    box->setFrameSize({ 300, 120 });
    EXPECT_EQ(box->contentView()->frame(), Rect(8, 8, 284, 86));
    EXPECT_EQ(inside->window(), window);
}
