// Cancel in plug-in mode as a user meets it: a host hands a photograph to the built
// application on a private virtual screen, the user clicks Cancel in its top bar, and the
// application ends; the host hears a cancel and its picture is left as it was.

#include "../Main/MainTestSupport.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "FileManager.h"
#include "Task.h"
#include "Workspace.h"
#include "XServerTestSupport.h"

#if defined(SOLVANE_BRIDGE_EXECUTABLE) && defined(SOLVANE_FILTER_PLUGIN)
#include "VXFilterTestHost.h"

#ifdef SOLVANE_APERTURE_EDIT_BUNDLE
#include "../../Externals/FakeApertureEditManager.h"
#include "VXApertureEditPlugin.h"

#include <sys/stat.h>
#endif

#include <X11/Xlib.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace {

enum class Host { Bridge, FilterPlugin, EditPlugin };

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest named window on the screen: the application's document window.
std::optional<ScreenRect> documentWindow(Display* display)
{
    std::vector<std::pair<Window, std::string>> named;
    collectNamedWindows(display, DefaultRootWindow(display), named);
    std::optional<ScreenRect> best;
    for (const auto& [window, name] : named) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 400)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        if (!best || attributes.width * attributes.height > best->width * best->height)
            best = ScreenRect { x, y, attributes.width, attributes.height };
    }
    return best;
}

class PluginCancelOnScreenTest : public MainWindowTest, public ::testing::WithParamInterface<Host> {
protected:
    // Where Cancel sits, measured from the window's top right corner, as the document window
    // lays out its top bar in plug-in mode (the bar keeps Apply and Cancel at the right).
    std::optional<std::pair<double, double>> cancelFromTopRight(const std::string& photo)
    {
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(
            std::vector<std::string> { photo, "-VXLightroomPluginOwner", "-VXPluginMode" }));
        // With the application's menu bar over the window, as the application shows it.
        auto menuController = VXMainMenuController::create();
        VXMenu::setMainMenu(menuController->mainMenu());
        auto doc = openImage(photo);
        auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
        std::optional<std::pair<double, double>> offset;
        if (topbar && topbar->pluginCancelButton() && topbar->pluginCancelButton()->window()) {
            auto button = topbar->pluginCancelButton();
            const ui::Rect frame = button->convertRectToView(button->bounds(), nullptr);
            const ui::Rect bounds = button->window()->contentView()->bounds();
            offset = std::pair { bounds.width() - frame.midX(), bounds.height() - frame.midY() };
        }
        doc->close();
        base::RunLoop::main().runUntilIdle();
        VXMenu::setMainMenu(nullptr);
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(std::vector<std::string> {}));
        return offset;
    }
};

TEST_P(PluginCancelOnScreenTest, CancelEndsTheApplicationAndTheHostKeepsItsPicture)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";

    const std::string handOver = root + "/hand-over.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), handOver));
    const auto original = bytesOf(handOver);
    const auto offset = cancelFromTopRight(handOver);
    ASSERT_TRUE(offset) << "no Cancel in the top bar in plug-in mode";

    // The host side: real time, a home of its own, the private screen.
    base::Clock::setShared(nullptr);
    const std::string temporary = root + "/tmp";
    ASSERT_TRUE(base::FileManager::createDirectory(temporary, true));
    setEnv("HOME", root);
    setEnv("TMPDIR", temporary);
    setEnv("DISPLAY", server.display());
    ::unsetenv("WAYLAND_DISPLAY");
    std::string error;
    ASSERT_TRUE(ui::Workspace::registerApplication(SOLVANE_APP_BUNDLE, &error)) << error;

    std::atomic<bool> hostEnded { false };
    std::unique_ptr<base::Task> bridge;
    std::thread filterHost;
    std::unique_ptr<VXFilterTestHost> host;
    std::atomic<VXResult> filterResult { 0 };
#ifdef SOLVANE_APERTURE_EDIT_BUNDLE
    // The edit plug-in: its launcher helper starts the application; the host's session ends
    // when the application answers.
    auto editHost = std::make_shared<FakeEditManager>();
    std::unique_ptr<base::DistributedNotificationCenter> center;
    std::shared_ptr<VXApertureEditPlugin> editPlugin;
    struct EditPluginCleanup {
        std::shared_ptr<VXApertureEditPlugin>& plugin;
        std::unique_ptr<base::DistributedNotificationCenter>& center;
        ~EditPluginCleanup()
        {
            plugin.reset();
            center.reset();
        }
    } editCleanup { editPlugin, center };
#endif
    if (GetParam() == Host::EditPlugin) {
#ifdef SOLVANE_APERTURE_EDIT_BUNDLE
        const std::string runtime = root + "/run";
        ASSERT_TRUE(base::FileManager::createDirectory(runtime, true));
        ::chmod(runtime.c_str(), 0700);
        setEnv("SOLVANE_RUNTIME_DIR", runtime);
        editHost->selected = { "v1" };
        editHost->entries = { { { kExportKeyUniqueID, "v1" }, { kExportKeyReferencedMasterPath, "/masters/DSCN0010.NEF" } } };
        editHost->editablePaths["v1"] = handOver;
        center = std::make_unique<base::DistributedNotificationCenter>(runtime);
        editPlugin = VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(editHost));
        ASSERT_TRUE(editPlugin);
        editPlugin->setPluginBundlePath(SOLVANE_APERTURE_EDIT_BUNDLE);
        editPlugin->setApplicationURLProvider([] { return std::string(SOLVANE_APP_BUNDLE); });
        editPlugin->setNotificationCenter(center.get());
        editPlugin->launchApplication();
        ASSERT_FALSE(editPlugin->lastHelperArguments().empty());
#else
        GTEST_SKIP() << "the edit plug-in is not built";
#endif
    } else if (GetParam() == Host::Bridge) {
        bridge = std::make_unique<base::Task>(std::vector<std::string> { SOLVANE_BRIDGE_EXECUTABLE, handOver, "-VXWait",
                                                                          "-VXAppBundlePath", SOLVANE_APP_BUNDLE });
        bridge->setStandardOutput(base::Task::Stream::Null);
        bridge->setStandardError(base::Task::Stream::Null);
        ASSERT_TRUE(bridge->launch(&error)) << error;
    } else {
        VXPluginMainProc plugin = VXFilterTestHost::loadPlugin(SOLVANE_FILTER_PLUGIN, &error);
        ASSERT_TRUE(plugin) << error;
        host = std::make_unique<VXFilterTestHost>(160, 120, 3, 8);
        host->fillPattern();
        filterHost = std::thread([&, plugin] {
            filterResult = host->run(plugin);
            hostEnded = true;
        });
    }
    auto ended = [&] {
        switch (GetParam()) {
        case Host::Bridge:
            return !bridge->isRunning();
        case Host::FilterPlugin:
            return hostEnded.load();
        case Host::EditPlugin:
#ifdef SOLVANE_APERTURE_EDIT_BUNDLE
            return !editPlugin->isHelperRunning();
#endif
            break;
        }
        return true;
    };
    struct Joiner {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner { filterHost };

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::optional<ScreenRect> window;
    ASSERT_TRUE(waitFor([&] { return ended() || (window = documentWindow(display)).has_value(); }, 120));
    ASSERT_TRUE(window) << "the application ended before it showed its window";

    // The user clicks Cancel; a click that lands while the photograph is still loading is
    // simply made again.
    const int x = window->x + window->width - static_cast<int>(offset->first);
    const int y = window->y + static_cast<int>(offset->second);
    for (int attempt = 0; attempt < 24 && !ended(); ++attempt) {
        EXPECT_TRUE(xdotool(server.display(), { "mousemove", "--sync", std::to_string(x), std::to_string(y) }));
        EXPECT_TRUE(xdotool(server.display(), { "click", "1" }));
        waitFor(ended, 5);
    }
    XCloseDisplay(display);
    ASSERT_TRUE(ended()) << "Cancel did not end the application";

    EXPECT_EQ(bytesOf(handOver), original) << "the host's picture was changed";
    if (GetParam() == Host::Bridge) {
        EXPECT_EQ(bridge->termination().reason, base::Task::TerminationReason::Exit);
    } else if (GetParam() == Host::EditPlugin) {
#ifdef SOLVANE_APERTURE_EDIT_BUNDLE
        // Every answer that followed the helper's end is handled.
        waitFor([&] { return editHost->cancelled + editHost->ended > 0; }, 10);
        EXPECT_EQ(editHost->cancelled, 1) << "the host did not hear a cancel";
        EXPECT_EQ(editHost->ended, 0);
#endif
    } else {
        EXPECT_EQ(filterResult.load(), kVXUserCanceled) << "the host did not hear a cancel";
        for (int p = 0; p < 3; ++p)
            for (int py = 0; py < host->height(); ++py)
                for (int px = 0; px < host->width(); ++px)
                    ASSERT_EQ(host->result(px, py, p), host->sample(px, py, p)) << "at " << px << "," << py;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, PluginCancelOnScreenTest,
                         ::testing::Values(Host::Bridge, Host::FilterPlugin, Host::EditPlugin), [](const auto& info) {
                             switch (info.param) {
                             case Host::Bridge:
                                 return "Bridge";
                             case Host::FilterPlugin:
                                 return "FilterPlugin";
                             case Host::EditPlugin:
                                 break;
                             }
                             return "EditPlugin";
                         });

// The bridge asked to hand a photograph to an application that is not there shows its error
// window on the screen (not only a line on standard error) and ends once OK is clicked.
TEST_F(PluginCancelOnScreenTest, TheBridgeShowsItsErrorWindowWhereADisplayExists)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    base::Clock::setShared(nullptr);
    const std::string photo = root + "/photo.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo));

    base::Task bridge(std::vector<std::string> { SOLVANE_BRIDGE_EXECUTABLE, photo, "-VXWait", "-VXAppBundlePath",
                                                 root + "/Missing.app" });
    auto environment = base::Task::currentEnvironment();
    environment["DISPLAY"] = server.display();
    environment.erase("WAYLAND_DISPLAY");
    environment.erase("SOLVANE_HEADLESS");
    bridge.setEnvironment(environment);
    bridge.setStandardOutput(base::Task::Stream::Null);
    bridge.setStandardError(base::Task::Stream::Null);
    std::string error;
    ASSERT_TRUE(bridge.launch(&error)) << error;

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The error window: 450 x 140, its OK button at the bottom right.
    std::optional<ScreenRect> alert;
    auto findAlert = [&] {
        std::vector<Window> all { DefaultRootWindow(display) };
        for (size_t i = 0; i < all.size(); ++i) {
            Window rootWindow = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, all[i], &rootWindow, &parent, &children, &count))
                continue;
            for (unsigned c = 0; c < count; ++c) {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes(display, children[c], &attributes) && attributes.map_state == IsViewable
                    && attributes.width == 450 && attributes.height == 140) {
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates(display, children[c], DefaultRootWindow(display), 0, 0, &x, &y, &child);
                    alert = ScreenRect { x, y, 450, 140 };
                }
                all.push_back(children[c]);
            }
            if (children)
                XFree(children);
        }
        return alert.has_value();
    };
    ASSERT_TRUE(waitFor([&] { return findAlert() || !bridge.isRunning(); }, 60));
    ASSERT_TRUE(alert) << "the bridge ended without showing its error window";
    EXPECT_TRUE(bridge.isRunning()) << "the error window went away by itself";

    const int okX = alert->x + 450 - 20 - 40, okY = alert->y + 140 - 20 - 8;
    for (int attempt = 0; attempt < 10 && bridge.isRunning(); ++attempt) {
        EXPECT_TRUE(xdotool(server.display(), { "mousemove", "--sync", std::to_string(okX), std::to_string(okY) }));
        EXPECT_TRUE(xdotool(server.display(), { "click", "1" }));
        waitFor([&] { return !bridge.isRunning(); }, 5);
    }
    XCloseDisplay(display);
    ASSERT_FALSE(bridge.isRunning()) << "OK did not end the bridge";
    EXPECT_EQ(bridge.termination().status, 0);
}

} // namespace

#endif
