#pragma once

// A private virtual X server for tests that drive real windows, the input it takes through
// xdotool, and the named windows on it.

#include "Task.h"

// Before the X headers, whose macros (None, Bool, ...) would otherwise rewrite its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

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

