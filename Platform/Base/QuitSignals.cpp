#include "QuitSignals.h"

#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace base {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::duration seconds(double value)
{
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(value));
}

// How often the watchdog looks at the main thread while a request waits for it.
constexpr auto kLookInterval = std::chrono::milliseconds(50);
// Processor time the process spends, beside the watchdog, that shows it still works.
constexpr double kSignOfLife = 0.02;

// What the signal thread, the main thread and the watchdog share, under its mutex. Made
// once and never destroyed: the threads outlive every static destructor.
struct Watch {
    std::mutex mutex;
    std::condition_variable condition;
    std::function<void(int)> handler;
    double grace = 0;
    SteadyClock::duration saveLimit {};
    SteadyClock::duration burst {};
    SteadyClock::duration blockedLimit {};
    // The main thread: its processor-time clock and its thread id.
    clockid_t mainClock = CLOCK_THREAD_CPUTIME_ID;
    bool hasMainClock = false;
    pid_t mainThread = 0;
    // The request now: its signal, when its first signal came (later ones that close are
    // the same request), and where it stands.
    int number = 0;
    std::optional<SteadyClock::time_point> firstSignal;
    // Handed to the main thread, which must take it while it makes progress.
    bool waiting = false;
    // Taken by the main thread while a save was under way: handed over again once it ends.
    bool deferred = false;
    // The main thread has taken it: a quit is under way.
    bool taken = false;
    // A second request came while the quit was under way: the process ends (with this
    // signal) once no save is under way.
    int endNumber = 0;
    SteadyClock::time_point endAsked;
    // Each hand-over and each end asked for starts a new watch, with the main thread's
    // processor time then.
    std::uint64_t watches = 0;
    double mainTimeAtWatch = 0;
    // Saves under way: those whose owner does not wait for the user's answer.
    int saves = 0;
    struct Owner {
        int saves = 0;
        int awaitingUser = 0;
    };
    std::unordered_map<const void*, Owner> owners;
    // Counts the progress saves report (saveProgressed), read without the mutex.
    std::atomic<std::uint64_t> saveProgress { 0 };
};

Watch& watch()
{
    static Watch* shared = new Watch();
    return *shared;
}

double secondsOf(clockid_t clock)
{
    timespec time {};
    if (clock_gettime(clock, &time) != 0)
        return 0;
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// The processor time the main thread has spent.
double mainThreadTime(const Watch& w)
{
    return w.hasMainClock ? secondsOf(w.mainClock) : 0;
}

// Whether the thread is running or waits only for a processor (not asleep, not stopped).
// Read from /proc without allocating; false when it cannot be read.
bool isRunnable(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[512];
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0)
        return false;
    text[length] = 0;
    // "pid (name) S ...": the state follows the name's last parenthesis.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' && end[2] == 'R';
}

// The main thread's progress counts from now (under the mutex).
void startWatch(Watch& w)
{
    ++w.watches;
    w.mainTimeAtWatch = mainThreadTime(w);
}

// A request for the main thread to take, from now (under the mutex).
void handOver(Watch& w)
{
    w.waiting = true;
    startWatch(w);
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
// thread) keeps it from ending the process once the main thread, handed a request, has
// shown itself stuck: busy for the grace period of its own processor time without taking
// it, or blocked (never runnable, the process next to idle) for the blocked limit. A save
// under way puts every end off while it makes progress; one that makes none (it reports no
// progress and waits for another program, or for a disk that does not answer) puts it off
// up to its limit.
void runWatchdog()
{
    Watch& w = watch();
    std::unique_lock<std::mutex> lock(w.mutex);
    // The watch under way, when the watchdog last looked, and when the process last showed
    // that it works.
    std::uint64_t watched = 0;
    SteadyClock::time_point lastLook;
    SteadyClock::time_point lastSignOfLife;
    double workAtSignOfLife = 0;
    // The saves' progress as last seen, and when it last moved.
    std::uint64_t progressSeen = 0;
    SteadyClock::time_point lastProgress;
    // The processor time of every thread but this one.
    auto othersWork = [] { return secondsOf(CLOCK_PROCESS_CPUTIME_ID) - secondsOf(CLOCK_THREAD_CPUTIME_ID); };
    for (;;) {
        w.condition.wait(lock, [&] { return w.waiting || w.deferred || w.endNumber != 0; });
        const auto now = SteadyClock::now();
        if (w.endNumber != 0 && w.saves == 0)
            endBySignal(w.endNumber, "a second request to quit");
        // A watchdog that could not look for a while (itself starved) has seen nothing of that
        // while: the process is judged from now.
        if (watched != w.watches || now - lastLook > 20 * kLookInterval) {
            watched = w.watches;
            lastSignOfLife = now;
            workAtSignOfLife = othersWork();
            progressSeen = w.saveProgress.load(std::memory_order_relaxed);
            lastProgress = now;
        }
        lastLook = now;
        const double work = othersWork();
        if (isRunnable(w.mainThread) || work - workAtSignOfLife >= kSignOfLife) {
            lastSignOfLife = now;
            workAtSignOfLife = work;
        }
        const bool blocked = now - lastSignOfLife >= w.blockedLimit;
        if (const auto progress = w.saveProgress.load(std::memory_order_relaxed); progress != progressSeen) {
            progressSeen = progress;
            lastProgress = now;
        }
        const double mainThreadWork = mainThreadTime(w) - w.mainTimeAtWatch;
        if (w.endNumber != 0 || w.deferred || w.saves > 0) {
            // A save under way: it ends the wait when it ends. Past its limit, a save that has
            // reported no progress for the blocked limit, and is blocked or keeps the main
            // thread busy as long as that limit, is given up; one that writes slowly is not.
            const SteadyClock::time_point since = w.endNumber != 0 ? w.endAsked : *w.firstSignal;
            const bool stalled = now - lastProgress >= w.blockedLimit;
            if (now - since >= w.saveLimit && stalled
                && (blocked || mainThreadWork >= std::chrono::duration<double>(w.saveLimit).count()))
                endBySignal(w.endNumber != 0 ? w.endNumber : w.number, "a save did not end in time");
        } else {
            if (mainThreadWork >= w.grace)
                endBySignal(w.number, "the main thread is busy in one piece of work and did not take the signal");
            if (blocked)
                endBySignal(w.number, "the main thread is blocked and did not take the signal");
        }
        w.condition.wait_for(lock, kLookInterval);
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
        const bool sameRequest = w.waiting || w.deferred || w.endNumber != 0
            || (w.taken && w.firstSignal && now - *w.firstSignal < w.burst);
        if (sameRequest)
            continue; // the same request: the main thread is judged from its first hand-over
        if (w.taken) {
            // A request to quit that the main thread already took is on its way (it may be
            // waiting for the user's answer); asked again, the process ends now, once a save
            // under way has ended (the watchdog ends it).
            w.endNumber = number;
            w.endAsked = now;
            startWatch(w);
            lock.unlock();
            w.condition.notify_all();
            continue;
        }
        w.number = number;
        w.firstSignal = now;
        handOver(w);
        lock.unlock();
        w.condition.notify_all();
        RunLoop::main().postUrgent(deliver);
    }
}

} // namespace

void QuitSignals::install(std::function<void(int)> handler, double graceSeconds, double saveLimitSeconds,
                          double burstSeconds, double blockedSeconds)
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
        w.grace = graceSeconds;
        w.saveLimit = seconds(saveLimitSeconds);
        w.burst = seconds(burstSeconds);
        w.blockedLimit = seconds(blockedSeconds);
        w.hasMainClock = pthread_getcpuclockid(pthread_self(), &w.mainClock) == 0;
        w.mainThread = pid_t(::syscall(SYS_gettid));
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

namespace {

// After the saves under way changed (under the mutex): once none is left, a request that
// waited for them is handed over again, and one waiting for the main thread is judged
// afresh. Answers whether the main loop must be handed the request.
bool savesChanged(Watch& w)
{
    if (w.saves > 0)
        return false;
    if (w.deferred) {
        w.deferred = false;
        handOver(w);
        return true;
    }
    if (w.waiting)
        handOver(w);
    return false;
}

void afterSavesChanged(bool handToMainLoop)
{
    watch().condition.notify_all();
    if (handToMainLoop)
        RunLoop::main().postUrgent(deliver);
}

} // namespace

void QuitSignals::saveProgressed()
{
    watch().saveProgress.fetch_add(1, std::memory_order_relaxed);
}

const void* QuitSignals::savesBeforeWriting()
{
    static const char owner = 0;
    return &owner;
}

QuitSignals::SaveInProgress::SaveInProgress(const void* owner)
    : m_owner(owner)
{
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!owner) {
        ++w.saves;
        return;
    }
    Watch::Owner& saves = w.owners[owner];
    ++saves.saves;
    if (saves.awaitingUser == 0)
        ++w.saves;
}

QuitSignals::SaveInProgress::~SaveInProgress()
{
    Watch& w = watch();
    bool handToMainLoop = false;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        auto owner = m_owner ? w.owners.find(m_owner) : w.owners.end();
        bool counted = true;
        if (owner != w.owners.end()) {
            counted = owner->second.awaitingUser == 0;
            if (--owner->second.saves == 0 && owner->second.awaitingUser == 0)
                w.owners.erase(owner);
        }
        if (!counted)
            return;
        --w.saves;
        handToMainLoop = savesChanged(w);
    }
    afterSavesChanged(handToMainLoop);
}

QuitSignals::SaveAwaitsUser::SaveAwaitsUser(const void* owner)
    : m_owner(owner)
{
    Watch& w = watch();
    bool handToMainLoop = false;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        Watch::Owner& saves = w.owners[owner];
        if (saves.awaitingUser++ > 0 || saves.saves == 0)
            return;
        w.saves -= saves.saves;
        handToMainLoop = savesChanged(w);
    }
    afterSavesChanged(handToMainLoop);
}

QuitSignals::SaveAwaitsUser::~SaveAwaitsUser()
{
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto owner = w.owners.find(m_owner);
    if (owner == w.owners.end())
        return;
    if (--owner->second.awaitingUser > 0)
        return;
    // The user answered: the save is under way again. A request handed over meanwhile
    // waits for it once more when the main thread comes to it.
    w.saves += owner->second.saves;
    if (owner->second.saves == 0)
        w.owners.erase(owner);
}

} // namespace base
