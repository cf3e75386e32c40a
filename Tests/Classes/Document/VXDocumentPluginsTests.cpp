// The Plug-ins menu in the real document window: a sibling product's plug-in (a script the
// test installs where installed products live) runs on the edited picture and its result
// comes back as one new image layer; failures leave the document as it was.

#include "../Main/MainTestSupport.h"

#include "Application/UserStories/AboutWindow/VXAboutWindow.h"
#include "VXAbstractDimmWindow.h"
#include "VXSView.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/PluginInstallWindow/VXSolvanePluginsInstallWindow.h"
#include "VXPSPluginLauncher.h"

#include "Modal/Menu.h"
#include "PropertyList.h"
#include "VXAbstractButton.h"
#include "VXImageLayerProtocol.h"
#include "VXSuperMenu.h"
#include "Workspace.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

constexpr unsigned long kVividorTag = 1302;

// The script body of a fake sibling plug-in: $1 the input picture, $2 where its result goes.
const char* const kInvertScript = "exec convert \"$1\" -alpha off -channel RGB -negate \"$2\"\n";

class VXDocumentPluginsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        base::FileManager::createDirectory(root + "/tmp", true);
        setEnv("TMPDIR", root + "/tmp");
        VXPSPluginLauncher::resetPluginDataWordForTesting();
    }

    void TearDown() override
    {
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        MainWindowTest::TearDown();
    }

    static void writeFile(const std::string& path, const std::string& text, bool executable = false)
    {
        std::ofstream(path, std::ios::binary) << text;
        if (executable)
            ::chmod(path.c_str(), 0755);
    }

    static void writeInfoPlist(const std::string& bundle, base::Value::Dictionary info)
    {
        base::FileManager::createDirectory(bundle + "/Contents/MacOS", true);
        ASSERT_TRUE(base::PropertyList::writeFile(base::Value(std::move(info)), bundle + "/Contents/Info.plist",
                                                  base::PropertyList::Format::XML));
    }

    // Installs a product's plug-in bundle in the user's data folder, as the product's installer
    // does; body is the plug-in's shell script.
    std::string installSibling(const std::string& body, const std::string& folder = "Vividor 3",
                               const std::string& bundleName = "Vividor.plugin")
    {
        const std::string bundle = root + "/data/Veltrix/" + folder + "/Plug-Ins/" + bundleName;
        writeInfoPlist(bundle, { { "CFBundleExecutable", base::Value("vividor") },
                                 { "CFBundleIdentifier", base::Value("com.veltrix.vividor.plugin") } });
        writeFile(bundle + "/Contents/MacOS/vividor", "#!/bin/sh\n" + body, true);
        return bundle;
    }

    // Makes the product's application known to the workspace.
    void registerSiblingApplication()
    {
        const std::string app = root + "/apps/Vividor.app";
        writeInfoPlist(app, { { "CFBundleIdentifier", base::Value("com.veltrix.vividorPro") } });
        std::string error;
        ASSERT_TRUE(ui::Workspace::registerApplication(app, &error)) << error;
    }

    // Hand-off files left in the temporary folder.
    std::vector<std::string> leftovers() { return base::FileManager::contentsOfDirectory(root + "/tmp", true); }

    // The edit rendered at full size.
    gfx::Image render(const std::shared_ptr<VXDocument>& doc)
    {
        gfx::Image result;
        bool done = false;
        doc->generateImageForExport(
            [&](const gfx::Image& image) {
                result = image.converted(gfx::PixelFormat::RGBA8);
                done = true;
            },
            doc->imageProcessor()->imageSize(), 0, 8);
        EXPECT_TRUE(waitFor([&] { return done; }));
        return result;
    }

    // Runs the product's item as the main menu's Plug-ins menu offers it and waits until the
    // hand-off has settled (no progress sheet, no pending work).
    void runFromMainMenu(const std::shared_ptr<VXDocument>& doc)
    {
        auto item = pluginsMenuItem(doc, "Vividor");
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->performAction());
        settle(doc);
    }

    void settle(const std::shared_ptr<VXDocument>& doc)
    {
        auto window = doc->appState()->currentWindow();
        ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(window); }));
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(window); }));
    }

    // The Plug-ins menu of the menu bar, opened as the menu bar opens it.
    ui::MenuPtr openPluginsMenu()
    {
        if (!menus) {
            menus = VXMainMenuController::create();
            VXMenu::setMainMenu(menus->mainMenu());
        }
        auto menu = menus->submenuWithTag(VXMainMenuController::kPluginsMenuTag);
        EXPECT_TRUE(menu);
        if (!menu)
            return nullptr;
        menu->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
        menu->cancelTracking();
        return menu;
    }

    ui::MenuItemPtr pluginsMenuItem(const std::shared_ptr<VXDocument>&, const std::string& title)
    {
        auto menu = openPluginsMenu();
        for (const auto& item : menu ? menu->items() : std::vector<ui::MenuItemPtr> {})
            if (item->title() == title)
                return item;
        return nullptr;
    }

    std::shared_ptr<VXMainMenuController> menus;
};

TEST_F(VXDocumentPluginsTest, InvertingSiblingComesBackAsOneNewLayerThatUndoRemoves)
{
    installSibling(kInvertScript);
    registerSiblingApplication();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    const gfx::Image before = render(doc);
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const size_t layers = processor->layers().size();
    const int level = history->currentLevelOfHistory();

    runFromMainMenu(doc);

    ASSERT_EQ(processor->layers().size(), layers + 1);
    EXPECT_EQ(processor->activeLayer()->name(), "Vividor layer");
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "New Image Layer: Vividor layer");
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();

    const gfx::Image after = render(doc);
    ASSERT_EQ(after.size(), before.size());
    int worst = 0;
    for (int y = 0; y < after.pixelHeight(); y += 7)
        for (int x = 0; x < after.pixelWidth(); x += 5)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(after.row(y)[x * 4 + c]) - (255 - int(before.row(y)[x * 4 + c]))));
    EXPECT_LE(worst, 3) << "the new layer holds the inverted picture";

    ASSERT_TRUE(history->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers);
}

// What a plug-in does, and what the document shows for it.
struct OutcomeCase {
    const char* name;
    const char* script;
    bool alert; // a failure the user is told about
};

class VXDocumentPluginOutcomeTest : public VXDocumentPluginsTest, public ::testing::WithParamInterface<OutcomeCase> { };

TEST_P(VXDocumentPluginOutcomeTest, NothingButALayerChangesTheDocument)
{
    installSibling(GetParam().script);
    registerSiblingApplication();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const size_t layers = processor->layers().size();
    const int levels = history->levelsOfHistory();

    runFromMainMenu(doc);

    EXPECT_EQ(processor->layers().size(), layers);
    EXPECT_EQ(history->levelsOfHistory(), levels);
    ASSERT_EQ(alerts.size(), GetParam().alert ? 1u : 0u);
    if (GetParam().alert) {
        EXPECT_EQ(alerts.front().message, "Vividor could not process the image.");
    }
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, VXDocumentPluginOutcomeTest,
    ::testing::Values(OutcomeCase { "fails", "echo broken >&2; exit 3\n", true },
                      OutcomeCase { "killed", "kill -9 $$\n", true },
                      OutcomeCase { "writes_no_image", "echo 'not a picture' > \"$2\"\n", true },
                      OutcomeCase { "user_cancels", "exit 128\n", false },
                      OutcomeCase { "leaves_the_picture_as_it_was", "cp \"$1\" \"$2\"\n", false },
                      OutcomeCase { "writes_nothing", "exit 0\n", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXDocumentPluginsTest, PluginsMenuListsTheProductsAndTheToolStripShowsTheSameMenu)
{
    installSibling(kInvertScript);
    registerSiblingApplication();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());

    // Main menu: the products in their order, without a title row.
    auto menu = openPluginsMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (const auto& item : menu->items())
        titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titles, (std::vector<std::string> { "Halcyon HDR", "-", "Vividor", "Chromis", "Mendix", "Prismatica",
                                                  "Clarion Pro", "Quietus" }));
    EXPECT_TRUE(menu->items()[2]->isEnabled());
    EXPECT_EQ(menu->items()[2]->tag(), int64_t(kVividorTag));

    // The tool strip's button shows the popover menu: title, separator, then the products.
    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    ASSERT_TRUE(strip);
    ASSERT_FALSE(strip->pluginsButton()->isHidden());
    strip->pluginsButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    auto popover = std::dynamic_pointer_cast<VXSuperMenu>(strip->pluginsMenu());
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isShown());
    ASSERT_GE(popover->items().size(), 3u);
    EXPECT_EQ(popover->items()[0]->title(), "Plugins");
    EXPECT_FALSE(popover->items()[0]->isEnabled());
    EXPECT_TRUE(std::dynamic_pointer_cast<VXSuperMenuItem>(popover->items()[1])->isSeparator());
    EXPECT_EQ(popover->items()[2]->title(), "Halcyon HDR");

    // Choosing the installed product runs it: the menu closes, the button springs back and
    // the result arrives as a layer.
    const size_t layers = doc->imageProcessor()->layers().size();
    ui::MenuItemPtr vividor;
    for (const auto& item : popover->items())
        if (item->title() == "Vividor")
            vividor = item;
    ASSERT_TRUE(vividor);
    popover->chooseItem(vividor);
    settle(doc);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(strip->pluginsButton()->isPushed());
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers + 1);
}

TEST_F(VXDocumentPluginsTest, MissingProductOffersItsPageAndRunsNothing)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    const size_t layers = doc->imageProcessor()->layers().size();

    // Neither plug-in nor application.
    runFromMainMenu(doc);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "It doesn't look like you have Vividor, so you can't use it as the plug-in.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "OK", "Discover Vividor" }));

    // The plug-in is there but the workspace does not know the application.
    installSibling(kInvertScript);
    runFromMainMenu(doc);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(VXDocumentPluginsTest, PluginSearchTakesTheFirstBundleWhoseNameHasNo32)
{
    registerSiblingApplication();
    installSibling(kInvertScript, "vividor pro", "Vividor 32.plugin");
    const std::string wanted = installSibling(kInvertScript, "vividor pro", "Vividor 64.PLUGIN");
    installSibling(kInvertScript, "Other Product", "Vividor.plugin");
    EXPECT_EQ(VXPSPluginLauncher::pluginPathForMenuItem(kVividorTag), wanted);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(VXPSPluginLauncher::pluginPathForMenuItem(1400), std::nullopt);
}

// The data word a plug-in leaves in its data file is kept for the next run only when the
// file holds exactly one word.
TEST_F(VXDocumentPluginsTest, PluginDataWordIsKeptOnlyFromAFileOfItsSize)
{
    const std::string image = writePNG(60, 60, "hand-off.png");
    const std::string keeps = installSibling("printf '\\001\\002\\003\\004\\005\\006\\007\\010' > \"$SOLVANE_PLUGIN_DATA\"\n",
                                             "Vividor A");
    const std::string spills = installSibling("printf '123456789' > \"$SOLVANE_PLUGIN_DATA\"\n", "Vividor B");
    const std::string echoes = installSibling("od -An -tx1 \"$SOLVANE_PLUGIN_DATA\" | tr -d ' \\n' > \"$2.txt\";"
                                              " cp \"$2.txt\" \"" + root + "/seen.txt\"\n", "Vividor C");
    VXPSPluginLauncher launcher;
    EXPECT_EQ(launcher.launchPlugin(keeps.c_str(), image.c_str()), VXPSPluginLauncher::kResultNoChange);
    EXPECT_EQ(VXPSPluginLauncher::pluginDataWord(), 0x0807060504030201ull);
    launcher.launchPlugin(spills.c_str(), image.c_str());
    EXPECT_EQ(VXPSPluginLauncher::pluginDataWord(), 0x0807060504030201ull);
    launcher.launchPlugin(echoes.c_str(), image.c_str());
    std::ifstream seen(root + "/seen.txt");
    std::string text;
    seen >> text;
    EXPECT_EQ(text, "0102030405060708") << "the next run is handed the kept word";
}

TEST_F(VXDocumentPluginsTest, InstallPluginsShowsTheInstallationSheetOnTheDocumentWindow)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    auto menu = openPluginsMenu(); // makes the menu bar
    auto app = menus->submenuWithTag(VXMainMenuController::kApplicationMenuTag);
    ASSERT_TRUE(app);
    app->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
    app->cancelTracking();
    ui::MenuItemPtr install;
    for (const auto& item : app->items())
        if (item->action() == "installPlugins:")
            install = item;
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->isEnabled());
    ASSERT_TRUE(install->performAction());
    base::RunLoop::main().runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<VXSolvanePluginsInstallWindow>(doc->appState()->currentWindow()->attachedSheet());
    ASSERT_TRUE(sheet);
    // No host application exists here: every status is "not installed", in its colour, without a check mark.
    for (auto host : { VXSPluginsInstaller::Host::Photoshop, VXSPluginsInstaller::Host::Lightroom,
                       VXSPluginsInstaller::Host::Aperture, VXSPluginsInstaller::Host::Elements }) {
        EXPECT_TRUE(sheet->installedIcon(host)->isHidden());
        EXPECT_EQ(sheet->statusField(host)->textColor(), std::optional<gfx::Color>(sheet->notInstalledTextColor()));
    }
    EXPECT_DOUBLE_EQ(VXSolvanePluginsInstallWindow::iconConstraintConstant(200, 16), -116);
    sheet->closeWindow();
}

TEST_F(VXDocumentPluginsTest, AboutOpensOverTheWindowWithTheNamesInOrder)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    openPluginsMenu();
    auto app = menus->submenuWithTag(VXMainMenuController::kApplicationMenuTag);
    app->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
    app->cancelTracking();
    ui::MenuItemPtr about;
    for (const auto& item : app->items())
        if (item->action() == "onAbout:")
            about = item;
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isEnabled());
    ASSERT_TRUE(about->performAction());
    base::RunLoop::main().runUntilIdle();

    std::shared_ptr<VXAboutWindow> shown;
    for (const auto& window : ui::Application::shared()->windows())
        if (auto candidate = std::dynamic_pointer_cast<VXAboutWindow>(window); candidate && candidate->isShown())
            shown = candidate;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->parentWindow(), doc->appState()->currentWindow());
    auto names = shown->namesTextView();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->alignment(), gfx::TextAlignment::Justified);
    EXPECT_EQ(names->string(), VXAboutWindow::namesText(shown->names()));
    EXPECT_FALSE(names->string().empty());
    EXPECT_DOUBLE_EQ(shown->copyrightLable()->alphaValue(), 1.0);
    EXPECT_EQ(VXAboutWindow::namesText({ "bob", "Émile", "alice", "Carol" }), "alice, bob, Carol, Émile");
    shown->close();
}

// A click on the dimmed window outside the About panel gives that window the keyboard, as the
// display does: the panel closes and the window is neither dimmed nor deaf to the mouse.
TEST_F(VXDocumentPluginsTest, AboutClosesOnAClickOutsideAndTheWindowTakesTheMouseAgain)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    auto window = std::dynamic_pointer_cast<VXAbstractDimmWindow>(doc->appState()->currentWindow());
    ASSERT_TRUE(window);
    window->makeKeyAndOrderFront();
    auto about = VXAboutWindow::aboutWindow();
    ASSERT_TRUE(about);
    about->showInWindow(window);
    ASSERT_TRUE(about->isKeyWindow());
    ASSERT_TRUE(window->isDimmed());
    const auto dimming = window->dimmView();

    const ui::Point inside { window->contentView()->bounds().midX(), window->contentView()->bounds().midY() };
    window->makeKeyWindow(); // the display hands the clicked window the keyboard first
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, inside, window));
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, inside, window));
    base::RunLoop::main().runUntilIdle();

    EXPECT_FALSE(about->isShown());
    EXPECT_FALSE(window->isDimmed());
    EXPECT_FALSE(window->dimmView());
    auto hit = window->contentView()->hitTest(inside);
    EXPECT_TRUE(hit && hit != dimming) << "the window's own views take the mouse";
    EXPECT_TRUE(window->isKeyWindow());
}

} // namespace
