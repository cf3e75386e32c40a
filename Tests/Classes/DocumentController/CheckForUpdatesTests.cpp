// The application menu's "Check for Updates...": set up when the application launches
// (pointed at the software updater, removed in plug-in mode, hidden in the editing
// extension), and chosen as a hand chooses it in the running application's window, where
// it tells which version runs and that updates come through the system's package manager.

#include "../Document/DocumentTestSupport.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "PropertyList.h"
#include "Service/Services/VXKeyEventService.h"
#include "VXAbstractMenuItem.h"
#include "VXSUpdater.h"

#include "SolvaneScreenSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kCheckForUpdatesTitle = "Check for Updates...";

// The application's version and the check's message as the built bundle's Info.plist
// gives them.
std::string expectedCheckMessage()
{
    auto info = base::PropertyList::fromFile(std::string(SOLVANE_APP_BUNDLE) + "/Contents/Info.plist");
    const std::string version = info && (*info)["CFBundleShortVersionString"].isString()
        ? (*info)["CFBundleShortVersionString"].asString()
        : std::string();
    EXPECT_FALSE(version.empty()) << "the bundle's Info.plist names no version";
    return "Solvane " + version + " is updated through your system\u2019s package manager.";
}

bool isCheckForUpdatesItem(const ui::MenuItemPtr& item)
{
    auto abstract = std::dynamic_pointer_cast<VXAbstractMenuItem>(item);
    return abstract && abstract->titleKey() == kCheckForUpdatesTitle;
}

ui::MenuItemPtr checkForUpdatesItemIn(const ui::MenuPtr& menu)
{
    for (const auto& item : menu ? menu->items() : std::vector<ui::MenuItemPtr> {})
        if (isCheckForUpdatesItem(item))
            return item;
    return nullptr;
}

// --- Launch, with the application's menu bar and document controller.

enum class Launch { Standalone, Plugin, Extension };

struct LaunchCase {
    const char* name;
    Launch launch;
};

class CheckForUpdatesLaunchTest : public DocumentTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vx = std::make_shared<VXDocumentController>();
        controller = vx;
        ui::DocumentController::setShared(vx);
        ui::Application::shared()->setDelegate(vx);
        VXSUpdater::sharedUpdater()->setDelegate(nullptr);
    }
    void TearDown() override
    {
        VXKeyEventService::setExtensionBuild(false);
        VXSUpdater::sharedUpdater()->setDelegate(nullptr);
        VXMenu::setMainMenu(nullptr);
        menus.reset();
        DocumentTest::TearDown();
    }

    std::shared_ptr<VXDocumentController> vx;
    std::shared_ptr<VXMainMenuController> menus;
};

TEST_P(CheckForUpdatesLaunchTest, ItemIsSetUpForTheKindOfLaunch)
{
    const Launch launch = GetParam().launch;
    if (launch == Launch::Plugin)
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(std::vector<std::string> {
            testpaths::testdata("photos/DSCN0010.jpg"), "-VXLightroomPluginOwner", "-VXPluginMode" }));
    VXKeyEventService::setExtensionBuild(launch == Launch::Extension);
    // As the application starts: the menu bar is built, then launching finishes.
    menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    auto applicationMenu = menus->submenuWithTag(VXMainMenuController::kApplicationMenuTag);
    ASSERT_TRUE(checkForUpdatesItemIn(applicationMenu)) << "the menu bar is built with the item";
    vx->applicationWillFinishLaunching(*ui::Application::shared());

    // The application menu as the menu bar opens it.
    applicationMenu->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
    applicationMenu->cancelTracking();
    auto item = checkForUpdatesItemIn(applicationMenu);
    auto updater = VXSUpdater::sharedUpdater();
    switch (launch) {
    case Launch::Standalone: {
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->isHidden());
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->target(), std::static_pointer_cast<base::Object>(updater));
        EXPECT_EQ(updater->delegate(), std::static_pointer_cast<VXSUpdaterDelegate>(vx));
        ASSERT_TRUE(item->performAction());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, expectedCheckMessage());
        break;
    }
    case Launch::Plugin:
        EXPECT_FALSE(item) << "a plug-in launch shows no update item";
        EXPECT_EQ(updater->delegate(), std::static_pointer_cast<VXSUpdaterDelegate>(vx));
        break;
    case Launch::Extension:
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isHidden());
        EXPECT_FALSE(updater->delegate()) << "the extension does not hook up the updater";
        break;
    }
    EXPECT_EQ(alerts.size(), launch == Launch::Standalone ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Launches, CheckForUpdatesLaunchTest,
                         ::testing::Values(LaunchCase { "standalone", Launch::Standalone },
                                           LaunchCase { "pluginMode", Launch::Plugin },
                                           LaunchCase { "extension", Launch::Extension }),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The running application on a private screen.

// Where the application menu opens and what it holds, laid out as the application lays out
// its menu bar and that menu: the middle of its title from the window's top-left corner,
// the height of the open menu and the middle of the update row from the menu's top-left
// corner (none when the menu has no such row). A plug-in launch's menu lacks the update
// item and "Install Plug-ins...".
struct ApplicationMenuPlaces {
    std::pair<int, int> title;
    int height = 0;
    std::optional<std::pair<int, int>> updateRow;
};

std::optional<ApplicationMenuPlaces> applicationMenuPlaces(bool pluginLaunch)
{
    auto menus = VXMainMenuController::create();
    auto menu = menus->submenuWithTag(VXMainMenuController::kApplicationMenuTag);
    if (!menu)
        return std::nullopt;
    if (pluginLaunch)
        for (const auto& item : std::vector<ui::MenuItemPtr>(menu->items()))
            if (isCheckForUpdatesItem(item) || item->action() == "installPlugins:")
                menu->removeItem(item);
    auto bar = std::make_shared<ui::MenuBar>(ui::Rect { 0, 0, 1280, ui::MenuBar::kHeight }, menus->mainMenu());
    const auto titles = bar->visibleItems();
    long titleIndex = -1;
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i]->submenu() == menu)
            titleIndex = long(i);
    const ui::Rect title = titleIndex < 0 ? ui::Rect() : bar->rectOfItemAtIndex(titleIndex);
    auto window = ui::MenuWindow::open(menu, { 0, 600 }, nullptr);
    if (title.isEmpty() || !window)
        return std::nullopt;
    ApplicationMenuPlaces places;
    places.title = { int(title.midX()), int(ui::MenuBar::kHeight / 2) };
    const double height = window->frame().height();
    places.height = int(height);
    if (auto item = checkForUpdatesItemIn(menu)) {
        const ui::Rect row = window->rectOfItemAtIndex(int(menu->indexOfItem(item)));
        if (!row.isEmpty())
            places.updateRow = std::pair { int(std::min(40.0, row.midX())), int(height - row.midY()) };
    }
    window->closeMenuChain();
    return places;
}

struct ScreenCase {
    const char* name;
    bool windowManager;
    bool pluginLaunch;
};

class CheckForUpdatesOnScreen : public SolvaneOnScreen, public ::testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (!IsSkipped() && GetParam().windowManager) {
            ASSERT_TRUE(startWindowManager());
        }
    }

    // A click on the application menu's title in the window's menu bar: the menu that
    // opened, once drawn whole. A click that opened no menu is made again.
    std::optional<ScreenRect> openApplicationMenu(Window window, const ApplicationMenuPlaces& places, Window& menu)
    {
        const auto origin = screen().originOf(window);
        if (!origin)
            return std::nullopt;
        menu = screen().clickForNewWindow(window, origin->first + places.title.first,
                                          origin->second + places.title.second);
        const auto frame = menu ? screen().frameOf(menu) : std::nullopt;
        if (frame)
            screen().waitForStill(*frame);
        return frame;
    }
};

// Standalone, the application menu shows the update row; choosing it brings up an alert
// that names the running version and the package manager, and Return dismisses it with the
// application still running. A plug-in launch's application menu has no such row: it opens
// exactly as high as the menu laid out without it.
TEST_P(CheckForUpdatesOnScreen, ApplicationMenuOffersTheCheckOnlyOutsidePluginMode)
{
    const ScreenCase& row = GetParam();
    const auto places = applicationMenuPlaces(row.pluginLaunch);
    ASSERT_TRUE(places) << "the application menu cannot be placed";
    ASSERT_EQ(places->updateRow.has_value(), !row.pluginLaunch);

    // The host's picture is a copy: a plug-in launch may write over it.
    const std::string photo = home() + "/hand-over.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo));
    std::vector<std::string> arguments { photo };
    if (row.pluginLaunch)
        arguments.insert(arguments.end(), { "-VXLightroomPluginOwner", "-VXPluginMode" });
    ASSERT_TRUE(launch(arguments));
    const Window window = screen().waitForWindow("hand-over", 90);
    ASSERT_NE(window, 0u) << "no window for the photograph\n" << app().standardError();
    screen().setWindow(window);
    const auto windowFrame = screen().frameOf(window);
    ASSERT_TRUE(windowFrame);
    ASSERT_TRUE(screen().waitForStill(*windowFrame, 60));

    Window menu = 0;
    const auto menuFrame = openApplicationMenu(window, *places, menu);
    ASSERT_TRUE(menuFrame) << "a click on the application menu's title opened no menu\n" << app().standardError();
    EXPECT_EQ(menuFrame->height, places->height) << "the application menu holds other rows than expected";
    if (row.pluginLaunch) {
        screen().keyInWindow(window, "Escape");
        EXPECT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(menu); }, 10));
        EXPECT_TRUE(app().isRunning());
        expectNoFaultReports();
        return;
    }

    const std::string message = expectedCheckMessage();
    screen().click(menuFrame->x + places->updateRow->first, menuFrame->y + places->updateRow->second);
    const Window alert = screen().waitForWindow("package manager", 30);
    ASSERT_NE(alert, 0u) << "choosing the update row showed no alert\n" << app().standardError();
    EXPECT_EQ(windowName(screen().display(), alert), message);
    const auto alertFrame = screen().frameOf(alert);
    ASSERT_TRUE(alertFrame);
    screen().waitForStill(*alertFrame);
    ASSERT_TRUE(screen().keyInWindow(alert, "Return"));
    EXPECT_TRUE(screen().waitUntil([&] { return screen().windowNamed("package manager") == 0; }, 30))
        << "the alert stayed after Return\n" << app().standardError();
    EXPECT_TRUE(app().isRunning());
    EXPECT_NE(screen().windowNamed("hand-over"), 0u) << "the document window went with the alert";
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Screens, CheckForUpdatesOnScreen,
                         ::testing::Values(ScreenCase { "bare", false, false },
                                           ScreenCase { "windowManager", true, false },
                                           ScreenCase { "pluginLaunch", true, true }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
