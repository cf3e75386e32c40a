#pragma once

#include <functional>

namespace base {

// SIGTERM, SIGINT and SIGHUP as the application's request to quit. The signals are blocked
// in every thread (install before starting any other) and taken by one thread of their own,
// which hands each request to the main run loop ahead of the work waiting there. When the
// main thread has not begun to handle it within the grace period (it is stuck in long
// work), the process ends as the signal's default action ends it: a request to quit is never
// lost behind a busy main thread. A watchdog thread that takes no other lock keeps that
// time, so nothing the hand-over waits for (the display's wake-up, a lock) can put it off.
//
// One request, one quit: signals that come while a request waits for the main thread, or
// within kBurst of its first signal, are that same request. Once the main thread has taken
// a request, the next signal ends the process at once: a quit that is under way (waiting for
// the user's answer, or for its work) is not asked for in vain. A quit the user cancelled
// (quitCancelled) is over: the next signal is a new request and asks again.
//
// A save the user asked for is never cut by a signal: while a SaveInProgress lives, a
// request waits for it before the main thread handles it, and every end by a signal (the
// watchdog's, a second signal's) waits for it too, up to kSaveLimit from the signal.
class QuitSignals {
public:
    static constexpr double kGracePeriod = 0.8;
    static constexpr double kBurst = 0.4;
    static constexpr double kSaveLimit = 30;

    // Once per process; later calls do nothing. handler runs on the main run loop with the
    // signal's number.
    static void install(std::function<void(int signalNumber)> handler, double graceSeconds = kGracePeriod,
                        double saveLimitSeconds = kSaveLimit, double burstSeconds = kBurst);

    // The quit the last request started ended without quitting (the user cancelled it).
    // Thread-safe; does nothing when no request was taken.
    static void quitCancelled();

    // Marks a save under way for as long as it lives (any thread; they may nest). A request
    // that comes meanwhile is handed to the main thread only once the last one has ended.
    class SaveInProgress {
    public:
        SaveInProgress();
        ~SaveInProgress();
        SaveInProgress(const SaveInProgress&) = delete;
        SaveInProgress& operator=(const SaveInProgress&) = delete;
    };
};

} // namespace base
