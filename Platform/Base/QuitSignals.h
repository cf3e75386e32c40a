#pragma once

#include <functional>

namespace base {

// SIGTERM, SIGINT and SIGHUP as the application's request to quit. The signals are blocked
// in every thread (install before starting any other) and taken by one thread of their own,
// which hands each to the main run loop ahead of the work waiting there. When the main
// thread has not begun to handle it within the grace period (it is stuck in long work),
// the process ends as the signal's default action ends it: a request to quit is never lost
// behind a busy main thread. A watchdog thread that takes no other lock keeps that time, so
// nothing the hand-over waits for (the display's wake-up, a lock) can put it off. Once the
// main thread has taken a request, the next signal ends the process at once: a quit that
// is waiting (for the user's answer, or behind work) is not asked for in vain.
class QuitSignals {
public:
    static constexpr double kGracePeriod = 0.8;

    // Once per process; later calls do nothing. handler runs on the main run loop with the
    // signal's number.
    static void install(std::function<void(int signalNumber)> handler, double graceSeconds = kGracePeriod);
};

} // namespace base
