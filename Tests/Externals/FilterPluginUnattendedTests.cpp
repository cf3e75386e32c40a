// Hand-overs the application cannot edit as the host asks: a stored edit that cannot be read,
// a picture too small or one that cannot be decoded, a stored edit in the flat single-file
// form (which carries none of its steps). The filter plug-in's test host program runs the
// built plug-in against the built application on a private screen, with a home, runtime and
// temporary folder of its own.
//
// Played without its dialog (an action step recorded that way), nobody is there to answer a
// question: the host gets its cancel at once, no window comes on the screen and nothing stays
// in the temporary folder. Played with its dialog, the user is told (an alert, then the cancel;
// a stored edit that cannot be read: the picture opens without it, with a note).
//
// The host runs without a display of its own, so that every window the screen maps is the
// application's: the application is started through a small launcher that gives it the
// screen (and, for the undecodable picture, a hand-over file cut short on the way).

#include "BridgeTestSupport.h"
#include "FileManager.h"
#include "PropertyList.h"
#include "Task.h"
#include "Workspace.h"
#include "Document/FileWrapper.h"
#include "XServerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

enum class Fault { StateUnreadable, StateCutInHalf, Picture1x1, Picture8000x3, PictureUndecodable, SingleFileState };

struct UnattendedCase {
    const char* name;
    Fault fault;
    // What the application says, as the title of its alert (dialog mode).
    const char* alert;
};

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<uint8_t> bytesOf(const base::Value& plist)
{
    auto data = base::PropertyList::toData(plist, base::PropertyList::Format::XML);
    return data ? std::vector<uint8_t>(data->begin(), data->end()) : std::vector<uint8_t> {};
}

// A package's description as the application writes it: the picture it was made on (a
// hand-over file long gone) and a history of two steps.
base::Value storedDescription()
{
    base::Value history = base::Value::Dictionary {};
    history.set("FirstStepName", "Open");
    history.set("LevelsCount", int64_t(2));
    history.set("cachedTexturesDict", base::Value::Dictionary {});
    base::Value info = base::Value::Dictionary {};
    info.set("VXOriginalImagePath", "/tmp/solvane-filter-gone/VelTrixPlugin.tiff");
    info.set("VXHistoryDict", history);
    info.set("VXSaveHistoryToDocument", false);
    return info;
}

// The state blob a recorded action holds: the package's serialized file wrapper.
std::vector<uint8_t> recordedState()
{
    auto root = ui::FileWrapper::directoryWithFileWrappers();
    auto contents = ui::FileWrapper::directoryWithFileWrappers();
    contents->setPreferredFilename("Contents");
    contents->addRegularFileWithContents(bytesOf(storedDescription()), "Info.plist");
    auto history = ui::FileWrapper::directoryWithFileWrappers();
    history->setPreferredFilename("History");
    base::Value index = base::Value::Dictionary {};
    index.set("CurrentLevel", int64_t(1));
    history->addRegularFileWithContents(bytesOf(index), "History.plist");
    contents->addFileWrapper(history);
    root->addFileWrapper(contents);
    auto bytes = root->serializedRepresentation();
    return bytes ? *bytes : std::vector<uint8_t> {};
}

class FilterUnattendedHandOver : public testing::TestWithParam<UnattendedCase> {
protected:
    void SetUp() override
    {
        if (server.display().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
        temporary = sandbox.makeFolder("tmp");
        runtime = sandbox.makeFolder("run");
        ::chmod(runtime.c_str(), 0700);
        cutFolder = sandbox.makeFolder("cut");
        makeLauncherBundle();
        std::string error;
        ASSERT_TRUE(ui::Workspace::registerApplication(launcherBundle, &error)) << error;
        x = XOpenDisplay(server.display().c_str());
        ASSERT_NE(x, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Every window the application maps is heard of, however briefly it shows.
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, False);
    }

    void TearDown() override
    {
        if (host && host->isRunning()) {
            endApplication();
            if (!host->waitUntilExit(30)) host->terminate();
        }
        if (x) XCloseDisplay(x);
    }

    // A bundle of the application's identifier whose program starts the built application
    // on the private screen, noting its process first (the exec keeps it).
    void makeLauncherBundle()
    {
        launcherBundle = sandbox.path("Launcher.app");
        ASSERT_TRUE(base::FileManager::createDirectory(launcherBundle + "/Contents/MacOS", true));
        base::Value info = base::Value::Dictionary {};
        info.set("CFBundleIdentifier", "com.veltrix.solvaneQE");
        info.set("CFBundleExecutable", "Solvane");
        ASSERT_TRUE(base::PropertyList::writeFile(info, launcherBundle + "/Contents/Info.plist",
                                                  base::PropertyList::Format::XML));
        const std::string script = launcherBundle + "/Contents/MacOS/Solvane";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "echo $$ > \"$SOLVANE_TEST_PID_FILE\"\n"
               "picture=\"$1\"\n"
               "shift\n"
               "if [ -n \"$SOLVANE_TEST_CUT_FOLDER\" ]; then\n"
               "  cut=\"$SOLVANE_TEST_CUT_FOLDER/$(basename \"$picture\")\"\n"
               "  size=$(stat -c %s \"$picture\")\n"
               "  head -c $((size / 2)) \"$picture\" > \"$cut\"\n"
               "  picture=\"$cut\"\n"
               "fi\n"
               "DISPLAY=\"$SOLVANE_TEST_DISPLAY\" exec \"$SOLVANE_TEST_APPLICATION\" \"$picture\" \"$@\"\n";
        out.close();
        ::chmod(script.c_str(), 0755);
    }

    // Starts the test host program on the case's picture and stored edit.
    void startHost(bool automatic)
    {
        const UnattendedCase& row = GetParam();
        std::string width = "80", height = "60";
        std::vector<std::string> options;
        if (row.fault == Fault::Picture1x1) width = height = "1";
        if (row.fault == Fault::Picture8000x3) width = "8000", height = "3";
        // Only a recorded action plays without its dialog, and it holds the state recorded
        // with it: the pictures of an action played on another document come with one.
        std::optional<std::vector<uint8_t>> state;
        const bool stateFault = row.fault == Fault::StateUnreadable || row.fault == Fault::StateCutInHalf
            || row.fault == Fault::SingleFileState;
        if (automatic && !stateFault) {
            state = recordedState();
        } else if (row.fault == Fault::StateUnreadable) {
            std::mt19937 random(7);
            state.emplace(4096);
            for (auto& byte : *state) byte = uint8_t(random());
        } else if (row.fault == Fault::StateCutInHalf) {
            state = recordedState();
            ASSERT_GT(state->size(), 100u);
            state->resize(state->size() / 2);
        } else if (row.fault == Fault::SingleFileState) {
            auto flat = ui::FileWrapper::regularFileWithContents(bytesOf(storedDescription()));
            auto bytes = flat->serializedRepresentation();
            ASSERT_TRUE(bytes);
            state = *bytes;
        }
        std::vector<std::string> arguments { SOLVANE_FILTER_TEST_HOST, SOLVANE_FILTER_PLUGIN, width, height, "8",
                                             "--title", "Beach.psd" };
        if (state) {
            const std::string path = sandbox.path("state.bin");
            ASSERT_TRUE(base::FileManager::writeAtomically(path, std::string_view(reinterpret_cast<const char*>(state->data()),
                                                                                  state->size())));
            arguments.insert(arguments.end(), { "--state", path });
            // With its dialog, the stored edit goes to the application when the action plays.
            if (!automatic) arguments.push_back("--playing");
        }
        if (automatic) arguments.push_back("--automatic");

        auto environment = base::Task::currentEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "SOLVANE_HEADLESS", "SOLVANE_LOG_LEVEL" })
            environment.erase(name);
        environment["HOME"] = sandbox.makeFolder("home");
        environment["XDG_CONFIG_HOME"] = sandbox.makeFolder("config");
        environment["XDG_CACHE_HOME"] = sandbox.makeFolder("cache");
        environment["XDG_STATE_HOME"] = sandbox.makeFolder("state");
        environment["XDG_RUNTIME_DIR"] = runtime;
        environment["SOLVANE_RUNTIME_DIR"] = runtime + "/solvane";
        environment["TMPDIR"] = temporary;
        environment["SOLVANE_TEST_DISPLAY"] = server.display();
        environment["SOLVANE_TEST_APPLICATION"] = std::string(SOLVANE_APP_BUNDLE) + "/Contents/MacOS/Solvane";
        environment["SOLVANE_TEST_PID_FILE"] = sandbox.path("application.pid");
        if (row.fault == Fault::PictureUndecodable) environment["SOLVANE_TEST_CUT_FOLDER"] = cutFolder;
        host = std::make_unique<base::Task>(arguments);
        host->setEnvironment(environment);
        host->setStandardInput(base::Task::Stream::Null);
        host->setStandardOutput(base::Task::Stream::Pipe);
        host->setStandardError(base::Task::Stream::Null);
        std::string error;
        ASSERT_TRUE(host->launch(&error)) << error;
    }

    // What the host program printed ("result <code> changed-inside ..."), once it ended.
    std::string hostOutput()
    {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(host->standardOutput(), buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
        return text;
    }

    // The windows the application mapped since the last look, by name (unnamed ones as "").
    std::vector<std::string> mappedWindows()
    {
        std::vector<std::string> names;
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify) names.push_back(windowName(x, event.xmap.window));
        }
        return names;
    }

    // The mapped window whose name starts with prefix.
    std::optional<Window> shownWindowNamed(const std::string& prefix)
    {
        std::vector<std::pair<Window, std::string>> named;
        collectNamedWindows(x, DefaultRootWindow(x), named);
        for (const auto& [window, name] : named) {
            XWindowAttributes attributes {};
            if (name.rfind(prefix, 0) == 0 && XGetWindowAttributes(x, window, &attributes)
                && attributes.map_state == IsViewable)
                return window;
        }
        return std::nullopt;
    }

    // Clicks the alert's one button (OK), at the bottom right of its window.
    void answerAlert(Window alert)
    {
        XWindowAttributes attributes {};
        ASSERT_TRUE(XGetWindowAttributes(x, alert, &attributes));
        const double scale = attributes.width / 420.0;
        int left = 0, top = 0;
        Window child = 0;
        XTranslateCoordinates(x, alert, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        const int clickX = left + attributes.width - int(40 * scale);
        const int clickY = top + attributes.height - int(32 * scale);
        xdotool(server.display(), { "mousemove", std::to_string(clickX), std::to_string(clickY), "click", "1" });
    }

    // Asks the application to end, as the session's end does.
    void endApplication()
    {
        std::ifstream in(sandbox.path("application.pid"));
        int pid = 0;
        if (in >> pid && pid > 0) ::kill(pid, SIGTERM);
    }

    BridgeSandbox sandbox;
    PrivateXServer server;
    Display* x = nullptr;
    std::string temporary, runtime, cutFolder, launcherBundle;
    std::unique_ptr<base::Task> host;
};

TEST_P(FilterUnattendedHandOver, AutomaticModeCancelsAtOnceWithoutAWindow)
{
    startHost(true);
    if (HasFatalFailure()) return;
    std::vector<std::string> mapped;
    // The old behaviour waited for ever (or for a click on an alert): a bound far above the
    // application's start tells the two apart.
    const bool ended = waitUntil([&] {
        for (const auto& name : mappedWindows()) mapped.push_back(name);
        return !host->isRunning();
    }, 90);
    ASSERT_TRUE(ended) << "the host still waits for the application";
    host->waitUntilExit(10);
    XSync(x, False);
    for (const auto& name : mappedWindows()) mapped.push_back(name);

    EXPECT_EQ(hostOutput(), "result -128 changed-inside 0 changed-outside 0\n");
    std::string names;
    for (const auto& name : mapped) names += " \"" + name + "\"";
    EXPECT_TRUE(mapped.empty()) << "windows came on the screen:" << names;
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(temporary, true).empty())
        << "left in the temporary folder: " << base::FileManager::contentsOfDirectory(temporary, true).front();
}

TEST_P(FilterUnattendedHandOver, DialogModeTellsTheUser)
{
    if (!xdotool(server.display(), { "getmouselocation" })) GTEST_SKIP() << "xdotool is not available";
    const UnattendedCase& row = GetParam();
    startHost(false);
    if (HasFatalFailure()) return;

    std::optional<Window> alert;
    ASSERT_TRUE(waitUntil([&] { return !host->isRunning() || (alert = shownWindowNamed(row.alert)).has_value(); }, 90))
        << "no alert \"" << row.alert << "\" came on the screen";
    ASSERT_TRUE(alert) << "the host's run ended before the user was told";
    const bool picturePart = row.fault == Fault::StateUnreadable || row.fault == Fault::StateCutInHalf
        || row.fault == Fault::SingleFileState;
    if (picturePart) {
        // The host's picture opens, named after the host's document, without the stored edit.
        EXPECT_TRUE(waitUntil([&] { return shownWindowNamed("Beach").has_value(); }, 60))
            << "the picture's window did not open";
    }
    // OK, until the alert goes.
    ASSERT_TRUE(waitUntil([&] {
        answerAlert(*alert);
        return waitUntil([&] { return !shownWindowNamed(row.alert); }, 3);
    }, 60)) << "the alert stays";
    if (picturePart) {
        EXPECT_TRUE(host->isRunning()) << "the edit ended while the picture is open";
        // The user is done without applying.
        endApplication();
    }
    ASSERT_TRUE(waitUntil([&] { return !host->isRunning(); }, 60)) << "the host still waits";
    host->waitUntilExit(10);
    EXPECT_EQ(hostOutput(), "result -128 changed-inside 0 changed-outside 0\n");
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(temporary, true).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FilterUnattendedHandOver,
    testing::Values(UnattendedCase { "StateUnreadable", Fault::StateUnreadable, "The edit stored with the picture" },
                    UnattendedCase { "StateCutInHalf", Fault::StateCutInHalf, "The edit stored with the picture" },
                    UnattendedCase { "Picture1x1", Fault::Picture1x1, "Incorrect image size" },
                    UnattendedCase { "Picture8000x3", Fault::Picture8000x3, "Incorrect image size" },
                    UnattendedCase { "PictureUndecodable", Fault::PictureUndecodable, "The file \"" },
                    UnattendedCase { "SingleFileState", Fault::SingleFileState, "Some edits in" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
