#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace base {

// The main thread's loop: closures posted from any thread (run in posting order), timers
// and delayed performs on Clock::shared() (run in time order; equal times in scheduling
// order), and, through an external waiter, the display's events.
//
// run() and runFor() work in batches: each pass runs the closures that were posted before
// it began, then the timers due when it began; what that work posts waits for the next
// pass. Between passes the display takes its events and repaints, so a queue that keeps
// refilling itself never starves timers, input or the screen. Urgent closures (a request
// to quit) run ahead of everything else, as soon as the closure running now returns.
//
// The loop belongs to the thread that last ran it (run, runUntilIdle, runFor, advance);
// before it has run, to the process's initial thread.
class RunLoop {
public:
    using Closure = std::function<void()>;
    using TimerId = std::uint64_t;

    static RunLoop& main();

    // Whether the caller is the thread this loop belongs to.
    bool isMainThread() const;

    // Thread-safe. Runs closure on the loop after everything posted before it.
    void post(Closure closure);
    // Thread-safe. Runs closure before any posted closure or timer still waiting (after the
    // urgent ones posted before it).
    void postUrgent(Closure closure);

    // Thread-safe. Runs closure once the clock reaches fireTime (absolute, on
    // Clock::shared()); returns an id for cancel(). Timer and DispatchQueue::after build on it.
    TimerId schedule(double fireTime, Closure closure);
    TimerId scheduleAfter(double seconds, Closure closure);
    // Thread-safe. Returns whether the entry was still pending.
    bool cancel(TimerId id);
    // The earliest pending fire time, if any.
    std::optional<double> nextFireTime() const;
    // Whether posted closures, or timers due on the clock now, wait to run.
    bool hasWorkDue() const;

    // Runs until stop() is called (from a closure or another thread).
    void run();
    // Thread-safe; ends the innermost run() or runFor().
    void stop();
    // Runs every posted closure and every timer due at the clock's current time, including
    // work that work adds, then returns. A repeating timer that fell behind fires once.
    void runUntilIdle();
    // Runs one pass (see above) and returns: for a loop of its own (a modal session) that
    // lets the display have its turn between passes. Like runUntilIdle it is not ended by
    // a stop() request, which it leaves for run().
    void runPass();
    // Runs for up to seconds. With a real clock it waits (no busy wait) and returns early on
    // stop(); with a ManualClock it is advance(seconds).
    void runFor(double seconds);
    // With a ManualClock: moves time forward step by step to each pending fire time within
    // seconds, firing timers in time order, and ends at now + seconds, idle. With a real
    // clock: runFor(seconds).
    void advance(double seconds);

    // Thread-safe. Makes a waiting loop look again for work.
    void wakeUp();

    // Lets another event source (the display) do the waiting: run() calls wait(maxSeconds)
    // between passes: with 0 while work is due (take what input has come, repaint, and
    // return at once), else when it has nothing to do (maxSeconds is infinity when no timer
    // is pending). wait must return when wake() is called, even if wake() came just before
    // wait started. Empty functions restore the built-in condition-variable wait.
    void setExternalWaiter(std::function<void(double maxSeconds)> wait, std::function<void()> wake);

    // Drops every posted closure and pending timer (tests, between cases).
    void removeAllWork();

private:
    RunLoop() = default;

    void bindToCurrentThread();
    // Runs one urgent closure, else one posted closure (while postedBudget, when given,
    // lasts), else the earliest timer due at limit; false when none of them.
    bool runOne(double limit, std::size_t* postedBudget = nullptr);
    void pass(bool endsOnStop);
    bool consumeStop();
    // How long run() or runFor() may wait after a pass: 0 while work is due.
    double waitAfterPass(double longest) const;
    void waitForWork(double maxSeconds);

    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<Closure> urgent_;
    std::deque<Closure> posted_;
    std::map<std::pair<double, TimerId>, Closure> timers_;
    std::unordered_map<TimerId, double> timerTimes_;
    TimerId nextId_ = 1;
    bool wakeRequested_ = false;
    bool stopRequested_ = false;
    std::function<void(double)> externalWait_;
    std::function<void()> externalWake_;
    std::atomic<std::thread::id> owner_{};
};

} // namespace base
