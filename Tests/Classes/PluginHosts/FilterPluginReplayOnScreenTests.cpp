// A filter plug-in action recorded with the application's own Apply replays on the picture
// the host hands over the next time, in a hand-over file of its own; the recorded run's file
// is gone by then. Played with its dialog, the application's window opens on the host's
// current picture with the stored edit, and the user's Apply hands it back; played without,
// the edit is applied with nobody at the window. The host is the test host running the built
// plug-in, the application the built one, on a private screen where xdotool is the user's
// hand: the user records the action by flipping the picture through the Tools menu.

#include "../../Externals/FakeApertureEditManager.h"
#include "../Main/MainTestSupport.h"

#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "FileManager.h"
#include "Workspace.h"

// After the application's headers: the X headers' macros (None, Bool, ...) would rewrite them.
#include "../DocumentController/SolvaneScreenSession.h"

#if defined(SOLVANE_FILTER_PLUGIN)
#include "VXFilterTestHost.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Two halves, red on the left and green on the right, over a faint blue ramp: a horizontal
// flip shows on the screen and in every sample.
void paintHalves(VXFilterTestHost& host)
{
    for (int y = 0; y < host.height(); ++y)
        for (int x = 0; x < host.width(); ++x) {
            const bool left = x < host.width() / 2;
            host.setSample(x, y, 0, uint16_t(left ? 220 : 30 + y % 9));
            host.setSample(x, y, 1, uint16_t(left ? 25 + y % 9 : 210));
            host.setSample(x, y, 2, uint16_t(x * 60 / host.width()));
        }
}

// Every colour sample came back as the sample at the mirrored place across the picture's
// vertical middle, within one step.
testing::AssertionResult cameBackFlipped(const VXFilterTestHost& host)
{
    int wrong = 0;
    std::string first;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < host.height(); ++y)
            for (int x = 0; x < host.width(); ++x) {
                const int expected = host.sample(host.width() - 1 - x, y, p), actual = host.result(x, y, p);
                if (std::abs(expected - actual) > 1 && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") plane " + std::to_string(p) + ": "
                        + std::to_string(actual) + " where the flip gives " + std::to_string(expected);
            }
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " samples are not the flipped picture's, first " << first;
}

// Where the red and the green half of the picture lie across a rectangle of the screen: the
// mean column of each, from a sample of its pixels.
struct HalvesOnScreen {
    double red = 0, green = 0;
    int redCount = 0, greenCount = 0;
    bool shown() const { return redCount > 200 && greenCount > 200; }
    bool flipped() const { return shown() && green < red; }
};

HalvesOnScreen halvesOnScreen(Display* display, const ScreenRect& rect)
{
    HalvesOnScreen halves;
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, unsigned(rect.width),
                              unsigned(rect.height), AllPlanes, ZPixmap);
    if (!image)
        return halves;
    auto component = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    for (int y = 0; y < rect.height; y += 3)
        for (int x = 0; x < rect.width; x += 3) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int r = component(pixel, image->red_mask), g = component(pixel, image->green_mask);
            if (r > 150 && g < 100) {
                halves.red += x;
                ++halves.redCount;
            } else if (g > 150 && r < 100) {
                halves.green += x;
                ++halves.greenCount;
            }
        }
    XDestroyImage(image);
    if (halves.redCount)
        halves.red /= halves.redCount;
    if (halves.greenCount)
        halves.green /= halves.greenCount;
    return halves;
}

// Asks the applications this process started (through the plug-in) to end: a test that
// failed while one waits for a user must not wait with it.
void endStartedApplications()
{
    for (const std::string& entry : base::FileManager::contentsOfDirectory("/proc", false)) {
        if (entry.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + entry + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != "Solvane")
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid())
            ::kill(std::stoi(entry), SIGTERM);
    }
}

enum class Replay { WithDialog, Automatic };

class FilterPluginReplayTest : public MainWindowTest, public ::testing::WithParamInterface<Replay> {
public:
    // Where the user clicks, laid out as the application lays out its document window in
    // plug-in mode for the filter plug-in's host: Apply from the window's top-right corner.
    std::optional<std::pair<double, double>> applyFromTopRight()
    {
        flipPlaces = menuCommandPlaces(VXMainMenuController::kToolsMenuTag, "flipHorizontalItemClick:");
        const std::string photo = root + "/layout.jpg";
        EXPECT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo));
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(
            std::vector<std::string> { photo, "-VXPhotoshopPluginOwner", "-VXPluginMode" }));
        auto menuController = VXMainMenuController::create();
        VXMenu::setMainMenu(menuController->mainMenu());
        auto doc = openImage(photo);
        auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
        std::optional<std::pair<double, double>> offset;
        if (topbar && topbar->pluginApplyButton() && topbar->pluginApplyButton()->window()) {
            auto button = topbar->pluginApplyButton();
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

    // The windows on the screen now, named or not (an open menu has no name).
    std::set<Window> shownWindows() const
    {
        std::set<Window> shown;
        Window rootWindow = DefaultRootWindow(display), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, rootWindow, &rootWindow, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.insert(children[i]);
        }
        if (children)
            XFree(children);
        return shown;
    }

    std::optional<ScreenRect> frameOf(Window window) const
    {
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes)
            || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            return std::nullopt;
        return ScreenRect { x, y, attributes.width, attributes.height };
    }

    // The document window: the largest named window on the screen.
    std::optional<std::pair<Window, ScreenRect>> documentWindow() const
    {
        std::vector<std::pair<Window, std::string>> named;
        collectNamedWindows(display, DefaultRootWindow(display), named);
        std::optional<std::pair<Window, ScreenRect>> best;
        for (const auto& [window, name] : named) {
            const auto frame = frameOf(window);
            if (frame && frame->width >= 400
                && (!best || frame->width * frame->height > best->second.width * best->second.height))
                best = std::pair { window, *frame };
        }
        return best;
    }

    void click(int x, int y)
    {
        EXPECT_TRUE(xdotool(server.display(), { "mousemove", "--sync", std::to_string(x - 3), std::to_string(y) }));
        EXPECT_TRUE(xdotool(server.display(), { "mousemove", "--sync", std::to_string(x), std::to_string(y) }));
        EXPECT_TRUE(xdotool(server.display(), { "click", "1" }));
    }

    // Runs the host's filter on a thread of its own, as the host's document waits for it.
    void startHost(VXFilterTestHost& host)
    {
        hostEnded = false;
        hostThread = std::thread([this, &host, entry = plugin] {
            hostResult = host.run(entry);
            hostEnded = true;
        });
    }
    void joinHost()
    {
        if (hostThread.joinable())
            hostThread.join();
    }

    // The user's part while the application shows the host's picture: waits for the window
    // and the picture in it (flipped or not), flips it through Tools > Flip Horizontal when
    // asked, then clicks Apply until the host has the answer.
    void actInTheWindow(bool pictureFlipped, bool flip)
    {
        std::optional<std::pair<Window, ScreenRect>> window;
        ASSERT_TRUE(runUntil([&] { return hostEnded || (window = documentWindow()).has_value(); }, 120))
            << "no document window came on the screen";
        ASSERT_TRUE(window) << "the host's run ended before the application showed its window";
        HalvesOnScreen halves;
        ASSERT_TRUE(runUntil([&] {
            if (const auto frame = frameOf(window->first))
                window->second = *frame;
            halves = halvesOnScreen(display, window->second);
            return hostEnded || (halves.shown() && halves.flipped() == pictureFlipped);
        }, 90)) << "the window does not show the host's picture" << (pictureFlipped ? " flipped" : "") << " (red at "
                << halves.red << ", green at " << halves.green << ")";
        ASSERT_FALSE(hostEnded) << "the host's run ended while the picture was shown";

        if (flip) {
            const auto& places = flipPlaces;
            ASSERT_TRUE(places) << "Tools > Flip Horizontal cannot be placed";
            Window menu = 0;
            for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
                const std::set<Window> before = shownWindows();
                click(window->second.x + places->first.first, window->second.y + places->first.second);
                runUntil([&] {
                    for (Window shown : shownWindows())
                        if (!before.count(shown) && shown != window->first)
                            menu = shown;
                    return menu != 0;
                }, 10);
            }
            const auto menuFrame = menu ? frameOf(menu) : std::nullopt;
            ASSERT_TRUE(menuFrame) << "a click on Tools opened no menu";
            runUntil([] { return false; }, 0.5); // drawn whole before it is clicked
            click(menuFrame->x + places->second.first, menuFrame->y + menuFrame->height - places->second.second);
            ASSERT_TRUE(runUntil([&] { return !shownWindows().count(menu); }, 10)) << "Flip Horizontal left its menu open";
            ASSERT_TRUE(runUntil([&] {
                halves = halvesOnScreen(display, window->second);
                return halves.flipped();
            }, 30)) << "the picture was not flipped on the screen";
        }

        const int x = window->second.x + window->second.width - int(applyOffset->first);
        const int y = window->second.y + int(applyOffset->second);
        for (int attempt = 0; attempt < 6 && !hostEnded; ++attempt) {
            click(x, y);
            runUntil([&] { return hostEnded.load(); }, 10);
        }
        ASSERT_TRUE(runUntil([&] { return hostEnded.load(); }, 60)) << "Apply did not end the host's wait";
    }

    PrivateXServer server;
    Display* display = nullptr;
    VXPluginMainProc plugin = nullptr;
    std::optional<std::pair<double, double>> applyOffset;
    std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> flipPlaces;
    std::unique_ptr<ScopedEnvironment> environment;
    // The hosts outlive the thread that runs their filter.
    std::unique_ptr<VXFilterTestHost> recording, replay;
    std::thread hostThread;
    std::atomic<bool> hostEnded { false };
    std::atomic<VXResult> hostResult { 0 };
};

TEST_P(FilterPluginReplayTest, ARecordedActionReplaysOnTheHostsCurrentPicture)
{
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    applyOffset = applyFromTopRight();
    ASSERT_TRUE(applyOffset) << "no Apply in the top bar in plug-in mode";
    std::string error;
    plugin = VXFilterTestHost::loadPlugin(SOLVANE_FILTER_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;

    // The host side: real time, a home, temporary folder and screen of its own.
    base::Clock::setShared(nullptr);
    const std::string temporary = root + "/tmp";
    ASSERT_TRUE(base::FileManager::createDirectory(temporary, true));
    environment = std::make_unique<ScopedEnvironment>();
    environment->set("HOME", root);
    environment->set("TMPDIR", temporary);
    environment->set("DISPLAY", server.display());
    environment->set("WAYLAND_DISPLAY", std::nullopt);
    environment->set("SOLVANE_HEADLESS", std::nullopt);
    ASSERT_TRUE(ui::Workspace::registerApplication(SOLVANE_APP_BUNDLE, &error)) << error;
    display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    struct Cleanup {
        FilterPluginReplayTest& test;
        ~Cleanup()
        {
            if (!test.hostEnded)
                endStartedApplications();
            test.joinHost();
            if (test.display)
                XCloseDisplay(test.display);
            test.display = nullptr;
            test.environment.reset();
        }
    } cleanup { *this };

    // Recording: the filter run with its dialog; the user flips the picture and applies.
    recording = std::make_unique<VXFilterTestHost>(160, 120, 3, 8);
    paintHalves(*recording);
    startHost(*recording);
    actInTheWindow(false, true);
    if (HasFatalFailure())
        return;
    joinHost();
    ASSERT_EQ(hostResult.load(), 0) << "the recording run ended as a cancel";
    EXPECT_TRUE(cameBackFlipped(*recording));
    ASSERT_TRUE(recording->recordedBlob) << "no state was recorded at the run's finish";
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(temporary).empty())
        << "the recorded run's hand-over files stay after it";

    // Replay on another picture, of another size, in a new hand-over file.
    replay = std::make_unique<VXFilterTestHost>(200, 150, 3, 8);
    paintHalves(*replay);
    replay->descriptorBlob = recording->recordedBlob;
    if (GetParam() == Replay::WithDialog) {
        // The action plays with its dialog: the window shows the stored edit on this picture.
        replay->playInfo = kVXPlayDisplayDialog;
        replay->playing = true;
        startHost(*replay);
        actInTheWindow(true, false);
        if (HasFatalFailure())
            return;
        joinHost();
    } else {
        // Recorded without its dialog: nobody is at the window, the edit is applied on its own.
        replay->playInfo = 0;
        startHost(*replay);
        ASSERT_TRUE(runUntil([&] { return hostEnded.load(); }, 120)) << "the automatic replay waits for a user";
        joinHost();
    }
    ASSERT_EQ(hostResult.load(), 0) << "the replay ended as a cancel";
    EXPECT_TRUE(cameBackFlipped(*replay));
    EXPECT_TRUE(replay->recordedBlob) << "the replay recorded no state";
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(temporary).empty()) << "hand-over files stay after the replay";
}

INSTANTIATE_TEST_SUITE_P(Replays, FilterPluginReplayTest, ::testing::Values(Replay::WithDialog, Replay::Automatic),
                         [](const auto& info) { return info.param == Replay::WithDialog ? "WithDialog" : "Automatic"; });

} // namespace

#endif
