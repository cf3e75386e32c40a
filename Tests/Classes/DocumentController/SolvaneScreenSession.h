#pragma once

// The application binary on a private virtual screen, driven as a hand drives it through
// xdotool: one fixture that launches it, finds its window, clicks, drags, types and exports,
// and waits at every step for what the screen, the X server or the home folder shows.

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "FileManager.h"
#include "Image.h"
#include "ImageIO/ImageSource.h"
#include "Modal/Alert.h"
#include "Modal/MenuBar.h"
#include "Modal/MenuWindow.h"
#include "ProcessStill.h"
#include "Task.h"
#include "XServerTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // A runtime folder of its own: its sockets and locks meet no other application's.
        const std::string runtime = home + "/run";
        ::mkdir(runtime.c_str(), 0700);
        environment["XDG_RUNTIME_DIR"] = runtime;
        environment["SOLVANE_RUNTIME_DIR"] = runtime + "/solvane";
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
    int processIdentifier() const { return m_task.processIdentifier(); }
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

// The colour of one screen pixel, in 8-bit components.
inline std::optional<std::array<int, 3>> screenPixel(Display* display, int x, int y)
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

inline std::string describeColour(const std::optional<std::array<int, 3>>& c)
{
    return c ? std::to_string((*c)[0]) + "," + std::to_string((*c)[1]) + "," + std::to_string((*c)[2]) : std::string("none");
}

// Where File > Export is clicked, laid out as the application lays out its menu bar and
// File menu: the middle of the "File" title from the window's top-left corner, and a point
// well inside the Export row from the open menu's top-left corner. The document's top bar
// puts its own Export in the place of the one the menu is made with.
struct FileExportPlaces {
    std::pair<int, int> fileTitle;
    std::pair<int, int> exportRow;
};

inline std::optional<FileExportPlaces> fileExportPlaces()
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

// Where a menu command is clicked, laid out as the application lays out its menu bar and
// menus: the middle of the menu's title from the window's top-left corner, and a point well
// inside the command's row from the open menu's bottom-left corner (the document adds items
// above the ones used here).
inline std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> menuCommandPlaces(int64_t menuTag,
                                                                                      const std::string& action)
{
    auto menus = VXMainMenuController::create();
    auto menu = menus->submenuWithTag(menuTag);
    if (!menu)
        return std::nullopt;
    long row = -1;
    for (size_t i = 0; i < menu->numberOfItems(); ++i)
        if (menu->itemAtIndex(i)->action() == action)
            row = long(i);
    auto bar = std::make_shared<ui::MenuBar>(ui::Rect { 0, 0, 1280, ui::MenuBar::kHeight }, menus->mainMenu());
    const auto titles = bar->visibleItems();
    long titleIndex = -1;
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i]->submenu() == menu)
            titleIndex = long(i);
    if (row < 0 || titleIndex < 0)
        return std::nullopt;
    const ui::Rect title = bar->rectOfItemAtIndex(titleIndex);
    auto window = ui::MenuWindow::open(menu, { 0, 600 }, nullptr);
    if (title.isEmpty() || !window)
        return std::nullopt;
    const ui::Rect rect = window->rectOfItemAtIndex(int(row));
    window->closeMenuChain();
    if (rect.isEmpty())
        return std::nullopt;
    return std::pair { std::pair { int(title.midX()), int(ui::MenuBar::kHeight / 2) },
                       std::pair { int(std::min(40.0, rect.midX())), int(rect.midY()) } };
}

// A picture of one grey level (320 x 200 unless said), written as PNG.
inline bool writeFlatGrey(const std::string& path, int grey, int width = 320, int height = 200)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, gfx::Color(grey / 255.0, grey / 255.0, grey / 255.0, 1));
    return image.writePNG(path);
}

// The X position (top-left origin) of the middle of an alert's button, laid out as the
// application lays out the same alert.
inline std::optional<std::pair<int, int>> buttonCentre(const std::string& message,
                                                       const std::vector<std::string>& buttons,
                                                       const std::string& title, const std::string& informative = {})
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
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

// A rectangle of the screen, in screen pixels from its top-left corner.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The Exposure slider of the layer the side panel shows, on the 1280 x 800 screen: its row,
// a stretch of its track, and a point beyond the track's right end (the highest value).
constexpr int kExposureTrackY = 545, kExposureTrackFrom = 1080, kExposureTrackTo = 1150, kBeyondExposureTrack = 1230;

// xdotool's words for a hand far faster than the application: rounds of a drag on the
// Exposure slider (from one point of its track to another, through eight moves), then Undo
// and Redo; the last drag ends beyond the track's right end, at the slider's highest value.
inline std::vector<std::string> dragsAndUndoKeys(int rounds)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> along(kExposureTrackFrom, kExposureTrackTo);
    std::vector<std::string> words;
    for (int round = 0; round < rounds; ++round) {
        const int from = along(random), to = round + 1 == rounds ? kBeyondExposureTrack : along(random);
        for (const std::string& word : { std::string("mousemove"), std::to_string(from), std::to_string(kExposureTrackY),
                                         std::string("mousedown"), std::string("1") })
            words.push_back(word);
        for (int step = 1; step <= 8; ++step) {
            words.push_back("mousemove");
            words.push_back(std::to_string(from + (to - from) * step / 8));
            words.push_back(std::to_string(kExposureTrackY));
        }
        for (const char* word : { "mouseup", "1", "key", "--delay", "0", "ctrl+z", "ctrl+shift+z" })
            words.push_back(word);
    }
    return words;
}

// One running application on a private screen, driven as a hand drives it: the pointer
// rests on a point before it clicks, keys go to the focused window, and every step waits
// for what the screen, the X server or the home folder shows rather than for a fixed time.
class ScreenSession {
public:
    ScreenSession(const std::string& display, RunningApplication& app, std::string home)
        : m_displayName(display), m_app(app), m_home(std::move(home)), m_display(XOpenDisplay(display.c_str()))
    {
        // Windows come and go while they are looked at; such errors are not failures here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!m_display)
            return;
        // The application's answers to pings come to the root window; window events there
        // wake the waits below.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask | PropertyChangeMask);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    }
    ~ScreenSession()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    Display* display() const { return m_display; }
    const std::string& displayName() const { return m_displayName; }
    // The document window the application is asked to answer through.
    void setWindow(Window window) { m_window = window; }
    Window window() const { return m_window; }

    // The mean of the three channels at a screen point, -1 when it cannot be read.
    int level(int x, int y) const
    {
        auto c = screenPixel(m_display, x, y);
        return c ? ((*c)[0] + (*c)[1] + (*c)[2]) / 3 : -1;
    }
    std::optional<std::array<int, 3>> colour(int x, int y) const { return screenPixel(m_display, x, y); }

    // Checks `done` each time the server reports something and at least every few
    // hundredths of a second, until it holds or `seconds` have gone by or the application ended.
    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            if (done())
                return true;
            if (!m_app.isRunning())
                return false;
            waitForServer(50);
        }
        return done();
    }

    // Waits until the application has read every input event the server took before this
    // call: the window manager's ping, which the application answers from its event loop,
    // comes back only after the events queued before it. False when no answer came.
    bool roundTrip(double seconds = 30)
    {
        if (!m_display)
            return false;
        if (!m_window) {
            XSync(m_display, False);
            return true;
        }
        const long serial = ++m_pings;
        XEvent ping {};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = m_window;
        ping.xclient.message_type = m_protocols;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(m_ping);
        ping.xclient.data.l[1] = serial;
        ping.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(m_display, m_window, False, NoEventMask, &ping);
        XFlush(m_display);
        bool answered = false;
        auto start = std::chrono::steady_clock::now();
        while (!answered && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == m_protocols
                    && static_cast<Atom>(event.xclient.data.l[0]) == m_ping && event.xclient.data.l[1] == serial)
                    answered = true;
            }
            if (!answered && !m_app.isRunning())
                break;
            if (!answered) {
                pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
                ::poll(&fd, 1, 100);
            }
        }
        if (!answered)
            ADD_FAILURE() << "the application did not answer a ping within " << seconds << " s\n" << m_app.standardError();
        return answered;
    }

    // Waits until the application has read every input event sent so far and then come to
    // rest: the events it read handled (a backlog of them is worked through a frame at a
    // time, after the ping that follows them is answered), its renders done. False when it
    // did not come to rest within `seconds` (an animation of its own keeps it going).
    bool waitUntilIdle(double seconds = 60)
    {
        return roundTrip() && solvane_test::waitUntilProcessStill(m_app.processIdentifier(), seconds);
    }

    // What the screen shows, for a failure message: the window with the keyboard (and the
    // one the window manager calls active), then every named window with its frame on the
    // screen and its window manager states.
    std::string describe() const
    {
        if (!m_display)
            return "(no screen)\n";
        auto named = [&](Window window) {
            // The window itself or the nearest named one around it.
            for (Window current = window; current;) {
                const std::string name = windowName(m_display, current);
                if (!name.empty())
                    return std::to_string(window) + " \"" + name + "\"";
                Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(m_display, current, &root, &parent, &children, &count))
                    break;
                if (children)
                    XFree(children);
                current = parent == root ? 0 : parent;
            }
            return std::to_string(window);
        };
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        std::string text = "the keyboard is with "
            + (focus == None ? std::string("nobody") : focus == PointerRoot ? std::string("the window under the pointer")
                                                                                : named(focus));
        const auto active = property(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (!active.empty())
            text += "; the window manager's active window is " + named(Window(active.front()));
        text += "\n";
        std::vector<std::pair<Window, std::string>> windows;
        collectNamedWindows(m_display, DefaultRootWindow(m_display), windows);
        for (const auto& [window, name] : windows) {
            text += "  " + std::to_string(window) + " \"" + name + "\"";
            if (const auto frame = frameOf(window))
                text += " at " + std::to_string(frame->x) + "," + std::to_string(frame->y) + " "
                    + std::to_string(frame->width) + " x " + std::to_string(frame->height);
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
                text += " (not shown)";
            for (long atom : property(window, "_NET_WM_STATE", XA_ATOM))
                if (char* state = XGetAtomName(m_display, Atom(atom))) {
                    const std::string full = state;
                    XFree(state);
                    text += " " + (full.rfind("_NET_WM_STATE_", 0) == 0 ? full.substr(14) : full);
                }
            text += "\n";
        }
        return text;
    }

    // The pixels of a rectangle of the screen, to compare.
    std::vector<unsigned long> capture(const ScreenRect& rect) const
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), rect.x, rect.y, unsigned(rect.width),
                                  unsigned(rect.height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(size_t(rect.width) * size_t(rect.height));
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    // Waits until the application has taken all input so far and the rectangle shows the same
    // pixels on three reads in a row, each after the application's event loop has turned
    // (an animation or a render on its way has ended).
    bool waitForStill(const ScreenRect& rect, double seconds = 20)
    {
        if (!roundTrip())
            return false;
        auto last = capture(rect);
        int same = 0;
        const bool still = waitUntil([&] {
            if (!roundTrip())
                return false;
            auto now = capture(rect);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 2;
        }, seconds);
        if (!still)
            ADD_FAILURE() << "the screen at " << rect.x << "," << rect.y << " (" << rect.width << " x " << rect.height
                          << ") kept changing for " << seconds << " s\n" << describe();
        return still;
    }

    // Waits until the rectangle no longer shows `before`, then until it is still.
    bool waitForChange(const ScreenRect& rect, const std::vector<unsigned long>& before, const std::string& what,
                       double seconds = 20)
    {
        if (!waitUntil([&] { return capture(rect) != before; }, seconds)) {
            ADD_FAILURE() << what << ": the screen at " << rect.x << "," << rect.y << " (" << rect.width << " x "
                          << rect.height << ") did not change within " << seconds << " s\n" << describe()
                          << m_app.standardError();
            return false;
        }
        return waitForStill(rect, seconds);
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
    // The first shown window whose name `wanted` accepts, 0 when none came within `seconds`.
    Window waitForWindow(const std::function<bool(const std::string&)>& wanted, double seconds)
    {
        Window found = 0;
        waitUntil([&] {
            std::vector<std::pair<Window, std::string>> windows;
            collectNamedWindows(m_display, DefaultRootWindow(m_display), windows);
            for (const auto& [window, name] : windows)
                if (wanted(name)) {
                    found = window;
                    return true;
                }
            return false;
        }, seconds);
        return found;
    }
    Window waitForWindow(const std::string& part, double seconds)
    {
        return waitForWindow([&](const std::string& name) { return name.find(part) != std::string::npos; }, seconds);
    }

    bool xdotool(const std::vector<std::string>& arguments) { return ::xdotool(m_displayName, arguments); }

    // The pointer comes to rest on the point from just beside it, so hover states change as
    // they do for a hand; each move is taken by the application before the next step.
    void rest(int x, int y)
    {
        EXPECT_TRUE(xdotool({ "mousemove", "--sync", std::to_string(x - 3), std::to_string(y) }));
        roundTrip();
        EXPECT_TRUE(xdotool({ "mousemove", "--sync", std::to_string(x), std::to_string(y) }));
        roundTrip();
    }
    void click(int x, int y)
    {
        rest(x, y);
        EXPECT_TRUE(xdotool({ "click", "1" }));
        waitForButton(false);
        roundTrip();
    }
    // Clicks, then waits until the rectangle shows something else and has settled: a menu,
    // popover, panel or list the click brings up, or a change it makes.
    bool clickAndWaitForChange(int x, int y, const ScreenRect& watched, const std::string& what)
    {
        rest(x, y);
        if (!waitForStill(watched))
            return false;
        const auto before = capture(watched);
        EXPECT_TRUE(xdotool({ "click", "1" }));
        waitForButton(false);
        return waitForChange(watched, before, what);
    }
    // Presses at the first point and moves through the others, the button held down.
    void holdAlong(const std::vector<std::pair<int, int>>& points)
    {
        rest(points.front().first, points.front().second);
        EXPECT_TRUE(xdotool({ "mousedown", "1" }));
        waitForButton(true);
        roundTrip();
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_TRUE(xdotool({ "mousemove", "--sync", std::to_string(points[i].first), std::to_string(points[i].second) }));
            roundTrip();
        }
    }
    // Lets go of the button held down.
    void letGo()
    {
        EXPECT_TRUE(xdotool({ "mouseup", "1" }));
        waitForButton(false);
        roundTrip();
    }
    // Presses at the first point, moves through the others and releases at the last.
    void drag(const std::vector<std::pair<int, int>>& points)
    {
        holdAlong(points);
        letGo();
    }
    // Types the text into the focused field, then waits until the rectangle shows it.
    bool type(const std::string& text, const ScreenRect& watched, const std::string& what)
    {
        const auto before = capture(watched);
        if (!xdotool({ "type", "--delay", "30", text })) {
            ADD_FAILURE() << "xdotool could not type " << text;
            return false;
        }
        return waitForChange(watched, before, what);
    }
    bool key(const std::string& keys)
    {
        const bool sent = xdotool({ "key", "--clearmodifiers", keys });
        roundTrip();
        return sent;
    }
    bool keyInWindow(Window window, const std::string& keys)
    {
        return xdotool({ "windowfocus", "--sync", std::to_string(window) }) && key(keys);
    }

    // Clicks at a point until a window other than owner comes on the screen (a menu, say), up
    // to three times: that window, or 0 when none came.
    Window clickForNewWindow(Window owner, int x, int y)
    {
        Window shownNow = 0;
        for (int attempt = 0; attempt < 3 && !shownNow; ++attempt) {
            const std::set<Window> before = shownWindows();
            click(x, y);
            waitUntil([&] {
                for (Window shown : shownWindows())
                    if (!before.count(shown) && shown != owner)
                        shownNow = shown;
                return shownNow != 0;
            }, 10);
        }
        return shownNow;
    }

    // Asks the window to close, as a window manager's close button does.
    void askToClose(Window window)
    {
        XEvent close {};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &close);
        XFlush(m_display);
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
    // The rectangle a window covers on the screen.
    std::optional<ScreenRect> frameOf(Window window) const
    {
        XWindowAttributes attributes {};
        const auto origin = originOf(window);
        if (!origin || !XGetWindowAttributes(m_display, window, &attributes))
            return std::nullopt;
        return ScreenRect { origin->first, origin->second, attributes.width, attributes.height };
    }
    // Whether a shown window hangs from `window` (is transient for it), as a sheet does; a
    // window manager's frames are looked through.
    bool hasShownTransient(Window window) const
    {
        std::function<bool(Window)> search = [&](Window under) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, under, &root, &parent, &children, &count))
                return false;
            bool found = false;
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes {};
                if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                    continue;
                Window owner = 0;
                found = (XGetTransientForHint(m_display, children[i], &owner) && owner == window) || search(children[i]);
            }
            if (children)
                XFree(children);
            return found;
        };
        return search(DefaultRootWindow(m_display));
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
        const auto menuFrame = menu ? frameOf(menu) : std::nullopt;
        if (!menuFrame) {
            ADD_FAILURE() << "a click on File opened no menu\n" << m_app.standardError();
            return false;
        }
        // The menu is clicked once it is drawn whole.
        waitForStill(*menuFrame);
        click(menuFrame->x + places->exportRow.first, menuFrame->y + places->exportRow.second);
        // A disabled row leaves the menu open: Escape closes it for the next try.
        if (!waitUntil([&] { return !shownWindows().count(menu); }, 2))
            keyInWindow(window, "Escape");
        return true;
    }

    // Waits for a file in the home folder whose name `wanted` accepts and reads it once it is
    // whole (it is written whole before it appears, but may be caught while it is renamed).
    gfx::Image waitForWrittenImage(const std::function<bool(const std::string&)>& wanted, const std::string& what)
    {
        std::string written;
        if (!waitUntil([&] {
                for (const auto& file : base::FileManager::contentsOfDirectory(m_home, false))
                    if (wanted(file))
                        written = m_home + "/" + file;
                return !written.empty();
            }, 60)) {
            ADD_FAILURE() << "nothing was exported as " << what << "\n" << m_app.standardError();
            return {};
        }
        gfx::Image image;
        waitUntil([&] {
            if (auto source = gfx::ImageSource::createWithFile(written))
                image = source->createImage();
            return !image.isEmpty();
        }, 10);
        if (image.isEmpty())
            ADD_FAILURE() << written << " cannot be read";
        return image;
    }

    // File > Export, the given name typed over the one the save panel offers (none: the
    // offered name kept, the file found by `written`), Return: the picture written, read once
    // it is whole, and every window the export opened closed again (the save panel and the
    // export's progress sheet, which takes the keys while it shows).
    gfx::Image exportAs(Window window, const std::string& name,
                        const std::function<bool(const std::string&)>& written = {})
    {
        const auto windowFrame = frameOf(window);
        if (!windowFrame) {
            ADD_FAILURE() << "the document window is gone";
            return {};
        }
        const std::set<Window> beforeExport = shownWindows();
        // Export is offered only once the window is back in an editing mode: a choice that
        // opened no panel is made again.
        Window panel = 0;
        for (int attempt = 0; attempt < 3 && !panel; ++attempt) {
            if (!chooseFileExport(window))
                return {};
            panel = waitForWindow("Save", 10);
        }
        const auto panelFrame = panel ? frameOf(panel) : std::nullopt;
        if (!panelFrame) {
            ADD_FAILURE() << "no save panel for " << name << "\n" << m_app.standardError();
            return {};
        }
        waitForStill(*panelFrame);
        if (!name.empty())
            type(name, *panelFrame, "the name typed into the save panel");
        key("Return");
        gfx::Image image = waitForWrittenImage(
            written ? written : [&](const std::string& file) { return file.rfind(name + ".", 0) == 0; }, name);
        const bool closed = waitUntil([&] {
            for (Window shown : shownWindows())
                if (!beforeExport.count(shown))
                    return false;
            return true;
        }, 30);
        if (!closed)
            ADD_FAILURE() << "a window of the export of " << name << " stayed open\n" << m_app.standardError();
        roundTrip();
        return image;
    }

private:
    // A property of 32-bit items (windows, atoms) of a window; empty when unset.
    std::vector<long> property(Window window, const char* name, Atom type) const
    {
        std::vector<long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 64, False, type, &actual,
                               &format, &count, &remaining, &data) == Success
            && data && format == 32)
            values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
        if (data)
            XFree(data);
        return values;
    }
    // Waits until the server reports something or `milliseconds` have gone by, and takes
    // what it reported.
    void waitForServer(int milliseconds)
    {
        XFlush(m_display);
        if (!XPending(m_display)) {
            pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&fd, 1, milliseconds);
        }
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }
    // Waits until the server has taken xdotool's press or release of the first button.
    void waitForButton(bool down)
    {
        const bool reached = waitUntil([&] {
            Window root = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned mask = 0;
            XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y, &mask);
            return bool(mask & Button1Mask) == down;
        }, 10);
        EXPECT_TRUE(reached) << "the server never saw the button " << (down ? "pressed" : "released");
    }

    std::string m_displayName;
    RunningApplication& m_app;
    std::string m_home;
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_protocols = 0;
    Atom m_ping = 0;
    long m_pings = 0;
};

// A window manager on the private screen (openbox, with its own settings in the test's
// home): it takes over the windows as a desktop's does (it reparents them, gives the focus,
// stacks and answers the protocols) but leaves them undecorated at the screen's top-left
// corner, where the tests' points are. Its mouse bindings are openbox's defaults: an
// Alt-click on a window is the window manager's.
class PrivateWindowManager {
public:
    PrivateWindowManager(const std::string& display, const std::string& home)
        : m_task(std::vector<std::string> { "openbox", "--sm-disable" })
    {
        const std::string config = home + "/wm-config";
        base::FileManager::createDirectory(config + "/openbox", true);
        const std::string rc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                               "  <applications>\n"
                               "    <application class=\"*\" type=\"normal\">\n"
                               "      <decor>no</decor>\n"
                               "      <position force=\"yes\"><x>0</x><y>0</y></position>\n"
                               "    </application>\n"
                               "  </applications>\n"
                               // openbox's own mouse bindings for a window's frame and
                               // contents, written out so that they hold whatever openbox
                               // falls back to: Alt+Left and Alt+Right are the window
                               // manager's (move and resize), never the application's.
                               "  <mouse>\n"
                               "    <context name=\"Frame\">\n"
                               "      <mousebind button=\"A-Left\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
                               "      <mousebind button=\"A-Left\" action=\"Click\"><action name=\"Unshade\"/></mousebind>\n"
                               "      <mousebind button=\"A-Left\" action=\"Drag\"><action name=\"Move\"/></mousebind>\n"
                               "      <mousebind button=\"A-Right\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/><action name=\"Unshade\"/></mousebind>\n"
                               "      <mousebind button=\"A-Right\" action=\"Drag\"><action name=\"Resize\"/></mousebind>\n"
                               "      <mousebind button=\"A-Middle\" action=\"Press\"><action name=\"Lower\"/><action name=\"FocusToBottom\"/><action name=\"Unfocus\"/></mousebind>\n"
                               "    </context>\n"
                               "    <context name=\"Client\">\n"
                               "      <mousebind button=\"Left\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
                               "      <mousebind button=\"Middle\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
                               "      <mousebind button=\"Right\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
                               "    </context>\n"
                               "  </mouse>\n"
                               "</openbox_config>\n";
        if (!base::FileManager::writeAtomically(config + "/openbox/rc.xml", std::string_view(rc)))
            return;
        auto environment = base::Task::currentEnvironment();
        environment["DISPLAY"] = display;
        environment["HOME"] = home;
        environment["XDG_CONFIG_HOME"] = config;
        environment["XDG_CACHE_HOME"] = home + "/wm-cache";
        environment["XDG_DATA_HOME"] = home + "/wm-data";
        const std::string runtime = home + "/wm-run";
        ::mkdir(runtime.c_str(), 0700);
        environment["XDG_RUNTIME_DIR"] = runtime;
        m_task.setEnvironment(environment);
        m_task.setStandardOutput(base::Task::Stream::Null);
        m_task.setStandardError(base::Task::Stream::Null);
        if (!m_task.launch())
            return;
        // Running once it has announced itself on the root window.
        Display* x = XOpenDisplay(display.c_str());
        if (!x)
            return;
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        auto start = std::chrono::steady_clock::now();
        while (!m_running && m_task.isRunning() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success && data) {
                m_running = count > 0;
                XFree(data);
            }
            if (!m_running)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(x);
    }
    ~PrivateWindowManager()
    {
        if (m_task.isRunning())
            m_task.terminate();
    }
    bool running() const { return m_running; }

private:
    base::Task m_task;
    bool m_running = false;
};

// The shared set-up of the tests that drive the application binary: a private virtual
// screen, a private home folder, the application launched on it and its document window.
class SolvaneOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_server.display().empty())
            GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
        if (!::xdotool(m_server.display(), { "getmouselocation" }))
            GTEST_SKIP() << "xdotool is not available";
        m_home = base::FileManager::makeTemporaryDirectory("solvane-onscreen-");
    }
    void TearDown() override
    {
        m_screen.reset();
        m_app.reset();
        m_windowManager.reset();
        if (!m_home.empty())
            base::FileManager::removeItem(m_home);
    }

    const std::string& home() const { return m_home; }
    const std::string& display() const { return m_server.display(); }
    RunningApplication& app() { return *m_app; }
    ScreenSession& screen() { return *m_screen; }

    // A window manager takes the screen before the application starts; false (and a
    // failure) when none could be started.
    bool startWindowManager()
    {
        m_windowManager = std::make_unique<PrivateWindowManager>(m_server.display(), m_home);
        if (!m_windowManager->running())
            ADD_FAILURE() << "the window manager (openbox) did not start";
        return m_windowManager->running();
    }

    // Launches the application with the files; false (and a failure) when it did not start.
    bool launch(const std::vector<std::string>& files)
    {
        m_app = std::make_unique<RunningApplication>(m_server.display(), m_home, files);
        if (!m_app->launched()) {
            ADD_FAILURE() << "the application did not start";
            return false;
        }
        m_screen = std::make_unique<ScreenSession>(m_server.display(), *m_app, m_home);
        if (!m_screen->display()) {
            ADD_FAILURE() << "the virtual screen cannot be opened";
            return false;
        }
        return true;
    }
    // Launches the application with one picture and waits for its window; 0 (and a failure)
    // when none came.
    Window open(const std::string& path, const std::string& title)
    {
        if (!launch({ path }))
            return 0;
        Window window = m_screen->waitForWindow(title, 90);
        if (!window) {
            ADD_FAILURE() << "no window for " << title << "\n" << m_app->standardError();
            return 0;
        }
        m_screen->setWindow(window);
        return window;
    }

    // A flat grey photograph in the home folder, opened: its window, once the canvas shows
    // the grey at the probe point. Pictures of 16:10 fill the canvas as the steps below
    // expect.
    Window openFlatGrey(const std::string& name, int grey, int probeX, int probeY, int width = 320, int height = 200)
    {
        if (!writeFlatGrey(m_home + "/" + name, grey, width, height)) {
            ADD_FAILURE() << "the photograph cannot be written";
            return 0;
        }
        const Window window = open(m_home + "/" + name, name);
        if (window && !m_screen->waitUntil([&] { return std::abs(m_screen->level(probeX, probeY) - grey) <= 3; }, 60)) {
            ADD_FAILURE() << "the canvas does not show the photograph: " << m_screen->level(probeX, probeY);
            return 0;
        }
        return window;
    }
    // One stroke across the left half of the picture (shown 2.25 times enlarged from
    // (154, 142)) at the screen row y.
    void paintStroke(int y)
    {
        std::vector<std::pair<int, int>> path;
        for (int x = 180; x <= 490; x += 10)
            path.emplace_back(x, y);
        m_screen->drag(path);
    }

    // The menu bar at `top` pixels below the window's top-left corner; a menu command chosen
    // there as a hand chooses it: the title clicked until a menu shows, then the command's row
    // (its pixels kept in `row` when asked for).
    bool choose(Window window, int top, int64_t menuTag, const std::string& action,
                std::vector<unsigned long>* row = nullptr)
    {
        const auto places = menuCommandPlaces(menuTag, action);
        const auto origin = screen().originOf(window);
        if (!places || !origin) {
            ADD_FAILURE() << "the menu command " << action << " cannot be placed";
            return false;
        }
        const Window menu = screen().clickForNewWindow(window, origin->first + places->first.first,
                                                       origin->second + top + places->first.second);
        const auto menuFrame = menu ? screen().frameOf(menu) : std::nullopt;
        if (!menuFrame) {
            ADD_FAILURE() << "no menu opened for " << action << "\n" << app().standardError();
            return false;
        }
        screen().waitForStill(*menuFrame);
        const int rowY = menuFrame->y + menuFrame->height - places->second.second;
        if (row)
            *row = screen().capture({ menuFrame->x, rowY - 8, menuFrame->width, 16 });
        screen().click(menuFrame->x + places->second.first, rowY);
        if (!screen().waitUntil([&] { return !screen().shownWindows().count(menu); }, 5)) {
            ADD_FAILURE() << action << " left its menu open (the command was disabled)";
            screen().keyInWindow(window, "Escape");
            return false;
        }
        return true;
    }

    // Where the document window on the 1280 x 800 screen shows what the steps below use.
    static constexpr ScreenRect kPickerSearch { 420, 10, 240, 44 };
    static constexpr ScreenRect kPickerFirstRow { 380, 140, 250, 34 };
    static constexpr ScreenRect kLayerMenuRow { 960, 280, 200, 30 };
    static constexpr ScreenRect kSidePanel { 980, 90, 300, 700 };
    static constexpr ScreenRect kOptionBar { 100, 62, 1100, 32 };
    static constexpr ScreenRect kBarPopover { 600, 100, 300, 60 };
    static constexpr ScreenRect kCanvas { 154, 142, 720, 450 };

    // In the open filter picker: the name typed into its search field and its one row
    // chosen; the document is marked edited and the side panel shows the new controls.
    bool chooseInPicker(const std::string& filter, const std::string& title)
    {
        m_screen->click(540, 31);
        // The field keeps the last search: it is emptied first.
        m_screen->key("ctrl+a");
        m_screen->key("BackSpace");
        if (!m_screen->waitForStill(kPickerFirstRow))
            return false;
        if (!m_screen->type(filter, kPickerFirstRow, "the picker did not list " + filter))
            return false;
        const auto panel = m_screen->capture(kSidePanel);
        m_screen->click(505, 157);
        if (!m_screen->waitUntil([&] { return m_screen->windowNamed("*" + title) != 0; }, 20)) {
            ADD_FAILURE() << filter << " was not added\n" << m_app->standardError();
            return false;
        }
        return m_screen->waitForChange(kSidePanel, panel, "the side panel did not show " + filter);
    }
    // The side panel's "Add Filter" and the filter chosen in the picker.
    bool addFilter(const std::string& filter, const std::string& title)
    {
        return m_screen->clickAndWaitForChange(1120, 499, kPickerSearch, "Add Filter opened no picker")
            && chooseInPicker(filter, title);
    }
    // The side panel's "+", "Add New Adjustment Layer..." and the filter chosen in the picker.
    bool addAdjustmentLayer(const std::string& filter, const std::string& title)
    {
        return m_screen->clickAndWaitForChange(999, 260, kLayerMenuRow, "\"+\" opened no menu")
            && m_screen->clickAndWaitForChange(990, 294, kPickerSearch, "Add New Adjustment Layer opened no picker")
            && chooseInPicker(filter, title);
    }
    // The brush on the tool strip: its option bar shows.
    bool chooseBrush() { return m_screen->clickAndWaitForChange(24, 183, kOptionBar, "the brush did not open"); }
    // A masked filter as a user makes one with the brush chosen: "+", an Exposure layer, its
    // slider moved up, one stroke painted at the screen row y. Each step waits until the
    // canvas shows it.
    bool addMaskedExposure(const std::string& title, int strokeY)
    {
        if (!addAdjustmentLayer("Exposure", title) || !m_screen->waitForStill(kCanvas))
            return false;
        auto canvas = m_screen->capture(kCanvas);
        m_screen->drag({ { 1138, kExposureTrackY }, { 1150, kExposureTrackY }, { 1164, kExposureTrackY } });
        if (!m_screen->waitForChange(kCanvas, canvas, "the exposure did not change the picture"))
            return false;
        canvas = m_screen->capture(kCanvas);
        paintStroke(strokeY);
        return m_screen->waitForChange(kCanvas, canvas, "the stroke did not show");
    }

    // What a sanitizer or the runtime reports on standard error fails the test.
    void expectNoFaultReports(const std::vector<std::string>& faults = { "AddressSanitizer", "runtime error:" })
    {
        const std::string errors = m_app->standardError();
        for (const auto& fault : faults)
            EXPECT_EQ(errors.find(fault), std::string::npos) << fault << "\n" << errors;
    }

private:
    PrivateXServer m_server;
    std::string m_home;
    std::unique_ptr<PrivateWindowManager> m_windowManager;
    std::unique_ptr<RunningApplication> m_app;
    std::unique_ptr<ScreenSession> m_screen;
};
