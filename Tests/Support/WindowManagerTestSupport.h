#pragma once

// A window manager on a test's private X server, for tests that must behave as on a user's
// desktop: none at all, openbox with a configuration of the test's own (so that a
// developer's configuration never matters; the focus given by a click, or following the
// pointer as some desktops have it), xfwm4 with its shipped defaults and a settings
// bus of its own, icewm with its defaults but no task bar, or metacity with its defaults
// and no compositing; each in a home and runtime folder of its own.

#include "FileManager.h"
#include "Task.h"

// Before the X headers, whose macros (None, Bool, ...) would otherwise rewrite its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

enum class WindowManagerKind { NoWindowManager, Openbox, Xfwm4, Icewm, Metacity, OpenboxFocusFollowsPointer };

// Row names of tests run without and with a window manager.
inline std::string windowManagerName(WindowManagerKind kind)
{
    switch (kind) {
    case WindowManagerKind::Openbox:
        return "Openbox";
    case WindowManagerKind::OpenboxFocusFollowsPointer:
        return "OpenboxFocusFollowsPointer";
    case WindowManagerKind::Xfwm4:
        return "Xfwm4";
    case WindowManagerKind::Icewm:
        return "Icewm";
    case WindowManagerKind::Metacity:
        return "Metacity";
    case WindowManagerKind::NoWindowManager:
        break;
    }
    return "NoWindowManager";
}

// openbox's configuration for the tests: click to focus and raise (or the focus following
// the pointer at once, without raising), Alt+Tab to the next window, no desktops to switch
// and no placement of its own choosing beyond the usual.
inline std::string openboxTestConfiguration(bool focusFollowsPointer = false)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
)") + (focusFollowsPointer ? "  <focus><focusNew>yes</focusNew><followMouse>yes</followMouse><focusDelay>0</focusDelay>"
                             "<underMouse>no</underMouse><raiseOnFocus>no</raiseOnFocus></focus>\n"
                           : "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n")
        + R"(  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard>
    <keybind key="A-Tab">
      <action name="NextWindow">
        <dialog>no</dialog>
        <finalactions><action name="Focus"/><action name="Raise"/></finalactions>
      </action>
    </keybind>
  </keyboard>
  <mouse>
    <dragThreshold>3</dragThreshold>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
}

// Reads a window property of 32-bit items (windows, atoms, cardinals); empty when unset.
inline std::vector<long> windowProperty(Display* display, Window window, const char* name, Atom type)
{
    std::vector<long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                           &count, &remaining, &data)
            == Success
        && data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

// Asks the window manager for the decoration sizes it would give a window: it answers by
// setting the window's _NET_FRAME_EXTENTS, after everything it was sent before.
inline void requestFrameExtents(Display* display, Window window)
{
    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
    XFlush(display);
}

// The window manager of one test, running on the given display until the object goes.
class TestWindowManager {
public:
    TestWindowManager(WindowManagerKind kind, const std::string& display)
        : m_kind(kind)
        , m_display(display)
    {
        if (kind == WindowManagerKind::NoWindowManager)
            return;
        m_folder = base::FileManager::makeTemporaryDirectory("solvane-wm-");
        ::mkdir((m_folder + "/run").c_str(), 0700);
        if (kind == WindowManagerKind::Openbox || kind == WindowManagerKind::OpenboxFocusFollowsPointer) {
            const std::string config = m_folder + "/rc.xml";
            std::ofstream(config) << openboxTestConfiguration(kind == WindowManagerKind::OpenboxFocusFollowsPointer);
            m_task = std::make_unique<base::Task>(
                std::vector<std::string> { "openbox", "--sm-disable", "--config-file", config });
        } else if (kind == WindowManagerKind::Icewm) {
            // Its defaults but for the task bar, which would take the bottom of the work area.
            const std::string preferences = m_folder + "/preferences";
            std::ofstream(preferences) << "ShowTaskBar=0\n";
            m_task = std::make_unique<base::Task>(std::vector<std::string> { "icewm", "--config=" + preferences });
        } else if (kind == WindowManagerKind::Metacity) {
            // Its settings come from the settings store's defaults (a private home, no bus of
            // the desktop's); no compositing on a virtual screen, no session manager.
            m_task = std::make_unique<base::Task>(
                std::vector<std::string> { "dbus-run-session", "--", "metacity", "--no-composite", "--sm-disable" });
            m_task->setStartsProcessGroup(true);
        } else {
            // xfwm4 reads its settings through the desktop's settings service, which it starts
            // on a session bus: a private bus for it alone, ended with it. Its processes form
            // one group, so that ending the group leaves none of them behind. No compositing
            // on a virtual screen, no session manager, no accessibility bus.
            m_task = std::make_unique<base::Task>(std::vector<std::string> {
                "dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable" });
            m_task->setStartsProcessGroup(true);
        }
        auto environment = base::Task::currentEnvironment();
        environment["DISPLAY"] = display;
        environment["HOME"] = m_folder;
        environment["XDG_CONFIG_HOME"] = m_folder + "/config";
        environment["XDG_CACHE_HOME"] = m_folder + "/cache";
        environment["XDG_DATA_HOME"] = m_folder + "/data";
        environment["XDG_RUNTIME_DIR"] = m_folder + "/run";
        environment.erase("SESSION_MANAGER");
        environment.erase("DBUS_SESSION_BUS_ADDRESS");
        environment["NO_AT_BRIDGE"] = "1";
        m_task->setEnvironment(environment);
        m_task->setStandardOutput(base::Task::Stream::Null);
        m_task->setStandardError(base::Task::Stream::Null);
        m_launched = m_task->launch();
        m_started = m_launched && waitUntilManaging(60);
    }
    ~TestWindowManager()
    {
        if (m_task && m_task->isRunning()) {
            m_task->terminate();
            m_task->waitUntilExit(10);
        }
        // The rest of a process group (the settings service writes its file as it ends) is
        // gone before its folder goes.
        if (m_task && m_task->startsProcessGroup() && m_task->processIdentifier() > 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::kill(-m_task->processIdentifier(), 0) == 0 && std::chrono::steady_clock::now() < end)
                ::poll(nullptr, 0, 20);
        }
        if (!m_folder.empty())
            base::FileManager::removeItem(m_folder);
    }
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    WindowManagerKind kind() const { return m_kind; }
    // False when the window manager could not be started at all (not installed).
    bool isInstalled() const { return m_kind == WindowManagerKind::NoWindowManager || m_launched; }
    // False when it was asked for and does not manage the screen.
    bool isReady() const { return m_kind == WindowManagerKind::NoWindowManager || m_started; }

private:
    // Waits until the window manager announces itself on the root window (its check window
    // names itself) and then answers a request, which it does once it manages the screen
    // (requests sent while it is still starting go to nobody, so the request is repeated
    // until an answer comes).
    bool waitUntilManaging(double seconds)
    {
        Display* display = XOpenDisplay(m_display.c_str());
        if (!display)
            return false;
        const Window root = DefaultRootWindow(display);
        XSelectInput(display, root, PropertyChangeMask);
        const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, probe, PropertyChangeMask);
        bool announced = false, answering = false;
        int turns = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!answering && std::chrono::steady_clock::now() < end && m_task->isRunning()) {
            if (!announced) {
                const auto check = windowProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
                if (!check.empty()) {
                    const auto self = windowProperty(display, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
                    announced = !self.empty() && self[0] == check[0];
                }
            }
            if (announced && turns++ % 5 == 0)
                requestFrameExtents(display, probe);
            answering = announced && !windowProperty(display, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
            if (!answering) {
                pollfd fd { ConnectionNumber(display), POLLIN, 0 };
                ::poll(&fd, 1, 100);
                while (XPending(display)) {
                    XEvent event;
                    XNextEvent(display, &event);
                }
            }
        }
        XDestroyWindow(display, probe);
        XCloseDisplay(display);
        return answering;
    }

    WindowManagerKind m_kind;
    std::string m_display;
    std::string m_folder;
    std::unique_ptr<base::Task> m_task;
    bool m_launched = false;
    bool m_started = false;
};
