#pragma once

#include "LaunchOptions.h"

#include <memory>
#include <string>
#include <vector>

namespace display {

// Puts the UI layer's windows somewhere: on the screen (SDLBackend) or nowhere
// (HeadlessBackend). A backend becomes the main run loop's waiter, so the loop sleeps
// until input, a timer or posted work arrives, and it presents what changed before it
// sleeps. One backend exists at a time; destroying it gives the run loop back its own
// waiter and closes the native windows (the ui::Windows stay).
//
// The application's entry point:
//
//     int main(int argc, char** argv)
//     {
//         auto options = display::LaunchOptions::parse(argc, argv);
//         if (!options.error.empty()) {
//             std::fprintf(stderr, "%s\n", options.error.c_str());
//             return 2;
//         }
//         auto backend = display::Backend::start(options);
//         ... install the application delegate, which opens the windows ...
//         return backend->run();
//     }
//
// With a display (X11 or Wayland) and without --headless every shown window gets a native
// window; without one, or with --headless, the same program runs headless: nothing on
// screen, events only from tests or scripts, modal questions answered by their scripted
// responder or ended without an answer. With --snapshot PATH either backend writes the key
// window's image (else the main window's, else the front window's) as PNG the first time
// the run loop goes idle after launch, then terminates the application.
class Backend {
public:
    virtual ~Backend();

    // The screen backend when a display can be opened and headless is not asked for; the
    // headless backend otherwise (the reason goes to the log).
    static std::unique_ptr<Backend> start(const LaunchOptions& options);
    // Parses the command line first; a wrong command line runs headless and run() then
    // returns 2 at once.
    static std::unique_ptr<Backend> start(int argc, const char* const* argv);
    static std::unique_ptr<Backend> start(const std::vector<std::string>& argv);

    virtual bool isHeadless() const = 0;
    // Why the display the environment names (DISPLAY, WAYLAND_DISPLAY) could not be used;
    // empty when it was, when none is named or when headless was asked for. The backend is
    // headless then, though no one asked for that: an application that needs its windows
    // seen says so and ends.
    const std::string& unusableDisplay() const { return m_unusableDisplay; }
    const LaunchOptions& options() const { return m_options; }

    // Finishes launching and runs the application until it terminates. Returns the
    // process's exit code: 0, 1 when the snapshot could not be written, 2 for a wrong
    // command line.
    int run();

    // Writes the window the snapshot option names to path; false (and a log line) when
    // there is no window or the file cannot be written.
    static bool writeSnapshot(const std::string& path);

protected:
    explicit Backend(LaunchOptions options);

    // The run loop is about to wait (it has nothing to do now). Handles --snapshot.
    void runLoopWillWait();

private:
    LaunchOptions m_options;
    std::string m_unusableDisplay;
    bool m_snapshotDone = false;
    int m_exitCode = 0;
};

} // namespace display
