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
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace base {

namespace {

using SteadyClock = std::chrono::steady_clock;

// What the signal thread, the main thread and the watchdog share. Made once and never
// destroyed: the threads outlive every static destructor.
struct Watch {
    std::mutex mutex;
    std::condition_variable condition;
    // A signal waits for the main thread to take it until the deadline.
    bool waiting = false;
    int number = 0;
    SteadyClock::time_point deadline;
    // Set once the main thread has taken a signal: a request to quit is on its way.
    std::atomic<bool> taken { false };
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

// The watchdog: a thread of its own that only waits on its own lock, so that nothing the
// signal thread or the main thread is stuck in (the display's wake-up, a lock, a busy main
// thread) keeps it from ending the process once a signal's deadline has passed untaken.
void runWatchdog()
{
    Watch& w = watch();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.condition.wait(lock, [&] { return w.waiting; });
        if (!w.condition.wait_until(lock, w.deadline, [&] { return !w.waiting; }))
            endBySignal(w.number, "the main thread did not take the signal in time");
    }
}

} // namespace

void QuitSignals::install(std::function<void(int)> handler, double graceSeconds)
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
    watch();
    std::thread(runWatchdog).detach();
    std::thread([set, handler = std::move(handler), graceSeconds] {
        Watch& w = watch();
        for (;;) {
            int number = 0;
            if (sigwait(&set, &number) != 0)
                continue;
            // A request to quit that the main thread already took is on its way (it may be
            // waiting for the user's answer); asked again, the process ends now.
            if (w.taken)
                endBySignal(number, "a second request to quit");
            {
                // The deadline runs from the first signal not yet taken; more signals meanwhile
                // do not put it off.
                std::lock_guard<std::mutex> lock(w.mutex);
                if (!w.waiting) {
                    w.waiting = true;
                    w.number = number;
                    w.deadline = SteadyClock::now()
                        + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(graceSeconds));
                }
            }
            w.condition.notify_all();
            RunLoop::main().postUrgent([handler, number] {
                Watch& w = watch();
                {
                    std::lock_guard<std::mutex> lock(w.mutex);
                    w.waiting = false;
                    w.taken = true;
                }
                w.condition.notify_all();
                if (handler)
                    handler(number);
            });
        }
    }).detach();
}

} // namespace base
