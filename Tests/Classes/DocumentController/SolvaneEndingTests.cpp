// The application ended again and again on a starved machine, by each way a user or the
// system ends it: Quit, a quit signal, a quit signal while renders run, and the X server
// going away under it. Every end is orderly: no crash (no end by a signal other than the
// quit signal itself), nothing reported by a sanitizer, nothing of the run left behind.

#include "TestPaths.h"

#include "SolvaneScreenSession.h"
#include "StarvedCores.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The processes whose environment holds entry ("NAME=value"): what is left of one run.
std::vector<pid_t> processesWithEnvironment(const std::string& entry)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        std::ifstream file(std::string("/proc/") + item->d_name + "/environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (size_t at = 0; at < environment.size();) {
            const size_t next = environment.find('\0', at);
            const size_t stop = next == std::string::npos ? environment.size() : next;
            if (environment.compare(at, stop - at, entry) == 0) {
                found.push_back(pid_t(pid));
                break;
            }
            at = stop + 1;
        }
    }
    ::closedir(proc);
    return found;
}

enum class Ending {
    // Ctrl+Q in the window.
    Quit,
    // SIGTERM once the window shows.
    Signal,
    // SIGTERM right after Ctrl+1 and Ctrl+0 (the photograph rendered at another scale):
    // the end comes while renders run.
    SignalDuringRender,
    // The X server ends under the running application (the session ends) while renders
    // run: every connection the application has to it is lost at once.
    ServerGone,
};

struct EndingRow {
    const char* name;
    Ending ending;
    // Ends of this kind in each round.
    int times;
};

// How many times each way: a few by default, more with SOLVANE_ENDING_ROUNDS.
int rounds()
{
    const char* given = std::getenv("SOLVANE_ENDING_ROUNDS");
    const int asked = given ? std::atoi(given) : 0;
    return asked > 0 ? asked : 2;
}

std::string describe(const base::Task::Termination& end)
{
    if (end.reason == base::Task::TerminationReason::Exit)
        return "exit status " + std::to_string(end.status);
    const char* name = strsignal(end.status);
    return "signal " + std::to_string(end.status) + " (" + (name ? name : "?") + ")";
}

// Where the keyboard was and which windows the application showed: for an end by a key that
// did not come to pass.
std::string keyboardAndWindows(ScreenSession& screen)
{
    Display* display = screen.display();
    if (!display)
        return {};
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    std::vector<std::pair<Window, std::string>> windows;
    collectNamedWindows(display, DefaultRootWindow(display), windows);
    std::string text = "the keyboard was at window " + std::to_string(focus) + "; windows:";
    for (const auto& [window, name] : windows) {
        XWindowAttributes attributes {};
        const bool shown = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        text += " " + std::to_string(window) + " \"" + name + "\"" + (shown ? "" : " (not shown)");
    }
    return text + "\n";
}

// How one end went: empty when it was orderly, else what went wrong.
struct EndOutcome {
    bool ended = false;
    bool byWatchdog = false;
    std::string fault;
};

class SolvaneEnding : public SolvaneOnScreen {
protected:
    // Launches the application on the photo in its own home, ends it the row's way and
    // tells how the end went. A failed step on the way is a failure of the test.
    EndOutcome endOnce(const EndingRow& row, const std::string& where, const std::string& home,
                       const std::string& photo)
    {
        EndOutcome outcome;
        base::FileManager::createDirectory(home, true);
        // The server that goes away is the run's own.
        std::unique_ptr<PrivateXServer> ownServer;
        if (row.ending == Ending::ServerGone) {
            ownServer = std::make_unique<PrivateXServer>();
            if (ownServer->display().empty()) {
                ADD_FAILURE() << where << ": no X server of its own";
                return outcome;
            }
        }
        const std::string& screenName = ownServer ? ownServer->display() : display();
        RunningApplication app(screenName, home, { photo });
        if (!app.launched()) {
            ADD_FAILURE() << where << ": the application did not start";
            return outcome;
        }
        auto screen = std::make_unique<ScreenSession>(screenName, app, home);
        const Window window = screen->display() ? screen->waitForWindow("HMD_Nokia", 180) : 0;
        if (!window) {
            const bool ended = app.waitUntilExit(0);
            ADD_FAILURE() << where << ": no window"
                          << (ended ? ", the application ended first with " + describe(app.termination()) : "") << "\n"
                          << app.standardError();
            return outcome;
        }
        screen->setWindow(window);
        bool sent = screen->xdotool({ "windowfocus", "--sync", std::to_string(window) });
        switch (row.ending) {
        case Ending::Quit:
            sent = sent && screen->xdotool({ "key", "--clearmodifiers", "ctrl+q" });
            break;
        case Ending::Signal:
            sent = sent && app.signal(SIGTERM);
            break;
        case Ending::SignalDuringRender:
            sent = sent && screen->xdotool({ "key", "--clearmodifiers", "ctrl+1", "ctrl+0" }) && app.signal(SIGTERM);
            break;
        case Ending::ServerGone:
            // While renders run, their ends wake the display from other threads, through a
            // connection of SDL's own. Our own connection goes first: the server's end would
            // take this process too.
            sent = sent && screen->xdotool({ "key", "--clearmodifiers", "ctrl+1", "ctrl+0" });
            screen.reset();
            ownServer->stop();
            break;
        }
        if (!sent) {
            ADD_FAILURE() << where << ": the end could not be asked for";
            return outcome;
        }
        // The X server's loss ends the application by itself; the last resort ends it within a
        // minute in any case.
        const double limit = row.ending == Ending::ServerGone ? 90 : 180;
        if (!app.waitUntilExit(limit)) {
            outcome.fault = "still running " + std::to_string(int(limit)) + " s after its end began\n"
                + (screen ? keyboardAndWindows(*screen) : std::string()) + app.standardError();
            return outcome; // the RunningApplication ends it
        }
        outcome.ended = true;
        const auto end = app.termination();
        const std::string errors = app.standardError();
        const bool reported = errors.find("AddressSanitizer") != std::string::npos
            || errors.find("ThreadSanitizer") != std::string::npos || errors.find("LeakSanitizer") != std::string::npos
            || errors.find("runtime error:") != std::string::npos;
        const bool bySignal = end.reason == base::Task::TerminationReason::UncaughtSignal;
        // A quit signal the main thread could not take in time ends the process by that
        // signal (the watchdog): no crash, and nothing runs at its end.
        outcome.byWatchdog = bySignal && end.status == SIGTERM
            && (row.ending == Ending::Signal || row.ending == Ending::SignalDuringRender);
        // Without an X server nothing can be asked or shown: a failure status is right.
        const bool statusRight = row.ending == Ending::ServerGone || end.status == 0;
        // The last resort when the application does not end by itself without its X server
        // is no orderly end either.
        const bool cutShort = errors.find("did not end by itself") != std::string::npos;
        if ((bySignal && !outcome.byWatchdog) || (!bySignal && !statusRight) || reported || cutShort)
            outcome.fault = describe(end) + "\n" + errors;
        const auto left = processesWithEnvironment("SOLVANE_RUNTIME_DIR=" + home + "/run/solvane");
        if (!left.empty())
            outcome.fault += std::to_string(left.size()) + " of its processes still run (pid "
                + std::to_string(left.front()) + ")";
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        return outcome;
    }
};

TEST_F(SolvaneEnding, EveryEndIsOrderlyOnAStarvedMachine)
{
    const EndingRow rows[] = {
        { "quit", Ending::Quit, 1 },
        { "SIGTERM", Ending::Signal, 1 },
        { "SIGTERM during a render", Ending::SignalDuringRender, 1 },
        // The server's end is the sure trigger of several threads ending the process at
        // once (where they do, a crash in one end of four or five): more of them.
        { "X server gone", Ending::ServerGone, 5 },
    };
    const std::string photo = testpaths::testdata("photos/HMD_Nokia_8.3_5G.jpg");
    // A client of ours stays on the shared server throughout: a server that loses its last
    // client starts afresh, and an application starting meanwhile would find no server.
    std::unique_ptr<Display, int (*)(Display*)> keepsServer(XOpenDisplay(display().c_str()), XCloseDisplay);
    ASSERT_NE(keepsServer, nullptr);
    StarvedCores load(2, 3);
    std::string faults;
    int tries = 0;
    int faulty = 0;
    int ends = 0;
    int endedByWatchdog = 0;
    for (int round = 0; round < rounds(); ++round) {
        for (const EndingRow& row : rows) {
            for (int time = 0; time < row.times; ++time) {
                const std::string where
                    = std::string(row.name) + ", round " + std::to_string(round + 1) + "." + std::to_string(time + 1);
                const std::string home = this->home() + "/" + std::to_string(tries++);
                const EndOutcome outcome = endOnce(row, where, home, photo);
                ends += outcome.ended ? 1 : 0;
                endedByWatchdog += outcome.byWatchdog ? 1 : 0;
                if (!outcome.fault.empty()) {
                    ++faulty;
                    faults += where + ": " + outcome.fault + "\n";
                }
            }
        }
    }
    EXPECT_EQ(faulty, 0) << faulty << " of " << tries << " ends were not orderly:\n" << faults;
    std::printf("%d ends, %d of them by the quit signal's watchdog\n", ends, endedByWatchdog);
}

} // namespace
