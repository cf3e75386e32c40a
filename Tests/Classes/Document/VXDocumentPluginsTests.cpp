// The Plug-ins menu in the real document window: a sibling product's plug-in (a shared library
// built with the tests, installed where installed products live) runs on the edited picture and
// its result comes back as one new image layer; failures and cancels leave the document as it was.

#include "../Main/MainTestSupport.h"

#include "Application/UserStories/AboutWindow/VXAboutWindow.h"
#include "VXAbstractDimmWindow.h"
#include "VXSView.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/PluginInstallWindow/VXSolvanePluginsInstallWindow.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "RowName.h"
#include "VXPSPluginLauncher.h"

#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Modal/Menu.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "PropertyList.h"
#include "VXAbstractButton.h"
#include "VXImageLayerProtocol.h"
#include "VXSuperMenu.h"
#include "Workspace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

constexpr unsigned long kVividorTag = 1302;

// The test plug-ins' libraries, by behaviour (see SiblingPlugins/SiblingTestPlugin.cpp).
std::string siblingLibrary(const std::string& behaviour)
{
    return std::string(SOLVANE_SIBLING_TEST_PLUGINS) + "/libSiblingTestPlugin_" + behaviour + ".so";
}

const char* const kInvert = "invert";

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
    // does; behaviour names the test plug-in library it holds.
    std::string installSibling(const std::string& behaviour, const std::string& folder = "Vividor 3",
                               const std::string& bundleName = "Vividor.plugin")
    {
        const std::string bundle = root + "/data/Veltrix/" + folder + "/Plug-Ins/" + bundleName;
        writeInfoPlist(bundle, { { "CFBundleExecutable", base::Value("vividor") },
                                 { "CFBundleIdentifier", base::Value("com.veltrix.vividor.plugin") } });
        const std::string executable = bundle + "/Contents/MacOS/vividor";
        std::error_code code;
        std::filesystem::remove(executable, code);
        if (behaviour == "not_a_library")
            writeFile(executable, "#!/bin/sh\nexit 0\n", true);
        else
            EXPECT_TRUE(std::filesystem::copy_file(siblingLibrary(behaviour), executable, code)) << code.message();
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

    // A process's state letter and parent from /proc; state 0 when there is no such process.
    static std::pair<char, pid_t> processStatus(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        const auto close = std::getline(stat, line) ? line.rfind(')') : std::string::npos;
        if (close == std::string::npos || close + 2 >= line.size())
            return { 0, 0 };
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        return { state, pid_t(parent) };
    }
    // Gone, or a zombie left to its new parent.
    static bool isGone(pid_t pid)
    {
        const char state = processStatus(pid).first;
        return state == 0 || state == 'Z';
    }
    static pid_t parentOf(pid_t pid) { return processStatus(pid).second; }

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
    installSibling(kInvert);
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

// A picture in a working space of its own, inverted twice by the plug-in chosen from the
// window's menu bar: the canvas shows the picture as it was. Each run hands the picture out
// in its own colour space and takes the result back in that space, whatever the space.
struct ColourCase {
    const char* name;
    gfx::ColorSpace::Name space; // sRGB is written without a profile, as most pictures are
    int depth;
    friend void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }
};

class VXDocumentPluginColourTest : public VXDocumentPluginsTest, public ::testing::WithParamInterface<ColourCase> {
protected:
    static constexpr int kColumns = 6, kRows = 4, kPatch = 16;

    // Patches of the space's most saturated colours (outside sRGB in the wide spaces),
    // mixtures, greys and dark tones, in the space's encoded values.
    std::string writePicture()
    {
        static const double colours[kColumns * kRows][3] = {
            { 1, 0, 0 },       { 0, 1, 0 },       { 0, 0, 1 },         { 0, 1, 1 },       { 1, 0, 1 },      { 1, 1, 0 },
            { 0.9, 0.1, 0.05 }, { 0.1, 0.85, 0.2 }, { 0.15, 0.2, 0.95 }, { 0.3, 0.8, 0.7 }, { 0.9, 0.5, 0.1 }, { 0.6, 0.1, 0.8 },
            { 0, 0, 0 },       { 1, 1, 1 },       { 0.5, 0.5, 0.5 },   { 0.25, 0.25, 0.25 }, { 0.75, 0.75, 0.75 }, { 0.08, 0.04, 0.02 },
            { 0.4, 0.3, 0.2 }, { 0.85, 0.7, 0.6 }, { 0.33, 0.66, 0.99 }, { 0.99, 0.66, 0.33 }, { 0.2, 0.5, 0.3 }, { 0.7, 0.2, 0.3 },
        };
        const bool deep = GetParam().depth == 16;
        gfx::Image picture(kColumns * kPatch, kRows * kPatch, deep ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8);
        for (int y = 0; y < picture.pixelHeight(); ++y)
            for (int x = 0; x < picture.pixelWidth(); ++x) {
                const double* c = colours[(y / kPatch) * kColumns + x / kPatch];
                for (int k = 0; k < 4; ++k) {
                    const double v = k == 3 ? 1.0 : c[k];
                    if (deep)
                        reinterpret_cast<uint16_t*>(picture.mutableRow(y))[x * 4 + k] = uint16_t(std::lround(v * 65535));
                    else
                        picture.mutableRow(y)[x * 4 + k] = uint8_t(std::lround(v * 255));
                }
            }
        gfx::ImageDestinationOptions options;
        options.bitsPerSample = GetParam().depth;
        if (GetParam().space != gfx::ColorSpace::Name::SRGB)
            options.iccProfile = gfx::ColorSpace::named(GetParam().space)->iccProfileData();
        const std::string path = root + "/picture.tif";
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
        destination->addImage(picture, options);
        EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
        return path;
    }

    std::shared_ptr<VXPreviewViewController> canvasOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    }

    // The canvas's finished render: no render, region or background render pending.
    bool canvasRendered(const std::shared_ptr<VXDocument>& doc)
    {
        auto canvas = canvasOf(doc);
        return canvas && canvas->imageView()->previewImage() != nullptr && !canvas->processing()
            && !canvas->regionRenderPending() && canvas->pendingBackgroundRenders() == 0;
    }

    // What the window shows at the middle of each patch, as 8-bit channels.
    std::vector<std::array<int, 3>> shownPatches(const std::shared_ptr<VXDocument>& doc)
    {
        std::vector<std::array<int, 3>> shown;
        auto window = doc->appState()->currentWindow();
        auto view = canvasOf(doc)->imageView();
        const gfx::Image shot = window->snapshot().converted(gfx::PixelFormat::RGBA8);
        const double scale = window->backingScaleFactor();
        const ui::Rect frame = view->frameForImageVisiblePart();
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                const double fx = (column + 0.5) / kColumns, fy = (row + 0.5) / kRows;
                const ui::Point at = view->convertPointToView(
                    { frame.x() + fx * frame.width(), frame.y() + (1 - fy) * frame.height() }, nullptr);
                const int x = std::clamp(int(at.x * scale), 0, shot.pixelWidth() - 1);
                const int y = std::clamp(int((window->contentView()->bounds().height() - at.y) * scale), 0,
                                         shot.pixelHeight() - 1);
                const uint8_t* p = shot.row(y) + x * 4;
                shown.push_back({ p[0], p[1], p[2] });
            }
        return shown;
    }

    // Plug-ins ▸ Vividor, chosen with clicks: the menu's title in the window's menu bar, then
    // the item in the menu that opens.
    void choosePluginFromTheMenuBar(const std::shared_ptr<VXDocument>& doc)
    {
        auto window = doc->appState()->currentWindow();
        std::shared_ptr<ui::MenuBar> bar;
        for (const auto& view : window->contentView()->subviews())
            if (auto found = std::dynamic_pointer_cast<ui::MenuBar>(view))
                bar = found;
        ASSERT_TRUE(bar) << "the document window shows no menu bar";
        auto plugins = menus->submenuWithTag(VXMainMenuController::kPluginsMenuTag);
        ASSERT_TRUE(plugins);
        long index = -1;
        const auto titles = bar->visibleItems();
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i]->submenu() == plugins)
                index = long(i);
        ASSERT_GE(index, 0);
        const ui::Rect title = bar->rectOfItemAtIndex(index);
        const ui::Point inTitle = bar->convertPointToView({ title.midX(), title.midY() }, nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, inTitle, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, inTitle, window));
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(plugins->isOpen());
        auto shown = plugins->menuWindow();
        ASSERT_TRUE(shown);
        auto vividor = plugins->itemWithTitle("Vividor");
        ASSERT_TRUE(vividor);
        const ui::Rect row = shown->rectOfItemAtIndex(int(plugins->indexOfItem(vividor)));
        const ui::Point at { row.midX(), row.midY() };
        shown->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, shown));
        shown->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, shown));
        base::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(plugins->isOpen());
        settle(doc);
    }
};

TEST_P(VXDocumentPluginColourTest, InvertingTwiceShowsThePictureAsItWas)
{
    installSibling(kInvert);
    registerSiblingApplication();
    menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    auto doc = openImage(writePicture());
    ASSERT_FALSE(doc->isClosed());
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const auto before = shownPatches(doc);
    const size_t layers = doc->imageProcessor()->layers().size();

    for (int run = 1; run <= 2; ++run) {
        choosePluginFromTheMenuBar(doc);
        ASSERT_EQ(doc->imageProcessor()->layers().size(), layers + size_t(run));
        ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    }
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const auto after = shownPatches(doc);

    int worst = 0;
    double sum = 0;
    std::string where;
    for (size_t i = 0; i < before.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(before[i][size_t(k)] - after[i][size_t(k)]);
            sum += d;
            if (d > worst) {
                worst = d;
                where = "patch " + std::to_string(i) + " channel " + std::to_string(k) + ": "
                    + std::to_string(before[i][size_t(k)]) + " became " + std::to_string(after[i][size_t(k)]);
            }
        }
    // The plug-in works on 8-bit samples: a deeper picture comes back rounded to them.
    EXPECT_LE(worst, GetParam().depth == 16 ? 2 : 1) << where;
    EXPECT_LE(sum / (3.0 * double(before.size())), 0.5);
}

INSTANTIATE_TEST_SUITE_P(WorkingSpaces, VXDocumentPluginColourTest,
                         ::testing::Values(ColourCase { "srgb", gfx::ColorSpace::Name::SRGB, 8 },
                                           ColourCase { "display_p3", gfx::ColorSpace::Name::DisplayP3, 8 },
                                           ColourCase { "prophoto_16_bit", gfx::ColorSpace::Name::ProPhotoRGB, 16 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// What a plug-in does, and what the document shows for it.
struct OutcomeCase {
    const char* name;
    const char* behaviour;
    bool alert; // a failure the user is told about
};

class VXDocumentPluginOutcomeTest : public VXDocumentPluginsTest, public ::testing::WithParamInterface<OutcomeCase> { };

TEST_P(VXDocumentPluginOutcomeTest, NothingButALayerChangesTheDocument)
{
    installSibling(GetParam().behaviour);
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
    ::testing::Values(OutcomeCase { "user_cancels", "cancel", false },
                      OutcomeCase { "crashes", "crash", true },
                      OutcomeCase { "filter_rectangle_outside_the_picture", "bad_rect", true },
                      OutcomeCase { "more_planes_than_given", "bad_planes", true },
                      OutcomeCase { "not_a_library", "not_a_library", true }),
    [](const auto& info) { return std::string(info.param.name); });

// A plug-in that never returns: the window goes on answering while it runs, and the progress
// sheet's Cancel ends it without a trace in the document.
TEST_F(VXDocumentPluginsTest, HangingPluginIsCancelledFromTheProgressSheet)
{
    installSibling("hang");
    registerSiblingApplication();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    auto window = doc->appState()->currentWindow();
    const size_t layers = doc->imageProcessor()->layers().size();
    const int levels = doc->historyManager()->levelsOfHistory();

    auto item = pluginsMenuItem(doc, "Vividor");
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->performAction());
    ASSERT_TRUE(waitFor([&] { return doc->isPluginRunning() && VXProgress::isProgressActive(window); }));

    // The main thread is free: a timer on the run loop fires and the window draws.
    bool fired = false;
    base::RunLoop::main().post([&] { fired = true; });
    ASSERT_TRUE(waitFor([&] { return fired; }, 5));
    EXPECT_FALSE(window->snapshot().isEmpty());
    EXPECT_TRUE(doc->isPluginRunning());

    // The user clicks Cancel on the sheet.
    auto sheet = VXProgress::progressWindowForWindow(window);
    ASSERT_TRUE(sheet);
    auto cancel = sheet->cancelButton();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->title(), "Cancel");
    const ui::Point at = cancel->convertPointToView({ cancel->bounds().midX(), cancel->bounds().midY() }, nullptr);
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, sheet));
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, sheet));
    base::RunLoop::main().runUntilIdle();

    EXPECT_FALSE(doc->isPluginRunning());
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers);
    EXPECT_EQ(doc->historyManager()->levelsOfHistory(), levels);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();

    // The window takes the next plug-in run as before.
    installSibling(kInvert);
    runFromMainMenu(doc);
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers + 1);
}

// A plug-in that started a process of its own and hangs: Cancel ends that process too, and so
// does closing the document during a run.
TEST_F(VXDocumentPluginsTest, CancelEndsTheProcessesThePluginStarted)
{
    installSibling("hang_child");
    registerSiblingApplication();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    auto window = doc->appState()->currentWindow();

    // The plug-in's own process, by the pid it wrote.
    auto startAndReadChild = [&](const std::string& pidFile) -> pid_t {
        setEnv("SIBLING_TEST_CHILD_PID_FILE", pidFile);
        auto item = pluginsMenuItem(doc, "Vividor");
        EXPECT_TRUE(item && item->performAction());
        EXPECT_TRUE(waitFor([&] { return doc->isPluginRunning() && base::FileManager::fileExists(pidFile); }, 30));
        std::ifstream in(pidFile);
        long pid = 0;
        in >> pid;
        return pid_t(pid);
    };
    auto expectGone = [&](pid_t pid) {
        const bool gone = waitFor([&] { return isGone(pid); }, 10);
        if (!gone)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(gone) << "the plug-in's process " << pid << " still runs";
    };

    const pid_t first = startAndReadChild(root + "/child-1.pid");
    ASSERT_GT(first, 0);
    EXPECT_FALSE(isGone(first));
    auto sheet = VXProgress::progressWindowForWindow(window);
    ASSERT_TRUE(sheet);
    auto cancel = sheet->cancelButton();
    ASSERT_TRUE(cancel);
    const ui::Point at = cancel->convertPointToView({ cancel->bounds().midX(), cancel->bounds().midY() }, nullptr);
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, sheet));
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, sheet));
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(doc->isPluginRunning());
    expectGone(first);

    const pid_t second = startAndReadChild(root + "/child-2.pid");
    ASSERT_GT(second, 0);
    doc->close();
    base::RunLoop::main().runUntilIdle();
    expectGone(second);
    EXPECT_TRUE(alerts.empty());
}

// The application killed outright while a plug-in runs: the host, and the process the
// plug-in started, end with it. A stand-in for the application starts the host as the
// application does (leader of its own group) and is then killed.
TEST_F(VXDocumentPluginsTest, TheHostAndThePluginsProcessEndWhenTheApplicationIsKilled)
{
    const std::string bundle = installSibling("hang_child");
    const std::string image = writePNG(60, 40, "hand-off.png");
    const std::string host = VXPSPluginLauncher::hostProgramPath();
    ASSERT_EQ(::access(host.c_str(), X_OK), 0) << host;
    const std::string pidFile = root + "/child.pid";
    setEnv("SIBLING_TEST_CHILD_PID_FILE", pidFile);
    // Everything the children use is made before they start: after fork only plain calls.
    std::vector<std::string> words { host, bundle, image, "Vividor", "0" };
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t standIn = ::fork();
    ASSERT_GE(standIn, 0);
    if (standIn == 0) {
        const pid_t hostPid = ::fork();
        if (hostPid == 0) {
            ::setpgid(0, 0);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (;;)
            ::pause();
    }
    auto readPid = [&]() -> pid_t {
        std::ifstream in(pidFile);
        long pid = 0;
        in >> pid;
        return pid_t(pid);
    };
    const bool started = waitFor([&] { return readPid() > 0; }, 30);
    const pid_t child = readPid();
    const pid_t hostPid = child > 0 ? parentOf(child) : 0;
    ::kill(standIn, SIGKILL);
    ::waitpid(standIn, nullptr, 0);
    ASSERT_TRUE(started) << "the plug-in did not start its process";
    ASSERT_GT(hostPid, 1);
    for (const pid_t pid : { hostPid, child }) {
        const bool gone = waitFor([&] { return isGone(pid); }, 10);
        if (!gone)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(gone) << "process " << pid << (pid == hostPid ? " (the host)" : " (the plug-in's)") << " still runs";
    }
}

TEST_F(VXDocumentPluginsTest, PluginsMenuListsTheProductsAndTheToolStripShowsTheSameMenu)
{
    installSibling(kInvert);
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
    installSibling(kInvert);
    runFromMainMenu(doc);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(VXDocumentPluginsTest, PluginSearchTakesTheFirstBundleWhoseNameHasNo32)
{
    registerSiblingApplication();
    installSibling(kInvert, "vividor pro", "Vividor 32.plugin");
    const std::string wanted = installSibling(kInvert, "vividor pro", "Vividor 64.PLUGIN");
    installSibling(kInvert, "Other Product", "Vividor.plugin");
    EXPECT_EQ(VXPSPluginLauncher::pluginPathForMenuItem(kVividorTag), wanted);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(VXPSPluginLauncher::pluginPathForMenuItem(1400), std::nullopt);
}

// The host as the plug-in sees it: the title in Mac OS Roman through the 'titl' property, and
// the data word the plug-in keeps from one run to the next, through the host program too.
TEST_F(VXDocumentPluginsTest, HostGivesTheTitleAndKeepsTheDataWord)
{
    const std::string image = writePNG(60, 40, "hand-off.png");
    VXPSPluginLauncher launcher;
    launcher.setTitle("Café – 1");
    ASSERT_EQ(launcher.launchPlugin(installSibling("title", "Vividor T").c_str(), image.c_str()),
              VXPSPluginLauncher::kResultNoError);
    auto source = gfx::ImageSource::createWithFile(image);
    ASSERT_TRUE(source);
    const gfx::Image result = source->createImage().converted(gfx::PixelFormat::RGBA8);
    ASSERT_EQ(result.pixelWidth(), 60);
    const std::vector<uint8_t> expected { 'C', 'a', 'f', 0x8E, ' ', 0xD0, ' ', '1' };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(result.row(0)[i * 4], expected[i]) << "title byte " << i;

    const std::string invert = installSibling(kInvert, "Vividor I");
    EXPECT_EQ(launcher.launchPlugin(invert.c_str(), image.c_str()), VXPSPluginLauncher::kResultNoError);
    EXPECT_EQ(VXPSPluginLauncher::pluginDataWord(), 1u);

    auto run = std::make_shared<VXPSPluginLauncher>();
    std::optional<int16_t> answer;
    ASSERT_TRUE(run->run(invert, image, [&](int16_t result) { answer = result; }));
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, VXPSPluginLauncher::kResultNoError);
    EXPECT_EQ(VXPSPluginLauncher::pluginDataWord(), 2u) << "the host program hands the word back";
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
