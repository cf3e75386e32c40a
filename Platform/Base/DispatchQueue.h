#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace base {

// Where work runs: the main queue (the main run loop), serial queues (one worker thread
// each, work in submission order) and the global concurrent pool (one thread per core).
//
// sync() never deadlocks on the queue it is called from: when the caller already runs on
// the queue (a serial queue's own work, the main thread for the main queue, a pool thread
// for the global queue) the work runs inline, at once. Waiting across queues in a cycle
// (A waits for B while B waits for A) still deadlocks; do not do that.
//
// A serial queue can be cancelled: pending and later work is dropped (work already running
// finishes). Destroying a serial queue cancels it. The main and global queues cannot be
// cancelled.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Work = std::function<void()>;
    enum class Kind { Main, Serial, Concurrent };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();
    static std::shared_ptr<DispatchQueue> createSerial(std::string label);

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const;
    Kind kind() const;

    // Thread-safe; returns at once.
    void async(Work work);
    // Thread-safe; returns when the work has run (or was dropped by cancel()).
    void sync(Work work);
    // Runs work on this queue once Clock::shared() has moved on by seconds (the delay is
    // kept by the main run loop). Dropped if the queue is cancelled or gone by then.
    void after(double seconds, Work work);

    void cancel();
    bool isCancelled() const;

    // Whether the caller runs on this queue.
    bool isCurrent() const;

    // Calls body(i) for every i in [0, count) in parallel on the global pool and the calling
    // thread; returns when all calls have returned. Safe to nest.
    static void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& body);
    // The same on threads of its own (one a core, the calling thread among them) instead
    // of the pool: for short work the pool's threads may be waiting on, which would
    // otherwise wait its turn behind them.
    static void concurrentPerformOnOwnThreads(std::size_t count, const std::function<void(std::size_t)>& body);

    // The process is ending (main thread, before its exit handlers run): work still waiting
    // on the serial queues and the pool is dropped, work sent from now on too, and the call
    // waits (up to limitSeconds) for the work running on their threads to end, so that no
    // queue thread still runs while the exit handlers destroy what it uses.
    static void finishAllWork(double limitSeconds = 5);

    struct State; // shared with the worker threads

private:
    explicit DispatchQueue(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

// Tracks a batch of work: enter()/leave() pairs, or async() which pairs them around work.
// Copies of a group refer to the same group.
class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    void leave();
    // Runs work on queue as part of the group (work dropped by a cancelled queue still
    // leaves the group).
    void async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work);

    // Blocks the calling thread (in real time, not on the clock) until the group is empty.
    // Never wait on the main thread for work that is queued on the main queue.
    void wait();
    // Same, for at most timeoutSeconds; returns whether the group became empty.
    bool wait(double timeoutSeconds);

    // Runs work on queue once the group is empty (at once if it already is).
    void notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace base
