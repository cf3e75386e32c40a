// A host hands the built application a picture that is not there: the launch carries the
// host's plug-in flags, which cannot be honoured without the picture. On a private screen the
// application shows no window at all (no alert for each flag taken as a file, no welcome
// window waiting for a user) and ends at once; the host hears that the edit was cancelled.

#include "../../Externals/FakeApertureEditManager.h"
#include "../Main/MainTestSupport.h"

#include "Clock.h"
#include "Task.h"
#include "XServerTestSupport.h"

#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
#include "VXApertureEditPlugin.h"
#endif

#include <set>
#include <sys/stat.h>

namespace {

enum class Host { Bridge, EditPlugin };

class PluginLaunchRefusalTest : public MainWindowTest, public ::testing::WithParamInterface<Host> {
protected:
    void TearDown() override
    {
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
        plugin.reset();
#endif
        center.reset();
        environment.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<ScopedEnvironment> environment;
    std::unique_ptr<base::DistributedNotificationCenter> center;
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
    std::shared_ptr<VXApertureEditPlugin> plugin;
#endif
};

TEST_P(PluginLaunchRefusalTest, AMissingPictureEndsAsACancelWithoutAnyWindow)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    const std::string missing = root + "/gone/IMG_0042.jpg";

    // The host side: real time, a home, runtime folder and screen of its own.
    base::Clock::setShared(nullptr);
    const std::string runtime = root + "/run";
    ASSERT_TRUE(base::FileManager::createDirectory(runtime, true));
    ::chmod(runtime.c_str(), 0700);
    environment = std::make_unique<ScopedEnvironment>();
    environment->set("SOLVANE_RUNTIME_DIR", runtime);
    environment->set("XDG_RUNTIME_DIR", runtime);
    environment->set("DISPLAY", server.display());
    environment->set("WAYLAND_DISPLAY", std::nullopt);
    environment->set("SOLVANE_HEADLESS", std::nullopt);
    environment->set("HOME", root);

    std::unique_ptr<base::Task> bridge;
    std::shared_ptr<FakeEditManager> editHost;
    std::function<bool()> hostWaits;
    if (GetParam() == Host::Bridge) {
#if defined(SOLVANE_BRIDGE_EXECUTABLE)
        // The bridge passes a path it does not find on, with its own flags after it.
        bridge = std::make_unique<base::Task>(std::vector<std::string> { SOLVANE_BRIDGE_EXECUTABLE, missing, "-VXWait",
                                                                          "-VXAppBundlePath", SOLVANE_APP_BUNDLE });
        bridge->setStandardOutput(base::Task::Stream::Null);
        bridge->setStandardError(base::Task::Stream::Null);
        std::string error;
        ASSERT_TRUE(bridge->launch(&error)) << error;
        hostWaits = [&] { return bridge->isRunning(); };
#else
        GTEST_SKIP() << "the bridge is not built";
#endif
    } else {
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
        // The edit plug-in's host names an editable file that is not there.
        editHost = std::make_shared<FakeEditManager>();
        editHost->selected = { "v1" };
        editHost->entries = { { { kExportKeyUniqueID, "v1" }, { kExportKeyReferencedMasterPath, "/masters/IMG_0042.CR2" } } };
        editHost->editablePaths["v1"] = missing;
        center = std::make_unique<base::DistributedNotificationCenter>(runtime);
        plugin = VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(editHost));
        ASSERT_TRUE(plugin);
        plugin->setPluginBundlePath(SOLVANE_APERTURE_EDIT_BUNDLE);
        plugin->setApplicationURLProvider([] { return std::string(SOLVANE_APP_BUNDLE); });
        plugin->setNotificationCenter(center.get());
        plugin->launchApplication();
        ASSERT_FALSE(plugin->lastHelperArguments().empty());
        hostWaits = [&] { return plugin->isHelperRunning(); };
#else
        GTEST_SKIP() << "the edit plug-in is not built";
#endif
    }

    // Whatever comes on the screen while the host waits is noted.
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::set<std::string> shown;
    const bool ended = runUntil([&] {
        std::vector<std::pair<Window, std::string>> named;
        collectNamedWindows(display, DefaultRootWindow(display), named);
        for (const auto& [window, name] : named)
            shown.insert(name);
        return !hostWaits();
    }, 60);
    XCloseDisplay(display);
    ASSERT_TRUE(ended) << "the host still waits: the application did not end";
    std::string names;
    for (const auto& name : shown)
        names += " \"" + name + "\"";
    EXPECT_TRUE(shown.empty()) << "windows came on the screen:" << names;

    if (GetParam() == Host::Bridge) {
        EXPECT_EQ(bridge->termination().reason, base::Task::TerminationReason::Exit);
    } else {
        // The answers that followed the helper's end are handled.
        runUntil([&] { return editHost->cancelled + editHost->ended > 0; }, 10);
        runUntil([] { return false; }, 0.5);
        EXPECT_EQ(editHost->cancelled, 1) << "the host did not hear a cancel";
        EXPECT_EQ(editHost->ended, 0);
    }
    EXPECT_FALSE(base::FileManager::fileExists(missing)) << "nothing was written where the picture should be";
}

INSTANTIATE_TEST_SUITE_P(Hosts, PluginLaunchRefusalTest, ::testing::Values(Host::Bridge, Host::EditPlugin),
                         [](const auto& info) { return info.param == Host::Bridge ? "Bridge" : "EditPlugin"; });

} // namespace
