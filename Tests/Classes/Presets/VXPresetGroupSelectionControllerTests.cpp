#include "Application/UserStories/Presets/VXPresetGroupSelectionController.h"
#include "ReferenceImage.h"

#include "Controls/ControlTheme.h"
#include "Event.h"
#include "Log.h"
#include "TestPaths.h"
#include "Window.h"
#include "FileManager.h"
#include "LayoutConstraint.h"
#include "RowName.h"
#include "UITestEnvironment.h"
#include "UserDefaults.h"
#include "VXPresetModel.h"

#include <gtest/gtest.h>

namespace {

using Chooser = VXPresetGroupSelectionController;

std::shared_ptr<VXPresetGroupModelProtocol> group(const std::string& identifier, const std::string& path = {})
{
    return std::make_shared<VXPresetGroupModel>(identifier, identifier, path);
}

class GroupChooserTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-groups-");
        base::UserDefaults::setStandardPath(root + "/defaults.plist");
        chooser = Chooser::presetGroupSelectionControllerWithCallback({});
        chooser->setSelectionCallback([this](int64_t index) { chosen.push_back(index); });
        chooser->setDeleteCallback([this](int64_t index) { deleted.push_back(index); });
        // The engine's order: a built-in group, the user's group, then two installed packs.
        chooser->setGroups({ group("Basic"), group("Custom"), group("Film", root + "/Film"), group("Mono", root + "/Mono") });
        chooser->view()->layoutSubtreeIfNeeded();
    }

    void TearDown() override
    {
        chooser.reset();
        base::UserDefaults::setStandardPath({});
        base::FileManager::removeItem(root);
        UITestEnvironment::TearDown();
    }

    static int64_t storedIndex() { return base::UserDefaults::standard().integerForKey(Chooser::kSelectedIndexDefaultsKey); }

    std::string root;
    std::shared_ptr<Chooser> chooser;
    std::vector<int64_t> chosen;
    std::vector<int64_t> deleted;
};

struct GridCase {
    const char* name;
    int groupsBesidesCustom;
    size_t rows;
    double height;
};

class GroupChooserGridTest : public GroupChooserTest, public ::testing::WithParamInterface<GridCase> { };

TEST_P(GroupChooserGridTest, LaysOutTwoTilesPerRowWithTheGetMoreTileLast)
{
    const GridCase c = GetParam();
    std::vector<std::shared_ptr<VXPresetGroupModelProtocol>> groups { group("Custom") };
    for (int i = 0; i < c.groupsBesidesCustom; ++i)
        groups.push_back(group("Pack" + std::to_string(i), root + "/p" + std::to_string(i)));
    chooser->setGroups(groups);
    chooser->view()->layoutSubtreeIfNeeded();

    const auto& tiles = chooser->groupButtons();
    ASSERT_EQ(tiles.size(), static_cast<size_t>(c.groupsBesidesCustom) + 1);
    EXPECT_DOUBLE_EQ(chooser->groupsScrollViewHeightConstraint.lock()->constant(), c.height);
    EXPECT_DOUBLE_EQ(chooser->groupsView.lock()->frame().size.height, c.height);
    // The get-more tile: its column and row follow from its position.
    const auto& last = tiles.back();
    const size_t k = tiles.size() - 1;
    EXPECT_EQ(last->tag(), static_cast<int64_t>(k));
    EXPECT_DOUBLE_EQ(last->frame().origin.x, k % 2 ? 160 : 0);
    EXPECT_DOUBLE_EQ(last->frame().size.width, 150);
    EXPECT_DOUBLE_EQ(last->frame().size.height, 45);
    // Rows run downwards: the last row sits at the bottom of the grid.
    EXPECT_NEAR(last->frame().origin.y, 0, 1e-6);
    EXPECT_NEAR(tiles.front()->frame().maxY(), c.height, 1e-6);
    EXPECT_EQ(chooser->presetPackGroupCount(), static_cast<size_t>(c.groupsBesidesCustom));
}

INSTANTIATE_TEST_SUITE_P(Counts, GroupChooserGridTest,
                         ::testing::Values(GridCase { "onlyGetMore", 0, 1, 45 }, GridCase { "threeGroups", 3, 2, 95 },
                                           GridCase { "fourGroups", 4, 3, 145 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST_F(GroupChooserTest, ChoosingStoresTheIndexExceptForGetMore)
{
    const auto& tiles = chooser->groupButtons();
    ASSERT_EQ(tiles.size(), 4u); // Basic, Film, Mono, get more
    tiles[1]->performClick();
    EXPECT_EQ(chooser->selectedIndex(), 5);
    EXPECT_EQ(storedIndex(), 5);
    EXPECT_TRUE(tiles[1]->isPushed());

    tiles[3]->performClick();
    EXPECT_EQ(chooser->selectedIndex(), 5);
    EXPECT_EQ(storedIndex(), 5);

    chooser->favoritePresetsButton.lock()->performClick();
    EXPECT_TRUE(chooser->favoritePresetsButton.lock()->isPushed());
    EXPECT_FALSE(tiles[1]->isPushed());
    chooser->userPresetsButton.lock()->performClick();
    chooser->allPresetsButton.lock()->performClick();
    auto close = chooser->closeButton.lock();
    ASSERT_TRUE(close);
    close->performClick();
    EXPECT_EQ(chosen, (std::vector<int64_t> { 5, 3, 2, 1, 0, 0 }));
    EXPECT_EQ(storedIndex(), 0);
    EXPECT_TRUE(chooser->allPresetsButton.lock()->isPushed());

    // Without a selection callback tiles do nothing.
    chooser->setSelectionCallback({});
    tiles[0]->performClick();
    EXPECT_EQ(chooser->selectedIndex(), 0);
}

TEST_F(GroupChooserTest, SelectingTheSameIndexAgainWritesNothing)
{
    chooser->setSelectedIndex(6);
    base::UserDefaults::standard().setInteger(42, Chooser::kSelectedIndexDefaultsKey);
    chooser->setSelectedIndex(6);
    EXPECT_EQ(storedIndex(), 42);
}

TEST_F(GroupChooserTest, SelectGroupCountsPositionsWithoutCustom)
{
    chooser->selectGroup("Film"); // follows "Custom" in the engine's list
    EXPECT_EQ(chooser->selectedIndex(), 5);
    EXPECT_TRUE(chooser->groupButtons()[1]->isPushed());
    chooser->selectGroup("Basic");
    EXPECT_EQ(chooser->selectedIndex(), 4);
    chooser->selectGroup("Custom");
    EXPECT_EQ(chooser->selectedIndex(), 1);
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    chooser->selectGroup("NoSuchGroup");
    base::Log::setSink({});
    EXPECT_EQ(chooser->selectedIndex(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("Can't find group with identifier = NoSuchGroup"), std::string::npos) << lines.front();
}

TEST_F(GroupChooserTest, OnlyInstalledPacksShowTheDeleteBadge)
{
    const auto& tiles = chooser->groupButtons();
    auto entered = ui::Event::mouse(ui::EventType::MouseEntered, { 10, 10 });
    auto exited = ui::Event::mouse(ui::EventType::MouseExited, { 10, 10 });
    for (size_t k : { 0u, 3u }) { // built-in group, get more
        tiles[k]->mouseEntered(*entered);
        EXPECT_TRUE(tiles[k]->deleteGroupButton->isHidden()) << k;
    }
    tiles[2]->mouseEntered(*entered);
    EXPECT_FALSE(tiles[2]->deleteGroupButton->isHidden());
    tiles[2]->deleteGroupButton->performClick();
    EXPECT_EQ(deleted, (std::vector<int64_t> { 6 }));
    tiles[2]->mouseExited(*exited);
    EXPECT_TRUE(tiles[2]->deleteGroupButton->isHidden());
}

TEST_F(GroupChooserTest, SnapshotMatchesTheReference)
{
    chooser->selectGroup("Film");
    auto content = chooser->view();
    content->layoutSubtreeIfNeeded();
    const ui::Size size = content->frame().size;
    auto window = std::make_shared<ui::Window>(ui::Rect(100, 200, size.width, size.height));
    window->setBackgroundColor(ui::ControlTheme::windowBackground());
    window->makeKeyAndOrderFront();
    window->contentView()->addSubview(content);
    content->setFrameOrigin({ 0, 0 });
    base::RunLoop::main().runUntilIdle();
    gfx::Image shot = window->snapshot();
    // Text edges may differ a little between font builds; everything else must match.
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Presets/References/group-chooser.png", 4.0 / 255, 0.02));
}

TEST(GroupChooserTags, IndexAndTagConvertOnEightBits)
{
    EXPECT_EQ(Chooser::groupIndexForButtonTag(0), 4);
    EXPECT_EQ(Chooser::buttonTagForGroupIndex(4), 0);
    EXPECT_EQ(Chooser::groupIndexForButtonTag(252), 0);
    EXPECT_EQ(Chooser::buttonTagForGroupIndex(3), 255);
}

} // namespace
