#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/OptionBar/VXCloneModeProtocol.h"
#include "Application/UserStories/OptionBar/VXCropModeProtocol.h"
#include "Application/UserStories/OptionBar/VXDenoiseModeProtocol.h"
#include "Application/UserStories/OptionBar/VXDrawingModeProtocol.h"
#include "Application/UserStories/OptionBar/VXEraseModeProtocol.h"
#include "Application/UserStories/OptionBar/VXGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/OptionBar/VXRadialGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXTransformModeProtocol.h"
#include "Common/VXBlurView.h"
#include "Common/VXViewController.h"
#include "RowName.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"

#include <functional>
#include <vector>

namespace {

const std::string kTag = "[VXOptionSegmentViewControllerTests test]:0";

// A crop panel that keeps the tool contract: Apply and Cancel only ask the app state, the
// change check is held while closeWithApply runs. It can be told to fail its apply.
class ContractPanel : public VXViewController, public virtual VXCropModeProtocol {
public:
    ContractPanel() { ++s_made; }
    ~ContractPanel() override { base::NotificationCenter::defaultCenter().removeObserver(this); }

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    void loadView() override { setView(std::make_shared<ui::View>(ui::Rect { 0, 0, 300, 40 })); }
    void viewDidLoad() override
    {
        auto state = mainModel()->appState();
        std::weak_ptr<ContractPanel> weak = self<ContractPanel>();
        base::NotificationCenter::defaultCenter().addObserver(
            this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
                if (auto panel = weak.lock())
                    panel->changeCheck(n);
            });
    }

    void apply() { mainModel()->appState()->onSubbarApplyOrCancel(true); }
    void cancel() { mainModel()->appState()->onSubbarApplyOrCancel(false); }

    void changeCheck(const base::Notification& notification)
    {
        auto state = mainModel()->appState();
        state->transitRetain(kTag);
        bool apply = notification.userInfo[kVXApplyMode].asBool();
        s_closes.push_back(apply);
        if (apply && s_failApply)
            state->transitCancel();
        state->transitRelease(kTag);
    }

    static inline int s_made = 0;
    static inline bool s_failApply = false;
    static inline std::vector<bool> s_closes;
};

template <class Protocol>
bool adopts(const std::shared_ptr<VXContainerProtocol>& panel)
{
    return std::dynamic_pointer_cast<Protocol>(panel) != nullptr;
}

} // namespace

class OptionBarTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ContractPanel::s_made = 0;
        ContractPanel::s_failApply = false;
        ContractPanel::s_closes.clear();
        document = std::make_shared<VXDocument>();
        state = document->appState();
        host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(
            VXInjectorService::makeInstanceByProtocol<VXOptionSegmentProtocol>(document));
        ASSERT_TRUE(host) << "the factory gives the option bar host for the option bar";
        root = host->contentView();
        enter(kVXModeMain);
    }

    void TearDown() override
    {
        VXOptionSegmentViewController::setFactoryTable(nullptr);
        host.reset();
        DocumentTest::TearDown();
    }

    // Starts a transit as the tool strip does: start, then the starter's release.
    void enter(unsigned mode)
    {
        state->transitStart(mode);
        state->transitRelease(kTag);
        base::RunLoop::main().runUntilIdle();
    }

    void finishAnimations()
    {
        for (int i = 0; i < 20; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    // Panels made from the application's table, except the crop panel.
    void useContractPanelForCrop()
    {
        table = VXInjectorService::table();
        table.insert(table.begin(), { VXInjectorService::entry<VXCropModeProtocol, ContractPanel>() });
        VXOptionSegmentViewController::setFactoryTable(&table);
    }

    std::shared_ptr<ContractPanel> contractPanel() const
    {
        return std::dynamic_pointer_cast<ContractPanel>(host->currentContainer());
    }

    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXAppStateProtocol> state;
    std::shared_ptr<VXOptionSegmentViewController> host;
    ui::ViewPtr root;
    VXInjectorService::Table table;
};

TEST_F(OptionBarTest, StripStartsTransparentOnItsBackground)
{
    EXPECT_EQ(root->alphaValue(), 0.0);
    ASSERT_TRUE(host->blurView());
    EXPECT_EQ(host->blurView()->superview(), root);
    EXPECT_TRUE(host->blurView()->blurEnabled());
    EXPECT_EQ(host->blurView()->roundedCorners(), 3u);
    EXPECT_FALSE(host->currentContainer()) << "entering main editing shows no panel";
}

struct ModeRow {
    const char* name;
    unsigned mode;
    std::function<bool(const std::shared_ptr<VXContainerProtocol>&)> adopts; // null: no panel
};

class OptionBarModeTest : public OptionBarTest, public ::testing::WithParamInterface<ModeRow> {
};

TEST_P(OptionBarModeTest, PostEnterShowsTheModesOwnPanelAndHoldsTheTransitUntilFadedIn)
{
    const auto& row = GetParam();
    enter(row.mode);
    auto panel = host->currentContainer();
    if (!row.adopts) {
        EXPECT_FALSE(panel);
        EXPECT_EQ(state->currentMode(), row.mode) << "nothing holds a transit into a mode without a panel";
        EXPECT_EQ(root->alphaValue(), 0.0);
        return;
    }
    ASSERT_TRUE(panel);
    EXPECT_TRUE(row.adopts(panel));
    EXPECT_EQ(std::dynamic_pointer_cast<VXContentProtocol>(panel)->mainModel(), document);
    EXPECT_EQ(panel->contentView()->superview(), root);
    EXPECT_EQ(state->currentMode(), kVXModeTransit) << "the fade-in holds the transit at post-enter";
    EXPECT_EQ(state->transitStep(), 5u);

    finishAnimations();
    EXPECT_EQ(state->currentMode(), row.mode);
    EXPECT_EQ(root->alphaValue(), 1.0);
    EXPECT_EQ(host->currentContainer(), panel);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OptionBarModeTest,
    ::testing::Values(ModeRow { "brush", kVXModeBrush, adopts<VXDrawingModeProtocol> },
                      ModeRow { "clone", kVXModeCloneAndStamp, adopts<VXCloneModeProtocol> },
                      ModeRow { "transform", kVXModeTransform, adopts<VXTransformModeProtocol> },
                      ModeRow { "erase", kVXModeErase, adopts<VXEraseModeProtocol> },
                      ModeRow { "denoise", kVXModeDenoise, adopts<VXDenoiseModeProtocol> },
                      ModeRow { "crop", kVXModeCrop, adopts<VXCropModeProtocol> },
                      ModeRow { "gradient", kVXModeGradient, adopts<VXGradientModeProtocol> },
                      ModeRow { "radial", kVXModeRadialGradient, adopts<VXRadialGradientModeProtocol> },
                      ModeRow { "onboarding", kVXModeOnboarding, nullptr },
                      ModeRow { "welcome", kVXModeWelcomeScreen, nullptr },
                      ModeRow { "vignetteCentre", kVXModeVignetteCenter, nullptr },
                      ModeRow { "unknown", 42, nullptr }),
    [](const ::testing::TestParamInfo<ModeRow>& info) { return solvane_test::rowName(info.param.name); });

TEST_F(OptionBarTest, ChangeCheckFadesThePanelOutAndEveryVisitGetsANewPanel)
{
    enter(kVXModeCrop);
    finishAnimations();
    std::weak_ptr<VXContainerProtocol> crop = host->currentContainer();
    auto cropView = crop.lock()->contentView();

    // Crop to transform from the tool strip: one change check, then the transform panel.
    enter(kVXModeTransform);
    EXPECT_EQ(state->transitStep(), 1u) << "the fade-out holds the transit at the change check";
    EXPECT_FALSE(crop.expired());
    finishAnimations();
    EXPECT_TRUE(crop.expired()) << "the host is the panel's only owner";
    EXPECT_FALSE(cropView->superview());
    EXPECT_EQ(state->currentMode(), kVXModeTransform);
    EXPECT_TRUE(adopts<VXTransformModeProtocol>(host->currentContainer()));
    EXPECT_EQ(root->alphaValue(), 1.0);

    enter(kVXModeMain);
    finishAnimations();
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_FALSE(host->currentContainer());
    EXPECT_EQ(root->alphaValue(), 0.0) << "a mode without a panel leaves the strip transparent";

    enter(kVXModeCrop);
    finishAnimations();
    ASSERT_TRUE(host->currentContainer());
    EXPECT_NE(host->currentContainer()->contentView(), cropView) << "a new visit makes a new panel";
}

struct EndRow {
    const char* name;
    unsigned enteredFrom;
    bool apply;
};

class OptionBarEndTest : public OptionBarTest, public ::testing::WithParamInterface<EndRow> {
};

TEST_P(OptionBarEndTest, ApplyAndCancelEndTheToolThroughTheTransit)
{
    const auto& row = GetParam();
    useContractPanelForCrop();
    if (row.enteredFrom != kVXModeMain) {
        enter(row.enteredFrom);
        finishAnimations();
    }
    enter(kVXModeCrop);
    finishAnimations();
    std::weak_ptr<ContractPanel> panel = contractPanel();
    ASSERT_FALSE(panel.expired());

    row.apply ? panel.lock()->apply() : panel.lock()->cancel();
    EXPECT_EQ(ContractPanel::s_closes, std::vector<bool> { row.apply }) << "closeWithApply runs once with the flag";
    finishAnimations();
    EXPECT_TRUE(panel.expired());
    EXPECT_EQ(state->currentMode(), row.enteredFrom) << "the tool returns to the mode it was entered from";
    EXPECT_FALSE(state->isApplyingModeChanges());
    EXPECT_EQ(ContractPanel::s_made, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, OptionBarEndTest,
                         ::testing::Values(EndRow { "applyFromMain", kVXModeMain, true },
                                           EndRow { "cancelFromMain", kVXModeMain, false },
                                           EndRow { "applyFromBrush", kVXModeBrush, true },
                                           EndRow { "cancelFromBrush", kVXModeBrush, false }),
                         [](const ::testing::TestParamInfo<EndRow>& info) { return solvane_test::rowName(info.param.name); });

TEST_F(OptionBarTest, LeavingByTheToolStripTellsThePanelToDiscard)
{
    useContractPanelForCrop();
    enter(kVXModeCrop);
    finishAnimations();
    enter(kVXModeTransform);
    finishAnimations();
    EXPECT_EQ(ContractPanel::s_closes, std::vector<bool> { false });
    EXPECT_EQ(state->currentMode(), kVXModeTransform);
}

TEST_F(OptionBarTest, FailedApplyBringsAFreshPanelBackWhoseFadeInHoldsNoLaterTransit)
{
    useContractPanelForCrop();
    enter(kVXModeCrop);
    finishAnimations();
    std::weak_ptr<ContractPanel> first = contractPanel();

    ContractPanel::s_failApply = true;
    first.lock()->apply();
    // Run until the fresh panel is there; its fade-in has only begun.
    for (int i = 0; i < 100 && (!contractPanel() || contractPanel() == first.lock()); ++i) {
        clock->advance(0.01);
        base::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(state->currentMode(), kVXModeCrop) << "a failed apply keeps the window in the tool";
    EXPECT_TRUE(first.expired());
    std::weak_ptr<ContractPanel> second = contractPanel();
    ASSERT_FALSE(second.expired());
    EXPECT_LT(root->alphaValue(), 1.0);

    // Cancel while the fresh panel fades in: the transit out waits for the whole fade-out.
    ContractPanel::s_failApply = false;
    second.lock()->cancel();
    base::RunLoop::main().runUntilIdle();
    clock->advance(0.01);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), kVXModeTransit);
    EXPECT_EQ(state->transitStep(), 1u) << "still at the change check while the strip fades out";
    EXPECT_FALSE(second.expired());

    finishAnimations();
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_TRUE(second.expired());
    EXPECT_FALSE(host->currentContainer());
    EXPECT_EQ(root->alphaValue(), 0.0);
    EXPECT_EQ(ContractPanel::s_closes, (std::vector<bool> { true, false }));
}

TEST_F(OptionBarTest, TransitGoesOnWhenTheHostGoesAwayDuringTheFadeOut)
{
    enter(kVXModeCrop);
    finishAnimations();
    enter(kVXModeMain);
    ASSERT_EQ(state->currentMode(), kVXModeTransit);
    host.reset();
    finishAnimations();
    EXPECT_EQ(state->currentMode(), kVXModeMain);
}
