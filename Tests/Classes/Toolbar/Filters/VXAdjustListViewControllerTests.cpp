#include "../SidePanel/SidePanelTestSupport.h"

#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"

#include "VXEffectParameterProtocol.h"
#include "VXImageEffectProtocol.h"

using namespace sidepaneltest;

namespace {

class FilterListTest : public SidePanelTest {
protected:
    void SetUp() override
    {
        SidePanelTest::SetUp();
        list = std::make_shared<VXAdjustListViewController>();
        list->setMainModel(document);
        window->contentView()->addSubview(list->contentView());
        list->contentView()->setFrame(ui::Rect(0, 0, 280, 500));
    }
    void TearDown() override
    {
        list.reset();
        SidePanelTest::TearDown();
    }
    void settle() { base::RunLoop::main().advance(0.5); }
    std::shared_ptr<VXImageLayerProtocol> layer() { return processor().activeLayer(); }

    std::shared_ptr<VXAdjustListViewController> list;
};

TEST_F(FilterListTest, EachFilterGetsAHeaderAndABodyWithItsPanel)
{
    auto exposure = addFilter(layer(), "KAVOExposureEffect");
    auto curves = addFilter(layer(), "KAVOCurveEffect");
    settle();
    auto outline = list->outlineView.lock();
    ASSERT_EQ(list->headers()[0]->layer(), exposure);
    ASSERT_EQ(list->headers()[1]->layer(), curves);
    EXPECT_EQ(list->headers()[2]->layer(), nullptr);
    EXPECT_TRUE(outline->isItemShown(list->headers()[1]));
    EXPECT_FALSE(outline->isItemShown(list->headers()[2]));
    EXPECT_TRUE(outline->isItemShown(list->addFilterRow()));
    auto body = list->bodyOfHeader(0);
    ASSERT_EQ(body->panels().size(), exposure->effects().size());
    auto generic = std::dynamic_pointer_cast<VXEffectViewController>(body->panels().front());
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->effect(), exposure->effects().front());
    EXPECT_GT(body->preferredContentSize().height, VXAdjustViewController::kButtonsHeight);
}

TEST_F(FilterListTest, ABurstOfEngineChangesReconfiguresOnce)
{
    settle();
    const size_t before = list->reconfigureCount();
    for (int i = 0; i < 4; ++i)
        addFilter(layer(), "KAVOExposureEffect");
    base::RunLoop::main().advance(0.05);
    EXPECT_EQ(list->reconfigureCount(), before);
    base::RunLoop::main().advance(0.2);
    EXPECT_EQ(list->reconfigureCount(), before + 1);
}

TEST_F(FilterListTest, HiddenPanelWaitsUntilShown)
{
    settle();
    const size_t before = list->reconfigureCount();
    document->state->setAdjustersVisible(false);
    addFilter(layer(), "KAVOExposureEffect");
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(list->reconfigureCount(), before);
    document->state->setAdjustersVisible(true);
    base::RunLoop::main().advance(0.3);
    EXPECT_EQ(list->reconfigureCount(), before + 1);
}

TEST_F(FilterListTest, DropNeedsBothIndexesAmongTheFilters)
{
    auto a = addFilter(layer(), "KAVOExposureEffect");
    auto b = addFilter(layer(), "KAVOCurveEffect");
    auto outline = list->outlineView.lock();
    list->outlineViewDidDropItemFromIndex(*outline, 0, nullptr, 2); // onto the add row's place
    EXPECT_EQ(layer()->subLayers()[0], a);
    list->outlineViewDidDropItemFromIndex(*outline, 0, nullptr, 1);
    EXPECT_EQ(layer()->subLayers()[0], b);
    EXPECT_EQ(layer()->subLayers()[1], a);
}

TEST_F(FilterListTest, SixtyFiltersAreAllShown)
{
    history()->setDisableHistoryRegistration(true);
    for (int i = 0; i < 60; ++i)
        layer()->addLayer(VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false));
    history()->setDisableHistoryRegistration(false);
    settle();
    ASSERT_GE(list->poolSize(), 60u);
    auto outline = list->outlineView.lock();
    for (size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(list->headers()[i]->layer(), layer()->subLayers()[i]) << i;
        EXPECT_TRUE(outline->isItemShown(list->headers()[i])) << i;
    }
    EXPECT_TRUE(outline->isItemShown(list->addFilterRow()));
}

TEST_F(FilterListTest, ClickInBrushModePicksTheEditedFilterAndTheAddRowLeavesTheTool)
{
    auto a = addFilter(layer(), "KAVOExposureEffect");
    settle();
    auto outline = list->outlineView.lock();
    const auto edited = processor().editedLayer();
    list->outlineViewDidSelectItemAtIndex(*outline, 0);
    EXPECT_EQ(processor().editedLayer(), edited) << "main editing mode: no change";
    document->state->setCurrentMode(1);
    list->outlineViewDidSelectItemAtIndex(*outline, 0);
    EXPECT_EQ(processor().editedLayer(), a);
    list->outlineViewDidSelectItemAtIndex(*outline, list->poolSize());
    settle();
    EXPECT_EQ(processor().editedLayer(), nullptr);
    EXPECT_EQ(document->state->currentMode(), 2u);
}

class FilterHeaderTest : public FilterListTest { };

TEST_F(FilterHeaderTest, DuplicateLandsAfterItsSourceAsOneNamedStep)
{
    auto a = addFilter(layer(), "KAVOExposureEffect");
    auto b = addFilter(layer(), "KAVOCurveEffect");
    auto parameter = a->effects().front()->parameters().front();
    parameter->setValue(parameter->definition().maxValue);
    a->setName("Bright");
    base::RunLoop::main().runUntilIdle();
    history()->restoreHistory();
    settle();
    const int levels = history()->levelsOfHistory();
    auto header = list->headers()[0];
    header->duplicate();
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(layer()->subLayers().size(), 3u);
    auto copy = layer()->subLayers()[1];
    EXPECT_EQ(layer()->subLayers()[2], b);
    EXPECT_EQ(copy->identifier(), a->identifier());
    EXPECT_DOUBLE_EQ(copy->effects().front()->parameters().front()->value(), parameter->value());
    EXPECT_EQ(history()->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history()->undoActionName(), "Bright: Duplicated");
}

TEST_F(FilterHeaderTest, DuplicateIsDisabledOnceTheEngineRefusesFilters)
{
    addFilter(layer(), "KAVOExposureEffect");
    settle();
    auto header = list->headers()[0];
    auto duplicateItem = [&] {
        auto menu = header->filterMenu();
        return menu->itemWithTag(200);
    };
    EXPECT_TRUE(header->validateMenuItem(*duplicateItem()));
    history()->setDisableHistoryRegistration(true);
    while (processor().canAddNewFilters())
        layer()->addLayer(VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false));
    history()->setDisableHistoryRegistration(false);
    EXPECT_FALSE(header->validateMenuItem(*duplicateItem()));
    const size_t count = layer()->subLayers().size();
    header->duplicate();
    EXPECT_EQ(layer()->subLayers().size(), count);
}

TEST_F(FilterHeaderTest, DeletingTheEditedFilterReturnsToMainEditing)
{
    auto a = addFilter(layer(), "KAVOExposureEffect");
    settle();
    document->state->transitStart(1);
    document->state->transitRelease("test");
    settle();
    ASSERT_EQ(document->state->currentMode(), 1u);
    processor().setEditedLayer(a);
    list->headers()[0]->deleteFilter();
    settle();
    EXPECT_TRUE(layer()->subLayers().empty());
    EXPECT_EQ(processor().editedLayer(), nullptr);
    EXPECT_EQ(document->state->currentMode(), 2u);
}

TEST_F(FilterHeaderTest, SwitchedOffFilterDimsAllButItsSwitch)
{
    auto a = addFilter(layer(), "KAVOExposureEffect");
    a->setName("");
    settle();
    auto header = list->headers()[0];
    EXPECT_EQ(header->nameButton.lock()->title(), header->title()) << "a filter without a name shows the title";
    a->setEnabled(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(header->nameButton.lock()->isEnabled());
    EXPECT_DOUBLE_EQ(header->nameButton.lock()->alphaValue(), 0.3);
    EXPECT_DOUBLE_EQ(header->btnEnable.lock()->alphaValue(), 1.0);
    EXPECT_FALSE(list->bodyOfHeader(0)->disabledView.lock()->isHidden());
}

} // namespace
