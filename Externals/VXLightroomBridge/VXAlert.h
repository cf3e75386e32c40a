#pragma once

#include "Object.h"

#include <memory>
#include <string>

namespace base {
class RunLoop;
}

namespace ui {
class Window;
}

// The bridge's error window: the icon of the program that started the bridge, a bold title,
// a message below it and an OK button, in a 450 x 140 window centred on the screen.
//
// Headless runs (SOLVANE_HEADLESS set to anything but "0", or neither DISPLAY nor
// WAYLAND_DISPLAY set, or no display backend started by the program) write the title and
// the message to standard error instead of showing the window.
class VXAlert : public base::Object {
public:
    VXAlert() = default;
    VXAlert(std::string title, std::string message);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }

    // Shows the window modally until OK (or, headless, writes to standard error).
    void run();
    // Ends the modal run.
    void onOKAction();

    // The window run() shows; its subviews carry the identifiers "icon", "title",
    // "message" and "ok".
    std::shared_ptr<ui::Window> makeWindow();

    static bool isHeadless();
    // Headless whatever the program: asked to be, or no display is named.
    static bool isHeadlessWithoutABackend();
    // Told by a program that started a display backend showing windows on the screen.
    static void setDisplayAvailable(bool available);
    // The application bundle of the parent process: its executable path (read through
    // /proc/<parent>/exe) without the last three components. Empty when unknown.
    static std::string appPath();

private:
    std::string m_title;
    std::string m_message;
    base::RunLoop* m_modalRunLoop = nullptr;
};
