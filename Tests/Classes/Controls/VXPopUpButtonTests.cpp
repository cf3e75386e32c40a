#include "ControlsTestSupport.h"

#include "Common/VXPopUpButton.h"
#include "Modal/MenuWindow.h"

#include <string>
#include <vector>

using namespace controlstest;

namespace {

class VXPopUpButtonTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        menu = ui::Menu::create("Choices");
        for (auto [title, tag] : std::vector<std::pair<std::string, int64_t>> { { "Low", 1 }, { "A much longer title", 2 }, { "High", 3 } }) {
            auto item = ui::MenuItem::create(title);
            item->setTag(tag);
            menu->addItem(item);
        }
        button = add(std::make_shared<VXPopUpButton>(ui::Rect(20, 100, 120, 24)));
        button->setPopUpMenu(menu);
        button->awakeFromNib();
        button->onAction = [this](ui::Control&) { actions.push_back(button->selectedTag()); };
    }

    // Chooses the menu item at index with the pointer, in the open menu's window.
    void chooseInOpenMenu(int index)
    {
        auto mw = menu->menuWindow();
        ASSERT_TRUE(mw);
        ui::Point p = mw->rectOfItemAtIndex(index).center();
        mw->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, p, mw));
        mw->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, mw));
        base::RunLoop::main().runUntilIdle();
    }

    ui::MenuPtr menu;
    std::shared_ptr<VXPopUpButton> button;
    std::vector<int64_t> actions;
};

} // namespace

TEST_F(VXPopUpButtonTest, AwakeSelectsTheFirstItemAndWiresEveryItemToTheButton)
{
    EXPECT_EQ(button->selectedItem(), menu->itemAtIndex(0));
    EXPECT_EQ(button->selectedTag(), 1);
    EXPECT_EQ(button->title(), "Low");
    EXPECT_EQ(menu->itemAtIndex(0)->state(), ui::ControlState::On);
    EXPECT_EQ(menu->itemAtIndex(2)->state(), ui::ControlState::Off);
    EXPECT_EQ(button->alignment(), gfx::TextAlignment::Left);
    EXPECT_EQ(menu->delegate().get(), static_cast<ui::MenuDelegate*>(button.get()));
    for (auto& item : menu->items()) {
        EXPECT_EQ(item->target(), button);
        EXPECT_EQ(item->action(), "onPopUpMenuItem:");
    }
}

TEST_F(VXPopUpButtonTest, SizeFitsTheWidestTitleAndMeasuringKeepsTheSelection)
{
    EXPECT_EQ(button->additionalSize(), ui::Size(10, 0));
    auto probe = std::make_shared<VXButton>();
    probe->setTitle("A much longer title");
    ui::Size widest = probe->intrinsicContentSize();
    EXPECT_DOUBLE_EQ(button->size().width, widest.width + 10);
    EXPECT_DOUBLE_EQ(button->size().height, widest.height);
    EXPECT_EQ(button->intrinsicContentSize(), button->size());

    button->selectItemWithTag(2);
    button->updateSize();
    EXPECT_EQ(button->selectedTag(), 2);
    EXPECT_EQ(button->title(), "A much longer title");
    EXPECT_EQ(menu->itemAtIndex(1)->state(), ui::ControlState::On);
}

TEST_F(VXPopUpButtonTest, SelectionFollowsTagsAndMovesTheOnState)
{
    button->selectItemWithTag(3);
    EXPECT_EQ(button->selectedTag(), 3);
    EXPECT_EQ(button->title(), "High");
    EXPECT_EQ(menu->itemAtIndex(0)->state(), ui::ControlState::Off);
    EXPECT_EQ(menu->itemAtIndex(2)->state(), ui::ControlState::On);

    button->selectItemWithTag(42); // no such tag: nothing changes
    EXPECT_EQ(button->selectedTag(), 3);
    button->setSelectedItem(nullptr);
    EXPECT_EQ(button->selectedItem(), menu->itemAtIndex(2));
    EXPECT_TRUE(actions.empty()); // selecting in code sends nothing
}

TEST_F(VXPopUpButtonTest, ClickOpensTheMenuOnTheSelectedItemAndChoosingSelectsAndSendsTheAction)
{
    button->selectItemWithTag(2);
    mouse(ui::EventType::LeftMouseDown, centerOf(*button));
    EXPECT_TRUE(button->isPushed());
    ASSERT_TRUE(menu->isOpen());
    auto mw = menu->menuWindow();
    EXPECT_EQ(mw->highlightedIndex(), 1);
    // The selected item's top-left corner sits at the button's top-left corner.
    ui::Point corner = button->convertPointToScreen({ 0, button->bounds().height() });
    EXPECT_NEAR(mw->convertPointToScreen({ 0, mw->rectOfItemAtIndex(1).maxY() }).y, corner.y, 0.01);
    mouse(ui::EventType::LeftMouseUp, centerOf(*button));
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(actions.empty()); // the release on the button chooses nothing

    chooseInOpenMenu(2);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(button->isPushed());
    EXPECT_EQ(button->selectedTag(), 3);
    EXPECT_EQ(button->title(), "High");
    EXPECT_EQ(actions, std::vector<int64_t> { 3 });
    EXPECT_EQ(menu->itemAtIndex(1)->state(), ui::ControlState::Off);
}

TEST_F(VXPopUpButtonTest, DisabledButtonOrPressOutsideOpensNoMenu)
{
    button->setButtonEnabled(false);
    click(centerOf(*button));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(button->isPushed());

    button->setButtonEnabled(true);
    // A press that reaches the button while outside its bounds (as a forwarded event does).
    button->mouseDown(*ui::Event::mouse(ui::EventType::LeftMouseDown, { 5, 5 }, window));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(button->isPushed());
}

TEST_F(VXPopUpButtonTest, ItemsOfOtherMenusAreIgnored)
{
    auto stranger = ui::MenuItem::create("Stranger");
    stranger->setTag(3);
    auto otherMenu = ui::Menu::create("Other");
    otherMenu->addItem(stranger);
    button->onPopUpMenuItem(*stranger);
    EXPECT_EQ(button->selectedTag(), 1);
    EXPECT_TRUE(actions.empty());

    button->onPopUpMenuItem(*menu->itemAtIndex(1));
    EXPECT_EQ(button->selectedTag(), 2);
    EXPECT_EQ(actions, std::vector<int64_t> { 2 });
}
