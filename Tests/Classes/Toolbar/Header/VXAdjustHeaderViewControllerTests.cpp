#include "HeaderTestSupport.h"

#include "Application/UserStories/Toolbar/Header/VXAdjustHeaderViewController.h"
#include "Service/Services/VXInjectorService.h"

#include "RowName.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXKavoProcessor.h"

using namespace headertest;

namespace {

const std::vector<std::string> kCommandActions { "showEffectsPopover:", "rasterizeLayer:", "resetFilters:",
                                                 "deleteAllFilters:", "createNewPreset:" };

class AdjustHeaderTest : public HeaderTest {
protected:
    void SetUp() override
    {
        HeaderTest::SetUp();
        header = std::dynamic_pointer_cast<VXAdjustHeaderViewController>(
            VXInjectorService::makeInstanceByProtocol<VXToolbarHeaderProtocol>(document));
        ASSERT_NE(header, nullptr);
        window->contentView()->addSubview(header->contentView());
    }
    void TearDown() override
    {
        header.reset();
        HeaderTest::TearDown();
    }

    // Opens the menu from the menu button.
    ui::MenuPtr openMenu()
    {
        header->btnNamePressed(*header->menuButton.lock());
        return header->lastMenu();
    }

    std::shared_ptr<VXAdjustHeaderViewController> header;
};

struct EnablementCase {
    const char* name;
    size_t filters;
    // Add, rasterize, reset all, delete all, create preset.
    std::vector<bool> items;
    // Add, create preset, reset buttons.
    std::vector<bool> buttons;
    // An item with tag 100 whose action alone would say otherwise.
    bool taggedResetItem;
};

class HeaderEnablementTest : public AdjustHeaderTest, public ::testing::WithParamInterface<EnablementCase> { };

TEST_P(HeaderEnablementTest, FollowsTheActiveLayerAndTheEngine)
{
    const auto& c = GetParam();
    std::vector<std::string> ids(c.filters, "KAVOExposureEffect");
    fill(processor().activeLayer(), ids);
    ASSERT_EQ(processor().activeLayer()->subLayers().size(), c.filters);
    base::NotificationCenter::defaultCenter().post(VXLayerDidChangeSublayersNotification, processor().activeLayer());
    base::RunLoop::main().runUntilIdle();

    auto menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (size_t i = 0; i < kCommandActions.size(); ++i) {
        auto item = itemWithAction(menu, kCommandActions[i]);
        ASSERT_NE(item, nullptr) << kCommandActions[i];
        EXPECT_EQ(item->isEnabled(), c.items[i]) << kCommandActions[i];
    }
    EXPECT_EQ(itemWithAction(menu, "showEffectsPopover:")->tag(), VXAdjustHeaderViewController::kAddFilterItemTag);
    EXPECT_EQ(header->addFiltersButton.lock()->isEnabled(), c.buttons[0]);
    EXPECT_EQ(header->createPresetButton.lock()->isEnabled(), c.buttons[1]);
    EXPECT_EQ(header->restartEffectsButton.lock()->isEnabled(), c.buttons[2]);

    auto tagged = ui::MenuItem::create("Reset", "resetFilters:");
    tagged->setTag(VXAdjustHeaderViewController::kAddFilterItemTag);
    EXPECT_EQ(header->validateMenuItem(*tagged), c.taggedResetItem);
}

INSTANTIATE_TEST_SUITE_P(Layers, HeaderEnablementTest,
    ::testing::Values(EnablementCase { "NoFilterOnlyAdds", 0, { true, false, false, false, false }, { true, false, false }, true },
                      EnablementCase { "OneFilterEnablesAll", 1, { true, true, true, true, true }, { true, true, true }, true },
                      EnablementCase { "FullLayerRefusesOnlyAdding", VXKavoProcessor::kMaximumFilters,
                                       { false, true, true, true, true }, { false, true, true }, false }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

class HeaderCommandsTest : public AdjustHeaderTest {
protected:
    void SetUp() override
    {
        AdjustHeaderTest::SetUp();
        makeLayers(2);
        first = processor().layers()[0];
        second = processor().layers()[1];
        fill(first, { "KAVOExposureEffect", "KAVOContrastEffect" });
        fill(second, { "KAVOExposureEffect", "KAVOVibranceEffect" });
        firstParameter(*first)->setValue(0.5);
        firstParameter(*second)->setValue(0.5);
        base::RunLoop::main().runUntilIdle();
    }

    // Builds the menu while the first layer is active, then makes the second one active
    // and chooses the item with the action.
    void chooseAfterSwitching(const std::string& action)
    {
        processor().setActiveLayer(first);
        base::RunLoop::main().runUntilIdle();
        auto menu = std::dynamic_pointer_cast<VXSuperMenu>(openMenu());
        ASSERT_NE(menu, nullptr);
        processor().setActiveLayer(second);
        base::RunLoop::main().runUntilIdle();
        menu->chooseItem(itemWithAction(menu, action));
        base::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<VXImageLayerProtocol> first, second;
};

TEST_F(HeaderCommandsTest, EveryCommandActsOnTheLayerActiveWhenChosen)
{
    const double untouched = firstParameter(*first)->value();

    chooseAfterSwitching("rasterizeLayer:");
    ASSERT_EQ(rasterizing().rasterized.size(), 1u);
    EXPECT_EQ(rasterizing().rasterized[0], second);

    chooseAfterSwitching("resetFilters:");
    EXPECT_NE(firstParameter(*second)->value(), 0.5);
    EXPECT_EQ(firstParameter(*first)->value(), untouched);

    chooseAfterSwitching("createNewPreset:");
    answerSheet(header->lastPresetSheet(), "Second look");
    EXPECT_FALSE(second->presetUUID().empty());
    EXPECT_TRUE(first->presetUUID().empty());

    chooseAfterSwitching("deleteAllFilters:");
    EXPECT_TRUE(second->subLayers().empty());
    EXPECT_EQ(first->subLayers().size(), 2u);
}

TEST_F(HeaderCommandsTest, ItemsBuiltForALayerWithFiltersDoNothingOnOneWithout)
{
    history()->setDisableHistoryRegistration(true);
    second->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    history()->setDisableHistoryRegistration(false);
    history()->restoreHistory();
    base::RunLoop::main().runUntilIdle();
    const int levels = history()->levelsOfHistory();

    for (const char* action : { "rasterizeLayer:", "resetFilters:", "deleteAllFilters:", "createNewPreset:" })
        chooseAfterSwitching(action);
    EXPECT_TRUE(rasterizing().rasterized.empty());
    EXPECT_EQ(header->lastPresetSheet(), nullptr);
    EXPECT_EQ(history()->levelsOfHistory(), levels);
    EXPECT_EQ(first->subLayers().size(), 2u);
}

} // namespace
