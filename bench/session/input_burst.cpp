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
// Reported per row:
// - time (manual): from the end of the burst until the canvas shows its last state (the
//   highest exposure), read from the screen; shown is 0 when it did not within 5 minutes,
//   and differing_px then says how many of the canvas's pixels still differ;
// - burst_s: how long xdotool took to send it; events: the X input events it sent;
// - rss_before_MB, peak_MB (the application's highest resident memory from the burst's
//   start until the last state showed), rss_after_MB;
// - quit_s: a second burst of the same size, SIGTERM as it ends: until the application
//   asks about its unsaved changes, or ends.
//
//   input_burst [--benchmark_filter=...]
// Figures to hold: the last state within a few seconds, memory within a few tens of MB of
// what the application held before, the quit answered within a second.

#include "../BenchMemory.h"
#include "../BenchPhoto.h"

#include "SolvaneScreenSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The canvas once it has not changed for a second and a half: a large picture is drawn in
// more than one go, and a few polls alike may fall between them.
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
        return secondsSince(since) >= 1.5;
    }, 120);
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

// The calling thread, and every process and thread it starts from now on, on one core (the
// last one it may use now) with busy loops beside them; undone when the object goes.
class StarvedCore {
public:
    explicit StarvedCore(int busyLoops)
    {
        if (sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        int core = -1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &m_before))
                core = c;
        if (core < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            return;
        m_core = core;
        for (int i = 0; i < busyLoops; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                m_loops.push_back(pid);
        }
    }
    ~StarvedCore()
    {
        for (pid_t pid : m_loops) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (m_core >= 0)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    StarvedCore(const StarvedCore&) = delete;
    StarvedCore& operator=(const StarvedCore&) = delete;
    int core() const { return m_core; }

private:
    cpu_set_t m_before {};
    int m_core = -1;
    std::vector<pid_t> m_loops;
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

void BM_InputBurst(benchmark::State& state)
{
    const int rounds = static_cast<int>(state.range(0));
    const bool starved = state.range(1) != 0;
    for (auto _ : state) {
        // Before the session: the screen and the application start on the starved core.
        std::unique_ptr<StarvedCore> core = starved ? std::make_unique<StarvedCore>(3) : nullptr;
        if (core && core->core() < 0) {
            state.SkipWithError("the bench cannot be pinned to one core");
            return;
        }
        BurstSession session;
        if (session.home().empty()) {
            state.SkipWithError("no virtual X server or no xdotool");
            return;
        }
        const std::string photo = benchphoto::writePhoto(session.home());
        const Window window = session.open(photo, "photo24mp.jpg");
        ScreenSession& screen = session.screen();
        if (!window || !screen.waitForStill(BurstSession::kCanvas, 120) || !session.chooseBrush()
            || !session.addMaskedExposure("photo24mp.jpg", 367) || !session.addMaskedExposure("photo24mp.jpg", 467)) {
            state.SkipWithError(("the photograph and its filters could not be set up\n" + session.app().standardError()).c_str());
            return;
        }
        // The last state, seen once by hand; then the lowest exposure to start from.
        // The render of a large picture starts some time after the drag's events were
        // taken: the canvas is read once it changed and then stayed still.
        const auto before = screen.capture(BurstSession::kCanvas);
        screen.drag({ { 1138, kExposureTrackY }, { 1190, kExposureTrackY }, { kBeyondExposureTrack, kExposureTrackY } });
        if (!screen.waitForChange(BurstSession::kCanvas, before, "the highest exposure", 120)) {
            state.SkipWithError("the highest exposure did not show");
            return;
        }
        const auto last = settledCanvas(screen, BurstSession::kCanvas);
        screen.drag({ { 1138, kExposureTrackY }, { 1100, kExposureTrackY }, { 1040, kExposureTrackY } });
        screen.waitForChange(BurstSession::kCanvas, last, "the lowest exposure", 120);

        const pid_t pid = session.app().processIdentifier();
        if (starved)
            niceEveryThread(pid, 10);
        const double rssBefore = benchmemory::processMB(std::to_string(pid), "VmRSS:");
        std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; // the peak starts over
        const auto words = dragsAndUndoKeys(rounds);
        const auto burstStart = SteadyClock::now();
        screen.xdotool(words);
        const double burst = secondsSince(burstStart);
        const auto burstEnd = SteadyClock::now();
        const bool shown = screen.waitUntil([&] { return screen.capture(BurstSession::kCanvas) == last; }, 300);
        const double settle = secondsSince(burstEnd);
        const double differing = shown ? 0 : differingPixels(settledCanvas(screen, BurstSession::kCanvas), last);
        const double peak = benchmemory::processMB(std::to_string(pid), "VmHWM:");
        const double after = benchmemory::processMB(std::to_string(pid), "VmRSS:");

        // A second burst, and SIGTERM as it ends.
        screen.xdotool(words);
        const auto quitStart = SteadyClock::now();
        session.app().signal(SIGTERM);
        // Ended by the signal counts as answered too (the wait stops early when the
        // application ends between two looks).
        const bool answered = screen.waitUntil([&] {
            return !session.app().isRunning() || screen.windowNamed("Do you want to save the changes") != 0;
        }, 600) || !session.app().isRunning();
        const double quit = secondsSince(quitStart);

        state.SetIterationTime(settle);
        state.counters["shown"] = shown ? 1 : 0;
        state.counters["differing_px"] = differing;
        state.counters["events"] = double(rounds) * kEventsPerRound;
        state.counters["burst_s"] = burst;
        state.counters["rss_before_MB"] = rssBefore;
        state.counters["peak_MB"] = peak;
        state.counters["rss_after_MB"] = after;
        state.counters["quit_s"] = answered ? quit : -1;
        state.counters["load_1min"] = [] {
            double load[1] = { -1 };
            return getloadavg(load, 1) == 1 ? load[0] : -1.0;
        }();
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

BENCHMARK_MAIN();
