#pragma once

// A private virtual X server for tests that drive real windows, the input it takes through
// xdotool, and the named windows on it.

#include "Task.h"

// Before the X headers, whose macros (None, Bool, ...) would otherwise rewrite its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <poll.h>
#include <unistd.h>

// A private virtual X server for one test: the server picks a free display number and
// reports it on its standard output. It never resets: by default a server starts afresh
// when its last client leaves (set-up's xdotool, say), and drops a connection the test
// or the application made meanwhile.
class PrivateXServer {
public:
    PrivateXServer()
        : m_task(std::vector<std::string> { "Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                            "-noreset" })
    {
        m_task.setStandardOutput(base::Task::Stream::Pipe);
        m_task.setStandardError(base::Task::Stream::Null);
        if (!m_task.launch())
            return;
        std::string number;
        char c;
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            ssize_t n = ::read(m_task.standardOutput(), &c, 1);
            if (n == 1 && c != '\n') {
                number += c;
                continue;
            }
            if (n == 1 || n == 0)
                break;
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
    // Ends the server as the end of a session does: every client loses its connection.
    void stop()
    {
        if (m_task.isRunning())
            m_task.terminate();
    }

private:
    base::Task m_task;
    std::string m_display;
};

// Runs xdotool against the private server: real input through the server's test extension.
inline bool xdotool(const std::string& display, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    base::Task task(arguments);
    auto environment = base::Task::currentEnvironment();
    environment["DISPLAY"] = display;
    task.setEnvironment(environment);
    auto result = task.runAndCapture({}, 30.0);
    return result.succeeded();
}

inline std::string windowName(Display* display, Window window)
{
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) && name) {
        text = name;
        XFree(name);
    }
    return text;
}

// Every viewable window with a name, top-level or not (the toolkit may wrap them).
inline void collectNamedWindows(Display* display, Window root, std::vector<std::pair<Window, std::string>>& out)
{
    Window parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            std::string name = windowName(display, children[i]);
            if (!name.empty())
                out.emplace_back(children[i], name);
        }
        collectNamedWindows(display, children[i], out);
    }
    if (children)
        XFree(children);
}


// A plain Xlib window of a client of its own: to the program under test it is another
// application's. It takes the pointer and the keyboard as an ordinary program's window
// does (a window manager gives it the keyboard on a click) and counts what it receives.
// A window manager keeps it where it is asked to be (a dialog placed by its program), so
// it does not take the manager's place for the program's own windows, and above them.
class OtherClientWindow {
public:
    OtherClientWindow(const std::string& display, int x, int y, int width, int height, unsigned long colour = 0x2050d0)
        : m_display(XOpenDisplay(display.c_str()))
    {
        if (!m_display)
            return;
        const Window root = DefaultRootWindow(m_display);
        XSetWindowAttributes attributes {};
        attributes.background_pixel = colour;
        attributes.event_mask = StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
            | KeyPressMask | KeyReleaseMask | FocusChangeMask;
        m_window = XCreateWindow(m_display, root, x, y, unsigned(width), unsigned(height), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        XStoreName(m_display, m_window, "Other client");
        XSizeHints size {};
        size.flags = USPosition | USSize;
        size.x = x, size.y = y, size.width = width, size.height = height;
        XSetWMNormalHints(m_display, m_window, &size);
        XWMHints hints {};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(m_display, m_window, &hints);
        const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
        const Atom dialog = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(m_display, m_window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dialog), 1);
        // Kept above the program's windows, which a window manager raises when they are
        // clicked: the user sees the other program's window where the pointer goes.
        const Atom state = XInternAtom(m_display, "_NET_WM_STATE", False);
        const Atom above = XInternAtom(m_display, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(m_display, m_window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
        XMapRaised(m_display, m_window);
        m_shown = waitUntil([&] { return m_mapped; }, 30);
    }
    ~OtherClientWindow()
    {
        if (!m_display)
            return;
        if (m_window)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    OtherClientWindow(const OtherClientWindow&) = delete;
    OtherClientWindow& operator=(const OtherClientWindow&) = delete;

    bool isShown() const { return m_shown; }
    Window window() const { return m_window; }
    // Its top-left corner on the screen and its middle, in pixels.
    std::pair<int, int> origin()
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return { x, y };
    }
    std::pair<int, int> middle()
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes(m_display, m_window, &attributes);
        const auto [x, y] = origin();
        return { x + attributes.width / 2, y + attributes.height / 2 };
    }
    // Takes the keyboard, as a program does that the user switched to.
    void takeKeyboard()
    {
        XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
    }
    bool hasKeyboard()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }
    // How many events of an X event type (ButtonPress, KeyPress, ...) it has received.
    int received(int type)
    {
        pump(0);
        return m_received[type];
    }
    // Waits until it has received `count` events of the type in all.
    bool waitForReceived(int type, int count, double seconds)
    {
        return waitUntil([&] { return m_received[type] >= count; }, seconds);
    }

private:
    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            pump(50);
        }
        return true;
    }
    void pump(int milliseconds)
    {
        XFlush(m_display);
        if (!XPending(m_display) && milliseconds > 0) {
            pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&fd, 1, milliseconds);
        }
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type >= 0 && event.type < LASTEvent)
                ++m_received[event.type];
            if (event.type == MapNotify && event.xmap.window == m_window)
                m_mapped = true;
        }
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_mapped = false;
    bool m_shown = false;
    int m_received[LASTEvent] = {};
};
