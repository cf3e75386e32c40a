#include "../SidePanel/SidePanelTestSupport.h"

#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"

#include "NotificationCenter.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXEffectParameterProtocol.h"
#include "VXImageEffectProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXSingleSliderPopoverController.h"

#include <vector>

using namespace sidepaneltest;

namespace {

using Selection = VXLayerListViewController::Selection;
constexpr uint64_t kShift = VXLayerListViewController::kShiftKeyMask;
constexpr uint64_t kCommand = VXLayerListViewController::kCommandKeyMask;

struct ClickCase {
    const char* name;
    Selection before;
    size_t clicked;
    uint64_t flags;
    Selection after;
};

class LayerClickTest : public ::testing::TestWithParam<ClickCase> { };

TEST_P(LayerClickTest, ChangesSelectionAndActiveLayer)
{
    const auto& c = GetParam();
    EXPECT_EQ(VXLayerListViewController::selectionAfterClick(c.before, c.clicked, c.flags), c.after);
}

INSTANTIATE_TEST_SUITE_P(Clicks, LayerClickTest,
    ::testing::Values(
        ClickCase { "PlainClickMakesActiveAndClears", { { 1, 2 }, 2, 2 }, 0, 0, { {}, 0, 0 } },
        ClickCase { "ShiftAboveMovesActive", { {}, 1, -1 }, 3, kShift, { { 1, 2, 3 }, 3, 3 } },
        ClickCase { "ShiftBelowKeepsActive", { {}, 3, -1 }, 1, kShift, { { 1, 2, 3 }, 3, 1 } },
        ClickCase { "ShiftOnActiveSelectsOnlyIt", { {}, 2, -1 }, 2, kShift, { { 2 }, 2, 2 } },
        ClickCase { "CommandAddsWithActive", { {}, 2, -1 }, 0, kCommand, { { 0, 2 }, 2, 0 } },
        ClickCase { "CommandRemovesAnother", { { 0, 1, 2 }, 2, 0 }, 1, kCommand, { { 0, 2 }, 2, 1 } },
        ClickCase { "CommandOnActiveKeepsIt", { { 0, 2 }, 2, 0 }, 2, kCommand, { { 0, 2 }, 2, 2 } },
        ClickCase { "ShiftWinsOverCommand", { {}, 0, -1 }, 2, kShift | kCommand, { { 0, 1, 2 }, 2, 2 } }),
    [](const auto& info) { return std::string(info.param.name); });

struct ArrowCase {
    const char* name;
    Selection start;
    std::vector<bool> keys; // true Up
    std::vector<Selection> steps;
};

class LayerArrowTest : public ::testing::TestWithParam<ArrowCase> { };

TEST_P(LayerArrowTest, FollowsEachKey)
{
    const auto& c = GetParam();
    Selection s = c.start;
    ASSERT_EQ(c.keys.size(), c.steps.size());
    for (size_t i = 0; i < c.keys.size(); ++i) {
        s = VXLayerListViewController::selectionAfterArrow(s, c.keys[i], 6);
        EXPECT_EQ(s, c.steps[i]) << "after key " << i;
    }
}

std::vector<ArrowCase> arrowCases()
{
    return {
        ArrowCase { "UpGrowsThenDownShrinks", { {}, 2, 2 }, { true, true, true, false, false, false },
                    { { { 2, 3 }, 3, 3 }, { { 2, 3, 4 }, 4, 4 }, { { 2, 3, 4, 5 }, 5, 5 }, { { 2, 3, 4 }, 4, 4 },
                      { { 2, 3 }, 3, 3 }, { { 2 }, 2, 2 } } },
        ArrowCase { "DownGrowsThenUpShrinks", { {}, 3, 3 }, { false, false, false, true, true, true },
                    { { { 2, 3 }, 3, 2 }, { { 1, 2, 3 }, 3, 2 }, { { 0, 1, 2, 3 }, 3, 2 }, { { 1, 2, 3 }, 3, 2 },
                      { { 2, 3 }, 3, 2 }, { { 3 }, 3, 2 } } },
        ArrowCase { "EdgesChangeNothing", { {}, 5, 5 }, { true, true, true, true, true, true },
                    { { {}, 5, 5 }, { {}, 5, 5 }, { {}, 5, 5 }, { {}, 5, 5 }, { {}, 5, 5 }, { {}, 5, 5 } } },
        ArrowCase { "DownStopsAtTheBottom", { {}, 1, 1 }, { false, false, false, false, false, false },
                    { { { 0, 1 }, 1, 0 }, { { 0, 1 }, 1, 0 }, { { 0, 1 }, 1, 0 }, { { 0, 1 }, 1, 0 },
                      { { 0, 1 }, 1, 0 }, { { 0, 1 }, 1, 0 } } },
    };
}

INSTANTIATE_TEST_SUITE_P(ShiftArrows, LayerArrowTest, ::testing::ValuesIn(arrowCases()),
    [](const auto& info) { return std::string(info.param.name); });

class LayerListTest : public SidePanelTest {
protected:
    void SetUp() override
    {
        SidePanelTest::SetUp();
        list = std::make_shared<VXLayerListViewController>();
        list->setMainModel(document);
        window->contentView()->addSubview(list->contentView());
        list->contentView()->setFrame(ui::Rect(0, 0, 280, 300));
    }
    void TearDown() override
    {
        list.reset();
        SidePanelTest::TearDown();
    }
    std::shared_ptr<VXLayerListViewController> list;
};

TEST_F(LayerListTest, RowsShowTheTopLayerFirst)
{
    makeLayers(3);
    processor().layers()[2]->setName("Top");
    base::RunLoop::main().runUntilIdle();
    auto rows = list->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->layer(), processor().layers()[2]);
    EXPECT_EQ(rows[2]->layer(), processor().layers()[0]);
    EXPECT_EQ(rows[0]->layerNameField.lock()->stringValue(), "Top");
}

TEST_F(LayerListTest, DeletingEverySelectedLayerKeepsTheLowestAsOneStep)
{
    makeLayers(3);
    auto bottom = processor().layers()[0];
    const int levels = history()->levelsOfHistory();
    std::vector<std::shared_ptr<VXImageLayerProtocol>> removed;
    auto before = processor().layers();
    list->setSelectedLayerIdxs({ 0, 1, 2 });
    base::NotificationCenter::defaultCenter().addObserver(this, kVXImageProcessorLayersListDidChange, document->processor,
        [&](const base::Notification&) {
            for (const auto& layer : before)
                if (std::find(processor().layers().begin(), processor().layers().end(), layer) == processor().layers().end()
                    && std::find(removed.begin(), removed.end(), layer) == removed.end())
                    removed.push_back(layer);
        });
    list->removeSelectedLayers();
    base::RunLoop::main().runUntilIdle();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(processor().layers().size(), 1u);
    EXPECT_EQ(processor().layers()[0], bottom);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], before[2]) << "the highest goes first";
    EXPECT_EQ(history()->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history()->undoActionName(), "Layers Deleted");
}

TEST_F(LayerListTest, DragReorderMovesTheLayerOfTheSourceRow)
{
    makeLayers(3);
    auto top = processor().layers()[2];
    auto outline = list->outlineView.lock();
    list->outlineViewDidDropItemFromIndex(*outline, 0, nullptr, 2); // top row onto the bottom row
    EXPECT_EQ(processor().layers()[0], top);
    auto order = processor().layers();
    list->outlineViewDidDropItemFromIndex(*outline, 1, nullptr, 1);
    EXPECT_EQ(processor().layers(), order) << "a drop on its own place changes nothing";
}

TEST_F(LayerListTest, PlainClickInBrushModeMakesTheEditedLayer)
{
    makeLayers(3);
    document->state->setCurrentMode(2);
    list->didSelectRow(0, 0);
    EXPECT_EQ(processor().activeLayer(), processor().layers()[2]);
    EXPECT_NE(processor().editedLayer(), processor().layers()[2]);
    document->state->setCurrentMode(1);
    list->didSelectRow(1, 0);
    EXPECT_EQ(processor().activeLayer(), processor().layers()[1]);
    EXPECT_EQ(processor().editedLayer(), processor().layers()[1]);
}

TEST_F(LayerListTest, EmptyRenameIsRefusedAndTheNameComesBack)
{
    processor().activeLayer()->setName("Base");
    base::RunLoop::main().runUntilIdle();
    auto row = list->rows().at(0);
    auto field = row->layerNameField.lock();
    field->setStringValue("");
    row->endTextEditing(*field);
    EXPECT_EQ(processor().activeLayer()->name(), "Base");
    EXPECT_EQ(field->stringValue(), "Base");
    field->setStringValue("Sky");
    row->endTextEditing(*field);
    EXPECT_EQ(processor().activeLayer()->name(), "Sky");
}

TEST_F(LayerListTest, ALateThumbnailOfASupersededRequestIsDropped)
{
    auto layer = processor().activeLayer();
    layer->mask()->generatePolygon({ { 0, 0 }, { 30, 0 }, { 30, 40 }, { 0, 40 } }, processor().imageSize(), {}, [&](auto m) {
        layer->applyMask(m, nullptr);
        return true;
    });
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(layer->hasMask());
    auto row = list->rows().at(0);
    row->updateMaskPreview();
    const uint64_t stale = row->maskRequestCount();
    row->updateMaskPreview();
    gfx::Image late(32, 20, gfx::PixelFormat::RGBA8);
    late.fill(gfx::Color(1, 0, 0, 1));
    auto imageView = row->maskImageView.lock();
    imageView->setImage({});
    row->deliverMaskImage(stale, layer, late);
    EXPECT_TRUE(imageView->image().isEmpty()) << "the older answer must not land";
    row->deliverMaskImage(row->maskRequestCount(), layer, late);
    EXPECT_FALSE(imageView->image().isEmpty());
}

TEST_F(LayerListTest, OpacityResetGivesFullOpacity)
{
    auto header = std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header);
    ASSERT_NE(header, nullptr);
    auto layer = processor().activeLayer();
    auto exposure = addFilter(layer, "KAVOExposureEffect");
    auto parameter = exposure->effects().front()->parameters().front();
    parameter->setValue(parameter->definition().maxValue);
    base::RunLoop::main().runUntilIdle();
    const gfx::Image full = renderNow();
    layer->setAmount(0.25);
    base::RunLoop::main().runUntilIdle();
    ASSERT_GT(maxDifference(renderNow(), full), 4.0 / 255) << "the amount must show in the render";
    auto button = header->opacityButton.lock();
    EXPECT_EQ(button->title(), "25%");
    header->opacityButtonPressed(*button);
    auto popover = header->layerOpacityPopoverController;
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->defaultValue().has_value());
    popover->valueDidChangeBlock()(*popover->defaultValue()); // a reset to the default
    EXPECT_DOUBLE_EQ(layer->amount(), 1.0);
    EXPECT_EQ(button->title(), "100%");
    base::RunLoop::main().runUntilIdle();
    EXPECT_LE(maxDifference(renderNow(), full), 2.0 / 255);
}

TEST_F(LayerListTest, HeaderButtonsFollowTheStack)
{
    auto header = std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header);
    EXPECT_FALSE(header->deleteLayerButton.lock()->isEnabled());
    header->addLayerWithModifierFlags(0x80000); // Option adds an adjustment layer at once
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor().layers().size(), 2u);
    EXPECT_TRUE(processor().activeLayer()->isAdjustmentLayer());
    EXPECT_TRUE(header->deleteLayerButton.lock()->isEnabled());
}

} // namespace
