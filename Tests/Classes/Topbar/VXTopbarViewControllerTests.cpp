#include "TopbarTestSupport.h"

#include "Application/UserStories/Topbar/VXTopbarTouchBar.h"
#include "Application/UserStories/Topbar/VXTopbarView.h"
#include "Application/Window/VXWindow.h"
#include "Screen.h"
#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "RowName.h"
#include "Service/Services/VXKeyEventService.h"

namespace {

using topbartest::TopbarTest;

// --- Gating at the end of each transit

enum class Push { Off, On, Unchanged };

struct GateRow {
    const char* name;
    unsigned mode;
    bool openEnabled;
    bool shareEnabled;
    bool zoomPerAvailability; // else the whole zoom group is disabled
    bool compareEnabled;
    Push compare;
    bool quickEnabled;
    Push quick;
    bool panelTogglesShown;
};

const GateRow kGateRows[] = {
    { "brush", kVXModeBrush, true, true, true, false, Push::Off, true, Push::Off, true },
    { "mainEditing", kVXModeMain, true, true, true, true, Push::Off, true, Push::Off, true },
    { "cloneAndStamp", kVXModeCloneAndStamp, true, false, true, false, Push::Off, true, Push::Off, false },
    { "transform", kVXModeTransform, true, false, true, false, Push::Off, false, Push::Off, false },
    { "erase", kVXModeErase, true, false, true, false, Push::Off, true, Push::Off, false },
    { "denoise", kVXModeDenoise, true, false, true, true, Push::On, true, Push::Off, false },
    { "crop", kVXModeCrop, true, false, false, false, Push::Off, false, Push::Off, false },
    { "gradient", kVXModeGradient, true, false, false, false, Push::Off, true, Push::Off, true },
    { "radialGradient", kVXModeRadialGradient, true, false, false, false, Push::Off, true, Push::Off, true },
    { "onboarding", kVXModeOnboarding, false, false, false, false, Push::Off, false, Push::Off, false },
    { "welcomeScreen", kVXModeWelcomeScreen, true, false, false, false, Push::Off, false, Push::Off, false },
    { "vignetteCentre", kVXModeVignetteCenter, true, false, true, true, Push::Unchanged, true, Push::Unchanged, true },
};

class TopbarGatingTest : public TopbarTest, public ::testing::WithParamInterface<GateRow> { };

TEST_P(TopbarGatingTest, ButtonsFollowTheModeEntered)
{
    const GateRow& row = GetParam();
    giveDocumentAProcessor();
    makeTopbar();
    auto& state = *document->state;
    state.setZoomInAvailable(true);
    state.setZoomOutAvailable(true);
    state.setFitToScreen(false);
    transitTo(row.mode == kVXModeMain ? kVXModeWelcomeScreen : kVXModeMain);
    // Both compare buttons on before the transit, so "unchanged" and "off" differ.
    topbar->toggleCompareButton()->setPushed(true);
    topbar->quickCompareButton()->setPushed(true);

    transitTo(row.mode);

    EXPECT_EQ(topbar->lastOptionSegmentMode(), row.mode);
    EXPECT_EQ(topbar->openButton()->isEnabled(), row.openEnabled);
    EXPECT_EQ(topbar->batchButton()->isEnabled(), row.openEnabled) << "Batch is enabled with Open";
    EXPECT_EQ(topbar->shareButton()->isEnabled(), row.shareEnabled);
    EXPECT_EQ(topbar->zoomInButton()->isEnabled(), row.zoomPerAvailability);
    EXPECT_EQ(topbar->zoomOutButton()->isEnabled(), row.zoomPerAvailability);
    EXPECT_EQ(topbar->fitButton()->isEnabled(), row.zoomPerAvailability);
    EXPECT_EQ(topbar->originalSizeButton()->isEnabled(), row.zoomPerAvailability);
    EXPECT_EQ(topbar->toggleCompareButton()->isEnabled(), row.compareEnabled);
    EXPECT_EQ(topbar->toggleCompareButton()->isPushed(), row.compare != Push::Off);
    EXPECT_EQ(topbar->quickCompareButton()->isEnabled(), row.quickEnabled);
    EXPECT_EQ(topbar->quickCompareButton()->isPushed(), row.quick != Push::Off);
    EXPECT_EQ(topbar->presetsVisibleButton()->isHidden(), !row.panelTogglesShown);
    EXPECT_EQ(topbar->adjustersVisibleButton()->isHidden(), !row.panelTogglesShown);
}

INSTANTIATE_TEST_SUITE_P(Modes, TopbarGatingTest, ::testing::ValuesIn(kGateRows),
                         [](const ::testing::TestParamInfo<GateRow>& info) {
                             return solvane_test::rowName(info.param.name);
                         });

// --- Zoom state followed from the app state

TEST_F(TopbarTest, ZoomButtonsFollowTheCanvasStateExceptWhereTheModeLocksThem)
{
    giveDocumentAProcessor();
    makeTopbar();
    auto& state = *document->state;
    transitTo(kVXModeMain);

    state.setZoomInAvailable(true);
    state.setZoomOutAvailable(true);
    EXPECT_TRUE(topbar->zoomInButton()->isEnabled());
    EXPECT_TRUE(topbar->zoomOutButton()->isEnabled());
    state.setZoomInAvailable(false);
    EXPECT_FALSE(topbar->zoomInButton()->isEnabled());

    // Exactly one of fit and 100 % shows: fit while the image is not fitted.
    state.setFitToScreen(false);
    EXPECT_FALSE(topbar->fitButton()->isHidden());
    EXPECT_TRUE(topbar->originalSizeButton()->isHidden());
    state.setFitToScreen(true);
    EXPECT_TRUE(topbar->fitButton()->isHidden());
    EXPECT_FALSE(topbar->originalSizeButton()->isHidden());

    // Crop: a change of zoom-out availability leaves zoom out disabled.
    transitTo(kVXModeCrop);
    state.setZoomOutAvailable(false);
    state.setZoomOutAvailable(true);
    EXPECT_FALSE(topbar->zoomOutButton()->isEnabled());

    // Gradient: zoom in comes back with its availability, zoom out stays as the transit left it.
    transitTo(kVXModeMain);
    transitTo(kVXModeGradient);
    state.setZoomInAvailable(true);
    state.setZoomOutAvailable(false);
    state.setZoomOutAvailable(true);
    EXPECT_TRUE(topbar->zoomInButton()->isEnabled());
    EXPECT_FALSE(topbar->zoomOutButton()->isEnabled());
}

TEST_F(TopbarTest, ZoomButtonsHandTheirTypeToTheAppState)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeMain);
    std::vector<std::int64_t> types;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXPreviewDidSelectedZoomNotification, document->state,
        [&](const base::Notification& note) { types.push_back(note.userInfo[kVXZoomTypeKey].asInt(-1)); });
    document->state->setZoomInAvailable(true);
    document->state->setZoomOutAvailable(true);
    topbar->zoomInButton()->performClick();
    topbar->zoomOutButton()->performClick();
    topbar->originalSizeButton()->performClick();
    topbar->fitButton()->performClick();
    EXPECT_EQ(types, (std::vector<std::int64_t> { 0, 1, 2, 3 }));
}

// --- Compare

TEST_F(TopbarTest, HoldingTheQuickCompareKeyShowsTheOriginalUntilReleased)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeMain);
    topbar->toggleCompareButton()->performClick();
    ASSERT_TRUE(topbar->toggleCompareButton()->isPushed());
    ASSERT_TRUE(document->state->compareEnabled());

    post(VXKeyBackslashDidPressNotification);
    post(VXKeyBackslashDidPressNotification); // key repeat
    EXPECT_TRUE(topbar->quickCompareButton()->isPushed());
    EXPECT_FALSE(topbar->toggleCompareButton()->isPushed());
    EXPECT_TRUE(document->state->quickCompareEnabled());
    EXPECT_FALSE(document->state->compareEnabled());

    post(VXKeyBackslashKeyUpNotification);
    EXPECT_FALSE(topbar->quickCompareButton()->isPushed());
    EXPECT_TRUE(topbar->toggleCompareButton()->isPushed());
    EXPECT_FALSE(document->state->quickCompareEnabled());
    EXPECT_TRUE(document->state->compareEnabled());
}

TEST_F(TopbarTest, CompareFromBrushModeGoesToMainEditingAndBackWhenTurnedOff)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeBrush);

    post(VXKeySemicolonDidPressNotification);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(document->state->currentMode(), kVXModeMain);
    EXPECT_TRUE(document->state->compareEnabled());
    EXPECT_EQ(topbar->lastOptionSegmentMode(), kVXModeBrush);

    post(VXKeySemicolonDidPressNotification);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(document->state->currentMode(), kVXModeBrush);
    EXPECT_FALSE(document->state->compareEnabled());
}

TEST_F(TopbarTest, CompareNotificationOnlyMirrorsTheFlag)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeBrush);
    document->state->compareWithType(0, true);
    EXPECT_TRUE(topbar->toggleCompareButton()->isPushed());
    EXPECT_EQ(document->state->currentMode(), kVXModeBrush) << "the mirror starts no transit";
}

// --- Panel toggles

TEST_F(TopbarTest, TabHidesBothPanelsAndBringsBackThoseThatWereShown)
{
    giveDocumentAProcessor();
    makeTopbar(); // both panels hidden when the window is made
    transitTo(kVXModeMain);
    auto& state = *document->state;
    ASSERT_FALSE(state.presetsVisible());
    ASSERT_FALSE(state.adjustersVisible());

    post(kVXKeyTABDidClickNotification);
    EXPECT_TRUE(state.presetsVisible()) << "the first Tab with both hidden shows both";
    EXPECT_TRUE(state.adjustersVisible());
    EXPECT_FALSE(topbar->histoButton()->isHidden());

    topbar->presetsVisibleButton()->performClick();
    ASSERT_FALSE(state.presetsVisible());
    post(kVXKeyTABDidClickNotification);
    EXPECT_FALSE(state.adjustersVisible());
    EXPECT_TRUE(topbar->histoButton()->isHidden()) << "histogram and layers toggles go with the filters panel";
    EXPECT_TRUE(topbar->layerButton()->isHidden());
    post(kVXKeyTABDidClickNotification);
    EXPECT_FALSE(state.presetsVisible());
    EXPECT_TRUE(state.adjustersVisible());
}

TEST_F(TopbarTest, PanelToggleActsOnlyInModesWherePanelsCanChange)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeMain);
    transitTo(kVXModeCloneAndStamp);
    topbar->presetsVisibleButton()->performClick();
    EXPECT_FALSE(topbar->presetsVisibleButton()->isPushed()) << "the click is undone";
    EXPECT_FALSE(document->state->presetsVisible());

    transitTo(kVXModeMain);
    transitTo(kVXModeVignetteCenter);
    topbar->presetsVisibleButton()->performClick();
    EXPECT_TRUE(topbar->presetsVisibleButton()->isPushed());
    EXPECT_TRUE(document->state->presetsVisible());

    // The touch bar's button goes the same way.
    post(kVXTouchBarShowAdjustersNotification, base::Value::Dictionary { { "flag", true } });
    EXPECT_TRUE(document->state->adjustersVisible());
}

TEST_F(TopbarTest, HistogramAndLayersTogglesReachTheAppStateAndFollowIt)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeMain);
    topbar->histoButton()->performClick();
    EXPECT_TRUE(document->state->histogramVisible());
    document->state->setLayersVisible(true);
    EXPECT_TRUE(topbar->layerButton()->isPushed());
    document->state->setHistogramVisible(false);
    EXPECT_FALSE(topbar->histoButton()->isPushed());
}

// --- Undo, redo and history

TEST_F(TopbarTest, UndoAndRedoFollowTheHistoryManagerInUse)
{
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeMain);
    auto history = document->history;
    EXPECT_TRUE(topbar->undoButton()->isEnabled());
    EXPECT_TRUE(topbar->redoButton()->isEnabled());
    EXPECT_TRUE(topbar->historyButton()->isEnabled());

    const int level = history->currentLevelOfHistory();
    topbar->redoButton()->performClick();
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    EXPECT_FALSE(topbar->redoButton()->isEnabled());
    while (history->canUndo())
        topbar->undoButton()->performClick();
    EXPECT_EQ(history->currentLevelOfHistory(), 0);
    EXPECT_FALSE(topbar->undoButton()->isEnabled());
    topbar->undoButton()->performClick(); // disabled: nothing happens
    EXPECT_EQ(history->currentLevelOfHistory(), 0);

    // A tool installs its own history: the buttons follow it, not the document's.
    auto toolHistory = std::make_shared<VXHistoryManager>();
    document->setAlternateHistoryManager(toolHistory);
    EXPECT_FALSE(topbar->undoButton()->isEnabled());
    EXPECT_FALSE(topbar->historyButton()->isEnabled());
    history->redo();
    EXPECT_FALSE(topbar->undoButton()->isEnabled()) << "the document's own history is no longer followed";

    document->setAlternateHistoryManager(nullptr);
    EXPECT_TRUE(topbar->undoButton()->isEnabled());
}

// --- Set-up, file title, plug-in mode

TEST_F(TopbarTest, FileTitleShowsTheImageNameOrNothing)
{
    makeTopbar();
    EXPECT_EQ(topbar->fileNameField()->stringValue(), "");
    EXPECT_TRUE(topbar->fileIconView()->image().isEmpty());

    topbar->setImagePath(std::string("/photos/holiday/beach.jpg"));
    EXPECT_EQ(topbar->fileNameField()->stringValue(), "beach.jpg");
    EXPECT_FALSE(topbar->fileIconView()->image().isEmpty());
}

TEST_F(TopbarTest, DoubleClickOnTheBarSwitchesTheWindowsFitUnlessControlIsHeld)
{
    makeTopbar();
    auto window = std::make_shared<VXWindow>(ui::Rect(100, 100, 700, 400));
    window->setContentView(topbar->contentView());
    window->makeKeyAndOrderFront();
    const ui::Rect start = window->frame();
    auto doubleClick = [&](std::uint64_t flags) {
        auto event = ui::Event::mouse(ui::EventType::LeftMouseDown, { 300, 390 }, window, flags, 2);
        topbar->topbarView()->mouseDown(*event);
        for (int i = 0; i < 20; ++i) {
            clock->advance(0.1);
            base::RunLoop::main().runUntilIdle();
        }
    };

    doubleClick(ui::ModifierFlags::Control);
    EXPECT_EQ(window->frame(), start) << "with Control held the click goes to the background view";
    doubleClick(0);
    EXPECT_EQ(window->frame(), ui::Screen::main().visibleFrame());
    window->close();
}

class TopbarMenuTest : public TopbarTest {
protected:
    // A main menu whose File menu holds Export and Share after item 208.
    std::shared_ptr<ui::Menu> installFileMenu()
    {
        auto main = std::make_shared<ui::Menu>("Main");
        auto fileItem = std::make_shared<ui::MenuItem>("File");
        fileItem->setTag(VXTopbarViewController::kFileMenuTag);
        auto file = std::make_shared<ui::Menu>("File");
        for (std::int64_t tag : { 208, 210, 211 }) {
            auto item = std::make_shared<ui::MenuItem>("item " + std::to_string(tag));
            item->setTag(tag);
            file->addItem(item);
        }
        fileItem->setSubmenu(file);
        main->addItem(fileItem);
        ui::Menu::setMainMenu(main);
        return file;
    }
};

TEST_F(TopbarMenuTest, StandaloneKeepsExportAndShareWhileEditing)
{
    auto file = installFileMenu();
    giveDocumentAProcessor();
    makeTopbar();
    transitTo(kVXModeMain);
    EXPECT_TRUE(file->itemWithTag(210));
    EXPECT_TRUE(file->itemWithTag(211));
    EXPECT_TRUE(topbar->openPanelContainer()->superview());
    transitTo(kVXModeWelcomeScreen);
    EXPECT_FALSE(file->itemWithTag(210));
    EXPECT_FALSE(file->itemWithTag(211));
    EXPECT_TRUE(file->itemWithTag(208));
}

TEST_F(TopbarMenuTest, PluginModeHasNoOpenOrBatchAndNoExportOrShareItems)
{
    setPluginMode(true);
    auto file = installFileMenu();
    giveDocumentAProcessor();
    makeTopbar();
    EXPECT_FALSE(topbar->openPanelContainer()->superview());
    transitTo(kVXModeMain);
    EXPECT_FALSE(file->itemWithTag(210));
    EXPECT_FALSE(file->itemWithTag(211));
}

} // namespace
