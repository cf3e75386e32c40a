// A burst of input far faster than a hand, through the application binary on a private
// virtual screen: a 24-megapixel photograph (a noisy JPEG) with two masked Exposure
// filters, then rounds of a slider drag on the second filter followed by Undo and Redo,
// all sent at once by xdotool. The application is driven and read exactly as the on-screen
// tests drive it (the same screen fixture).
//
// Rows: a burst size (rounds) on the machine's cores as they are, and the same on one
// starved core: the bench, the virtual screen, xdotool and the application all pinned to
// one core, which three busy loops started by the bench share with them, the application
// at nice 10 (it gets a small part of the core, as on a loaded machine); the busy loops end
// with the row.
//
// Every round is strict: the whole burst is sent (xdotool is given as long as it needs; a
// burst cut short would end on another state), and once the application has settled its
// canvas must equal the last state, seen by hand before the burst. A round that fails has
// failed=1 on its row and says on standard error what differs (the canvas's pixels, and
// whether the slider shows the highest value, that is whether the document or only its
// picture is behind); the program then ends with status 1. Each round also prints its
// figures on standard error.
//
// Reported per row:
// - time (manual): from the end of the burst until the canvas shows its last state (the
//   highest exposure), read from the screen; differing_px: its pixels that differ from it
//   once settled (0 in a round that holds);
// - burst_s: how long xdotool took to send it; events: the X input events it sent;
// - rss_before_MB, peak_MB (the application's highest resident memory from the burst's
//   start until the canvas settled), rss_after_MB;
// - quit_s: a second burst of the same size, SIGTERM as it ends: until the application
//   asks about its unsaved changes, or ends.
//
//   input_burst [--benchmark_filter=...] [--benchmark_repetitions=N]
// Figures to hold: the last state within a few seconds, memory within a few tens of MB of
// what the application held before, the quit answered within a second.

#include "../BenchMemory.h"
#include "../BenchPhoto.h"

#include "SolvaneScreenSession.h"
#include "StarvedCores.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The canvas once it has not changed for three seconds: a quick reduced render comes
// first and the full one after a pause and its own render time, which on a starved core
// can pass a second; a large picture is drawn in more than one go.
std::vector<unsigned long> settledCanvas(ScreenSession& screen, const ScreenRect& canvas)
{
    auto shown = screen.capture(canvas);
    auto since = SteadyClock::now();
    screen.waitUntil([&] {
        auto now = screen.capture(canvas);
        if (now != shown) {
            shown = std::move(now);
            since = SteadyClock::now();
        }
        return secondsSince(since) >= 3;
    }, 180);
    return shown;
}

// How many pixels of two captures differ.
double differingPixels(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.size() != b.size())
        return double(std::max(a.size(), b.size()));
    double n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// The Exposure slider's row in the side panel: its knob and value show the document's
// value, apart from the canvas.
constexpr ScreenRect kExposureRow { 980, kExposureTrackY - 14, 300, 28 };

// Sends the words to xdotool and waits until it has sent them all, however long a starved
// core makes that; false when it did not end on its own with success.
bool sendWhole(const std::string& display, const std::vector<std::string>& words)
{
    std::vector<std::string> arguments { "xdotool" };
    arguments.insert(arguments.end(), words.begin(), words.end());
    base::Task task(arguments);
    auto environment = base::Task::currentEnvironment();
    environment["DISPLAY"] = display;
    task.setEnvironment(environment);
    return task.runAndCapture({}, 1800.0).succeeded();
}

// The end of what the application wrote, for a report.
std::string lastLines(const std::string& text)
{
    constexpr std::size_t kShown = 3000;
    return text.size() <= kShown ? text : "..." + text.substr(text.size() - kShown);
}

// A round that fails: failed=1 on its row, the reason on standard error, and status 1 at
// the end. Not the library's error for a run: with repetitions, a first repetition that
// ended in one makes the library crash where it sums the repetitions up.
bool g_failedRound = false;

void failRound(benchmark::State& state, const std::string& why)
{
    g_failedRound = true;
    std::fprintf(stderr, "input_burst: FAILED: %s\n", why.c_str());
    state.counters["failed"] = 1;
}

// The screen fixture of the on-screen tests, run by hand.
class BurstSession : public SolvaneOnScreen {
public:
    BurstSession() { SetUp(); }
    ~BurstSession() override { TearDown(); }
    void TestBody() override {}

    using SolvaneOnScreen::addMaskedExposure;
    using SolvaneOnScreen::app;
    using SolvaneOnScreen::chooseBrush;
    using SolvaneOnScreen::home;
    using SolvaneOnScreen::kCanvas;
    using SolvaneOnScreen::open;
    using SolvaneOnScreen::screen;
};

// Every thread of a process at the given nice value (on Linux a nice value is a thread's;
// threads the process starts later take their starter's).
void niceEveryThread(pid_t pid, int nice)
{
    for (const auto& task : base::FileManager::contentsOfDirectory("/proc/" + std::to_string(pid) + "/task", false)) {
        char* end = nullptr;
        const long tid = std::strtol(task.c_str(), &end, 10);
        if (end && *end == 0 && tid > 0)
            ::setpriority(PRIO_PROCESS, id_t(tid), nice);
    }
}

// X input events per round: a move, a press, eight moves, a release, and the key presses
// and releases of Ctrl+Z and Ctrl+Shift+Z.
constexpr int kEventsPerRound = 1 + 1 + 8 + 1 + 4 + 6;

// One round: set-up, the burst and its measures, a second burst and SIGTERM. Returns early
// when it fails (see failRound).
void burstRound(benchmark::State& state, int rounds, bool starved)
{
    // Before the session: the screen and the application start on the starved core.
    std::unique_ptr<StarvedCores> core = starved ? std::make_unique<StarvedCores>(1, 3) : nullptr;
    if (core && !core->isPinned()) {
        failRound(state, "the bench cannot be pinned to one core");
        return;
    }
    BurstSession session;
    if (session.home().empty()) {
        failRound(state, "no virtual X server or no xdotool");
        return;
    }
    const std::string photo = benchphoto::writePhoto(session.home());
    const Window window = session.open(photo, "photo24mp.jpg");
    if (!window) {
        failRound(state, "the photograph did not open\n" + lastLines(session.app().standardError()));
        return;
    }
    ScreenSession& screen = session.screen();
    if (!screen.waitForStill(BurstSession::kCanvas, 120) || !session.chooseBrush()
        || !session.addMaskedExposure("photo24mp.jpg", 367) || !session.addMaskedExposure("photo24mp.jpg", 467)) {
        failRound(state, "the photograph and its filters could not be set up\n" + lastLines(session.app().standardError()));
        return;
    }
    // The last state, seen once by hand: the canvas and the slider's row once they have
    // settled. Then the lowest exposure to start from.
    const auto before = screen.capture(BurstSession::kCanvas);
    screen.drag({ { 1138, kExposureTrackY }, { 1190, kExposureTrackY }, { kBeyondExposureTrack, kExposureTrackY } });
    if (!screen.waitForChange(BurstSession::kCanvas, before, "the highest exposure", 120)) {
        failRound(state, "the highest exposure did not show");
        return;
    }
    const auto last = settledCanvas(screen, BurstSession::kCanvas);
    const auto lastRow = screen.capture(kExposureRow);
    screen.drag({ { 1138, kExposureTrackY }, { 1100, kExposureTrackY }, { 1040, kExposureTrackY } });
    if (!screen.waitForChange(BurstSession::kCanvas, last, "the lowest exposure", 120)) {
        failRound(state, "the lowest exposure did not show");
        return;
    }

    const pid_t pid = session.app().processIdentifier();
    if (starved)
        niceEveryThread(pid, 10);
    const double rssBefore = benchmemory::processMB(std::to_string(pid), "VmRSS:");
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; // the peak starts over
    const auto words = dragsAndUndoKeys(rounds);
    const auto burstStart = SteadyClock::now();
    if (!sendWhole(screen.displayName(), words)) {
        failRound(state, "xdotool did not send the whole burst");
        return;
    }
    const double burst = secondsSince(burstStart);
    const auto burstEnd = SteadyClock::now();
    const bool shown = screen.waitUntil([&] { return screen.capture(BurstSession::kCanvas) == last; }, 300);
    const double settle = secondsSince(burstEnd);
    // Strict: once everything has settled the canvas is the last state, not only passing
    // through it.
    const double differing = differingPixels(settledCanvas(screen, BurstSession::kCanvas), last);
    const bool rowShown = screen.capture(kExposureRow) == lastRow;
    const double peak = benchmemory::processMB(std::to_string(pid), "VmHWM:");
    const double after = benchmemory::processMB(std::to_string(pid), "VmRSS:");
    std::fprintf(stderr, "input_burst: rounds %d starved %d: burst %.2f s, last state %s %.3f s after it, %s; "
                         "%.0f px differ once settled; memory %.1f MB before, peak %.1f, after %.1f\n",
                 rounds, int(starved), burst, shown ? "shown" : "not shown", settle,
                 rowShown ? "the slider at the highest value" : "the slider elsewhere", differing, rssBefore, peak, after);
    state.SetIterationTime(settle);
    state.counters["events"] = double(rounds) * kEventsPerRound;
    state.counters["burst_s"] = burst;
    state.counters["differing_px"] = differing;
    state.counters["rss_before_MB"] = rssBefore;
    state.counters["peak_MB"] = peak;
    state.counters["rss_after_MB"] = after;
    state.counters["load_1min"] = [] {
        double load[1] = { -1 };
        return getloadavg(load, 1) == 1 ? load[0] : -1.0;
    }();
    if (!shown || differing > 0) {
        failRound(state, "the canvas does not show the document's last state: " + std::to_string(long(differing))
                             + " px differ once settled, " + (rowShown ? "the slider shows it" : "the slider does not show it either")
                             + "\n" + lastLines(session.app().standardError()));
        return;
    }

    // A second burst, and SIGTERM as it ends.
    if (!sendWhole(screen.displayName(), words)) {
        failRound(state, "xdotool did not send the whole second burst");
        return;
    }
    const auto quitStart = SteadyClock::now();
    session.app().signal(SIGTERM);
    // Ended by the signal counts as answered too (the wait stops early when the
    // application ends between two looks).
    const bool answered = screen.waitUntil([&] {
        return !session.app().isRunning() || screen.windowNamed("Do you want to save the changes") != 0;
    }, 600) || !session.app().isRunning();
    const double quit = secondsSince(quitStart);
    std::fprintf(stderr, "input_burst: rounds %d starved %d: quit %s %.2f s after SIGTERM\n", rounds, int(starved),
                 answered ? "answered" : "not answered", quit);

    state.counters["quit_s"] = answered ? quit : -1;
}

void BM_InputBurst(benchmark::State& state)
{
    const int rounds = static_cast<int>(state.range(0));
    const bool starved = state.range(1) != 0;
    for (auto _ : state) {
        state.counters["failed"] = 0;
        burstRound(state, rounds, starved);
    }
}

// {rounds, starved}
BENCHMARK(BM_InputBurst)
    ->ArgNames({ "rounds", "starved" })
    ->Args({ 500, 0 })
    ->Args({ 2000, 0 })
    ->Args({ 500, 1 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failedRound ? 1 : 0;
}
