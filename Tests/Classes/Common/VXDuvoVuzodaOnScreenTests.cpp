#include "Common/VXDuvoVuzoda.h"

#include "Clock.h"
#include "RunLoop.h"
#include "Task.h"
#include "TwinCursorPlacement.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

// The twin cursor as the user sees it: the helper started by the application's link
// draws it on a private virtual X server, where the pointer is moved with xdotool and the
// screen is read back. Every wait is a bounded poll of a condition.

namespace {

constexpr const char* kDrivenAppVariable = "SOLVANE_TEST_TWIN_CURSOR_DRIVEN_APP";
constexpr const char* kTraceVariable = "SOLVANE_DUVOVUZODA_TRACE";

// Polls done() every 20 ms for at most `seconds`.
bool waitFor(const std::function<bool()>& done, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::poll(nullptr, 0, 20);
    }
    return true;
}

// When a test starts this executable as the driven application, it opens the twin cursor
// link as the clone overlay does, reports its helper's pid, then applies one value per
// line read from standard input ("offset x y", "frozenPosition x y", "frozen 0|1",
// "hidden 0|1") and answers "ok" to each.
const bool drivenAppRan = [] {
    if (!std::getenv(kDrivenAppVariable))
        return false;
    auto link = std::make_shared<VXDuvoVuzoda>();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!link->communicationObject()) {
        if (std::chrono::steady_clock::now() > end)
            std::_Exit(1);
        base::RunLoop::main().runFor(0.02);
    }
    std::printf("helper %d\n", link->duvoVuzodaAppTask()->processIdentifier());
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char key[32] = {};
        double x = 0, y = 0;
        const int fields = std::sscanf(line, "%31s %lf %lf", key, &x, &y);
        const std::string name = key;
        if (name == "offset" && fields == 3)
            link->setOffset({ x, y });
        else if (name == "frozenPosition" && fields == 3)
            link->setFrozenPosition({ x, y });
        else if (name == "frozen" && fields == 2)
            link->setFrozen(x != 0);
        else if (name == "hidden" && fields == 2)
            link->setHidden(x != 0);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    std::_Exit(0);
    return true;
}();

// A private virtual X server of 1280 x 800 pixels at 96 dots per inch (one pixel a point),
// which never resets when its last client leaves (a connection made meanwhile is dropped).
class PrivateXServer {
public:
    PrivateXServer()
        : m_task(std::vector<std::string> { "Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-dpi", "96",
                                            "-nolisten", "tcp", "-noreset" })
    {
        m_task.setStandardOutput(base::Task::Stream::Pipe);
        m_task.setStandardError(base::Task::Stream::Null);
        if (!m_task.launch())
            return;
        std::string number;
        pollfd fd { m_task.standardOutput(), POLLIN, 0 };
        while (::poll(&fd, 1, 20000) > 0) {
            char c;
            if (::read(m_task.standardOutput(), &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        if (!number.empty())
            m_display = ":" + number;
    }
    ~PrivateXServer()
    {
        if (m_task.isRunning())
            m_task.terminate();
    }
    const std::string& display() const { return m_display; }

private:
    base::Task m_task;
    std::string m_display;
};

bool xdotool(const std::string& display, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    base::Task task(arguments);
    auto environment = base::Task::currentEnvironment();
    environment["DISPLAY"] = display;
    task.setEnvironment(environment);
    return task.runAndCapture({}, 30.0).succeeded();
}

bool processIsGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string all;
    std::getline(stat, all);
    const auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

// The middle of the box around the screen's pure white pixels (the twin cursor's core;
// the test paints the root grey), or nothing when there are none.
std::optional<std::pair<int, int>> twinCursorOnScreen(Display* display)
{
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long white = WhitePixel(display, screen);
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (XGetPixel(image, x, y) != white)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    XDestroyImage(image);
    if (right < 0)
        return std::nullopt;
    return std::pair { (left + right) / 2, (top + bottom) / 2 };
}

Window findWindowNamed(Display* display, Window root, const char* name)
{
    Window parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* text = nullptr;
        if (XFetchName(display, children[i], &text) && text) {
            if (std::string(text) == name)
                found = children[i];
            XFree(text);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The application (this executable in its driven mode) with its twin cursor link.
class DrivenApplication {
public:
    DrivenApplication(const std::string& display, const std::string& runtime, const std::string& trace)
        : m_task(std::vector<std::string> { std::filesystem::read_symlink("/proc/self/exe").string() })
    {
        auto environment = base::Task::currentEnvironment();
        environment[kDrivenAppVariable] = "1";
        environment["DISPLAY"] = display;
        environment.erase("WAYLAND_DISPLAY");
        environment["SOLVANE_RUNTIME_DIR"] = runtime;
        environment["XDG_RUNTIME_DIR"] = runtime;
        environment[kTraceVariable] = trace;
        m_task.setEnvironment(environment);
        m_task.setStandardInput(base::Task::Stream::Pipe);
        m_task.setStandardOutput(base::Task::Stream::Pipe);
        m_task.setStandardError(base::Task::Stream::Null);
        if (!m_task.launch())
            return;
        std::sscanf(readLine().c_str(), "helper %d", &m_helper);
    }
    ~DrivenApplication()
    {
        if (m_task.isRunning())
            m_task.kill();
    }

    pid_t helper() const { return m_helper; }
    // Sets one value through the link; true once the application has sent it.
    bool set(const std::string& line)
    {
        const std::string text = line + "\n";
        if (::write(m_task.standardInput(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return false;
        return readLine() == "ok";
    }
    void kill() { m_task.kill(); }

private:
    std::string readLine()
    {
        std::string line;
        pollfd fd { m_task.standardOutput(), POLLIN, 0 };
        while (::poll(&fd, 1, 10000) > 0) {
            char c;
            if (::read(m_task.standardOutput(), &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    base::Task m_task;
    int m_helper = 0;
};

class TwinCursorOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(nullptr); // the helpers run in real time
        char pattern[] = "/tmp/solvane-twin-screen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display); // while the server still runs
        std::filesystem::remove_all(folder);
    }

    // Opens the private server, paints its root grey and puts the pointer at (x, y).
    bool openScreen(int x, int y)
    {
        const std::string& name = server.display();
        display = XOpenDisplay(name.c_str());
        if (!display)
            return false;
        XColor grey {};
        grey.red = grey.green = grey.blue = 0x8000;
        XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &grey);
        XSetWindowBackground(display, DefaultRootWindow(display), grey.pixel);
        XClearWindow(display, DefaultRootWindow(display));
        XSync(display, False);
        return xdotool(name, { "mousemove", std::to_string(x), std::to_string(y) });
    }

    // Waits until the twin cursor's middle is at (x, y), give or take a pixel.
    ::testing::AssertionResult twinCursorAt(int x, int y)
    {
        std::optional<std::pair<int, int>> seen;
        if (waitFor([&] {
                seen = twinCursorOnScreen(display);
                return seen && std::abs(seen->first - x) <= 1 && std::abs(seen->second - y) <= 1;
            }))
            return ::testing::AssertionSuccess();
        if (!seen)
            return ::testing::AssertionFailure() << "no twin cursor on the screen; expected at " << x << ", " << y;
        return ::testing::AssertionFailure() << "the twin cursor is at " << seen->first << ", " << seen->second
                                             << "; expected at " << x << ", " << y;
    }

    ::testing::AssertionResult noTwinCursor()
    {
        std::optional<std::pair<int, int>> seen;
        if (waitFor([&] { return !(seen = twinCursorOnScreen(display)); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a twin cursor is still at " << seen->first << ", " << seen->second;
    }

    PrivateXServer server;
    std::string folder;
    Display* display = nullptr;
};

} // namespace

// Screen points go up from the bottom left, X pixels down from the top left: on this
// 800 pixel high screen an offset of (120, 80) draws the twin cursor 120 pixels right of
// the pointer and 80 above it, and the frozen position (300, 200) is the pixel (300, 600).
TEST_F(TwinCursorOnScreen, FollowsThePointerFreezesHidesAndEndsWithTheApplication)
{
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    ASSERT_TRUE(openScreen(400, 500));

    DrivenApplication app(server.display(), folder + "/run", folder + "/trace");
    ASSERT_GT(app.helper(), 0) << "the application did not connect to its helper";
    ASSERT_TRUE(app.set("offset 120 80"));
    EXPECT_TRUE(twinCursorAt(520, 420));

    // A window the pointer and the keyboard pass through, left alone by window managers.
    const Window twin = findWindowNamed(display, DefaultRootWindow(display), "DuvoVuzoda");
    ASSERT_NE(twin, 0u);
    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(display, twin, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    int count = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(display, twin, ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0) << "the twin cursor takes pointer input";
    if (input)
        XFree(input);
    XRectangle* outline = XShapeGetRectangles(display, twin, ShapeBounding, &count, &ordering);
    EXPECT_GT(count, 1) << "the twin cursor's window is not cut to its outline";
    if (outline)
        XFree(outline);

    // A warp of the pointer, then a move as a device makes it (raw motion).
    ASSERT_TRUE(xdotool(server.display(), { "mousemove", "700", "300" }));
    EXPECT_TRUE(twinCursorAt(820, 220));
    ASSERT_TRUE(xdotool(server.display(), { "mousemove_relative", "--", "30", "-20" }));
    EXPECT_TRUE(twinCursorAt(850, 200));

    // Frozen: it stays on the frozen position while the pointer moves. The position is
    // nudged after the move, so once it shows there the move has been seen too.
    ASSERT_TRUE(app.set("frozenPosition 300 200"));
    ASSERT_TRUE(app.set("frozen 1"));
    EXPECT_TRUE(twinCursorAt(300, 600));
    ASSERT_TRUE(xdotool(server.display(), { "mousemove", "100", "650" }));
    ASSERT_TRUE(app.set("frozenPosition 310 200"));
    EXPECT_TRUE(twinCursorAt(310, 600));

    // A window opened over it (another application's, say) does not cover it.
    XSetWindowAttributes plain {};
    plain.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window over = XCreateWindow(display, DefaultRootWindow(display), 200, 500, 220, 200, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixel, &plain);
    XMapRaised(display, over);
    XSync(display, False);
    EXPECT_TRUE(twinCursorAt(310, 600)) << "a window raised later covers the twin cursor";
    XDestroyWindow(display, over);
    XSync(display, False);

    // Following again, from where the pointer now is.
    ASSERT_TRUE(app.set("frozen 0"));
    EXPECT_TRUE(twinCursorAt(220, 570));

    // An offset far off the screen draws nothing (and breaks nothing).
    ASSERT_TRUE(app.set("offset 1000000 -1000000"));
    EXPECT_TRUE(noTwinCursor());
    ASSERT_TRUE(app.set("offset 120 80"));
    EXPECT_TRUE(twinCursorAt(220, 570));

    ASSERT_TRUE(app.set("hidden 1"));
    EXPECT_TRUE(noTwinCursor());
    ASSERT_TRUE(xdotool(server.display(), { "mousemove", "500", "400" }));
    ASSERT_TRUE(app.set("hidden 0"));
    EXPECT_TRUE(twinCursorAt(620, 320));

    // The application dies without a word: its helper ends and its window goes with it.
    app.kill();
    EXPECT_TRUE(waitFor([&] { return processIsGone(app.helper()); })) << "the helper outlived the application";
    EXPECT_TRUE(noTwinCursor());
}

// Without a display the helper still serves the link: every value arrives, and it quits
// when asked.
class TwinCursorHeadless : public ::testing::TestWithParam<const char*> {};

TEST_P(TwinCursorHeadless, TheLinkWorksAndNothingIsDrawn)
{
    base::Clock::setShared(nullptr);
    base::RunLoop::main().removeAllWork();
    char pattern[] = "/tmp/solvane-twin-headless-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string keptDisplay = savedDisplay ? savedDisplay : "";
    const char* savedRuntime = std::getenv("SOLVANE_RUNTIME_DIR");
    const std::string keptRuntime = savedRuntime ? savedRuntime : "";
    if (*GetParam())
        setenv("DISPLAY", GetParam(), 1);
    else
        unsetenv("DISPLAY");
    setenv("SOLVANE_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    setenv(kTraceVariable, (folder + "/trace").c_str(), 1);
    auto link = std::make_shared<VXDuvoVuzoda>();
    unsetenv(kTraceVariable);
    if (savedDisplay)
        setenv("DISPLAY", keptDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");

    ASSERT_TRUE(link->duvoVuzodaAppTask());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!link->communicationObject() && std::chrono::steady_clock::now() < end)
        base::RunLoop::main().runFor(0.02);
    EXPECT_TRUE(link->communicationObject());
    link->setOffset({ 120, 80 });
    link->setFrozen(true);
    auto helper = link->duvoVuzodaAppTask();
    link.reset(); // asks the helper to quit
    ASSERT_TRUE(helper->waitUntilExit(10));

    std::vector<std::string> lines;
    std::ifstream in(folder + "/trace");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 4], "offset 120 80");
    EXPECT_EQ(lines[lines.size() - 3], "frozen 1");
    EXPECT_EQ(lines.back(), "quit terminate");

    if (savedRuntime)
        setenv("SOLVANE_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
        unsetenv("SOLVANE_RUNTIME_DIR");
    base::RunLoop::main().removeAllWork();
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Displays, TwinCursorHeadless, ::testing::Values("", ":987"),
                         [](const auto& info) { return *info.param ? std::string("Unreachable") : std::string("Unset"); });

// Where the twin cursor goes, in pixels from the top left, for the values the link
// forwards; nothing when hidden, before the application named itself, or far off screen.
struct PlacementCase {
    const char* name;
    bool named = true;
    bool hidden = false;
    bool frozen = false;
    duvovuzoda::Point offset;
    duvovuzoda::Point frozenPosition;
    duvovuzoda::PixelPoint pointer;
    double scale = 1;
    std::optional<duvovuzoda::PixelPoint> centre;
    int baseline = 0;
};

void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

class TwinCursorPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TwinCursorPlacement, CentreOnTheScreen)
{
    const auto& c = GetParam();
    duvovuzoda::TwinCursorState state;
    if (c.named)
        state.parentPid = 1;
    state.hidden = c.hidden;
    state.frozen = c.frozen;
    state.offset = c.offset;
    state.frozenPosition = c.frozenPosition;
    const duvovuzoda::ScreenGeometry screen { 1280, 800, c.scale, c.baseline };
    EXPECT_EQ(duvovuzoda::twinCursorCentre(state, c.pointer, screen, 23), c.centre);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwinCursorPlacement,
    ::testing::Values(
        PlacementCase { "FollowsAtTheOffsetUpwards", true, false, false, { 120, 80 }, {}, { 400, 500 }, 1, { { 520, 420 } } },
        PlacementCase { "OffsetInPointsOnADenseScreen", true, false, false, { 120, 80 }, {}, { 400, 500 }, 2, { { 640, 340 } } },
        PlacementCase { "FrozenIgnoresThePointer", true, false, true, { 120, 80 }, { 300, 200 }, { 5, 5 }, 1, { { 300, 600 } } },
        PlacementCase { "FrozenInPointsOnADenseScreen", true, false, true, {}, { 300, 200 }, { 5, 5 }, 2, { { 600, 400 } } },
        PlacementCase { "FrozenOnAPrimaryMonitorShorterThanTheScreen", true, false, true, {}, { 300, 200 }, { 5, 5 }, 1, { { 300, 400 } }, 600 },
        PlacementCase { "HiddenShowsNothing", true, true, false, { 120, 80 }, {}, { 400, 500 }, 1, std::nullopt },
        PlacementCase { "NothingBeforeTheApplicationNamedItself", false, false, false, {}, {}, { 400, 500 }, 1, std::nullopt },
        PlacementCase { "PartlyOffTheEdgeStillShows", true, false, false, { -410, 0 }, {}, { 400, 500 }, 1, { { -10, 500 } } },
        PlacementCase { "HugeOffsetShowsNothing", true, false, false, { 1e7, -1e7 }, {}, { 400, 500 }, 1, std::nullopt },
        PlacementCase { "HugeFrozenPositionShowsNothing", true, false, true, {}, { -1e7, 1e7 }, { 400, 500 }, 1, std::nullopt },
        PlacementCase { "NotANumberShowsNothing", true, false, false, { std::numeric_limits<double>::quiet_NaN(), 0 }, {}, { 400, 500 }, 1, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });
