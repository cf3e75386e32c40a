// The document window: key routing, key up, cursor rectangles, pressure, image full screen,
// tabs, and the frame kept in the user defaults.

#include "../Keys/KeyTestSupport.h"

#include "Application/Window/VXWindowParamsSyncer.h"
#include "Modal/MenuItem.h"
#include "Screen.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using namespace keytest;

namespace {

constexpr uint64_t Shift = 0x20000;
constexpr uint64_t Cmd = 0x100000;

// Takes every key equivalent offered to it.
class GreedyView : public ui::View {
public:
    using ui::View::View;
    bool performKeyEquivalent(const ui::Event&) override
    {
        ++offers;
        return true;
    }
    int offers = 0;
};

class PressureView : public ui::View {
public:
    using ui::View::View;
    void pressureChangeWithEvent(const ui::Event&) override { ++pressures; }
    int pressures = 0;
};

} // namespace

class VXWindowTest : public KeyTest {
protected:
    void SetUp() override
    {
        KeyTest::SetUp();
        document->state->setCurrentMode(kVXModeMain);
        auto& center = base::NotificationCenter::defaultCenter();
        tokens.push_back(center.addObserver(kVXTransitStartNotification, document->state,
                                            [this](const base::Notification&) { ++transits; }));
        tokens.push_back(center.addObserver(kVXKeyTABDidClickNotification, document->state,
                                            [this](const base::Notification&) { ++tabs; }));
        tokens.push_back(center.addObserver(VXKeyBackslashKeyUpNotification, document->state,
                                            [this](const base::Notification&) { ++backslashUps; }));
    }
    void TearDown() override
    {
        tokens.clear();
        KeyTest::TearDown();
    }

    void keyUp(const std::string& c, uint16_t code, uint64_t flags)
    {
        window->sendEvent(*ui::Event::key(ui::EventType::KeyUp, c, c, code, flags, window));
    }

    std::vector<base::ObservationToken> tokens;
    int transits = 0;
    int tabs = 0;
    int backslashUps = 0;
};

TEST_F(VXWindowTest, ImageFullScreenLetsOnlyItsKeysThrough)
{
    auto& state = *document->state;
    state.setImageFullScreen(true);
    bool info = state.imageInfoAvailable();
    EXPECT_TRUE(press("i", 34, 0));
    EXPECT_NE(state.imageInfoAvailable(), info);
    EXPECT_TRUE(press("=", 24, Cmd));
    EXPECT_TRUE(state.imageFullScreen());

    // Any other key only leaves image full screen.
    EXPECT_TRUE(press("g", 5, 0));
    EXPECT_FALSE(state.imageFullScreen());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(transits, 0);
}

TEST_F(VXWindowTest, ProgressSheetSwallowsKeysAndMenuShortcuts)
{
    int saves = 0;
    auto item = menu->addItem("Save", "save:", "s");
    item->setKeyEquivalentModifierMask(Cmd);
    item->onAction = [&](ui::MenuItem&) { ++saves; };
    VXProgress::beginProgressForWindow(window);
    ASSERT_TRUE(VXProgress::isProgressActive(window));

    bool info = document->state->imageInfoAvailable();
    EXPECT_TRUE(press("i", 34, 0));
    EXPECT_TRUE(press("s", 1, Cmd));
    EXPECT_TRUE(press("\t", 48, 0));
    EXPECT_EQ(document->state->imageInfoAvailable(), info);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(tabs, 0);
    // The dispatcher refuses on its own too (the menu reaches it without the window).
    VXKeyEventService service(document);
    EXPECT_FALSE(service.handlingUnicodeValues(VXMakeUnicodeValues(u'i', 0)));

    // Offered a key equivalent, the window leaves image full screen before the sheet check.
    document->state->setImageFullScreen(true);
    EXPECT_TRUE(window->performKeyEquivalent(*ui::Event::key(ui::EventType::KeyDown, "d", "d", 2, Cmd, window)));
    EXPECT_FALSE(document->state->imageFullScreen());
    EXPECT_TRUE(window->performKeyEquivalent(*ui::Event::key(ui::EventType::KeyDown, "d", "d", 2, Cmd, window)));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(transits, 0);
}

TEST_F(VXWindowTest, TabReachesTheDispatcherBeforeTheViews)
{
    auto greedy = std::make_shared<GreedyView>(ui::Rect(0, 0, 10, 10));
    recorder->addSubview(greedy);
    EXPECT_TRUE(press("\t", 48, 0));
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(greedy->offers, 0);

    // Other keys go to the views first; the dispatcher never sees what they take.
    bool info = document->state->imageInfoAvailable();
    EXPECT_TRUE(press("i", 34, 0));
    EXPECT_EQ(greedy->offers, 1);
    EXPECT_EQ(document->state->imageInfoAvailable(), info);
}

TEST_F(VXWindowTest, BackslashKeyUpEndsTheUneditedImage)
{
    keyUp("\\", 42, 0);
    EXPECT_EQ(backslashUps, 1);
    keyUp("\\", 42, Shift);
    keyUp("\\", 42, Cmd);
    keyUp("a", 0, 0);
    EXPECT_EQ(backslashUps, 1);

    // On a German system "#" shows the unedited image, so its release must end it.
    base::Locale::setLanguageCodeForTesting("de");
    keyUp("#", 42, 0);
    EXPECT_EQ(backslashUps, 2);
}

TEST_F(VXWindowTest, NestedCursorRectSuppressionNeedsAsManyEnables)
{
    window->disableCursorRects();
    window->disableCursorRects();
    window->enableCursorRects();
    EXPECT_FALSE(window->areCursorRectsEnabled());
    window->enableCursorRects();
    EXPECT_TRUE(window->areCursorRectsEnabled());
    window->enableCursorRects();
    EXPECT_EQ(window->disableCursorCounter(), 0);
    window->disableCursorRects();
    EXPECT_FALSE(window->areCursorRectsEnabled());
}

TEST_F(VXWindowTest, PressureEventsAreDroppedWhileIntercepted)
{
    auto view = std::make_shared<PressureView>(ui::Rect(0, 0, 600, 400));
    window->setContentView(view);
    auto pressure = ui::Event::pressureChange({ 50, 50 }, 0.5f, 1, window);
    window->sendEvent(*pressure);
    EXPECT_EQ(view->pressures, 1);
    window->setInterceptPressureEvents(true);
    window->sendEvent(*pressure);
    EXPECT_EQ(view->pressures, 1);
    window->setInterceptPressureEvents(false);
    window->sendEvent(*pressure);
    EXPECT_EQ(view->pressures, 2);
}

TEST_F(VXWindowTest, ImageFullScreenTogglesSystemFullScreen)
{
    auto& state = *document->state;
    state.setImageFullScreen(true);
    window->switchImageFullScreen();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->isToolbarVisible());
    state.setImageFullScreen(false);
    window->switchImageFullScreen();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->frame(), ui::Rect(100, 100, 600, 400));
}

TEST_F(VXWindowTest, ImageFullScreenFromSystemFullScreenOnlyHidesTheToolbar)
{
    auto& state = *document->state;
    window->toggleFullScreen();
    state.setImageFullScreen(true);
    window->switchImageFullScreen();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->isToolbarVisible());
    EXPECT_TRUE(window->cameFromFullScreen());
    EXPECT_EQ(ui::Application::shared()->presentationOptions(), 10u);

    state.setImageFullScreen(false);
    window->switchImageFullScreen();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->isToolbarVisible());
    EXPECT_FALSE(window->cameFromFullScreen());
    EXPECT_EQ(ui::Application::shared()->presentationOptions(), 5u);
}

TEST_F(VXWindowTest, HidingTheToolbarHidesAShownTabBarAndBringsItBack)
{
    window->toggleTabBar(nullptr);
    ASSERT_FALSE(window->tabbedWindows().empty());
    window->toolBarVisibility(false);
    EXPECT_TRUE(window->tabbedWindows().empty());
    EXPECT_TRUE(window->cameFromTabBar());
    window->toolBarVisibility(true);
    EXPECT_FALSE(window->tabbedWindows().empty());
    EXPECT_FALSE(window->cameFromTabBar());
}

TEST_F(VXWindowTest, ClosingLeavesImageFullScreen)
{
    document->state->setImageFullScreen(true);
    window->close();
    EXPECT_FALSE(document->state->imageFullScreen());
}

TEST_F(VXWindowTest, WelcomeScreenRefusesTabsAndAnImageRestoresThem)
{
    auto& defaults = base::UserDefaults::standard();
    auto toggle = ui::MenuItem::create("Show Tab Bar", "toggleTabBar:");
    window->toggleTabBar(toggle.get());
    EXPECT_TRUE(defaults.boolForKey(kVXTabbarStateKey));
    window->toggleTabBar(nullptr);

    document->state->setCurrentMode(kVXModeWelcomeScreen);
    base::NotificationCenter::defaultCenter().post(kVXTransitEndNotification, document->state);
    EXPECT_EQ(window->tabbingMode(), VXWindow::TabbingMode::Disallowed);
    EXPECT_FALSE(window->validateMenuItem(*toggle));

    document->state->setCurrentMode(kVXModeMain);
    base::NotificationCenter::defaultCenter().post(kVXTransitEndNotification, document->state);
    EXPECT_EQ(window->tabbingMode(), VXWindow::TabbingMode::Automatic);
    EXPECT_FALSE(window->tabbedWindows().empty()); // the user had shown it from the menu
    EXPECT_TRUE(window->validateMenuItem(*toggle));
}

// A document window that goes back to the welcome screen leaves its tab group for a window
// of its own and stays out of Merge All Windows; an image opened there lets it be a tab again.
TEST_F(VXWindowTest, WelcomeWindowLeavesItsTabGroupAndRefusesToMerge)
{
    // Switched off once for the whole process by the first window made in plug-in mode.
    ui::Window::setAllowsAutomaticWindowTabbing(true);
    auto welcomeDocument = std::make_shared<keytest::Document>();
    welcomeDocument->state->setCurrentMode(kVXModeMain);
    auto second = std::make_shared<VXWindow>(ui::Rect(150, 150, 600, 400));
    second->setMainModel(welcomeDocument);
    window->toggleTabBar(nullptr); // a shown tab bar takes the next window in as a tab
    second->makeKeyAndOrderFront();
    ASSERT_EQ(second->tabGroup(), window->tabGroup());
    ASSERT_FALSE(window->isVisible());

    auto transitEnds = [&](int32_t mode) {
        welcomeDocument->state->setCurrentMode(mode);
        base::NotificationCenter::defaultCenter().post(kVXTransitEndNotification, welcomeDocument->state);
    };
    transitEnds(kVXModeWelcomeScreen);
    EXPECT_EQ(second->tabbingMode(), VXWindow::TabbingMode::Disallowed);
    EXPECT_EQ(window->tabbingMode(), VXWindow::TabbingMode::Automatic);
    EXPECT_NE(second->tabGroup(), window->tabGroup());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(second->isVisible());

    // Merge All Windows from the other window, through the menu, leaves it alone.
    window->makeKeyAndOrderFront();
    auto merge = ui::MenuItem::create("Merge All Windows", "mergeAllWindows:");
    EXPECT_FALSE(window->validateMenuItem(*merge));
    merge->performAction();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->tabGroup()->count(), 1u);

    transitEnds(kVXModeMain);
    EXPECT_EQ(second->tabbingMode(), VXWindow::TabbingMode::Automatic);
    EXPECT_TRUE(window->validateMenuItem(*merge));
    merge->performAction();
    EXPECT_EQ(second->tabGroup(), window->tabGroup());
    EXPECT_FALSE(second->isVisible());
    second->close();
}

// --- Frame persistence

class VXWindowFrameTest : public KeyTest {
protected:
    std::shared_ptr<VXWindow> makeWindow()
    {
        auto w = std::make_shared<VXWindow>(ui::Rect(0, 0, 200, 100));
        w->setMinSize({ 400, 300 });
        return w;
    }
    static std::string stored(const std::string& key) { return base::UserDefaults::standard().stringForKey(key); }
};

TEST_F(VXWindowFrameTest, FirstLaunchCentresAtOnePointTwoTimesTheMinimumSize)
{
    auto w = makeWindow();
    auto syncer = std::make_shared<VXWindowParamsSyncer>(w);
    ui::Rect screen = ui::Screen::main().visibleFrame();
    EXPECT_EQ(w->frame().size, ui::Size(480, 360));
    EXPECT_NEAR(w->frame().midX(), screen.midX(), 1);
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(kVXFirstLaunchKey));
    EXPECT_EQ(VXRectFromString(stored(kVXCachedWindowSizeKey)), w->frame());
}

TEST_F(VXWindowFrameTest, NextWindowOpensWhereTheLastOneClosed)
{
    auto first = makeWindow();
    auto firstSyncer = std::make_shared<VXWindowParamsSyncer>(first);
    first->makeKeyAndOrderFront();
    first->setFrame({ 120, 80, 700, 500 });
    first->close();
    EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{120, 80}, {700, 500}}");

    auto second = makeWindow();
    auto secondSyncer = std::make_shared<VXWindowParamsSyncer>(second);
    EXPECT_EQ(second->frame(), ui::Rect(120, 80, 700, 500));
}

TEST_F(VXWindowFrameTest, AWindowClosedInFullScreenStoresTheFrameItReturnsTo)
{
    auto w = makeWindow();
    auto syncer = std::make_shared<VXWindowParamsSyncer>(w);
    w->makeKeyAndOrderFront();
    w->setFrame({ 120, 80, 700, 500 });
    w->toggleFullScreen();
    ASSERT_TRUE(w->isFullScreen());
    w->close();
    EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{120, 80}, {700, 500}}");
}

// Windows opened while others show step down and right from the stored frame; a step that
// would leave the visible screen starts again at its top-left corner, or where that is taken
// makes the window a step smaller.
TEST_F(VXWindowFrameTest, WindowsOpenedTogetherCascadeOnTheScreen)
{
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(true, kVXFirstLaunchKey);
    const ui::Rect screen = ui::Screen::main().visibleFrame();
    struct Row {
        std::string name;
        ui::Rect stored;
        std::vector<ui::Rect> opened;
    };
    const std::vector<Row> rows {
        { "fromTheMiddle", { 100, 200, 700, 500 }, { { 100, 200, 700, 500 }, { 122, 178, 700, 500 }, { 144, 156, 700, 500 } } },
        { "fromTheBottomRight",
          { screen.maxX() - 700, screen.minY(), 700, 500 },
          { { screen.maxX() - 700, screen.minY(), 700, 500 }, { screen.minX(), screen.maxY() - 500, 700, 500 } } },
        // No step fits, and the top-left corner is the window's own: each comes a step smaller.
        { "fillingTheScreen",
          screen,
          { screen,
            { screen.minX() + 22, screen.minY(), screen.width() - 22, screen.height() - 22 },
            { screen.minX() + 44, screen.minY(), screen.width() - 44, screen.height() - 44 } } },
        // As wide as the screen: each comes a step narrower, its height kept where it fits.
        { "asWideAsTheScreen",
          { screen.minX(), screen.maxY() - 300, screen.width(), 300 },
          { { screen.minX(), screen.maxY() - 300, screen.width(), 300 },
            { screen.minX() + 22, screen.maxY() - 322, screen.width() - 22, 300 } } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        defaults.setString(VXStringFromRect(row.stored), kVXWindowSizeBeforeCloseKey);
        std::vector<std::shared_ptr<VXWindow>> windows;
        std::vector<std::shared_ptr<VXWindowParamsSyncer>> syncers;
        for (size_t i = 0; i < row.opened.size(); ++i) {
            windows.push_back(makeWindow());
            syncers.push_back(std::make_shared<VXWindowParamsSyncer>(windows.back()));
            windows.back()->orderFront();
            EXPECT_EQ(windows.back()->frame(), row.opened[i]) << "window " << i;
        }
        syncers.clear();
        for (const auto& w : windows)
            w->orderOut();
    }
}

struct RestoreRow {
    const char* name;
    const char* stored;
    ui::Rect frame; // null: placed by default
};

const RestoreRow kRestoreRows[] = {
    { "onScreen", "{{10, 20}, {800, 600}}", { 10, 20, 800, 600 } },
    { "offTheRight", "{{1300, 20}, {800, 600}}", { 640, 20, 800, 600 } },
    { "belowTheScreen", "{{10, -400}, {800, 600}}", { 10, 0, 800, 600 } },
    { "largerThanTheScreen", "{{-50, -50}, {3000, 2000}}", { 0, 0, 1440, 875 } },
    { "notARectangle", "{{10, 20}, {800}}", ui::Rect::null() },
    { "notANumber", "{{nan, 20}, {800, 600}}", ui::Rect::null() },
    { "emptySize", "{{10, 20}, {0, 600}}", ui::Rect::null() },
};

class VXWindowRestoreTest : public VXWindowFrameTest, public ::testing::WithParamInterface<RestoreRow> {
};

TEST_P(VXWindowRestoreTest, StoredFrameIsKeptOnTheScreen)
{
    const RestoreRow& row = GetParam();
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(true, kVXFirstLaunchKey);
    defaults.setString(row.stored, kVXWindowSizeBeforeCloseKey);
    auto w = makeWindow();
    auto syncer = std::make_shared<VXWindowParamsSyncer>(w);
    if (row.frame.isNull())
        EXPECT_EQ(w->frame().size, ui::Size(480, 360));
    else
        EXPECT_EQ(w->frame(), row.frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, VXWindowRestoreTest, ::testing::ValuesIn(kRestoreRows),
                         [](const ::testing::TestParamInfo<RestoreRow>& info) { return std::string(info.param.name); });

struct SaveRow {
    const char* name;
    ui::Size minSize;
    ui::Rect frame;
    bool saved;
};

const SaveRow kSaveRows[] = {
    { "normal", { 400, 300 }, { 10, 10, 800, 600 }, true },
    { "noMinimumSize", { 0, 0 }, { 10, 10, 800, 600 }, false },
    { "smallerBothWays", { 400, 300 }, { 10, 10, 300, 200 }, false },
    { "narrowerOnly", { 400, 300 }, { 10, 10, 300, 600 }, true },
};

class VXWindowSaveInfoTest : public VXWindowFrameTest, public ::testing::WithParamInterface<SaveRow> {
};

TEST_P(VXWindowSaveInfoTest, SkipRules)
{
    const SaveRow& row = GetParam();
    auto w = makeWindow();
    w->setMinSize(row.minSize);
    w->setFrame(row.frame);
    w->saveInfo();
    EXPECT_EQ(VXRectFromString(stored(kVXCachedWindowSizeKey)) == row.frame, row.saved);
}

INSTANTIATE_TEST_SUITE_P(Frames, VXWindowSaveInfoTest, ::testing::ValuesIn(kSaveRows),
                         [](const ::testing::TestParamInfo<SaveRow>& info) { return std::string(info.param.name); });

TEST_F(VXWindowFrameTest, BecomingKeySavesOnlyAfterADocumentLoaded)
{
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(true, kVXFirstLaunchKey);
    defaults.setString("{{10, 20}, {800, 600}}", kVXWindowSizeBeforeCloseKey);
    auto w = makeWindow();
    auto syncer = std::make_shared<VXWindowParamsSyncer>(w);
    defaults.removeObjectForKey(kVXCachedWindowSizeKey);

    w->makeKeyAndOrderFront();
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), "");

    // An announcement whose object is no document does not count.
    base::NotificationCenter::defaultCenter().post(kVXDocumentDidLoad, w);
    window->makeKeyAndOrderFront();
    w->makeKeyAndOrderFront();
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), "");

    base::NotificationCenter::defaultCenter().post(kVXDocumentDidLoad, document);
    window->makeKeyAndOrderFront();
    w->makeKeyAndOrderFront();
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), "{{10, 20}, {800, 600}}");
}

TEST_F(VXWindowFrameTest, FitScreenFillsTheVisibleFrameAndReturns)
{
    auto w = makeWindow();
    w->setFrame({ 30, 40, 800, 600 });
    w->switchFitScreen();
    EXPECT_EQ(w->frame(), ui::Screen::main().visibleFrame());
    w->switchFitScreen();
    EXPECT_EQ(w->frame(), ui::Rect(30, 40, 800, 600));
}

TEST(VXRectStringTest, RoundTripsAndRefusesMalformedText)
{
    EXPECT_EQ(VXStringFromRect({ 1.5, -2, 300, 400 }), "{{1.5, -2}, {300, 400}}");
    EXPECT_EQ(VXRectFromString("{{1.5, -2}, {300, 400}}"), ui::Rect(1.5, -2, 300, 400));
    EXPECT_FALSE(VXRectFromString(""));
    EXPECT_FALSE(VXRectFromString("{{1, 2}, {3, 4}, {5}}"));
    EXPECT_FALSE(VXRectFromString("{{1, 2}, {-3, 4}}"));
    EXPECT_FALSE(VXRectFromString("{{1, 2}, {inf, 4}}"));
    EXPECT_FALSE(VXRectFromString("{{x, 2}, {3, 4}}"));
}
