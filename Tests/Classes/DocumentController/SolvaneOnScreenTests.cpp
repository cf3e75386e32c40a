#include "FileManager.h"
#include "Task.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <poll.h>
#include <unistd.h>

namespace {

// A private virtual X server for one test: the server picks a free display number and
// reports it on its standard output.
class PrivateXServer {
public:
    PrivateXServer()
        : m_task(std::vector<std::string> { "Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp" })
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

private:
    base::Task m_task;
    std::string m_display;
};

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
    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);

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

} // namespace
