#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "Image.h"
#include "Modal/Alert.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "Task.h"
#include "TestPaths.h"
#include "XServerTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

Window findWindowNamed(Display* display, Window root, const std::string& part)
{
    Window parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strstr(name, part.c_str()))
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = findWindowNamed(display, children[i], part);
    }
    if (children)
        XFree(children);
    return found;
}

// The run command opens a real window with the photograph; closing it (the window
// manager's close request) ends the application with status 0.
TEST(SolvaneOnScreen, ClosingTheWindowEndsTheApplication)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-onscreen-");
    base::Task app(std::vector<std::string> { std::string(SOLVANE_APP_BUNDLE) + "/Contents/MacOS/Solvane",
                                              testpaths::testdata("photos/DSCN0010.jpg") });
    auto environment = base::Task::currentEnvironment();
    environment["DISPLAY"] = server.display();
    environment.erase("WAYLAND_DISPLAY");
    environment["XDG_CONFIG_HOME"] = home + "/config";
    environment["XDG_DATA_HOME"] = home + "/data";
    environment["XDG_CACHE_HOME"] = home + "/cache";
    app.setEnvironment(environment);
    app.setStandardOutput(base::Task::Stream::Null);
    app.setStandardError(base::Task::Stream::Null);
    ASSERT_TRUE(app.launch());

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    // Windows come and go while they are looked at; such errors are not failures here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Wakes on the server's window events (windows made, mapped, renamed) to look again.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | PropertyChangeMask);
    Window window = 0;
    auto start = std::chrono::steady_clock::now();
    while (!window && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        window = findWindowNamed(display, DefaultRootWindow(display), "DSCN0010");
        if (window)
            break;
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&fd, 1, 200);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify)
                XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
        }
    }
    ASSERT_NE(window, 0u) << "no window titled with the photograph's name";
    // The window gets its title before it is shown: wait until it is on screen, as a user would.
    XWindowAttributes attributes {};
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        if (attributes.map_state == IsViewable)
            break;
        ::poll(nullptr, 0, 100);
    }
    ASSERT_EQ(attributes.map_state, IsViewable);

    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    XCloseDisplay(display);

    ASSERT_TRUE(app.waitUntilExit(60)) << "the application did not end";
    auto end = app.termination();
    EXPECT_EQ(end.reason, base::Task::TerminationReason::Exit);
    EXPECT_EQ(end.status, 0);
    base::FileManager::removeItem(home);
}

// --- Quitting with two windows, as a user does it: real keys and clicks on a virtual screen.

// The application under test with its standard error read as it comes.
class RunningApplication {
public:
    RunningApplication(const std::string& display, const std::string& home, const std::vector<std::string>& files)
        : m_task([&] {
            std::vector<std::string> arguments { std::string(SOLVANE_APP_BUNDLE) + "/Contents/MacOS/Solvane" };
            arguments.insert(arguments.end(), files.begin(), files.end());
            return arguments;
        }())
    {
        auto environment = base::Task::currentEnvironment();
        environment["DISPLAY"] = display;
        environment.erase("WAYLAND_DISPLAY");
        environment["HOME"] = home;
        environment["XDG_CONFIG_HOME"] = home + "/config";
        environment["XDG_DATA_HOME"] = home + "/data";
        environment["XDG_CACHE_HOME"] = home + "/cache";
        m_task.setEnvironment(environment);
        m_task.setStandardOutput(base::Task::Stream::Null);
        m_task.setStandardError(base::Task::Stream::Pipe);
        m_launched = m_task.launch();
        if (m_launched)
            m_reader = std::thread([this, fd = m_task.standardError()] {
                char buffer[4096];
                for (;;) {
                    ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_error.append(buffer, static_cast<size_t>(n));
                }
            });
    }
    ~RunningApplication()
    {
        if (m_task.isRunning())
            m_task.terminate();
        if (m_reader.joinable())
            m_reader.join();
    }
    bool launched() const { return m_launched; }
    bool isRunning() { return m_task.isRunning(); }
    bool waitUntilExit(double seconds)
    {
        bool ended = m_task.waitUntilExit(seconds);
        if (ended && m_reader.joinable())
            m_reader.join();
        return ended;
    }
    base::Task::Termination termination() { return m_task.termination(); }
    // Sends a signal to the running application, as the session or a user's kill does.
    bool signal(int number) { return m_task.isRunning() && ::kill(m_task.processIdentifier(), number) == 0; }
    std::string standardError()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_error;
    }

private:
    base::Task m_task;
    bool m_launched = false;
    std::thread m_reader;
    std::mutex m_lock;
    std::string m_error;
};

// The X position (top-left origin) of the middle of an alert's button, laid out as the
// application lays out the same alert.
std::optional<std::pair<int, int>> buttonCentre(const std::string& message, const std::vector<std::string>& buttons,
                                                const std::string& title)
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    for (const auto& b : buttons)
        alert->addButtonWithTitle(b);
    auto window = alert->window();
    for (const auto& button : alert->buttons()) {
        if (button->title() != title)
            continue;
        ui::Rect frame = button->convertRectToView(button->bounds(), nullptr);
        return std::pair { static_cast<int>(frame.midX()),
                           static_cast<int>(window->contentView()->bounds().height() - frame.midY()) };
    }
    return std::nullopt;
}

enum class QuitAnswer { No, Yes };

class SolvaneQuitTest : public ::testing::TestWithParam<QuitAnswer> {};

// Two photographs, each turned once so both hold unsaved changes; Ctrl+Q; then "No" quits
// as they are, "Yes" goes through each (saved with the offered name) and then quits. Either
// way the application ends with status 0 and nothing on standard error from a sanitizer.
TEST_P(SolvaneQuitTest, QuitWithTwoEditedWindows)
{
    const QuitAnswer answer = GetParam();
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-quit-");
    RunningApplication app(server.display(), home,
                           { testpaths::testdata("photos/DSCN0010.jpg"), testpaths::testdata("photos/BlueSquare.jpg") });
    ASSERT_TRUE(app.launched());

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto windows = [&] {
        std::vector<std::pair<Window, std::string>> found;
        collectNamedWindows(display, DefaultRootWindow(display), found);
        return found;
    };
    auto waitForWindow = [&](const std::function<bool(const std::string&)>& wanted, double seconds) -> Window {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            for (const auto& [window, name] : windows())
                if (wanted(name))
                    return window;
            if (!app.isRunning())
                return 0;
            ::usleep(50 * 1000);
        }
        return 0;
    };
    auto named = [](const std::string& part) {
        return [part](const std::string& name) { return name.find(part) != std::string::npos; };
    };

    // Each photograph in its window, then turned once (Ctrl+]) until the title marks it edited.
    for (const std::string photo : { "DSCN0010", "BlueSquare" }) {
        Window window = waitForWindow(named(photo), 90);
        ASSERT_NE(window, 0u) << "no window for " << photo << "\n" << app.standardError();
        Window edited = 0;
        for (int attempt = 0; attempt < 30 && !edited; ++attempt) {
            ASSERT_TRUE(xdotool(server.display(), { "windowfocus", "--sync", std::to_string(window) }));
            ASSERT_TRUE(xdotool(server.display(), { "key", "--clearmodifiers", "ctrl+bracketright" }));
            edited = waitForWindow(named("*" + photo), 1);
        }
        ASSERT_NE(edited, 0u) << photo << " never showed its change\n" << app.standardError();
    }

    const std::string question =
        "You have more than 1 Solvane windows running. Do you want to review all the changes before you quit?";
    Window any = waitForWindow(named("DSCN0010"), 5);
    std::set<Window> documentWindows;
    std::vector<Window> before;
    for (const auto& [window, name] : windows()) {
        before.push_back(window);
        if (name.find("DSCN0010") != std::string::npos || name.find("BlueSquare") != std::string::npos)
            documentWindows.insert(window);
    }
    ASSERT_TRUE(xdotool(server.display(), { "windowfocus", "--sync", std::to_string(any) }));
    ASSERT_TRUE(xdotool(server.display(), { "key", "--clearmodifiers", "ctrl+q" }));
    Window alert = waitForWindow(named("Do you want to review all the changes"), 30);
    ASSERT_NE(alert, 0u) << "no quit question\n" << app.standardError();
    EXPECT_EQ(windowName(display, alert), question);

    std::vector<std::string> answered;
    if (answer == QuitAnswer::No) {
        auto centre = buttonCentre(question, { "Yes", "No" }, "No");
        ASSERT_TRUE(centre);
        ASSERT_TRUE(xdotool(server.display(), { "mousemove", "--window", std::to_string(alert),
                                                std::to_string(centre->first), std::to_string(centre->second), "click",
                                                "1" }));
    } else {
        // "Yes" (Return), then Return for every question that follows: "Save" for each
        // document and the save panel's "Save" with the name it offers. A question shown
        // inside its document's window (a sheet) gets the key through that window.
        std::set<Window> seen(before.begin(), before.end());
        for (int step = 0; step < 16 && app.isRunning(); ++step) {
            Window next = 0;
            std::string name;
            auto start = std::chrono::steady_clock::now();
            while (!next && app.isRunning() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
                for (const auto& [window, windowName] : windows())
                    if (!seen.count(window)) {
                        next = window;
                        name = windowName;
                    }
                if (!next)
                    ::usleep(50 * 1000);
            }
            if (!app.isRunning())
                break;
            if (next) {
                seen.insert(next);
                answered.push_back(name);
            } else {
                for (const auto& [window, windowName] : windows())
                    if (documentWindows.count(window)) {
                        next = window;
                        answered.push_back("(in the window) " + windowName);
                        break;
                    }
            }
            if (!next)
                break;
            xdotool(server.display(), { "windowfocus", "--sync", std::to_string(next) });
            xdotool(server.display(), { "key", "--clearmodifiers", "Return" });
        }
    }
    XCloseDisplay(display);

    ASSERT_TRUE(app.waitUntilExit(120)) << "the application did not end\n" << app.standardError();
    auto end = app.termination();
    const std::string errors = app.standardError();
    EXPECT_EQ(end.reason, base::Task::TerminationReason::Exit) << errors;
    EXPECT_EQ(end.status, 0) << errors;
    for (const char* fault : { "AddressSanitizer", "LeakSanitizer", "runtime error:", "double free", "corruption" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << fault << "\n" << errors;

    std::vector<std::string> saved;
    for (const auto& name : base::FileManager::contentsOfDirectory(home, false))
        if (name.size() > 5 && name.substr(name.size() - 5) == ".slvn")
            saved.push_back(home + "/" + name);
    if (answer == QuitAnswer::No) {
        EXPECT_TRUE(saved.empty());
    } else {
        std::string asked;
        for (const auto& a : answered)
            asked += "  " + a + "\n";
        ASSERT_EQ(saved.size(), 2u) << "questions answered:\n" << asked << errors;
        // A saved edit opens again: the application shows it and writes its picture.
        base::Task reopen(std::vector<std::string> { std::string(SOLVANE_APP_BUNDLE) + "/Contents/MacOS/Solvane",
                                                     "--headless", "--snapshot", home + "/reopened.png",
                                                     saved.front() });
        auto environment = base::Task::currentEnvironment();
        environment.erase("DISPLAY");
        environment["HOME"] = home;
        environment["XDG_CONFIG_HOME"] = home + "/config";
        environment["XDG_DATA_HOME"] = home + "/data";
        environment["XDG_CACHE_HOME"] = home + "/cache";
        reopen.setEnvironment(environment);
        auto result = reopen.runAndCapture({}, 120.0);
        EXPECT_TRUE(result.succeeded()) << result.standardError;
        EXPECT_FALSE(gfx::Image::readPNG(home + "/reopened.png").isEmpty());
    }
    base::FileManager::removeItem(home);
}

INSTANTIATE_TEST_SUITE_P(Answers, SolvaneQuitTest, ::testing::Values(QuitAnswer::No, QuitAnswer::Yes),
                         [](const ::testing::TestParamInfo<QuitAnswer>& info) {
                             return info.param == QuitAnswer::No ? "No" : "Yes";
                         });

// SIGTERM (the session ending, a user's kill) with an edited photograph: the application
// asks what Quit asks; "Don't Save" ends it with status 0 and nothing written.
TEST(SolvaneOnScreen, TerminationSignalAsksAboutUnsavedChangesThenEnds)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-sigterm-");
    RunningApplication app(server.display(), home, { testpaths::testdata("photos/DSCN0010.jpg") });
    ASSERT_TRUE(app.launched());
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto waitForWindow = [&](const std::string& part, double seconds) -> Window {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            std::vector<std::pair<Window, std::string>> found;
            collectNamedWindows(display, DefaultRootWindow(display), found);
            for (const auto& [window, name] : found)
                if (name.find(part) != std::string::npos)
                    return window;
            if (!app.isRunning())
                return 0;
            ::usleep(50 * 1000);
        }
        return 0;
    };
    Window window = waitForWindow("DSCN0010", 90);
    ASSERT_NE(window, 0u) << "no window for the photograph\n" << app.standardError();
    Window edited = 0;
    for (int attempt = 0; attempt < 30 && !edited; ++attempt) {
        ASSERT_TRUE(xdotool(server.display(), { "windowfocus", "--sync", std::to_string(window) }));
        ASSERT_TRUE(xdotool(server.display(), { "key", "--clearmodifiers", "ctrl+bracketright" }));
        edited = waitForWindow("*DSCN0010", 1);
    }
    ASSERT_NE(edited, 0u) << "the photograph never showed its change\n" << app.standardError();

    ASSERT_TRUE(app.signal(SIGTERM));
    Window question = waitForWindow("Do you want to save the changes made to the document", 60);
    ASSERT_NE(question, 0u) << "no question about the unsaved changes\n" << app.standardError();
    ASSERT_TRUE(xdotool(server.display(), { "windowfocus", "--sync", std::to_string(question) }));
    ASSERT_TRUE(xdotool(server.display(), { "key", "--clearmodifiers", "ctrl+d" })); // Don't Save
    XCloseDisplay(display);

    ASSERT_TRUE(app.waitUntilExit(120)) << "the application did not end\n" << app.standardError();
    auto end = app.termination();
    EXPECT_EQ(end.reason, base::Task::TerminationReason::Exit) << app.standardError();
    EXPECT_EQ(end.status, 0) << app.standardError();
    for (const auto& name : base::FileManager::contentsOfDirectory(home, false))
        EXPECT_FALSE(name.size() > 5 && name.substr(name.size() - 5) == ".slvn") << name << " was saved";
    base::FileManager::removeItem(home);
}

// --- White balance through the running application: real clicks and keys on a virtual screen.

// The colour of one screen pixel, in 8-bit components.
std::optional<std::array<int, 3>> screenPixel(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    auto component = [&](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    std::array<int, 3> rgb { component(image->red_mask), component(image->green_mask), component(image->blue_mask) };
    XDestroyImage(image);
    return rgb;
}

// A 320 x 200 picture of one grey level, written as PNG.
bool writeFlatGrey(const std::string& path, int grey)
{
    gfx::Image image(320, 200, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, gfx::Color(grey / 255.0, grey / 255.0, grey / 255.0, 1));
    return image.writePNG(path);
}

// Where File > Export is clicked, laid out as the application lays out its menu bar and
// File menu: the middle of the "File" title from the window's top-left corner, and a point
// well inside the Export row from the open menu's top-left corner. The document's top bar
// puts its own Export in the place of the one the menu is made with.
struct FileExportPlaces {
    std::pair<int, int> fileTitle;
    std::pair<int, int> exportRow;
};

std::optional<FileExportPlaces> fileExportPlaces()
{
    auto menus = VXMainMenuController::create();
    auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
    const long exportIndex = file ? file->indexOfItemWithTag(210) : -1;
    if (exportIndex < 0)
        return std::nullopt;
    auto bar = std::make_shared<ui::MenuBar>(ui::Rect { 0, 0, 1280, ui::MenuBar::kHeight }, menus->mainMenu());
    const auto titles = bar->visibleItems();
    long fileIndex = -1;
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i]->submenu() == file)
            fileIndex = long(i);
    const ui::Rect title = bar->rectOfItemAtIndex(fileIndex);
    auto window = ui::MenuWindow::open(file, { 0, 600 }, nullptr);
    if (title.isEmpty() || !window)
        return std::nullopt;
    const ui::Rect row = window->rectOfItemAtIndex(int(exportIndex));
    const double height = window->frame().height();
    window->closeMenuChain();
    if (row.isEmpty())
        return std::nullopt;
    return FileExportPlaces { { int(title.midX()), int(ui::MenuBar::kHeight / 2) },
                              { int(std::min(40.0, row.midX())), int(height - row.midY()) } };
}

// One running application on a private screen, driven as a hand drives it: the pointer
// rests on a point before it clicks, keys go to the focused window, and every step waits
// for what the screen or the home folder shows rather than for a fixed time.
class ScreenSession {
public:
    ScreenSession(const std::string& display, RunningApplication& app, std::string home)
        : m_displayName(display), m_app(app), m_home(std::move(home)), m_display(XOpenDisplay(display.c_str()))
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~ScreenSession()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }
    // The mean of the three channels at a screen point, -1 when it cannot be read.
    int level(int x, int y) const
    {
        auto c = screenPixel(m_display, x, y);
        return c ? ((*c)[0] + (*c)[1] + (*c)[2]) / 3 : -1;
    }

    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            if (done())
                return true;
            if (!m_app.isRunning())
                return false;
            ::usleep(100 * 1000);
        }
        return done();
    }
    Window windowNamed(const std::string& part)
    {
        std::vector<std::pair<Window, std::string>> found;
        collectNamedWindows(m_display, DefaultRootWindow(m_display), found);
        for (const auto& [window, name] : found)
            if (name.find(part) != std::string::npos)
                return window;
        return 0;
    }
    bool xdotool(const std::vector<std::string>& arguments) { return ::xdotool(m_displayName, arguments); }
    void rest(int x, int y)
    {
        EXPECT_TRUE(xdotool({ "mousemove", "--sync", std::to_string(x - 3), std::to_string(y) }));
        ::usleep(300 * 1000);
        EXPECT_TRUE(xdotool({ "mousemove", "--sync", std::to_string(x), std::to_string(y) }));
        ::usleep(300 * 1000);
    }
    void click(int x, int y)
    {
        rest(x, y);
        EXPECT_TRUE(xdotool({ "click", "1" }));
    }
    // Presses at the first point, moves through the others and releases at the last.
    void drag(const std::vector<std::pair<int, int>>& points)
    {
        rest(points.front().first, points.front().second);
        EXPECT_TRUE(xdotool({ "mousedown", "1" }));
        ::usleep(100 * 1000);
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_TRUE(xdotool({ "mousemove", "--sync", std::to_string(points[i].first), std::to_string(points[i].second) }));
            ::usleep(60 * 1000);
        }
        EXPECT_TRUE(xdotool({ "mouseup", "1" }));
    }
    bool keyInWindow(Window window, const std::string& keys)
    {
        return xdotool({ "windowfocus", "--sync", std::to_string(window) }) && xdotool({ "key", "--clearmodifiers", keys });
    }

    // The screen position of a window's top-left corner.
    std::optional<std::pair<int, int>> originOf(Window window) const
    {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            return std::nullopt;
        return std::pair { x, y };
    }
    // The windows on the screen now, named or not (an open menu has no name).
    std::set<Window> shownWindows() const
    {
        std::set<Window> shown;
        Window root = DefaultRootWindow(m_display), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.insert(children[i]);
        }
        if (children)
            XFree(children);
        return shown;
    }

    // File > Export as a hand chooses it: a click on "File" in the window's menu bar, then,
    // once the menu shows, a click on its Export row. The title and the row are where the
    // application lays out the same menu bar and File menu; a click that opened no menu
    // (a popover still closing takes it) is made again.
    bool chooseFileExport(Window window)
    {
        const auto places = fileExportPlaces();
        const auto origin = originOf(window);
        if (!places || !origin) {
            ADD_FAILURE() << "the menu bar's File title or its Export row cannot be placed";
            return false;
        }
        Window menu = 0;
        for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
            const std::set<Window> before = shownWindows();
            click(origin->first + places->fileTitle.first, origin->second + places->fileTitle.second);
            waitUntil([&] {
                for (Window shown : shownWindows())
                    if (!before.count(shown) && shown != window)
                        menu = shown;
                return menu != 0;
            }, 10);
        }
        const auto menuOrigin = menu ? originOf(menu) : std::nullopt;
        if (!menuOrigin) {
            ADD_FAILURE() << "a click on File opened no menu\n" << m_app.standardError();
            return false;
        }
        click(menuOrigin->first + places->exportRow.first, menuOrigin->second + places->exportRow.second);
        // A disabled row leaves the menu open: Escape closes it for the next try.
        if (!waitUntil([&] { return !shownWindows().count(menu); }, 2))
            keyInWindow(window, "Escape");
        return true;
    }

    // File > Export, the given name typed over the one the save panel offers, Return: the
    // picture written under that name, read once it is whole.
    gfx::Image exportAs(Window window, const std::string& name)
    {
        // Export is offered only once the window is back in an editing mode: a choice that
        // opened no panel is made again.
        bool panel = false;
        for (int attempt = 0; attempt < 3 && !panel; ++attempt) {
            if (!chooseFileExport(window))
                return {};
            panel = waitUntil([&] { return windowNamed("Save") != 0; }, 10);
        }
        if (!panel) {
            ADD_FAILURE() << "no save panel for " << name << "\n" << m_app.standardError();
            return {};
        }
        ::usleep(300 * 1000);
        xdotool({ "type", "--delay", "30", name });
        ::usleep(200 * 1000);
        xdotool({ "key", "--clearmodifiers", "Return" });
        std::string written;
        if (!waitUntil([&] {
                for (const auto& file : base::FileManager::contentsOfDirectory(m_home, false))
                    if (file.rfind(name + ".", 0) == 0)
                        written = m_home + "/" + file;
                return !written.empty();
            }, 60)) {
            ADD_FAILURE() << "nothing was exported as " << name << "\n" << m_app.standardError();
            return {};
        }
        gfx::Image image;
        auto start = std::chrono::steady_clock::now();
        while (image.isEmpty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            if (auto source = gfx::ImageSource::createWithFile(written))
                image = source->createImage();
            if (image.isEmpty())
                ::usleep(100 * 1000);
        }
        // The export's progress sheet closes on the application's main thread just after the
        // file is in place; keys sent while it shows go to it, not to the canvas.
        ::usleep(1000 * 1000);
        return image;
    }

private:
    std::string m_displayName;
    RunningApplication& m_app;
    std::string m_home;
    Display* m_display = nullptr;
};

// The mean grey level (0-255) of a block of an exported picture.
double meanLevel(const gfx::Image& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            gfx::Color c = image.pixel(x, y);
            sum += (c.red() + c.green() + c.blue()) / 3;
            ++n;
        }
    return n ? sum / n * 255 : 0;
}

// A photograph whose left three quarters are a grey card under warm light; the rest is blue.
constexpr int kCastR = 184, kCastG = 150, kCastB = 112;

// The user adds White Balance through the filter picker, picks the eyedropper, clicks the
// grey card on the canvas and exports with File > Export and the save panel's offered name: the
// card comes out neutral. The points clicked are those of the document window as it is
// laid out on a 1280×800 screen (the side panel's "Add Filter", the picker's search field
// and first row, the white balance panel's eyedropper); each step is checked on the
// screen before the next, so a moved control fails at the step that needs it.
TEST(SolvaneOnScreen, EyedropperOnTheGreyCardMakesTheExportNeutral)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-whitebalance-");
    const std::string photo = home + "/cast.png";
    {
        gfx::Image image(320, 200, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                image.setPixel(x, y, x < 240 ? gfx::Color(kCastR / 255.0, kCastG / 255.0, kCastB / 255.0, 1)
                                             : gfx::Color(40 / 255.0, 90 / 255.0, 200 / 255.0, 1));
        ASSERT_TRUE(image.writePNG(photo));
    }
    RunningApplication app(server.display(), home, { photo });
    ASSERT_TRUE(app.launched());
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto waitUntil = [&](const std::function<bool()>& done, double seconds) {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            if (done())
                return true;
            if (!app.isRunning())
                return false;
            ::usleep(100 * 1000);
        }
        return done();
    };
    auto windowNamed = [&](const std::string& part) -> Window {
        std::vector<std::pair<Window, std::string>> found;
        collectNamedWindows(display, DefaultRootWindow(display), found);
        for (const auto& [window, name] : found)
            if (name.find(part) != std::string::npos)
                return window;
        return 0;
    };
    auto click = [&](int x, int y) {
        // The pointer rests on the point first, so hover states settle as they do for a hand.
        EXPECT_TRUE(xdotool(server.display(), { "mousemove", "--sync", std::to_string(x - 3), std::to_string(y) }));
        ::usleep(300 * 1000);
        EXPECT_TRUE(xdotool(server.display(), { "mousemove", "--sync", std::to_string(x), std::to_string(y) }));
        ::usleep(300 * 1000);
        EXPECT_TRUE(xdotool(server.display(), { "click", "1" }));
    };
    auto near = [](const std::optional<std::array<int, 3>>& c, int r, int g, int b, int tolerance) {
        return c && std::abs((*c)[0] - r) <= tolerance && std::abs((*c)[1] - g) <= tolerance && std::abs((*c)[2] - b) <= tolerance;
    };
    auto describe = [](const std::optional<std::array<int, 3>>& c) {
        return c ? std::to_string((*c)[0]) + "," + std::to_string((*c)[1]) + "," + std::to_string((*c)[2]) : std::string("none");
    };
    const int cardX = 400, cardY = 360;

    Window window = 0;
    ASSERT_TRUE(waitUntil([&] { return (window = windowNamed("cast.png")) != 0; }, 90)) << app.standardError();
    ASSERT_TRUE(waitUntil([&] { return near(screenPixel(display, cardX, cardY), kCastR, kCastG, kCastB, 3); }, 60))
        << "the canvas does not show the grey card at " << cardX << "," << cardY << ": "
        << describe(screenPixel(display, cardX, cardY));

    // Add Filter, "White Balance" typed into the picker's search field, its one row clicked:
    // the document is edited (its title is marked).
    click(1120, 499);
    ::usleep(800 * 1000);
    click(540, 31);
    ASSERT_TRUE(xdotool(server.display(), { "type", "--delay", "40", "White Balance" }));
    ::usleep(800 * 1000);
    click(505, 157);
    ASSERT_TRUE(waitUntil([&] { return windowNamed("*cast.png") != 0; }, 20)) << "no filter was added\n" << app.standardError();

    // The eyedropper, then the card: the canvas shows it neutral.
    click(1005, 495);
    click(cardX, cardY);
    std::optional<std::array<int, 3>> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = screenPixel(display, cardX, cardY);
        return shown && std::abs((*shown)[0] - (*shown)[1]) <= 2 && std::abs((*shown)[2] - (*shown)[1]) <= 2;
    }, 20)) << "the card is not neutral on the canvas: " << describe(shown);

    // File > Export and Return in the save panel: the export is written under the offered name.
    ScreenSession screen(server.display(), app, home);
    ASSERT_TRUE(screen.chooseFileExport(window));
    Window savePanel = 0;
    ASSERT_TRUE(waitUntil([&] { return (savePanel = windowNamed("Save")) != 0; }, 20)) << "no save panel";
    ::usleep(300 * 1000);
    ASSERT_TRUE(xdotool(server.display(), { "key", "--clearmodifiers", "Return" }));
    std::string exported;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& name : base::FileManager::contentsOfDirectory(home, false))
            if (name.rfind("cast.", 0) == 0 && name != "cast.png")
                exported = home + "/" + name;
        return !exported.empty();
    }, 60)) << "nothing was exported\n" << app.standardError();
    XCloseDisplay(display);

    // The file is written whole before it appears; read it once it is there.
    gfx::Image image;
    auto start = std::chrono::steady_clock::now();
    while (image.isEmpty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (auto source = gfx::ImageSource::createWithFile(exported))
            image = source->createImage();
        if (image.isEmpty())
            ::usleep(100 * 1000);
    }
    ASSERT_FALSE(image.isEmpty()) << exported;
    ASSERT_EQ(image.pixelWidth(), 320);
    // Inside the card, away from the blue edge.
    double r = 0, g = 0, b = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 60; x < 180; ++x) {
            gfx::Color c = image.pixel(x, y);
            r += c.red(), g += c.green(), b += c.blue();
        }
    const double n = 40.0 * 120.0;
    r = r / n * 255, g = g / n * 255, b = b / n * 255;
    EXPECT_NEAR(r, g, 2.0) << r << "," << g << "," << b;
    EXPECT_NEAR(b, g, 2.0) << r << "," << g << "," << b;
    gfx::Color blue = image.pixel(300, 100);
    EXPECT_GT(blue.blue(), blue.red() + 0.2);
    base::FileManager::removeItem(home);
}


// --- The masking brush through the running application.

// A flat grey photograph. The user adds an adjustment layer with the side panel's "+",
// gives it Exposure at about +2 (the picture brightens all over), chooses the brush on the
// tool strip, raises its opacity to full and paints one stroke across the left half at mid
// height: only the stroke stays brightened. Each export is compared with the photograph:
// the stroke is brighter and the rest unchanged; after Ctrl+Z the stroke is gone (the
// layer, without a mask again, brightens everything alike); after Ctrl+Shift+Z and "Invert"
// in the mask functions popover the two areas have swapped. The points are those of the
// document window on a 1280×800 screen, where the 320×200 picture is shown 2.25 times
// enlarged from (154, 142); each step is checked on the screen before the next.
TEST(SolvaneOnScreen, BrushStrokeOnAnExposureLayerBrightensOnlyUnderItThroughUndoAndInvert)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-brush-");
    constexpr int kGrey = 90;
    ASSERT_TRUE(writeFlatGrey(home + "/grey.png", kGrey));
    RunningApplication app(server.display(), home, { home + "/grey.png" });
    ASSERT_TRUE(app.launched());
    ScreenSession screen(server.display(), app, home);
    ASSERT_NE(screen.display(), nullptr);
    auto level = [&](int x, int y) { return screen.level(x, y); };
    // On the screen: a point in the stroke's path, one right of it, one below it.
    const int strokeX = 300, strokeY = 367, rightX = 700, belowY = 540;

    Window window = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (window = screen.windowNamed("grey.png")) != 0; }, 90)) << app.standardError();
    ASSERT_TRUE(screen.waitUntil([&] { return std::abs(level(rightX, strokeY) - kGrey) <= 3; }, 60))
        << "the canvas does not show the photograph: " << level(rightX, strokeY);

    // "+", "Add New Adjustment Layer...", "Exposure" in the picker, its knob dragged right.
    screen.click(999, 260);
    ::usleep(800 * 1000);
    screen.click(990, 294);
    ::usleep(800 * 1000);
    screen.click(540, 31);
    ASSERT_TRUE(screen.xdotool({ "type", "--delay", "40", "Exposure" }));
    ::usleep(800 * 1000);
    screen.click(505, 157);
    ASSERT_TRUE(screen.waitUntil([&] { return screen.windowNamed("*grey.png") != 0; }, 20))
        << "no layer was added\n" << app.standardError();
    ::usleep(800 * 1000);
    screen.drag({ { 1138, 545 }, { 1150, 545 }, { 1164, 545 } });
    int bright = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (bright = level(rightX, strokeY)) > kGrey + 60; }, 20))
        << "the exposure did not brighten the picture: " << bright;
    ASSERT_TRUE(screen.waitUntil([&] {
        int now = level(rightX, belowY);
        return now == bright && level(strokeX, strokeY) == bright;
    }, 10));

    // The brush, then its opacity raised to the end of the popover's slider.
    screen.click(24, 183);
    ::usleep(1500 * 1000);
    screen.click(713, 78);
    ::usleep(800 * 1000);
    screen.drag({ { 689, 126 }, { 730, 126 }, { 790, 126 } });
    ::usleep(300 * 1000);
    // Escape closes the popover, which has the keys while it shows.
    ASSERT_TRUE(screen.xdotool({ "key", "Escape" }));
    ::usleep(500 * 1000);

    // The stroke: the picture returns to the photograph except under it.
    std::vector<std::pair<int, int>> path;
    for (int x = 180; x <= 490; x += 10)
        path.emplace_back(x, strokeY);
    screen.drag(path);
    ASSERT_TRUE(screen.waitUntil([&] {
        return std::abs(level(rightX, strokeY) - kGrey) <= 3 && level(strokeX, strokeY) > kGrey + 60;
    }, 20)) << "the stroke is not shown: under it " << level(strokeX, strokeY) << ", beside it " << level(rightX, strokeY)
            << "\n" << app.standardError();

    // In the exported picture the stroke runs along rows 84 to 116 from the left edge to
    // column 150; its core is rows 97 to 103, columns 20 to 130.
    struct Areas {
        double stroke, right, above, below;
    };
    auto measure = [](const gfx::Image& image) {
        return Areas { meanLevel(image, 20, 97, 130, 103), meanLevel(image, 200, 20, 310, 180),
                       meanLevel(image, 20, 10, 130, 50), meanLevel(image, 20, 150, 130, 190) };
    };
    const gfx::Image painted = screen.exportAs(window, "painted");
    ASSERT_EQ(painted.pixelWidth(), 320);
    const Areas p = measure(painted);
    EXPECT_GT(p.stroke, kGrey + 60);
    for (double rest : { p.right, p.above, p.below })
        EXPECT_NEAR(rest, kGrey, 3.0) << "outside the stroke";

    // Undo: the stroke is gone; the layer, without a mask, brightens everything alike.
    ASSERT_TRUE(screen.keyInWindow(window, "ctrl+z"));
    ASSERT_TRUE(screen.waitUntil([&] { return level(rightX, strokeY) > kGrey + 60; }, 20)) << "undo did nothing";
    const Areas u = measure(screen.exportAs(window, "undone"));
    for (double area : { u.stroke, u.above, u.below })
        EXPECT_NEAR(area, u.right, 3.0) << "the stroke is still there after undo";
    EXPECT_GT(u.right, kGrey + 60);

    // Redo brings the stroke back; "Invert" in the mask functions swaps the two areas.
    ASSERT_TRUE(screen.keyInWindow(window, "ctrl+shift+z"));
    ASSERT_TRUE(screen.waitUntil([&] { return std::abs(level(rightX, strokeY) - kGrey) <= 3; }, 20)) << "redo did nothing";
    screen.click(777, 78);
    ::usleep(800 * 1000);
    screen.click(693, 133);
    ASSERT_TRUE(screen.waitUntil([&] {
        return level(rightX, strokeY) > kGrey + 60 && level(strokeX, strokeY) < kGrey + 20;
    }, 20)) << "invert did not swap the areas on the canvas: under the stroke " << level(strokeX, strokeY)
            << ", beside it " << level(rightX, strokeY);
    // Escape closes the popover, which has the keys while it shows.
    ASSERT_TRUE(screen.xdotool({ "key", "Escape" }));
    const Areas i = measure(screen.exportAs(window, "inverted"));
    EXPECT_NEAR(i.stroke, p.right, 8.0) << "under the stroke after invert";
    for (double rest : { i.right, i.above, i.below })
        EXPECT_NEAR(rest, p.stroke, 8.0) << "outside the stroke after invert";

    const std::string errors = app.standardError();
    for (const char* fault : { "AddressSanitizer", "runtime error:" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    base::FileManager::removeItem(home);
}

// --- Show Mask through the running application.

// A flat grey photograph. The user adds an adjustment layer with Exposure through the side
// panel's "+", chooses the brush and paints one stroke across the left half; then "/" shows
// the mask: the stroke is tinted on the screen and the rest stays as it was; "/" again hides
// it and the stroke shows as painted. Points as in the brush test above.
TEST(SolvaneOnScreen, ShowMaskKeyTintsThePaintedStrokeOnTheCanvas)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-showmask-");
    constexpr int kGrey = 90;
    ASSERT_TRUE(writeFlatGrey(home + "/grey.png", kGrey));
    RunningApplication app(server.display(), home, { home + "/grey.png" });
    ASSERT_TRUE(app.launched());
    ScreenSession screen(server.display(), app, home);
    ASSERT_NE(screen.display(), nullptr);
    const int strokeX = 300, strokeY = 367, rightX = 700;
    auto colour = [&](int x, int y) { return screenPixel(screen.display(), x, y); };
    auto describe = [](const std::optional<std::array<int, 3>>& c) {
        return c ? std::to_string((*c)[0]) + "," + std::to_string((*c)[1]) + "," + std::to_string((*c)[2]) : std::string("none");
    };
    auto tinted = [](const std::optional<std::array<int, 3>>& c) {
        return c && (*c)[0] > (*c)[1] + 20 && (*c)[0] > (*c)[2] + 20;
    };

    Window window = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (window = screen.windowNamed("grey.png")) != 0; }, 90)) << app.standardError();
    ASSERT_TRUE(screen.waitUntil([&] { return std::abs(screen.level(rightX, strokeY) - kGrey) <= 3; }, 60))
        << "the canvas does not show the photograph: " << screen.level(rightX, strokeY);

    // "+", "Add New Adjustment Layer...", "Exposure" in the picker.
    screen.click(999, 260);
    ::usleep(800 * 1000);
    screen.click(990, 294);
    ::usleep(800 * 1000);
    screen.click(540, 31);
    ASSERT_TRUE(screen.xdotool({ "type", "--delay", "40", "Exposure" }));
    ::usleep(800 * 1000);
    screen.click(505, 157);
    ASSERT_TRUE(screen.waitUntil([&] { return screen.windowNamed("*grey.png") != 0; }, 20))
        << "no layer was added\n" << app.standardError();
    ::usleep(800 * 1000);

    // The brush and one stroke; the mask is not shown yet, so the picture stays grey.
    screen.click(24, 183);
    ::usleep(1500 * 1000);
    std::vector<std::pair<int, int>> path;
    for (int x = 180; x <= 490; x += 10)
        path.emplace_back(x, strokeY);
    screen.drag(path);
    ::usleep(1000 * 1000);
    ASSERT_FALSE(tinted(colour(strokeX, strokeY))) << describe(colour(strokeX, strokeY));
    const auto beside = colour(rightX, strokeY);

    ASSERT_TRUE(screen.keyInWindow(window, "slash"));
    EXPECT_TRUE(screen.waitUntil([&] { return tinted(colour(strokeX, strokeY)); }, 20))
        << "Show Mask did not change the canvas under the stroke: " << describe(colour(strokeX, strokeY)) << "\n"
        << app.standardError();
    EXPECT_EQ(describe(colour(rightX, strokeY)), describe(beside)) << "the canvas changed outside the mask";

    ASSERT_TRUE(screen.keyInWindow(window, "slash"));
    EXPECT_TRUE(screen.waitUntil([&] { return !tinted(colour(strokeX, strokeY)); }, 20))
        << "Hide Mask left the tint: " << describe(colour(strokeX, strokeY));

    const std::string errors = app.standardError();
    for (const char* fault : { "AddressSanitizer", "runtime error:" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    base::FileManager::removeItem(home);
}

// --- A layer added while the brush is open.

// A flat grey photograph. The user chooses the brush first, then adds an adjustment layer
// with the side panel's "+" and gives it Exposure (the picture brightens all over), and paints
// one stroke: the stroke goes into the new layer's mask, so only the stroke stays brightened
// on the screen and in the export. Points as in the brush test above.
TEST(SolvaneOnScreen, BrushStrokeAfterAddingALayerPaintsThatLayer)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-newlayer-");
    constexpr int kGrey = 90;
    ASSERT_TRUE(writeFlatGrey(home + "/grey.png", kGrey));
    RunningApplication app(server.display(), home, { home + "/grey.png" });
    ASSERT_TRUE(app.launched());
    ScreenSession screen(server.display(), app, home);
    ASSERT_NE(screen.display(), nullptr);
    auto level = [&](int x, int y) { return screen.level(x, y); };
    const int strokeX = 300, strokeY = 367, rightX = 700;

    Window window = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (window = screen.windowNamed("grey.png")) != 0; }, 90)) << app.standardError();
    ASSERT_TRUE(screen.waitUntil([&] { return std::abs(level(rightX, strokeY) - kGrey) <= 3; }, 60))
        << "the canvas does not show the photograph: " << level(rightX, strokeY);

    // The brush first; then "+", "Add New Adjustment Layer...", "Exposure", its knob dragged.
    screen.click(24, 183);
    ::usleep(1500 * 1000);
    screen.click(999, 260);
    ::usleep(800 * 1000);
    screen.click(990, 294);
    ::usleep(800 * 1000);
    screen.click(540, 31);
    ASSERT_TRUE(screen.xdotool({ "type", "--delay", "40", "Exposure" }));
    ::usleep(800 * 1000);
    screen.click(505, 157);
    ASSERT_TRUE(screen.waitUntil([&] { return screen.windowNamed("*grey.png") != 0; }, 20))
        << "no layer was added\n" << app.standardError();
    ::usleep(800 * 1000);
    screen.drag({ { 1138, 545 }, { 1150, 545 }, { 1164, 545 } });
    int bright = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (bright = level(rightX, strokeY)) > kGrey + 60; }, 20))
        << "the exposure did not brighten the picture: " << bright << "\n" << app.standardError();

    std::vector<std::pair<int, int>> path;
    for (int x = 180; x <= 490; x += 10)
        path.emplace_back(x, strokeY);
    screen.drag(path);
    EXPECT_TRUE(screen.waitUntil([&] {
        return std::abs(level(rightX, strokeY) - kGrey) <= 3 && level(strokeX, strokeY) > kGrey + 20;
    }, 20)) << "the stroke did not go into the new layer's mask: under it " << level(strokeX, strokeY) << ", beside it "
            << level(rightX, strokeY) << "\n" << app.standardError();

    // In the export the stroke's core (rows 97 to 103, columns 20 to 130) is brighter and the
    // rest is the photograph.
    const gfx::Image exported = screen.exportAs(window, "newlayer");
    ASSERT_EQ(exported.pixelWidth(), 320);
    EXPECT_GT(meanLevel(exported, 20, 97, 130, 103), kGrey + 20);
    EXPECT_NEAR(meanLevel(exported, 200, 20, 310, 180), kGrey, 3.0);
    EXPECT_NEAR(meanLevel(exported, 20, 150, 130, 190), kGrey, 3.0);

    const std::string errors = app.standardError();
    for (const char* fault : { "AddressSanitizer", "runtime error:" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    base::FileManager::removeItem(home);
}

// --- The vignette's centre placed with a click through the running application.

// A flat grey photograph. The user adds Vignette through the filter picker, raises its
// amount to the end of the slider (the corner goes dark), presses "Place Center" and clicks a
// fifth of the way in from the picture's top-left corner: the light centre moves there, on
// the screen and in the export, and the bottom-left corner (its mirror) stays dark. The
// points are those of the document window on a 1280×800 screen, where the 320×200 picture
// is shown 2.25 times enlarged from (154, 142); each step is checked on the screen first.
TEST(SolvaneOnScreen, VignetteCentrePlacedByAClickLandsThere)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-vignette-");
    constexpr int kGrey = 128;
    ASSERT_TRUE(writeFlatGrey(home + "/flat.png", kGrey));
    RunningApplication app(server.display(), home, { home + "/flat.png" });
    ASSERT_TRUE(app.launched());
    ScreenSession screen(server.display(), app, home);
    ASSERT_NE(screen.display(), nullptr);
    auto level = [&](int x, int y) { return screen.level(x, y); };
    // On the screen: the picture's middle, the point clicked (a fifth in from the top-left
    // corner) and its mirror across the middle row (a fifth in from the bottom-left).
    const int middleX = 514, middleY = 367, placeX = 298, placeY = 232, mirrorY = 502;

    Window window = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (window = screen.windowNamed("flat.png")) != 0; }, 90)) << app.standardError();
    ASSERT_TRUE(screen.waitUntil([&] { return std::abs(level(middleX, middleY) - kGrey) <= 3; }, 60))
        << "the canvas does not show the photograph: " << level(middleX, middleY);

    // Add Filter, "Vignette" typed into the picker's search field, its one row clicked.
    screen.click(1120, 499);
    ::usleep(800 * 1000);
    screen.click(540, 31);
    ASSERT_TRUE(screen.xdotool({ "type", "--delay", "40", "Vignette" }));
    ::usleep(800 * 1000);
    screen.click(505, 157);
    ASSERT_TRUE(screen.waitUntil([&] { return screen.windowNamed("*flat.png") != 0; }, 20))
        << "no filter was added\n" << app.standardError();
    ::usleep(800 * 1000);
    // The side panel shows the new filter's last rows: scrolled back to its head, with
    // "Place Center" at (1120, 529) and the amount's knob at (1138, 587).
    screen.rest(1120, 530);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(screen.xdotool({ "click", "4" }));
    ::usleep(500 * 1000);

    // The amount to the end of its slider: the far corner goes dark, the middle stays.
    screen.drag({ { 1138, 587 }, { 1170, 587 }, { 1230, 587 } });
    ASSERT_TRUE(screen.waitUntil([&] { return level(860, 580) < kGrey - 60; }, 20))
        << "the vignette did not darken the corner: " << level(860, 580) << "\n" << app.standardError();

    // "Place Center", then the click: the light centre is where the click was, and the
    // point mirrored across the middle row is in the dark.
    screen.click(1120, 529);
    ::usleep(800 * 1000);
    screen.click(placeX, placeY);
    // A render of the state before the click may still be on its way: the canvas is read
    // once it shows the newest one.
    ASSERT_TRUE(screen.waitUntil(
        [&] { return std::abs(level(placeX, placeY) - kGrey) <= 3 && level(placeX, mirrorY) < kGrey - 20; }, 20))
        << "the centre is not where the click was: there " << level(placeX, placeY) << ", at its mirror "
        << level(placeX, mirrorY) << "\n" << app.standardError();
    EXPECT_LT(level(placeX, mirrorY), kGrey - 20) << "the mirrored point is lit";

    // In the export: the block around the clicked point keeps the grey; its mirror and the
    // far corner are dark.
    const gfx::Image exported = screen.exportAs(window, "placed");
    ASSERT_EQ(exported.pixelWidth(), 320);
    const double placed = meanLevel(exported, 56, 32, 72, 48), mirror = meanLevel(exported, 56, 152, 72, 168),
                 far = meanLevel(exported, 296, 176, 312, 192);
    EXPECT_NEAR(placed, kGrey, 4.0);
    EXPECT_LT(mirror, placed - 20) << "the export is mirrored top to bottom";
    EXPECT_LT(far, placed - 60);

    const std::string errors = app.standardError();
    for (const char* fault : { "AddressSanitizer", "runtime error:" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    base::FileManager::removeItem(home);
}

// --- The erase lasso on a cropped photograph through the running application.

// Where the screen shows red (the object) within a rectangle: the box of those pixels, empty
// when there are none.
struct ScreenBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    int midX() const { return (x0 + x1) / 2; }
    int midY() const { return (y0 + y1) / 2; }
};
ScreenBox redOnScreen(Display* display, int left, int top, int width, int height)
{
    ScreenBox box { left + width, top + height, -1, -1 };
    XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return {};
    auto component = [&](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (component(pixel, image->red_mask) > 180 && component(pixel, image->green_mask) < 80
                && component(pixel, image->blue_mask) < 80) {
                box.x0 = std::min(box.x0, left + x), box.x1 = std::max(box.x1, left + x);
                box.y0 = std::min(box.y0, top + y), box.y1 = std::max(box.y1, top + y);
            }
        }
    XDestroyImage(image);
    return box.x1 < 0 ? ScreenBox {} : box;
}

// A 640 × 480 grey photograph with a small red object. The user crops it with the crop tool
// (the bottom-right handle dragged in, Apply), chooses erase, Lasso, clicks a square around
// the object as the canvas shows it, then Erase and Apply on the option bar: the object is
// gone from the screen and from the export, which keeps the crop's size. The points are those
// of the document window on a 1280×800 screen; each step waits for what the screen shows.
TEST(SolvaneOnScreen, EraseLassoOnACroppedPhotoErasesInsideIt)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" }))
        GTEST_SKIP() << "xdotool is not available";
    const std::string home = base::FileManager::makeTemporaryDirectory("solvane-lasso-");
    constexpr int kGrey = 110;
    {
        gfx::Image image(640, 480, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                image.setPixel(x, y, std::hypot(x + 0.5 - 288, y + 0.5 - 192) < 12 ? gfx::Color(0.9, 0.08, 0.08, 1)
                                                                                   : gfx::Color(kGrey / 255.0, kGrey / 255.0,
                                                                                                kGrey / 255.0, 1));
        ASSERT_TRUE(image.writePNG(home + "/object.png"));
    }
    RunningApplication app(server.display(), home, { home + "/object.png" });
    ASSERT_TRUE(app.launched());
    ScreenSession screen(server.display(), app, home);
    ASSERT_NE(screen.display(), nullptr);
    auto level = [&](int x, int y) { return screen.level(x, y); };
    // The whole canvas, down to the screen's bottom edge: after the crop the object lies low on
    // it, and a box cut short there would put the lasso round its top half only.
    auto object = [&] { return redOnScreen(screen.display(), 48, 100, 1232, 700); };
    // Whether the option bar shows a label (light text) in the box.
    auto barShows = [&](int x0, int x1) {
        for (int x = x0; x <= x1; x += 2)
            for (int y = 70; y <= 86; y += 2)
                if (level(x, y) > 150)
                    return true;
        return false;
    };

    Window window = 0;
    ASSERT_TRUE(screen.waitUntil([&] { return (window = screen.windowNamed("object.png")) != 0; }, 90)) << app.standardError();
    ASSERT_TRUE(screen.waitUntil([&] { return !object().empty(); }, 60)) << "the canvas does not show the object";

    // The crop tool: its frame over the whole picture (the canvas turns black around it), the
    // bottom-right handle dragged in, Apply.
    screen.click(24, 488);
    ASSERT_TRUE(screen.waitUntil([&] { return level(120, 450) < 12 && barShows(1200, 1240); }, 20))
        << "the crop tool did not open\n" << app.standardError();
    screen.drag({ { 1076, 759 }, { 1000, 700 }, { 950, 650 }, { 900, 600 } });
    screen.click(1220, 81);
    ASSERT_TRUE(screen.waitUntil([&] { return level(120, 450) > 20 && !barShows(1200, 1240) && !object().empty(); }, 20))
        << "the crop was not applied\n" << app.standardError();

    // Erase, then Lasso on its bar.
    screen.click(24, 404);
    ASSERT_TRUE(screen.waitUntil([&] { return barShows(573, 606) && barShows(155, 190); }, 20))
        << "the erase tool did not open\n" << app.standardError();
    ScreenBox shown;
    ASSERT_TRUE(screen.waitUntil([&] {
        const ScreenBox first = object();
        shown = object();
        return !first.empty() && first.x0 == shown.x0 && first.y0 == shown.y0 && first.x1 == shown.x1;
    }, 20)) << "the object is not on the canvas in the erase tool";
    screen.click(172, 77);
    const int margin = 25;
    for (auto [x, y] : { std::pair { shown.x0 - margin, shown.y0 - margin }, { shown.x1 + margin, shown.y0 - margin },
                         { shown.x1 + margin, shown.y1 + margin }, { shown.x0 - margin, shown.y1 + margin },
                         { shown.x0 - margin, shown.y0 - margin } })
        screen.click(x, y);
    screen.click(589, 77);
    // The erase's progress sheet dims the window while it works: the canvas is read once the
    // grey beside the object shows undimmed again.
    const int besideX = shown.x0 - 3 * margin, besideY = shown.midY();
    ASSERT_TRUE(screen.waitUntil([&] { return std::abs(level(besideX, besideY) - kGrey) <= 3 && object().empty(); }, 30))
        << "the object is still on the canvas after Erase\n" << app.standardError();
    EXPECT_NEAR(level(shown.midX(), shown.midY()), kGrey, 12) << "the fill is not the grey around the object";
    screen.click(1229, 77);
    ASSERT_TRUE(screen.waitUntil([&] { return !barShows(573, 606) && screen.windowNamed("*object.png") != 0
                                              && std::abs(level(640, 400) - kGrey) <= 3; }, 30))
        << "Apply did not end the erase tool\n" << app.standardError();
    EXPECT_TRUE(object().empty()) << "the object came back after Apply";

    const gfx::Image exported = screen.exportAs(window, "erased");
    ASSERT_FALSE(exported.isEmpty());
    EXPECT_LT(exported.pixelWidth(), 640) << "the export is not cropped";
    EXPECT_LT(exported.pixelHeight(), 480) << "the export is not cropped";
    int red = 0;
    for (int y = 0; y < exported.pixelHeight(); ++y)
        for (int x = 0; x < exported.pixelWidth(); ++x) {
            const gfx::Color c = exported.pixel(x, y);
            red += c.red() > 0.6 && c.green() < 0.3 && c.blue() < 0.3;
        }
    EXPECT_EQ(red, 0) << "the export still has the object";
    EXPECT_NEAR(meanLevel(exported, 0, 0, exported.pixelWidth(), exported.pixelHeight()), kGrey, 3.0);

    const std::string errors = app.standardError();
    for (const char* fault : { "AddressSanitizer", "runtime error:" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    base::FileManager::removeItem(home);
}

} // namespace
