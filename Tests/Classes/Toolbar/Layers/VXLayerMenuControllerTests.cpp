#include "../SidePanel/SidePanelTestSupport.h"

#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"

#include "VXBlendMode.h"

#include <chrono>
#include <set>

using namespace sidepaneltest;

namespace {

class LayerMenuTest : public SidePanelTest {
protected:
    void SetUp() override
    {
        SidePanelTest::SetUp();
        controller = VXLayerMenuController::controllerForDocument(document);
        list = std::make_shared<VXLayerListViewController>();
        list->setMainModel(document);
        controller->setLayerListInstance(list);
        ui::Alert::setTestResponder([this](const ui::Alert& alert) {
            alerts.push_back(alert.messageText());
            return ui::AlertFirstButtonReturn;
        });
    }
    void TearDown() override
    {
        list.reset();
        controller.reset();
        SidePanelTest::TearDown();
    }

    // The item of the menu (or its submenus) with the action.
    static ui::MenuItemPtr find(const ui::MenuPtr& menu, const std::string& action)
    {
        for (const auto& item : menu ? menu->items() : std::vector<ui::MenuItemPtr> {}) {
            if (item->action() == action)
                return item;
            if (auto found = find(item->submenu(), action))
                return found;
        }
        return nullptr;
    }

    std::shared_ptr<VXLayerMenuController> controller;
    std::shared_ptr<VXLayerListViewController> list;
    std::vector<std::string> alerts;
};

struct MergeCase {
    const char* name;
    unsigned state;
    std::set<size_t> selection;
    std::set<size_t> expected;
};

class MergeIndexesTest : public LayerMenuTest, public ::testing::WithParamInterface<MergeCase> { };

TEST_P(MergeIndexesTest, PicksTheLayersToMerge)
{
    const auto& c = GetParam();
    makeLayers(4);
    processor().setActiveLayer(processor().layers()[2]);
    list->setSelectedLayerIdxs(c.selection);
    EXPECT_EQ(controller->mergeIndexesForState(c.state), c.expected);
}

INSTANTIATE_TEST_SUITE_P(States, MergeIndexesTest,
    ::testing::Values(MergeCase { "VisibleUpToTheActiveLayer", 1, {}, { 0, 1, 2 } },
                      MergeCase { "StampUpToTheActiveLayer", 2, {}, { 0, 1, 2 } },
                      MergeCase { "AllLayers", 0, {}, { 0, 1, 2, 3 } },
                      MergeCase { "SelectionWinsForVisible", 1, { 1, 3 }, { 1, 3 } },
                      MergeCase { "SelectionWinsForAll", 0, { 0, 3 }, { 0, 3 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct MergeStepCase {
    const char* name;
    unsigned state;
    std::set<size_t> selection;
    const char* stepName;
    size_t layersAfter;
};

class MergeStepTest : public LayerMenuTest, public ::testing::WithParamInterface<MergeStepCase> { };

TEST_P(MergeStepTest, IsOneStepWithItsOwnNameAndRendersAsBefore)
{
    const auto& c = GetParam();
    makeLayers(3);
    processor().setActiveLayer(processor().layers()[1]);
    addFilter(processor().layers()[1], "KAVOExposureEffect");
    addFilter(processor().layers()[2], "KAVOContrastEffect");
    list->setSelectedLayerIdxs(c.selection);
    base::RunLoop::main().runUntilIdle();
    const gfx::Image before = renderNow();
    const int levels = history()->levelsOfHistory();
    const auto layersBefore = processor().layers();

    controller->mergeLayersWithLeaveState(c.state);
    // The engine renders the merge on its pool and completes on the main thread.
    auto start = std::chrono::steady_clock::now();
    while (processor().layers() == layersBefore && alerts.empty()
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        base::RunLoop::main().runFor(0.002);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(history()->disableHistoryRegistration()) << "registration is switched on again";
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(processor().layers().size(), c.layersAfter);
    EXPECT_EQ(history()->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history()->undoActionName(), c.stepName);
    EXPECT_LE(maxDifference(renderNow(), before), 2.0 / 255);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(processor().layers().size(), layersBefore.size());
    EXPECT_LE(maxDifference(renderNow(), before), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    States, MergeStepTest,
    ::testing::Values(MergeStepCase { "VisibleUpToTheActiveLayer", 1, {}, "Merge Visible Layers", 2 },
                      MergeStepCase { "All", 0, {}, "Merge All Layers", 1 },
                      MergeStepCase { "StampUpToTheActiveLayer", 2, {}, "New Stamped Layer", 4 },
                      MergeStepCase { "Selection", 0, { 1, 2 }, "Merge All Layers", 2 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerMenuTest, MergeStepNamesDiffer)
{
    std::set<std::string> names;
    for (unsigned state : { 0u, 1u, 2u })
        names.insert(VXLayerMenuController::historyNameForMergeState(state));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(VXLayerMenuController::historyNameForMergeState(2), "New Stamped Layer");
}

TEST_F(LayerMenuTest, ImageLayerFromAnUnreadableFileAlertsAndLeavesHistoryAlone)
{
    const std::string path = std::string(SOLVANE_TESTDATA_DIR) + "/bad/corrupted.jpg";
    const size_t layers = processor().layers().size();
    const int levels = history()->levelsOfHistory();
    controller->addImageLayerFromFile(path);
    // The engine reads the file on its pool and completes on the main thread.
    auto start = std::chrono::steady_clock::now();
    while (alerts.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        base::RunLoop::main().runFor(0.002);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts.front().empty());
    EXPECT_EQ(processor().layers().size(), layers);
    EXPECT_EQ(history()->levelsOfHistory(), levels);
    EXPECT_FALSE(history()->isTemporaryHistoryMode());
    EXPECT_FALSE(history()->disableHistoryRegistration());
}

TEST_F(LayerMenuTest, BlendModeFromARowsMenuLandsOnThatRowsLayer)
{
    makeLayers(2);
    auto bottom = processor().layers()[0];
    auto top = processor().layers()[1];
    auto bottomMenu = controller->contextMenuForLayer(bottom);
    auto topMenu = controller->contextMenuForLayer(top); // built last
    ASSERT_EQ(controller->layer(), top);
    auto blendMenu = find(bottomMenu, "menuItemBlendPressed:")->menu();
    ui::MenuItemPtr multiply;
    for (const auto& item : blendMenu->items())
        if (auto mode = std::dynamic_pointer_cast<VXBlendMode>(item->representedObject()); mode && mode->identifier() != bottom->blendMode()->identifier())
            multiply = item;
    ASSERT_NE(multiply, nullptr);
    const std::string topMode = top->blendMode()->identifier();
    ASSERT_TRUE(multiply->performAction());
    EXPECT_EQ(bottom->blendMode()->identifier(), std::dynamic_pointer_cast<VXBlendMode>(multiply->representedObject())->identifier());
    EXPECT_EQ(top->blendMode()->identifier(), topMode);
}

TEST_F(LayerMenuTest, ItemValidation)
{
    auto menu = controller->contextMenuForLayer(processor().activeLayer());
    auto enabled = [&](const std::string& action) { return controller->validateMenuItem(*find(menu, action)); };
    // One layer, no filters, main editing mode.
    EXPECT_FALSE(enabled("menuItemMergeAllLayersPressed:"));
    EXPECT_FALSE(enabled("deleteLayer:"));
    EXPECT_FALSE(enabled("resetAllFilters:"));
    EXPECT_TRUE(enabled("showHideLayer:"));
    EXPECT_TRUE(enabled("duplicateLayer:"));
    makeLayers(2);
    addFilter(processor().activeLayer(), "KAVOExposureEffect");
    EXPECT_TRUE(enabled("menuItemMergeAllLayersPressed:"));
    EXPECT_TRUE(enabled("resetAllFilters:"));
    // Outside the editing modes everything tied to the mode is off.
    document->state->setCurrentMode(5);
    EXPECT_FALSE(enabled("showHideLayer:"));
    EXPECT_FALSE(enabled("resetAllFilters:"));
}

TEST_F(LayerMenuTest, AdjustmentLayerGoesRightAboveTheActiveLayer)
{
    makeLayers(3);
    processor().setActiveLayer(processor().layers()[0]);
    controller->addAdjustmentLayerActionShowEffectListController(false);
    ASSERT_EQ(processor().layers().size(), 4u);
    EXPECT_EQ(processor().activeLayer(), processor().layers()[1]);
    EXPECT_TRUE(processor().layers()[1]->isAdjustmentLayer());
}

// With the masking brush open, the brush goes on with the new layer; in main editing
// nothing is being edited.
TEST_F(LayerMenuTest, NewAdjustmentLayerIsWhatTheOpenBrushEdits)
{
    document->state->setCurrentMode(1);
    processor().setEditedLayer(processor().activeLayer());
    controller->addAdjustmentLayerActionShowEffectListController(false);
    ASSERT_EQ(processor().layers().size(), 2u);
    EXPECT_EQ(processor().editedLayer(), processor().layers()[1]);
    EXPECT_EQ(processor().activeLayer(), processor().layers()[1]);

    document->state->setCurrentMode(2);
    processor().setEditedLayer(nullptr);
    controller->addAdjustmentLayerActionShowEffectListController(false);
    EXPECT_EQ(processor().editedLayer(), nullptr);
}

TEST_F(LayerMenuTest, UnknownMenuTypeGivesNoMenu)
{
    EXPECT_EQ(controller->contextMenuForLayer(processor().activeLayer(), 7), nullptr);
    EXPECT_EQ(VXLayerMenuController::blendModeMenuForLayer(processor().activeLayer(), controller, true, 3), nullptr);
}

} // namespace
