#pragma once

#include <functional>

namespace base {

// SIGTERM, SIGINT and SIGHUP as the application's request to quit. The signals are blocked
// in every thread (install before starting any other) and taken by one thread of their own,
// which hands each request to the main run loop ahead of the work waiting there.
//
// A request is never lost behind a main thread that cannot take it, and never cut short
// while the main thread is only slow. A watchdog thread that takes no other lock judges the
// main thread by its own progress since the hand-over, never by the time gone alone: the
// process ends as the signal's default action ends it when the main thread has spent the
// grace period of its own processor time without taking the request (it is stuck in one
// piece of work), or when for the blocked limit it has not been runnable and the process
// has done next to nothing (it waits for something that never comes). A main thread that
// waits for a processor on a loaded machine, or for other threads' work, is alive: it takes
// the request when it runs. Nothing the hand-over waits for (the display's wake-up, a lock)
// can put the watchdog off.
//
// One request, one quit: signals that come while a request waits for the main thread, or
// within kBurst of its first signal, are that same request. Once the main thread has taken
// a request, the next signal ends the process at once: a quit that is under way (waiting for
// the user's answer, or for its work) is not asked for in vain. A quit the user cancelled
// (quitCancelled) is over: the next signal is a new request and asks again.
//
// A save the user asked for is never cut by a signal: while a SaveInProgress lives, a
// request waits for it before the main thread handles it, and every end by a signal (the
// watchdog's, a second signal's) waits for it too, however long it takes while it makes
// progress. Only past kSaveLimit from the signal is a save given up, and only one that
// makes none: it has reported no progress (saveProgressed) for the blocked limit, and it is
// blocked as above (it waits for another program's lock, or for a disk that does not
// answer) or has kept the main thread busy as long. A disk that takes seconds for each
// write but goes on writing is waited for. A save that waits for the
// user's answer (a question, a save panel: SaveAwaitsUser) is not under way meanwhile: the
// request goes to the main thread, which withdraws the question.
class QuitSignals {
public:
    // The grace period is the main thread's own processor time; the other times are seconds
    // on the clock.
    static constexpr double kGracePeriod = 2;
    static constexpr double kBurst = 0.4;
    static constexpr double kSaveLimit = 30;
    static constexpr double kBlockedLimit = 10;

    // Once per process, on the thread that runs the main run loop; later calls do nothing.
    // handler runs on the main run loop with the signal's number.
    static void install(std::function<void(int signalNumber)> handler, double graceSeconds = kGracePeriod,
                        double saveLimitSeconds = kSaveLimit, double burstSeconds = kBurst,
                        double blockedSeconds = kBlockedLimit);

    // The quit the last request started ended without quitting (the user cancelled it).
    // Thread-safe; does nothing when no request was taken.
    static void quitCancelled();

    // Marks a save under way for as long as it lives (any thread; they may nest). A request
    // that comes meanwhile is handed to the main thread only once the last one has ended.
    // owner is what the save belongs to (its document), for SaveAwaitsUser; null for none.
    class SaveInProgress {
    public:
        explicit SaveInProgress(const void* owner = nullptr);
        ~SaveInProgress();
        SaveInProgress(const SaveInProgress&) = delete;
        SaveInProgress& operator=(const SaveInProgress&) = delete;

    private:
        const void* m_owner;
    };

    // A save under way moved on: it wrote bytes, finished a file or a folder. Any thread,
    // as often as it likes (it takes no lock and does not allocate).
    static void saveProgressed();

    // The owner to give a save the user asked for that has not begun to write (a mode change,
    // a save panel, a question may come first): every modal session on the main thread
    // waits for the user's answer as SaveAwaitsUser(savesBeforeWriting()), so such saves
    // are set aside while any question is up.
    static const void* savesBeforeWriting();

    // While it lives, the saves of owner wait for the user's answer and are not under way:
    // a request to quit that comes meanwhile, or that waited for them, goes to the main
    // thread. The user's thinking time never counts against the save limit. Any thread;
    // they may nest.
    class SaveAwaitsUser {
    public:
        explicit SaveAwaitsUser(const void* owner);
        ~SaveAwaitsUser();
        SaveAwaitsUser(const SaveAwaitsUser&) = delete;
        SaveAwaitsUser& operator=(const SaveAwaitsUser&) = delete;

    private:
        const void* m_owner;
    };
};

} // namespace base
