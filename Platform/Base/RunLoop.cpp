#include "RunLoop.h"

#include "Clock.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace base {

namespace {

// Calls of the external wake-up running on other threads (taken under the loop's mutex);
// setExternalWaiter waits for them, so that what a wake-up calls (the display) outlives it.
// Only the main loop has an external waiter.
// Never destroyed: threads may post while the process ends.
int wakesUnderWay = 0;
std::condition_variable& wakesEnded()
{
    static auto* ended = new std::condition_variable();
    return *ended;
}

void callExternalWake(std::mutex& mutex, const std::function<void()>& wake)
{
    if (!wake) return;
    wake();
    std::lock_guard<std::mutex> lock(mutex);
    if (--wakesUnderWay == 0) wakesEnded().notify_all();
}

constexpr double kForever = std::numeric_limits<double>::infinity();

} // namespace

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop(); // never destroyed: threads may post during exit
    return *loop;
}

bool RunLoop::isMainThread() const
{
    std::thread::id owner = owner_.load();
    if (owner == std::thread::id()) return gettid() == getpid();
    return owner == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread() { owner_.store(std::this_thread::get_id()); }

void RunLoop::post(Closure closure)
{
    if (!closure) return;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(closure));
        wake = externalWake_;
        if (wake) ++wakesUnderWay;
    }
    condition_.notify_all();
    callExternalWake(mutex_, wake);
}

void RunLoop::postUrgent(Closure closure)
{
    if (!closure) return;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        urgent_.push_back(std::move(closure));
        wake = externalWake_;
        if (wake) ++wakesUnderWay;
    }
    condition_.notify_all();
    callExternalWake(mutex_, wake);
}

RunLoop::TimerId RunLoop::schedule(double fireTime, Closure closure)
{
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        if (std::isnan(fireTime)) fireTime = 0.0;
        timers_.emplace(std::make_pair(fireTime, id), std::move(closure));
        timerTimes_.emplace(id, fireTime);
    }
    wakeUp();
    return id;
}

RunLoop::TimerId RunLoop::scheduleAfter(double seconds, Closure closure)
{
    double delay = seconds > 0.0 ? seconds : 0.0;
    return schedule(Clock::shared()->now() + delay, std::move(closure));
}

bool RunLoop::cancel(TimerId id)
{
    Closure dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = timerTimes_.find(id);
        if (found == timerTimes_.end()) return false;
        auto entry = timers_.find(std::make_pair(found->second, id));
        if (entry != timers_.end()) {
            dropped = std::move(entry->second);
            timers_.erase(entry);
        }
        timerTimes_.erase(found);
    }
    return true; // dropped is destroyed here, outside the lock
}

std::optional<double> RunLoop::nextFireTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

bool RunLoop::hasWorkDue() const
{
    const double now = Clock::shared()->now();
    std::lock_guard<std::mutex> lock(mutex_);
    return !urgent_.empty() || !posted_.empty() || (!timers_.empty() && timers_.begin()->first.first <= now);
}

bool RunLoop::runOne(double limit, std::size_t* postedBudget)
{
    Closure work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!urgent_.empty()) {
            work = std::move(urgent_.front());
            urgent_.pop_front();
        } else if (!posted_.empty() && (!postedBudget || *postedBudget > 0)) {
            work = std::move(posted_.front());
            posted_.pop_front();
            if (postedBudget) --*postedBudget;
        } else if (!timers_.empty() && timers_.begin()->first.first <= limit) {
            auto first = timers_.begin();
            timerTimes_.erase(first->first.second);
            work = std::move(first->second);
            timers_.erase(first);
        } else {
            return false;
        }
    }
    if (work) work();
    return true;
}

void RunLoop::runPass()
{
    pass(false);
}

void RunLoop::pass(bool endsOnStop)
{
    // The closures posted before the pass began, then the timers due when it began: work
    // that refills the queue waits for the next pass, so timers and the display get their
    // turn in between. A real clock is read once, so a busy repeating timer cannot keep
    // the pass going forever; a manual clock only moves when told, so it is read each time.
    std::shared_ptr<Clock> clock = Clock::shared();
    double start = clock->now();
    std::size_t budget;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        budget = posted_.size();
    }
    while (true) {
        double limit = clock->isManual() ? clock->now() : start;
        if (!runOne(limit, &budget)) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (endsOnStop && stopRequested_) break;
    }
}

double RunLoop::waitAfterPass(double longest) const
{
    if (hasWorkDue()) return 0.0;
    std::shared_ptr<Clock> clock = Clock::shared();
    if (clock->isManual()) return longest;
    double wait = longest;
    if (auto next = nextFireTime()) wait = std::min(wait, std::max(0.0, *next - clock->now()));
    return wait;
}

bool RunLoop::consumeStop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool stop = stopRequested_;
    stopRequested_ = false;
    return stop;
}

void RunLoop::waitForWork(double maxSeconds)
{
    std::function<void(double)> external;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopRequested_) return;
        const bool workWaiting = !urgent_.empty() || !posted_.empty();
        external = externalWait_;
        if (workWaiting) {
            // The display still takes its input and repaints between passes.
            if (!external) return;
            maxSeconds = 0.0;
        } else if (wakeRequested_) {
            wakeRequested_ = false;
            return;
        }
        if (!external) {
            auto ready = [this] { return !urgent_.empty() || !posted_.empty() || wakeRequested_ || stopRequested_; };
            if (std::isinf(maxSeconds)) {
                condition_.wait(lock, ready);
            } else {
                condition_.wait_for(lock, std::chrono::duration<double>(maxSeconds), ready);
            }
            wakeRequested_ = false;
            return;
        }
    }
    external(maxSeconds);
    std::lock_guard<std::mutex> lock(mutex_);
    wakeRequested_ = false;
}

void RunLoop::run()
{
    bindToCurrentThread();
    consumeStop();
    while (true) {
        pass(true);
        if (consumeStop()) return;
        waitForWork(waitAfterPass(kForever));
    }
}

void RunLoop::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    wakeUp();
}

void RunLoop::runUntilIdle()
{
    bindToCurrentThread();
    std::shared_ptr<Clock> clock = Clock::shared();
    // A stop() request does not end this call: it is meant for run()/runFor().
    double start = clock->now();
    while (runOne(clock->isManual() ? clock->now() : start)) {
    }
}

void RunLoop::runFor(double seconds)
{
    std::shared_ptr<Clock> clock = Clock::shared();
    if (clock->isManual()) {
        advance(seconds);
        return;
    }
    bindToCurrentThread();
    consumeStop();
    double end = clock->now() + std::max(0.0, seconds);
    while (true) {
        pass(true);
        if (consumeStop()) return;
        double now = clock->now();
        if (now >= end) return;
        waitForWork(waitAfterPass(end - now));
    }
}

void RunLoop::advance(double seconds)
{
    auto manual = std::dynamic_pointer_cast<ManualClock>(Clock::shared());
    if (!manual) {
        runFor(seconds);
        return;
    }
    bindToCurrentThread();
    double target = manual->now() + std::max(0.0, seconds);
    while (true) {
        runUntilIdle();
        auto next = nextFireTime();
        if (!next || *next > target) break;
        manual->advanceTo(*next);
    }
    manual->advanceTo(target);
    runUntilIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    wakeRequested_ = false;
}

void RunLoop::wakeUp()
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeRequested_ = true;
        wake = externalWake_;
        if (wake) ++wakesUnderWay;
    }
    condition_.notify_all();
    callExternalWake(mutex_, wake);
}

void RunLoop::setExternalWaiter(std::function<void(double)> wait, std::function<void()> wake)
{
    std::function<void(double)> oldWait;
    std::function<void()> oldWake;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        oldWait = std::move(externalWait_);
        oldWake = std::move(externalWake_);
        externalWait_ = std::move(wait);
        externalWake_ = std::move(wake);
        // A wake-up another thread took before the change may still be running: what it
        // calls (the display going away) must outlive it.
        wakesEnded().wait(lock, [&] { return wakesUnderWay == 0; });
    }
    wakeUp();
}

void RunLoop::removeAllWork()
{
    std::deque<Closure> urgent;
    std::deque<Closure> posted;
    std::map<std::pair<double, TimerId>, Closure> timers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        urgent.swap(urgent_);
        posted.swap(posted_);
        timers.swap(timers_);
        timerTimes_.clear();
        stopRequested_ = false;
        wakeRequested_ = false;
    }
}

} // namespace base
