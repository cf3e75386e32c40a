#include "Service/Services/VXAppStateService.h"

#include "AppStateTestSandbox.h"

#include "Common/VXAppStateHelper.h"

#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Service/Services/VXActionMonitor.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "VXImageLayer.h"
#include "VXKavoProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using base::Value;

namespace {

const std::string kTag = "[VXAppStateServiceTests.cpp test]:1";

// The transit's announcements in order, with the step each is.
const std::vector<std::string>& transitNames()
{
    static const std::vector<std::string> names = {
        kVXTransitStartNotification,     kVXTransitChangeCheckNotification, kVXTransitPreEscapeNotification,
        kVXTransitPostEscapeNotification, kVXTransitPreEnterNotification,   kVXTransitPostEnterNotification,
        kVXTransitEndNotification,       kVXForceShowSubbar,
    };
    return names;
}

std::string shortName(const std::string& name)
{
    static const std::map<std::string, std::string> names = {
        { kVXTransitStartNotification, "Start" },         { kVXTransitChangeCheckNotification, "ChangeCheck" },
        { kVXTransitPreEscapeNotification, "PreEscape" }, { kVXTransitPostEscapeNotification, "PostEscape" },
        { kVXTransitPreEnterNotification, "PreEnter" },   { kVXTransitPostEnterNotification, "PostEnter" },
        { kVXTransitEndNotification, "End" },             { kVXForceShowSubbar, "ForceShowSubbar" },
    };
    auto it = names.find(name);
    return it == names.end() ? name : it->second;
}

// "Start 2/500/7" (from/current/to in userInfo) or "ChangeCheck apply=1"; then the app
// state's own current mode while the announcement was delivered, "@500".
std::string describe(const base::Notification& n, unsigned modeAtPost)
{
    std::string text = shortName(n.name);
    const Value& info = n.userInfo;
    if (n.name == kVXTransitChangeCheckNotification) {
        text += " apply=" + std::to_string(info[kVXApplyMode].asBool());
        if (info.count() != 1)
            text += " (extra keys)";
    } else {
        text += " " + std::to_string(info[kVXFromMode].asInt()) + "/" + std::to_string(info[kVXCurrentMode].asInt()) + "/"
            + std::to_string(info[kVXToMode].asInt());
    }
    return text + " @" + std::to_string(modeAtPost);
}

std::vector<std::string> fullTransit(unsigned from, unsigned to, bool apply = false)
{
    auto modes = [&](const char* name, unsigned current) {
        return std::string(name) + " " + std::to_string(from) + "/" + std::to_string(current) + "/" + std::to_string(to)
            + " @" + std::to_string(current);
    };
    return { modes("Start", 500),      "ChangeCheck apply=" + std::to_string(apply) + " @500",
             modes("PreEscape", 500),  modes("PostEscape", 500),
             modes("PreEnter", 500),   modes("PostEnter", 500),
             modes("End", to) };
}

// Records the transit announcements of one app state.
class TransitRecorder {
public:
    explicit TransitRecorder(const std::shared_ptr<VXAppStateService>& state) : m_state(state)
    {
        for (const auto& name : transitNames()) {
            base::NotificationCenter::defaultCenter().addObserver(this, name, state, [this](const base::Notification& n) {
                log.push_back(describe(n, m_state->currentMode()));
                if (onAnnouncement)
                    onAnnouncement(n);
            });
        }
    }
    ~TransitRecorder() { base::NotificationCenter::defaultCenter().removeObserver(this); }

    std::vector<std::string> log;
    std::function<void(const base::Notification&)> onAnnouncement;

private:
    std::shared_ptr<VXAppStateService> m_state;
};

// Counts every notification of one name about an object.
class Counter {
public:
    Counter(const std::string& name, const base::ObjectPtr& object)
    {
        base::NotificationCenter::defaultCenter().addObserver(this, name, object, [this](const base::Notification& n) {
            ++count;
            last = n.userInfo;
        });
    }
    ~Counter() { base::NotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
    Value last;
};

class VXAppStateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Log::setSink([this](base::LogLevel, const std::string& line) { logLines.push_back(line); });
        state = std::make_shared<VXAppStateService>();
    }
    void TearDown() override { base::Log::setSink({}); }

    // A complete transit with no observer holding it.
    void go(unsigned mode)
    {
        state->transitStart(mode);
        state->transitRelease(kTag);
        ASSERT_EQ(state->currentMode(), mode);
    }

    AppStateTestSandbox sandbox;
    std::vector<std::string> logLines;
    std::shared_ptr<VXAppStateService> state;
};

// --- The transit, row by row: holds taken while handling the announcement of a step.

struct TransitRow {
    unsigned from;
    unsigned to;
    std::vector<unsigned> holdSteps; // 0 start, 1 change check, ... 5 post-enter; repeats are extra holders
};

class TransitTableTest : public VXAppStateServiceTest, public ::testing::WithParamInterface<TransitRow> { };

TEST_P(TransitTableTest, AnnouncesEveryStepInOrderAndWaitsForEachHold)
{
    const TransitRow& row = GetParam();
    if (row.from != kVXModeNone)
        go(row.from);

    TransitRecorder recorder(state);
    std::map<unsigned, int> pending; // step → holds taken and not yet released
    recorder.onAnnouncement = [&](const base::Notification& n) {
        auto step = static_cast<unsigned>(std::find(transitNames().begin(), transitNames().end(), n.name) - transitNames().begin());
        for (unsigned held : row.holdSteps) {
            if (held == step) {
                state->transitRetain(kTag);
                ++pending[step];
            }
        }
    };

    state->transitStart(row.to);
    state->transitRelease(kTag);

    for (auto& [step, holds] : pending) {
        SCOPED_TRACE("held at step " + std::to_string(step));
        while (holds > 0) {
            // Stuck right after this step's announcement, whatever else is held.
            ASSERT_EQ(recorder.log.size(), step + 1);
            EXPECT_EQ(state->currentMode(), kVXModeTransit);
            EXPECT_EQ(state->transitStep(), step);
            EXPECT_EQ(state->transitCount(), holds);
            --holds;
            state->transitRelease(kTag);
        }
    }

    EXPECT_EQ(recorder.log, fullTransit(row.from, row.to));
    EXPECT_EQ(state->currentMode(), row.to);
    EXPECT_EQ(state->fromMode(), row.from);
    EXPECT_EQ(state->toMode(), row.to);
    EXPECT_EQ(state->transitStep(), 0u);
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_TRUE(state->allNotificationSended());
    EXPECT_TRUE(logLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, TransitTableTest,
                         ::testing::Values(TransitRow{ kVXModeNone, kVXModeMain, {} },
                                           TransitRow{ kVXModeNone, kVXModeWelcomeScreen, { 3 } },
                                           TransitRow{ kVXModeWelcomeScreen, kVXModeMain, { 3 } },
                                           TransitRow{ kVXModeMain, kVXModeCrop, { 2, 4 } },
                                           TransitRow{ kVXModeMain, kVXModeErase, { 2, 2, 4 } },
                                           TransitRow{ kVXModeBrush, kVXModeGradient, { 0, 1 } },
                                           TransitRow{ kVXModeErase, kVXModeMain, { 0, 1, 2, 3, 4, 5 } },
                                           TransitRow{ kVXModeMain, kVXModeVignetteCenter, { 1, 1, 5 } }),
                         [](const ::testing::TestParamInfo<TransitRow>& info) {
                             std::string name = "From" + std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
                             for (unsigned step : info.param.holdSteps)
                                 name += "Hold" + std::to_string(step);
                             return name;
                         });

TEST_F(VXAppStateServiceTest, AnObserverOfTheEndMayStartTheNextTransit)
{
    go(kVXModeMain);
    TransitRecorder recorder(state);
    bool started = false;
    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitEndNotification && !started) {
            started = true;
            state->transitStart(kVXModeCrop);
            state->transitRelease(kTag);
        }
    };
    state->transitStart(kVXModeBrush);
    state->transitRelease(kTag);
    auto expected = fullTransit(kVXModeMain, kVXModeBrush);
    auto nested = fullTransit(kVXModeBrush, kVXModeCrop);
    expected.insert(expected.end(), nested.begin(), nested.end());
    EXPECT_EQ(recorder.log, expected);
    EXPECT_EQ(state->currentMode(), kVXModeCrop);
    EXPECT_EQ(state->transitStep(), 0u); // reset by the outer end after the nested transit
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_FALSE(state->clippedPixelsModeAvailable());
}

TEST_F(VXAppStateServiceTest, StartsForTheCurrentModeOrDuringATransitAreIgnored)
{
    go(kVXModeMain);
    TransitRecorder recorder(state);
    state->transitStart(kVXModeMain);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(state->transitCount(), 0);

    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitPreEnterNotification)
            state->transitRetain(kTag);
    };
    state->transitStart(kVXModeCrop);
    state->transitRelease(kTag);
    ASSERT_EQ(state->transitStep(), 4u);
    ASSERT_EQ(state->transitCount(), 1);

    state->transitStart(kVXModeErase);
    EXPECT_EQ(recorder.log.size(), 5u);
    EXPECT_EQ(state->toMode(), kVXModeCrop);
    EXPECT_EQ(state->transitCount(), 1) << "an ignored start takes no hold";

    // The ignored starter's release counts against the running transit.
    state->transitRelease(kTag);
    EXPECT_EQ(state->currentMode(), kVXModeCrop);
    EXPECT_EQ(recorder.log, fullTransit(kVXModeMain, kVXModeCrop));
}

TEST_F(VXAppStateServiceTest, CancelAtTheChangeCheckReturnsToTheSourceMode)
{
    go(kVXModeMain);
    go(kVXModeErase);
    TransitRecorder recorder(state);
    std::function<void()> releaseChangeCheck;
    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitChangeCheckNotification)
            state->transitRetain(kTag);
    };

    state->transitStart(kVXModeMain);
    state->transitRelease(kTag);
    ASSERT_EQ(state->transitStep(), 1u);
    state->transitCancel();
    state->transitRelease(kTag);

    EXPECT_EQ(recorder.log, (std::vector<std::string>{ "Start 5/500/2 @500", "ChangeCheck apply=0 @500",
                                                        "ForceShowSubbar 5/5/5 @5" }));
    EXPECT_EQ(state->currentMode(), kVXModeErase);
    EXPECT_EQ(state->toMode(), kVXModeErase);
    EXPECT_EQ(state->transitStep(), 0u);

    // The next transit runs normally.
    recorder.log.clear();
    recorder.onAnnouncement = nullptr;
    go(kVXModeMain);
    EXPECT_EQ(recorder.log, fullTransit(kVXModeErase, kVXModeMain));
}

TEST_F(VXAppStateServiceTest, UnbalancedReleasesNeverLeaveLaterTransitsStuck)
{
    // Outside a transit: ignored.
    state->transitRelease(kTag);
    state->transitRelease(kTag);
    EXPECT_EQ(state->transitCount(), 0);
    go(kVXModeMain);

    // Inside a transit: an observer releases a hold it never took, twice.
    TransitRecorder recorder(state);
    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitPreEscapeNotification) {
            state->transitRelease(kTag);
            state->transitRelease(kTag);
        }
    };
    go(kVXModeCrop);
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_EQ(recorder.log, fullTransit(kVXModeMain, kVXModeCrop));
    ASSERT_EQ(logLines.size(), 2u);
    EXPECT_NE(logLines[0].find("transitCount < 0"), std::string::npos);

    // A later transit still waits for a real hold and goes on at its release.
    recorder.log.clear();
    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitPostEscapeNotification)
            state->transitRetain(kTag);
    };
    state->transitStart(kVXModeMain);
    state->transitRelease(kTag);
    EXPECT_EQ(state->transitStep(), 3u);
    EXPECT_EQ(state->currentMode(), kVXModeTransit);
    state->transitRelease(kTag);
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_EQ(recorder.log, fullTransit(kVXModeCrop, kVXModeMain));
}

TEST_F(VXAppStateServiceTest, ChangeCheckAsksWhenChangesAreUnapplied)
{
    struct Case {
        VXAppStateService::ChangeCheckAnswer answer;
        bool expectedApply;
    };
    for (Case c : { Case{ VXAppStateService::ChangeCheckAnswer::Apply, true },
                    Case{ VXAppStateService::ChangeCheckAnswer::DontApply, false },
                    Case{ VXAppStateService::ChangeCheckAnswer::Dismissed, false } }) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto tool = std::make_shared<VXAppStateService>();
        int asked = 0;
        VXAppStateService::ChangeCheckReply reply;
        tool->setChangeCheckAlert([&](VXAppStateService&, VXAppStateService::ChangeCheckReply r) {
            ++asked;
            reply = std::move(r);
        });
        tool->transitStart(kVXModeMain);
        tool->transitRelease(kTag);
        EXPECT_EQ(asked, 0) << "no question without unapplied changes";
        tool->transitStart(kVXModeCrop);
        tool->transitRelease(kTag);
        tool->setNeedAlert(true);

        TransitRecorder recorder(tool);
        bool applyingDuringSteps = false;
        recorder.onAnnouncement = [&](const base::Notification& n) {
            if (n.name == kVXTransitPreEnterNotification)
                applyingDuringSteps = tool->isApplyingModeChanges();
        };
        tool->transitStart(kVXModeMain);
        tool->transitRelease(kTag);
        // Waiting for the answer: nothing after the start, and a stray release does not step.
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(tool->needAlert());
        EXPECT_EQ(recorder.log.size(), 1u);
        tool->transitRelease(kTag);
        EXPECT_EQ(recorder.log.size(), 1u);

        reply(c.answer);
        reply(VXAppStateService::ChangeCheckAnswer::Apply); // a second reply is ignored
        EXPECT_EQ(recorder.log, fullTransit(kVXModeCrop, kVXModeMain, c.expectedApply));
        EXPECT_EQ(applyingDuringSteps, c.expectedApply);
        EXPECT_FALSE(tool->isApplyingModeChanges());
    }
}

TEST_F(VXAppStateServiceTest, ChangeCheckAlertAsksApplyOrCancel)
{
    struct Case {
        int buttonIndex;
        bool expectedApply;
    };
    for (Case c : { Case{ 0, true }, Case{ 1, false }, Case{ 5, false } }) {
        SCOPED_TRACE(c.buttonIndex);
        auto tool = std::make_shared<VXAppStateService>();
        std::vector<std::string> seen;
        ui::Alert::setTestResponder([&](const ui::Alert& alert) {
            seen.push_back(alert.messageText());
            for (const auto& button : alert.buttons())
                seen.push_back(button->title());
            return c.buttonIndex;
        });
        tool->transitStart(kVXModeMain);
        tool->transitRelease(kTag);
        tool->transitStart(kVXModeErase);
        tool->transitRelease(kTag);
        tool->setNeedAlert(true);
        TransitRecorder recorder(tool);
        tool->transitStart(kVXModeMain);
        tool->transitRelease(kTag);
        ui::Alert::setTestResponder(nullptr);

        EXPECT_EQ(seen, (std::vector<std::string>{ "You have unapplied changes. Do you want to apply them?", "Apply",
                                                   "Cancel" }));
        EXPECT_EQ(recorder.log, fullTransit(kVXModeErase, kVXModeMain, c.expectedApply));
    }
}

TEST_F(VXAppStateServiceTest, ToolApplyReturnsToBrushOnlyWhenEnteredFromBrush)
{
    struct Case {
        unsigned start;
        bool apply;
        unsigned expectedReturn;
    };
    for (Case c : { Case{ kVXModeBrush, true, kVXModeBrush }, Case{ kVXModeMain, false, kVXModeMain },
                    Case{ kVXModeGradient, true, kVXModeMain } }) {
        SCOPED_TRACE(c.start);
        auto tool = std::make_shared<VXAppStateService>();
        tool->setChangeCheckAlert([](VXAppStateService&, VXAppStateService::ChangeCheckReply) {
            ADD_FAILURE() << "Apply and Cancel decide without asking";
        });
        tool->transitStart(c.start);
        tool->transitRelease(kTag);
        tool->transitStart(kVXModeCrop);
        tool->transitRelease(kTag);
        tool->setNeedAlert(true);

        TransitRecorder recorder(tool);
        tool->onSubbarApplyOrCancel(c.apply);
        EXPECT_EQ(tool->currentMode(), c.expectedReturn);
        EXPECT_EQ(recorder.log, fullTransit(kVXModeCrop, c.expectedReturn, c.apply));
        EXPECT_FALSE(tool->needAlert());
    }
}

// A second click on Apply or Cancel while the option bar fades out (the change it started
// is held) releases nothing: the change waits for the fade-out and ends where the first
// click sent it.
TEST_F(VXAppStateServiceTest, ApplyOrCancelWhileTheChangeRunsReleasesNothing)
{
    go(kVXModeMain);
    go(kVXModeCrop);
    TransitRecorder recorder(state);
    int holds = 0;
    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitChangeCheckNotification) {
            state->transitRetain(kTag); // the bar's fade-out
            ++holds;
        }
    };
    state->onSubbarApplyOrCancel(true);
    ASSERT_EQ(state->currentMode(), kVXModeTransit);
    ASSERT_EQ(holds, 1);
    state->onSubbarApplyOrCancel(true);
    state->onSubbarApplyOrCancel(false);
    EXPECT_EQ(state->currentMode(), kVXModeTransit);
    EXPECT_EQ(state->transitCount(), 1);
    state->transitRelease(kTag);
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_EQ(recorder.log, fullTransit(kVXModeCrop, kVXModeMain, true));
}

TEST_F(VXAppStateServiceTest, ToolModesHidePanelsAndReturningRestoresThem)
{
    go(kVXModeMain);
    state->setPresetsVisible(false);
    ASSERT_TRUE(state->adjustersVisible());
    Counter adjusters(kVXTopbarAdjustersVisibleChangeStateNotification, state);
    Counter presets(kVXTopbarPresetsVisibleChangeStateNotification, state);

    go(kVXModeCrop);
    EXPECT_FALSE(state->adjustersVisible());
    EXPECT_FALSE(state->presetsVisible());
    EXPECT_EQ(adjusters.count, 1);
    EXPECT_EQ(adjusters.last[kVXStatusKey], Value(false));
    EXPECT_EQ(presets.count, 0);

    go(kVXModeMain);
    EXPECT_TRUE(state->adjustersVisible());
    EXPECT_FALSE(state->presetsVisible());
    EXPECT_EQ(adjusters.count, 2);
}

TEST_F(VXAppStateServiceTest, ClippingDisplayIsOffInToolsAndComesBack)
{
    go(kVXModeMain);
    ASSERT_TRUE(state->clippedPixelsModeAvailable());
    state->setHotPixelsShown(true);
    Counter clipping(kVXClippedPixelsModeDidChangeNotification, state);

    go(kVXModeCrop);
    EXPECT_FALSE(state->clippedPixelsModeAvailable());
    EXPECT_FALSE(state->isClippedPixelsShown());
    EXPECT_EQ(clipping.count, 1);
    EXPECT_EQ(clipping.last, Value(Value::Dictionary{ { kVXHotPixelsShownKey, false } }));
    state->setColdPixelsShown(true);
    EXPECT_FALSE(state->coldPixelsShown()) << "unavailable display stores false";

    go(kVXModeMain);
    EXPECT_TRUE(state->hotPixelsShown());
    EXPECT_FALSE(state->coldPixelsShown());
}

TEST_F(VXAppStateServiceTest, LeavingOnboardingWithALevelTurnsCompareOn)
{
    go(kVXModeOnboarding);
    Counter compare(kVXTopbarCompareNotification, state);
    Counter groups(VXPresetsShowGroupsPopoverNotification, state);
    go(kVXModeWelcomeScreen);
    go(kVXModeOnboarding);
    EXPECT_EQ(groups.count, 0) << "level 0 does nothing";

    state->setUserLevel(2);
    go(kVXModeMain);
    EXPECT_TRUE(state->compareEnabled());
    EXPECT_EQ(compare.last[kVXCompareFlagKey], Value(true));
    EXPECT_EQ(groups.count, 1);
    EXPECT_EQ(state->userLevel(), 0u);
}

TEST_F(VXAppStateServiceTest, ModeQueriesCompareWithModeArray)
{
    const auto panelModes = modeArray({ 2, 1, 9, 10 });
    go(kVXModeGradient);
    EXPECT_TRUE(state->isCurrentMode(panelModes));
    EXPECT_FALSE(state->isToMode(modeArray({ 7 })));

    TransitRecorder recorder(state);
    bool inTransit = true;
    recorder.onAnnouncement = [&](const base::Notification& n) {
        if (n.name == kVXTransitPreEnterNotification)
            inTransit = state->isCurrentMode(panelModes) || !state->isFromMode(panelModes) || !state->isToMode(modeArray({ 7 }));
    };
    go(kVXModeCrop);
    EXPECT_FALSE(inTransit);
}

// --- The vignette centre mode ends on a layer change of its own document only.

TEST_F(VXAppStateServiceTest, VignetteCentreEndsOnlyOnItsOwnDocumentsLayerChange)
{
    auto ownProcessor = VXKavoProcessor::create();
    auto otherProcessor = VXKavoProcessor::create();
    state->setImageProcessor(ownProcessor);
    auto ownLayer = ownProcessor->createLayer();
    auto otherLayer = otherProcessor->createLayer();
    ASSERT_TRUE(ownLayer && otherLayer);
    base::RunLoop::main().runUntilIdle();

    go(kVXModeBrush);
    state->plugActionMonitor();
    go(kVXModeVignetteCenter);

    otherLayer->addLayer(VXImageLayer::createFilter("other", "Other"));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), kVXModeVignetteCenter) << "another window's layers do not concern this one";

    ownLayer->addLayer(VXImageLayer::createFilter("own", "Own"));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), kVXModeBrush) << "back to the mode the vignette centre came from";

    // Opening the effects popover ends it as well; once closed the monitor does nothing.
    go(kVXModeMain);
    go(kVXModeVignetteCenter);
    state->setEffectControllerVisible(true);
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    state->closeActionMonitor();
    go(kVXModeVignetteCenter);
    state->setEffectControllerVisible(true);
    EXPECT_EQ(state->currentMode(), kVXModeVignetteCenter);
}

// --- Requests that only announce.

TEST_F(VXAppStateServiceTest, ViewRequestsAnnounceWithTheirValues)
{
    Counter zoom(kVXPreviewDidSelectedZoomNotification, state);
    state->zoomWithType(3, true);
    EXPECT_EQ(zoom.last, Value(Value::Dictionary{ { "type", 3 }, { "animated", true } }));

    Counter quick(kVXTopbarQuickCompareNotification, state);
    state->compareWithType(1, true);
    state->compareWithType(7, true);
    EXPECT_TRUE(state->quickCompareEnabled());
    EXPECT_FALSE(state->compareEnabled());
    EXPECT_EQ(quick.count, 1);

    Counter fullScreen(kVXImageFullScreenDidChangeNotification, state);
    state->setImageFullScreen(true);
    state->setImageFullScreen(true);
    EXPECT_EQ(fullScreen.count, 1);

    Counter toolbar(kVXToolbarUpdateNotification, state);
    state->setHistogramVisible(state->histogramVisible());
    EXPECT_EQ(toolbar.count, 1) << "posted even when unchanged";

    Counter working(kVXWorkingProcessorDidChange, state);
    auto processor = VXKavoProcessor::create();
    state->setWorkingProcessor(processor);
    state->setWorkingProcessor(processor);
    EXPECT_EQ(working.count, 1);

    Counter mask(kVXMaskChangeModeNotification, state);
    state->gradientToolSubtractModeButtonClicked(nullptr);
    EXPECT_EQ(mask.last, Value(Value::Dictionary{ { "Mode", 1 } }));
}

TEST_F(VXAppStateServiceTest, UserLevelStoresPanelChoices)
{
    state->setUserLevel(1);
    state->adjustPanelsForUserLevels();
    auto helper = state->panelsStateManager();
    EXPECT_TRUE(helper->presetVisibilityValue());
    EXPECT_FALSE(helper->adjusterVisibilityValue());
    EXPECT_FALSE(state->histogramVisible());
    EXPECT_FALSE(state->layersVisible());
    EXPECT_FALSE(state->savedAdjustersVisibility());
    EXPECT_TRUE(state->adjustersVisible()) << "the live value waits for the next transit";

    go(kVXModeMain);
    EXPECT_FALSE(state->adjustersVisible());
}

} // namespace
