#pragma once

#include "Object.h"
#include "RunLoop.h"

#include <functional>
#include <memory>
#include <mutex>

namespace base {

// A one-shot or repeating timer on the main run loop, measured on Clock::shared().
// The run loop keeps a scheduled timer alive until it is invalidated (a one-shot timer:
// until it has fired), so a caller may drop the returned pointer. A repeating timer keeps
// its period: its n-th fire is due at start + n * interval; fires it missed while the loop
// was busy are skipped, not bunched.
class Timer : public Object {
public:
    using Handler = std::function<void(Timer&)>;

    // Schedules a timer that fires interval seconds from now (a repeating interval is at
    // least 0.1 ms). Call on the main thread.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Handler handler);

    // Stops the timer; safe from inside its handler and safe to repeat.
    void invalidate();
    bool isValid() const;

    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // The time (on Clock::shared()) of the next fire; meaningless once invalid.
    double fireTime() const;

    Timer(double interval, bool repeats, Handler handler); // use scheduled()

private:
    void fireDue();

    mutable std::mutex mutex_;
    const double interval_;
    const bool repeats_;
    Handler handler_;
    bool valid_ = true;
    double start_ = 0.0;
    double fireTime_ = 0.0;
    unsigned long long fires_ = 0;
    RunLoop::TimerId pending_ = 0;
};

// A handle to one delayed perform; copying it copies the handle. Dropping it does not
// cancel the perform.
class PerformRequest {
public:
    PerformRequest() = default;

    // Cancels the perform if it has not run yet.
    void cancel();
    bool isPending() const;

private:
    friend PerformRequest performAfterDelay(const void*, double, std::function<void()>);
    PerformRequest(const void* owner, RunLoop::TimerId id)
        : owner_(owner)
        , id_(id)
    {
    }

    const void* owner_ = nullptr;
    RunLoop::TimerId id_ = 0;
};

// Runs closure on the main run loop after seconds, on behalf of owner (any address that
// identifies the object asking; it is only compared, never dereferenced). An owner that
// goes away cancels its performs first.
PerformRequest performAfterDelay(const void* owner, double seconds, std::function<void()> closure);

// Cancels every pending perform of owner.
void cancelPreviousPerformRequests(const void* owner);

} // namespace base
