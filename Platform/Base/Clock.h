#pragma once

#include <memory>
#include <mutex>

namespace base {

// A monotonic source of time in seconds. The run loop, timers, delayed performs and
// DispatchQueue::after read the process-wide clock, Clock::shared(); tests install a
// ManualClock so that time moves only when they say so.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since an arbitrary fixed origin; never goes backwards.
    virtual double now() const = 0;

    // True for a clock whose time moves only on request (the run loop then never waits
    // for a timer deadline in real time).
    virtual bool isManual() const { return false; }

    // The clock the run loop uses. Defaults to a SystemClock.
    static std::shared_ptr<Clock> shared();
    // Installs a clock (tests: a ManualClock in SetUp); nullptr restores the system clock.
    static void setShared(std::shared_ptr<Clock> clock);
};

// Real monotonic time (std::chrono::steady_clock).
class SystemClock : public Clock {
public:
    double now() const override;
};

// Time that moves only on advance(). Advancing wakes the main run loop; due timers fire
// when the loop next runs, so either of these reads naturally in a test:
//
//     clock->advance(0.5); RunLoop::main().runUntilIdle();   // fires what is due at +0.5
//     RunLoop::main().advance(0.5);                          // also fires every timer due on
//                                                            // the way, in time order
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 0.0);

    double now() const override;
    bool isManual() const override { return true; }

    // Moves time forward by seconds (negative values are ignored).
    void advance(double seconds);
    // Moves time forward to an absolute time (ignored when it lies in the past).
    void advanceTo(double time);

private:
    mutable std::mutex mutex_;
    double now_;
};

} // namespace base
