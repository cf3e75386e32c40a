// The application ended again and again on a starved machine, by each way a user or the
// system ends it: Quit, a quit signal, a quit signal while renders run, and the X server
// going away under it in each state the application waits in (renders running, idle, a
// popover, a menu or the Open dialog showing, a drag under way). Every end is orderly: no
// crash (no end by a signal other than the quit signal itself), nothing reported by a
// sanitizer, nothing of the run left behind; without its X server the application ends by
// itself, soon, with its own word for it.

#include "TestPaths.h"

#include "ProcessStill.h"
#include "RowName.h"
#include "SolvaneScreenSession.h"
#include "StarvedCores.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
    // The X server ends under the running application (the session ends): every connection
    // the application has to it is lost at once. While renders run (right after Ctrl+1 and
    // Ctrl+0)...
    ServerGoneDuringRender,
    // ... once the canvas shows the photograph and nothing moves,
    ServerGoneWhileIdle,
    // ... with the brush's opacity popover open,
    ServerGoneWithPopover,
    // ... with the File menu open,
    ServerGoneWithMenu,
    // ... with the Open dialog showing (a modal session of its own),
    ServerGoneWithOpenDialog,
    // ... and while the button is held down in a stroke across the canvas.
    ServerGoneDuringDrag,
};

bool serverGoes(Ending ending)
{
    return ending >= Ending::ServerGoneDuringRender;
}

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

// How one end went: empty when it was orderly, else what went wrong.
struct EndOutcome {
    bool ended = false;
    bool byWatchdog = false;
    // For an end by the X server's loss: seconds from the server's end to the application's.
    double secondsAfterServer = -1;
    std::string fault;
};

// The application ends by itself this soon after its X server at the latest, on the starved
// machine: it looks for the loss a few times a second in every state, and the last resort
// (for a main thread stuck in a call to the lost server) waits 10 s.
constexpr double kEndAfterServerCeiling = 10;

class SolvaneEnding : public SolvaneOnScreen {
protected:
    // The photograph shown whole on the canvas (a plain field while it loads, under the
    // loading sheet, which takes no keys or menu commands), and nothing moving there.
    static bool waitForThePhoto(ScreenSession& screen)
    {
        return screen.waitUntil([&] {
            const auto canvas = screen.capture(kCanvas);
            return std::set<unsigned long>(canvas.begin(), canvas.end()).size() > 64;
        }, 120) && screen.waitForStill(kCanvas, 120);
    }

    // Brings the application into the state the row's X server leaves it in, each step as a
    // hand takes it and each waited for on the screen; false (and a failure) when a step did
    // not come to pass.
    bool bringAbout(Ending ending, ScreenSession& screen, Window window)
    {
        if (!waitForThePhoto(screen))
            return false;
        switch (ending) {
        case Ending::ServerGoneWithPopover:
            // The brush, then its opacity popover from the option bar.
            return screen.clickAndWaitForChange(24, 183, kOptionBar, "the brush did not open")
                && screen.clickAndWaitForChange(713, 78, kBarPopover, "the opacity popover did not open");
        case Ending::ServerGoneWithMenu: {
            const auto places = fileExportPlaces();
            const auto origin = screen.originOf(window);
            if (!places || !origin) {
                ADD_FAILURE() << "the menu bar's File title cannot be placed";
                return false;
            }
            const Window menu = screen.clickForNewWindow(
                window, origin->first + places->fileTitle.first, origin->second + places->fileTitle.second);
            if (!menu)
                ADD_FAILURE() << "a click on File opened no menu";
            return menu != 0;
        }
        case Ending::ServerGoneWithOpenDialog:
            if (!screen.key("ctrl+o") || !screen.waitForWindow("Open", 60)) {
                ADD_FAILURE() << "Ctrl+O showed no Open dialog";
                return false;
            }
            return true;
        case Ending::ServerGoneDuringDrag:
            // The brush, then a stroke begun across the canvas and not ended.
            if (!screen.clickAndWaitForChange(24, 183, kOptionBar, "the brush did not open"))
                return false;
            screen.holdAlong({ { 300, 360 }, { 360, 370 }, { 420, 380 }, { 480, 390 } });
            return true;
        default:
            return true;
        }
    }

    // Launches the application on the photo in its own home, ends it the row's way and
    // tells how the end went. A failed step on the way is a failure of the test.
    EndOutcome endOnce(const EndingRow& row, const std::string& where, const std::string& home,
                       const std::string& photo)
    {
        EndOutcome outcome;
        base::FileManager::createDirectory(home, true);
        // The server that goes away is the run's own.
        std::unique_ptr<PrivateXServer> ownServer;
        if (serverGoes(row.ending)) {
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
            // The window carries the photo's name before its load has ended: Quit is asked for
            // once the canvas shows the photo and the application has come to rest. A process
            // waiting on the disk uses no processor time either, so rest alone does not tell.
            sent = sent && waitForThePhoto(*screen);
            solvane_test::waitUntilProcessStill(app.processIdentifier(), 30);
            sent = sent && screen->xdotool({ "key", "--clearmodifiers", "ctrl+q" });
            break;
        case Ending::Signal:
            sent = sent && app.signal(SIGTERM);
            break;
        case Ending::SignalDuringRender:
            sent = sent && screen->xdotool({ "key", "--clearmodifiers", "ctrl+1", "ctrl+0" }) && app.signal(SIGTERM);
            break;
        case Ending::ServerGoneDuringRender:
            // While renders run, their ends wake the display from other threads, through a
            // connection of SDL's own.
            sent = sent && screen->xdotool({ "key", "--clearmodifiers", "ctrl+1", "ctrl+0" });
            break;
        default:
            // Nothing under way (the photograph's renders and decodes done) and no timer due
            // soon, so that the X server goes while the main thread waits for events with no
            // end in sight; a state that keeps a timer of its own going is taken as it is.
            sent = sent && bringAbout(row.ending, *screen, window);
            if (sent)
                solvane_test::waitUntilProcessStill(app.processIdentifier(), 30);
            break;
        }
        if (!sent) {
            ADD_FAILURE() << where << ": the end could not be asked for\n" << app.standardError();
            return outcome;
        }
        // From the moment the server is asked to end: the clients lose their connections while
        // it ends, before it is gone.
        std::chrono::steady_clock::time_point serverEnds;
        if (ownServer) {
            // Our own connection goes first: the server's end would take this process too.
            screen.reset();
            serverEnds = std::chrono::steady_clock::now();
            ownServer->stop();
        }
        // The X server's loss ends the application by itself; the last resort ends it within a
        // minute in any case.
        const double limit = ownServer ? 90 : 180;
        if (!app.waitUntilExit(limit)) {
            outcome.fault = "still running " + std::to_string(int(limit)) + " s after its end began\n"
                + (screen ? screen->describe() : std::string()) + app.standardError();
            return outcome; // the RunningApplication ends it
        }
        outcome.ended = true;
        if (ownServer)
            outcome.secondsAfterServer
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - serverEnds).count();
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
        const bool statusRight = end.status == (ownServer ? 1 : 0);
        // The last resort when the application does not end by itself without its X server
        // is no orderly end either; the orderly end says why it ends.
        const bool cutShort = errors.find("did not end by itself") != std::string::npos;
        const bool toldWhy = !ownServer || errors.find("the display is gone; the application ends") != std::string::npos;
        const bool late = ownServer && outcome.secondsAfterServer > kEndAfterServerCeiling;
        if ((bySignal && !outcome.byWatchdog) || (!bySignal && !statusRight) || reported || cutShort || !toldWhy || late)
            outcome.fault = describe(end) + (toldWhy ? "" : ", without saying the display is gone")
                + (late ? ", " + std::to_string(outcome.secondsAfterServer) + " s after the X server" : "") + "\n"
                + errors;
        const auto left = processesWithEnvironment("SOLVANE_RUNTIME_DIR=" + home + "/run/solvane");
        if (!left.empty())
            outcome.fault += std::to_string(left.size()) + " of its processes still run (pid "
                + std::to_string(left.front()) + ")";
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        return outcome;
    }

    // Ends the application the row's way, as many times as the row says in each round, on a
    // starved machine; every end must be orderly.
    void endAgainAndAgain(const EndingRow& row)
    {
        const std::string photo = testpaths::testdata("photos/HMD_Nokia_8.3_5G.jpg");
        StarvedCores load(2, 3);
        const auto start = std::chrono::steady_clock::now();
        std::string faults;
        int tries = 0;
        int faulty = 0;
        int ends = 0;
        int endedByWatchdog = 0;
        // Seconds from the X server's end to the application's.
        std::vector<double> afterServer;
        for (int round = 0; round < rounds(); ++round) {
            for (int time = 0; time < row.times; ++time) {
                const std::string where
                    = std::string(row.name) + ", round " + std::to_string(round + 1) + "." + std::to_string(time + 1);
                const std::string home = this->home() + "/" + std::to_string(tries++);
                const EndOutcome outcome = endOnce(row, where, home, photo);
                ends += outcome.ended ? 1 : 0;
                endedByWatchdog += outcome.byWatchdog ? 1 : 0;
                if (outcome.secondsAfterServer >= 0)
                    afterServer.push_back(outcome.secondsAfterServer);
                if (!outcome.fault.empty()) {
                    ++faulty;
                    faults += where + ": " + outcome.fault + "\n";
                }
            }
        }
        EXPECT_EQ(faulty, 0) << faulty << " of " << tries << " ends were not orderly:\n" << faults;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d ends in %.1f s (after %.1f s waiting for cores), %d of them by the quit signal's watchdog\n",
                    row.name, ends, seconds, load.waitedSeconds(), endedByWatchdog);
        // How soon the application ended after its X server, for a reader to judge against
        // the two seconds it is meant to take (the test itself allows for a loaded machine).
        if (!afterServer.empty()) {
            std::sort(afterServer.begin(), afterServer.end());
            std::printf("%s: ended %.2f s after the X server (median of %zu), %.2f s at the latest\n", row.name,
                        afterServer[afterServer.size() / 2], afterServer.size(), afterServer.back());
        }
    }
};

// Each row one ctest entry of a few ends: short beside its limit on a small, busy runner.
class SolvaneEndingWays : public SolvaneEnding, public ::testing::WithParamInterface<EndingRow> {};
class SolvaneEndingStates : public SolvaneEnding, public ::testing::WithParamInterface<EndingRow> {};

std::string endingRowName(const ::testing::TestParamInfo<EndingRow>& info)
{
    return solvane_test::rowName(info.param.name);
}

TEST_P(SolvaneEndingWays, EveryEndIsOrderlyOnAStarvedMachine)
{
    endAgainAndAgain(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ways, SolvaneEndingWays,
                         ::testing::Values(EndingRow { "Quit", Ending::Quit, 1 },
                                           EndingRow { "SIGTERM", Ending::Signal, 1 },
                                           EndingRow { "SIGTERM during a render", Ending::SignalDuringRender, 1 },
                                           // The server's end is the sure trigger of several
                                           // threads ending the process at once (where they
                                           // do, a crash in one end of four or five): more
                                           // of them (SOLVANE_ENDING_ROUNDS for more still).
                                           EndingRow { "X server gone during a render", Ending::ServerGoneDuringRender,
                                                       3 }),
                         endingRowName);

// Idle, or in a modal session or a drag, the main thread waits for events with no end in
// sight: the X server's loss ends that wait too.
TEST_P(SolvaneEndingStates, TheXServersLossEndsTheApplicationSoon)
{
    endAgainAndAgain(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    States, SolvaneEndingStates,
    ::testing::Values(EndingRow { "while idle", Ending::ServerGoneWhileIdle, 1 },
                      EndingRow { "with a popover open", Ending::ServerGoneWithPopover, 1 },
                      EndingRow { "with a menu open", Ending::ServerGoneWithMenu, 1 },
                      EndingRow { "with the Open dialog showing", Ending::ServerGoneWithOpenDialog, 1 },
                      EndingRow { "during a drag", Ending::ServerGoneDuringDrag, 1 }),
    endingRowName);

} // namespace
