#include "SidePanelTestSupport.h"

#include "Application/UserStories/Toolbar/Filters/VXAdjustListProtocol.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramProtocol.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListProtocol.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Service/Services/VXInjectorService.h"
#include "Service/Settings/VXPipetSettings.h"
#include "Common/VXContainer.h"

#include "NotificationCenter.h"

#include <vector>

using namespace sidepaneltest;

namespace {

struct ClickCase {
    const char* name;
    bool right;
    int clicks;
    bool inside;
    bool key;
    bool dismiss;
    bool deliver;
};

class ClickDecisionTest : public ::testing::TestWithParam<ClickCase> { };

TEST_P(ClickDecisionTest, DecidesDismissAndDelivery)
{
    const auto& c = GetParam();
    auto decision = VXToolbarViewController::decideClick(c.right, c.clicks, c.inside, c.key);
    EXPECT_EQ(decision.dismiss, c.dismiss);
    EXPECT_EQ(decision.deliver, c.deliver);
}

INSTANTIATE_TEST_SUITE_P(Picker, ClickDecisionTest,
    ::testing::Values(ClickCase { "LeftOutsideDismissesAndIsConsumed", false, 1, false, true, true, false },
                      ClickCase { "RightOutsideDismissesAndIsDelivered", true, 1, false, true, true, true },
                      ClickCase { "DoubleClickInsideIsSwallowed", false, 2, true, true, false, false },
                      ClickCase { "DoubleClickOutsideDismissesAndIsSwallowed", true, 2, false, true, true, false },
                      ClickCase { "LeftInsideIsDelivered", false, 1, true, true, false, true },
                      ClickCase { "OutsideWhileAnotherWindowIsKeyIsDelivered", false, 1, false, false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

class SidePanelControllerTest : public SidePanelTest {
protected:
    void SetUp() override
    {
        SidePanelTest::SetUp();
        panel = VXInjectorService::makeInstanceByProtocol<VXToolbarProtocol>(document);
        ASSERT_NE(panel, nullptr);
        controller = std::dynamic_pointer_cast<VXToolbarViewController>(panel);
        ASSERT_NE(controller, nullptr);
        window->contentView()->addSubview(controller->contentView());
        controller->contentView()->setFrame(ui::Rect(320, 0, 280, 760));
        controller->viewDidAppear();
        base::NotificationCenter::defaultCenter().addObserver(this, kVXEffectSelectionControllerStateChangedNotification,
            document->state, [this](const base::Notification& n) { presented.push_back(n.userInfo["presented"].asBool()); });
    }
    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObserver(this);
        controller.reset();
        panel.reset();
        SidePanelTest::TearDown();
    }
    void settle()
    {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(1.0);
    }

    std::shared_ptr<VXToolbarProtocol> panel;
    std::shared_ptr<VXToolbarViewController> controller;
    std::vector<bool> presented;
};

TEST_F(SidePanelControllerTest, HostsTheThreePanelsMadeByTheFactory)
{
    EXPECT_NE(controller->histogram, nullptr);
    ASSERT_NE(controller->layersList, nullptr);
    ASSERT_NE(controller->adjusterList, nullptr);
    EXPECT_EQ(controller->layersList->contentView()->superview(), controller->layersContainer.lock());
    EXPECT_EQ(controller->adjusterList->contentView()->superview(), std::static_pointer_cast<ui::View>(controller->effectsListContainer.lock()));
    EXPECT_EQ(controller->effectSelectionController()->view()->superview(), window->contentView());
}

TEST_F(SidePanelControllerTest, PickerRequestsToggleAndAnnounceEachOutcome)
{
    auto pipetEffect = VXIPEffectsProvider::sharedEffectsProvider()->effectWithIdentifier("KAVOCurveEffect");
    document->state->pipetSettings()->setEffect(pipetEffect);
    document->state->setEffectControllerVisible(true);
    settle();
    auto picker = controller->effectSelectionController();
    EXPECT_TRUE(picker->shown());
    EXPECT_FALSE(picker->view()->isHidden());
    EXPECT_EQ(document->state->pipetSettings()->effect(), nullptr) << "an armed colour pick is cleared";

    document->state->setEffectControllerVisible(true); // a second request closes it
    settle();
    EXPECT_FALSE(picker->shown());
    EXPECT_TRUE(picker->view()->isHidden());

    document->state->setEffectControllerVisible(false); // hiding a hidden picker still announces
    settle();
    EXPECT_EQ(presented, (std::vector<bool> { true, false, false }));
}

TEST_F(SidePanelControllerTest, ClicksWhileThePickerShows)
{
    document->state->setEffectControllerVisible(true);
    settle();
    auto app = ui::Application::shared();
    // Over the side panel's own column, right of the picker that opens to its left.
    const ui::Point kOutside(560, 5);
    ASSERT_FALSE(controller->effectSelectionController()->view()->frame().contains(kOutside));
    auto outside = ui::Event::mouse(ui::EventType::LeftMouseDown, kOutside, window, 0, 1);
    EXPECT_EQ(app->applyLocalMonitors(outside), nullptr) << "the closing click is not delivered";
    settle();
    EXPECT_FALSE(controller->effectSelectionController()->shown());

    document->state->setEffectControllerVisible(true);
    settle();
    auto right = ui::Event::mouse(ui::EventType::RightMouseDown, kOutside, window, 0, 1);
    EXPECT_NE(app->applyLocalMonitors(right), nullptr);
    settle();
    EXPECT_FALSE(controller->effectSelectionController()->shown());
    // Once the picker is gone clicks pass untouched.
    auto doubleClick = ui::Event::mouse(ui::EventType::LeftMouseDown, kOutside, window, 0, 2);
    EXPECT_NE(app->applyLocalMonitors(doubleClick), nullptr);
}

TEST_F(SidePanelControllerTest, FullScreenChangeClosesThePicker)
{
    document->state->setEffectControllerVisible(true);
    settle();
    base::NotificationCenter::defaultCenter().post(ui::WindowWillEnterFullScreenNotification, window);
    settle();
    EXPECT_FALSE(controller->effectSelectionController()->shown());
}

TEST_F(SidePanelControllerTest, LayersHiddenThenShownWithinTheAnimationStayShown)
{
    auto content = controller->layersList->contentView();
    controller->setLayersVisible(false, true);
    base::RunLoop::main().advance(0.1);
    controller->setLayersVisible(true, true);
    base::RunLoop::main().advance(1.0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(controller->layersBottomConstraint->isActive());
    EXPECT_FALSE(controller->layersCollapsingConstraint->isActive());
    EXPECT_DOUBLE_EQ(content->alphaValue(), 1.0);
    EXPECT_DOUBLE_EQ(controller->layersBottomConstraint->constant(), 4.0);
}

TEST_F(SidePanelControllerTest, LayersHiddenWithoutAnimationCollapseAndKeepTheirAlpha)
{
    auto content = controller->layersList->contentView();
    controller->setLayersVisible(false, false);
    base::RunLoop::main().advance(0.5);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(controller->layersCollapsingConstraint->isActive());
    EXPECT_FALSE(controller->layersBottomConstraint->isActive());
    EXPECT_DOUBLE_EQ(content->alphaValue(), 1.0);
    window->contentView()->layoutSubtreeIfNeeded();
    EXPECT_DOUBLE_EQ(controller->layersContainer.lock()->frame().height(), 0.0);
}

} // namespace
