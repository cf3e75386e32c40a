#include "QuitSignals.h"

#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace base {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::duration seconds(double value)
{
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(value));
}

// What the signal thread, the main thread and the watchdog share, under its mutex. Made
// once and never destroyed: the threads outlive every static destructor.
struct Watch {
    std::mutex mutex;
    std::condition_variable condition;
    std::function<void(int)> handler;
    SteadyClock::duration grace {};
    SteadyClock::duration saveLimit {};
    SteadyClock::duration burst {};
    // The request now: its signal, when its first signal came (later ones that close are
    // the same request), and where it stands.
    int number = 0;
    std::optional<SteadyClock::time_point> firstSignal;
    // Handed to the main thread, which must take it by the deadline.
    bool waiting = false;
    SteadyClock::time_point deadline;
    // Taken by the main thread while a save was under way: handed over again once it ends.
    bool deferred = false;
    // The main thread has taken it: a quit is under way.
    bool taken = false;
    // Saves under way.
    int saves = 0;
};

Watch& watch()
{
    static Watch* shared = new Watch();
    return *shared;
}

// Ends the process as the signal's default action does (its parent sees it ended by the
// signal). It takes no lock and allocates nothing, so no other thread can hold it up: the
// line on standard error is written only when it can be written at once.
[[noreturn]] void endBySignal(int number, const char* why)
{
    pollfd error { STDERR_FILENO, POLLOUT, 0 };
    if (::poll(&error, 1, 0) == 1 && (error.revents & POLLOUT)) {
        char line[160];
        const int length = std::snprintf(line, sizeof line, "[error] QuitSignals: %s; the application ends now (signal %d)\n",
                                         why, number);
        if (length > 0)
            [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, size_t(std::min<int>(length, sizeof line - 1)));
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

// On the main thread: the request is taken, unless a save is under way (it is handed over
// again when the save ends).
void deliver()
{
    Watch& w = watch();
    int number = 0;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.waiting)
            return;
        w.waiting = false;
        if (w.saves > 0) {
            w.deferred = true;
        } else {
            w.taken = true;
            number = w.number;
        }
    }
    w.condition.notify_all();
    if (number && w.handler)
        w.handler(number);
}

// The watchdog: a thread of its own that only waits on its own lock, so that nothing the
// signal thread or the main thread is stuck in (the display's wake-up, a lock, a busy main
// thread) keeps it from ending the process once a request's deadline has passed untaken.
// A save under way puts the end off until the save ends or its limit passes.
void runWatchdog()
{
    Watch& w = watch();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.condition.wait(lock, [&] { return w.waiting || w.deferred; });
        const bool saving = w.saves > 0;
        const SteadyClock::time_point until = saving ? *w.firstSignal + w.saveLimit : w.deadline;
        if (SteadyClock::now() < until) {
            w.condition.wait_until(lock, until);
            continue;
        }
        endBySignal(w.number, saving ? "a save did not end in time" : "the main thread did not take the signal in time");
    }
}

void runSignalThread(sigset_t set)
{
    Watch& w = watch();
    for (;;) {
        int number = 0;
        if (sigwait(&set, &number) != 0)
            continue;
        std::unique_lock<std::mutex> lock(w.mutex);
        const auto now = SteadyClock::now();
        const bool sameRequest = w.waiting || w.deferred
            || (w.taken && w.firstSignal && now - *w.firstSignal < w.burst);
        if (sameRequest)
            continue; // the deadline runs from the request's first signal: it is not put off
        if (w.taken) {
            // A request to quit that the main thread already took is on its way (it may be
            // waiting for the user's answer); asked again, the process ends now, once a save
            // under way has ended.
            w.condition.wait_until(lock, now + w.saveLimit, [&] { return w.saves == 0; });
            endBySignal(number, w.saves > 0 ? "a save did not end in time" : "a second request to quit");
        }
        w.number = number;
        w.firstSignal = now;
        w.waiting = true;
        w.deadline = now + w.grace;
        lock.unlock();
        w.condition.notify_all();
        RunLoop::main().postUrgent(deliver);
    }
}

} // namespace

void QuitSignals::install(std::function<void(int)> handler, double graceSeconds, double saveLimitSeconds,
                          double burstSeconds)
{
    static std::atomic<bool> installed { false };
    if (installed.exchange(true))
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    Watch& w = watch();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.handler = std::move(handler);
        w.grace = seconds(graceSeconds);
        w.saveLimit = seconds(saveLimitSeconds);
        w.burst = seconds(burstSeconds);
    }
    std::thread(runWatchdog).detach();
    std::thread(runSignalThread, set).detach();
}

void QuitSignals::quitCancelled()
{
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.taken = false;
}

QuitSignals::SaveInProgress::SaveInProgress()
{
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.saves;
}

QuitSignals::SaveInProgress::~SaveInProgress()
{
    Watch& w = watch();
    bool handOver = false;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (--w.saves > 0)
            return;
        // The main thread has its grace period again from the save's end.
        const auto deadline = SteadyClock::now() + w.grace;
        if (w.deferred) {
            w.deferred = false;
            w.waiting = true;
            handOver = true;
        }
        if (w.waiting)
            w.deadline = std::max(w.deadline, deadline);
    }
    w.condition.notify_all();
    if (handOver)
        RunLoop::main().postUrgent(deliver);
}

} // namespace base
