#include "HeaderTestSupport.h"

#include "Application/UserStories/Toolbar/Header/VXWorkspaceMenuItem.h"
#include "Application/UserStories/Toolbar/Header/VXWorkspaceSelectionController.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionCellController.h"
#include "Service/Services/VXInjectorService.h"

#include "Event.h"
#include "FileManager.h"
#include "RowName.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXCoreStorage.h"

using namespace headertest;

namespace {

class WorkspaceSelectorTest : public HeaderTest {
protected:
    void SetUp() override
    {
        HeaderTest::SetUp();
        selector = std::dynamic_pointer_cast<VXWorkspaceSelectionController>(
            VXInjectorService::makeInstanceByProtocol<VXWorkspaceSelectionProtocol>(document));
        ASSERT_NE(selector, nullptr);
        window->contentView()->addSubview(selector->contentView());
        base::RunLoop::main().runUntilIdle();
    }
    void TearDown() override
    {
        if (selector && selector->lastMenu())
            selector->lastMenu()->hideAll();
        selector.reset();
        HeaderTest::TearDown();
    }

    std::string title() const { return selector->workspaceButton.lock()->title(); }
    std::shared_ptr<VXImageLayerProtocol> layer() { return processor().activeLayer(); }

    std::shared_ptr<VXSuperMenu> openMenu()
    {
        if (selector->lastMenu())
            selector->lastMenu()->hideAll();
        selector->workspaceAction(*selector->workspaceButton.lock());
        return selector->lastMenu();
    }

    // The menu item of the user workspace with the name.
    std::shared_ptr<VXWorkspaceMenuItem> userItem(const std::string& name)
    {
        for (const auto& item : openMenu()->items())
            if (auto custom = std::dynamic_pointer_cast<VXWorkspaceMenuItem>(item); custom && custom->workspace()
                && custom->workspace()->name == name)
                return custom;
        return nullptr;
    }

    // Saves the layer's filters as a new workspace through the name sheet.
    void saveAsNew(const std::string& name)
    {
        openMenu();
        selector->createNewWorkspaceAction();
        answerSheet(selector->lastNameSheet(), name);
    }

    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (const auto& w : VXWorkspaceService::loadFromLocaleForRaw(false, document->processor))
            names.push_back(w->name);
        return names;
    }

    std::shared_ptr<VXWorkspaceSelectionController> selector;
};

struct LabelCase {
    const char* name;
    std::string workspace;
    std::string label;
};

class WorkspaceLabelTest : public WorkspaceSelectorTest, public ::testing::WithParamInterface<LabelCase> { };

TEST_P(WorkspaceLabelTest, LongNamesAreCutInTheMenu)
{
    const auto& c = GetParam();
    fill(layer(), { "KAVOExposureEffect" });
    saveAsNew(c.workspace);
    auto item = userItem(c.workspace);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->label(), c.label);
}

INSTANTIATE_TEST_SUITE_P(Names, WorkspaceLabelTest,
    ::testing::Values(LabelCase { "TwentyOneShowWhole", "Twenty-one characters", "Twenty-one characters" },
                      LabelCase { "TwentyTwoAreCut", "Twenty-two characters!", "Twenty-two characters..." },
                      LabelCase { "CutCountsCharactersNotBytes", "Éclairage très doux à midi", "Éclairage très doux à..." }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST_F(WorkspaceSelectorTest, MenuListsEachGroupInReverseAndEnablesByState)
{
    auto menu = openMenu();
    auto bundled = VXWorkspaceService::loadFromBundleForRaw(false, document->processor);
    ASSERT_GE(bundled.size(), 2u);
    EXPECT_EQ(menu->items()[0]->title(), bundled.back()->name);
    EXPECT_EQ(menu->items()[bundled.size() - 1]->title(), bundled.front()->name);
    // Nothing to save and nothing current on a bare layer.
    EXPECT_FALSE(itemWithAction(menu, "createNewWorkspaceAction:")->isEnabled());
    EXPECT_EQ(title(), "Empty");
    EXPECT_EQ(selector->currentIdentifier(), "empty");

    EXPECT_TRUE(itemWithAction(menu, "setDefaultWorkspaceAction:")->isEnabled());

    fill(layer(), { "KAVOExposureEffect" });
    EXPECT_TRUE(itemWithAction(openMenu(), "createNewWorkspaceAction:")->isEnabled());
}

TEST_F(WorkspaceSelectorTest, NamesTakenInOtherLetterCasesAreRefused)
{
    fill(layer(), { "KAVOExposureEffect", "KAVOContrastEffect" });
    saveAsNew("Warm Look");
    ASSERT_EQ(storedNames(), std::vector<std::string> { "Warm Look" });
    EXPECT_EQ(title(), "Warm Look");
    EXPECT_EQ(layer()->workspace()->name, "Warm Look");

    for (const char* taken : { "warm look", "ESSENTIALS" }) {
        saveAsNew(taken);
        auto sheet = selector->lastNameSheet();
        EXPECT_TRUE(sheet->isShowing()) << taken;
        EXPECT_FALSE(sheet->errorLabel()->isHidden()) << taken;
        sheet->onCancel(*sheet->cancelButton());
    }
    auto item = userItem("Warm Look");
    ASSERT_NE(item, nullptr);
    selector->workspaceMenuItemEditWorkspace(*item, item->workspace());
    answerSheet(selector->lastNameSheet(), "WARM LOOK");
    EXPECT_TRUE(selector->lastNameSheet()->isShowing());
    selector->lastNameSheet()->onCancel(*selector->lastNameSheet()->cancelButton());
    EXPECT_EQ(storedNames(), std::vector<std::string> { "Warm Look" });
}

TEST_F(WorkspaceSelectorTest, RenameStoresTheNewNameAndAFailedWriteKeepsTheOld)
{
    fill(layer(), { "KAVOExposureEffect" });
    saveAsNew("Old");
    auto item = userItem("Old");
    ASSERT_NE(item, nullptr);

    // The workspaces folder cannot be written: a file stands in its place.
    const std::string folder = VXCoreStorage::workspacesDirectory();
    ASSERT_TRUE(base::FileManager::moveItem(folder, folder + ".aside"));
    ASSERT_TRUE(base::FileManager::writeAtomically(folder, std::string_view("not a folder")));
    selector->workspaceMenuItemEditWorkspace(*item, item->workspace());
    answerSheet(selector->lastNameSheet(), "New");
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(selector->lastNameSheet()->isShowing());
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(item->workspace()->name, "Old");
    EXPECT_EQ(title(), "Old");
    ASSERT_TRUE(base::FileManager::removeItem(folder));
    ASSERT_TRUE(base::FileManager::moveItem(folder + ".aside", folder));
    EXPECT_EQ(storedNames(), std::vector<std::string> { "Old" });

    item = userItem("Old");
    selector->workspaceMenuItemEditWorkspace(*item, item->workspace());
    answerSheet(selector->lastNameSheet(), "New");
    EXPECT_EQ(storedNames(), std::vector<std::string> { "New" });
    EXPECT_EQ(title(), "New");
}

TEST_F(WorkspaceSelectorTest, AfterUndoTheWorkspaceWithTheSameFiltersInOrderIsShown)
{
    fill(layer(), { "KAVOExposureEffect", "KAVOContrastEffect" });
    saveAsNew("Mine");
    const std::string mine = selector->currentIdentifier();
    ASSERT_FALSE(mine.empty());
    const int base = history()->currentLevelOfHistory();
    auto menu = openMenu();
    auto portrait = std::find_if(menu->items().begin(), menu->items().end(), [](const ui::MenuItemPtr& item) {
        auto w = std::dynamic_pointer_cast<VXWorkspace>(item->representedObject());
        return w && w->identifier == "portrait";
    });
    ASSERT_NE(portrait, menu->items().end());
    menu->chooseItem(*portrait);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(title(), "Portrait");

    // Back to the filters of "Mine".
    while (history()->currentLevelOfHistory() > base && history()->undo())
        base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(identifiersOf(*layer()), (std::vector<std::string> { "KAVOExposureEffect", "KAVOContrastEffect" }));
    EXPECT_EQ(title(), "Mine");
    EXPECT_EQ(selector->currentIdentifier(), mine);
    ASSERT_TRUE(history()->redo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(title(), "Portrait");

    // The same filters in another order match nothing: the restored layer follows no workspace.
    ASSERT_TRUE(history()->undo());
    base::RunLoop::main().runUntilIdle();
    layer()->moveLayer(layer()->subLayers()[1], 0);
    base::RunLoop::main().runUntilIdle();
    const int reordered = history()->currentLevelOfHistory();
    menu = openMenu();
    portrait = std::find_if(menu->items().begin(), menu->items().end(), [](const ui::MenuItemPtr& item) {
        auto w = std::dynamic_pointer_cast<VXWorkspace>(item->representedObject());
        return w && w->identifier == "portrait";
    });
    menu->chooseItem(*portrait);
    base::RunLoop::main().runUntilIdle();
    while (history()->currentLevelOfHistory() > reordered && history()->undo())
        base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(identifiersOf(*layer()), (std::vector<std::string> { "KAVOContrastEffect", "KAVOExposureEffect" }));
    EXPECT_EQ(title(), "Custom");
}

TEST_F(WorkspaceSelectorTest, AddingAFilterDetachesButKeepsTheFilters)
{
    fill(layer(), { "KAVOExposureEffect" });
    saveAsNew("Mine");
    ASSERT_FALSE(selector->currentIdentifier().empty());
    fill(layer(), { "KAVOVibranceEffect" });
    base::NotificationCenter::defaultCenter().post(VXLayerDidAddAdjustLayerNotification, layer());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(selector->currentIdentifier(), "");
    EXPECT_EQ(layer()->workspace(), nullptr);
    EXPECT_EQ(identifiersOf(*layer()), (std::vector<std::string> { "KAVOExposureEffect", "KAVOVibranceEffect" }));
    EXPECT_EQ(title(), "Custom");
    EXPECT_FALSE(itemWithAction(openMenu(), "setDefaultWorkspaceAction:")->isEnabled());
}

TEST_F(WorkspaceSelectorTest, MovingTheLayerInTheStackDetachesIt)
{
    auto bottom = layer();
    fill(bottom, { "KAVOExposureEffect" });
    auto top = processor().createLayer();
    processor().setActiveLayer(bottom);
    base::RunLoop::main().runUntilIdle();
    saveAsNew("Mine");
    ASSERT_EQ(title(), "Mine");
    // What the layers list does when a row is dropped one place higher.
    processor().moveLayer(bottom, 1);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(processor().layers()[1], bottom);
    EXPECT_EQ(title(), "Custom");
    EXPECT_EQ(selector->currentIdentifier(), "");
    EXPECT_EQ(bottom->workspace(), nullptr);
    EXPECT_EQ(identifiersOf(*bottom), (std::vector<std::string> { "KAVOExposureEffect" }));
}

TEST_F(WorkspaceSelectorTest, LosingTheLastFilterShowsEmptyWithoutTakingRedoAway)
{
    fill(layer(), { "KAVOExposureEffect" });
    const int before = history()->levelsOfHistory();
    layer()->removeLayer(layer()->subLayers()[0]);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(title(), "Empty");
    const int levels = history()->levelsOfHistory();
    EXPECT_EQ(levels, before + 1) << "removing the filter is the only step";
    ASSERT_TRUE(history()->undo());
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(history()->redo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(title(), "Empty");
    EXPECT_EQ(history()->levelsOfHistory(), levels);
    EXPECT_FALSE(history()->canRedo());
    EXPECT_TRUE(history()->canUndo());
}

TEST_F(WorkspaceSelectorTest, DeletingAndOverwriting)
{
    fill(layer(), { "KAVOExposureEffect" });
    saveAsNew("Mine");
    saveAsNew("Other");
    ASSERT_EQ(title(), "Other");

    // Deleting another workspace leaves the title; deleting the current one shows "Custom".
    auto mine = userItem("Mine");
    selector->workspaceMenuItemDeleteWorkspace(*mine, mine->workspace());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(title(), "Other");
    auto other = userItem("Other");
    selector->workspaceMenuItemDeleteWorkspace(*other, other->workspace());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(title(), "Custom");
    EXPECT_TRUE(storedNames().empty());
    EXPECT_EQ(layer()->subLayers().size(), 1u);

    // Overwriting takes the layer's filters; with none it changes nothing.
    saveAsNew("Look");
    fill(layer(), { "KAVOContrastEffect" });
    auto look = userItem("Look");
    selector->workspaceMenuItemUpdateWorkspace(*look, look->workspace());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(VXWorkspaceService::loadFromLocaleForRaw(false, document->processor)[0]->filterIdentifiers(),
              (std::vector<std::string> { "KAVOExposureEffect", "KAVOContrastEffect" }));
    layer()->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    base::RunLoop::main().runUntilIdle();
    look = userItem("Look");
    selector->workspaceMenuItemUpdateWorkspace(*look, look->workspace());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(VXWorkspaceService::loadFromLocaleForRaw(false, document->processor)[0]->filterIdentifiers().size(), 2u);

    // Cancel changes nothing.
    answer = 1;
    look = userItem("Look");
    selector->workspaceMenuItemDeleteWorkspace(*look, look->workspace());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(storedNames(), std::vector<std::string> { "Look" });
}

TEST_F(WorkspaceSelectorTest, TheDefaultIsAppliedWhenAPictureLoads)
{
    fill(layer(), { "KAVOExposureEffect", "KAVOVibranceEffect" });
    saveAsNew("Mine");
    openMenu();
    selector->performMenuAction("setDefaultWorkspaceAction:", *itemWithAction(selector->lastMenu(), "setDefaultWorkspaceAction:"));
    layer()->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(title(), "Empty");

    base::NotificationCenter::defaultCenter().post(kVXImageProcessorImageDidLoad, document->processor);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(identifiersOf(*layer()), (std::vector<std::string> { "KAVOExposureEffect", "KAVOVibranceEffect" }));
    EXPECT_EQ(title(), "Mine");
}

TEST_F(WorkspaceSelectorTest, RowButtonsShowWhileThePointerIsOverTheRow)
{
    fill(layer(), { "KAVOExposureEffect" });
    saveAsNew("Mine");
    auto item = userItem("Mine");
    ASSERT_NE(item, nullptr);
    auto row = item->view();
    ASSERT_TRUE(row && row->window());
    auto edit = item->editButton.lock();
    EXPECT_TRUE(edit->isHidden());
    auto move = [&](ui::Point local) {
        ui::Point p = row->convertPointToView(local, nullptr);
        row->window()->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, p, row->window(), 0, 0));
    };
    move({ row->bounds().midX(), row->bounds().midY() });
    EXPECT_FALSE(edit->isHidden());
    EXPECT_FALSE(item->deleteButton.lock()->isHidden());
    move({ row->bounds().midX(), row->bounds().maxY() + 40 });
    EXPECT_TRUE(edit->isHidden());
}

} // namespace
