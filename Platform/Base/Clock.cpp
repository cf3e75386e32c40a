#include "Clock.h"

#include "RunLoop.h"

#include <chrono>

namespace base {

namespace {

// Never destroyed: worker threads still read the clock (a timer scheduled from a queue)
// while the process ends, after static objects have gone.
std::mutex& sharedMutex()
{
    static auto* m = new std::mutex();
    return *m;
}

std::shared_ptr<Clock>& sharedStore()
{
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

} // namespace

std::shared_ptr<Clock> Clock::shared()
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    return sharedStore();
}

void Clock::setShared(std::shared_ptr<Clock> clock)
{
    {
        std::lock_guard<std::mutex> lock(sharedMutex());
        sharedStore() = clock ? std::move(clock) : std::make_shared<SystemClock>();
    }
    // A loop waiting for a deadline measured on the old clock must look again.
    RunLoop::main().wakeUp();
}

double SystemClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double start)
    : now_(start)
{
}

double ManualClock::now() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void ManualClock::advance(double seconds)
{
    if (!(seconds > 0.0)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += seconds;
    }
    RunLoop::main().wakeUp();
}

void ManualClock::advanceTo(double time)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(time > now_)) return;
        now_ = time;
    }
    RunLoop::main().wakeUp();
}

} // namespace base
