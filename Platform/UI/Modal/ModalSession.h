#pragma once

#include "Window.h"

#include <functional>
#include <memory>

namespace ui {

// Modal response codes (alerts add 1000, 1001, ... for their buttons).
namespace ModalResponse {
constexpr int OK = 1;
constexpr int Cancel = 0;
constexpr int Stop = -1000;
// The session ended without an answer: its window closed, or nobody could be asked
// (no display and no test responder).
constexpr int Abort = Window::ModalResponseAbort;
constexpr int Continue = -1002;
} // namespace ModalResponse

// Runs a window as an application-modal session. Nothing here blocks: the display backend
// installs a runner that shows the window and handles events (its own and the run loop's)
// until the session is done. Without a runner there is no one to ask, and a session
// ends at once with ModalResponse::Abort.
class ModalSession {
public:
    // isDone turns true once stopModalWithCode() ended the session.
    using Runner = std::function<void(const WindowPtr& window, const std::function<bool()>& isDone)>;
    static void setRunner(Runner runner);
    static bool hasRunner();

    // Shows the window over the window it belongs to (its parent window, else the main
    // window, which becomes its parent; centred on the screen when there is none), runs the
    // session and returns the code it was stopped with. While it runs, presses and keys
    // aimed at other windows are dropped.
    static int runModalForWindow(const WindowPtr& window);
    // The same, withdrawn (ending with ModalResponse::Abort) once withdrawnWhen answers
    // true: it is asked after each turn of the run loop the session runs, so a question
    // whose matter was settled meanwhile (the edit it asks about was saved) goes away.
    static int runModalForWindow(const WindowPtr& window, std::function<bool()> withdrawnWhen);
    // Ends the innermost session with code.
    static void stopModalWithCode(int code);
    static void stopModal() { stopModalWithCode(ModalResponse::Stop); }
    // The window of the innermost session, or null.
    static WindowPtr modalWindow();
};

} // namespace ui
