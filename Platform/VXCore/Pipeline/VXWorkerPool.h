#pragma once

#include <cstddef>
#include <functional>

namespace vxcore {

// The engine's worker pool: one thread per core, shared by every render. A parallel loop
// lets the calling thread take part, so loops may nest and may run from any thread.
class WorkerPool {
public:
    static WorkerPool& shared();

    size_t threadCount() const;
    // Calls body(i) for every i in [0, count) across the pool and returns when all are done.
    void parallelFor(size_t count, const std::function<void(size_t)>& body);
    // Runs work once on a pool thread and returns at once. Once the process has begun to
    // end (finishAsyncWork), the work is let go without running.
    void async(std::function<void()> work);
    // Ends the pool's background work before the process ends: work not started yet is let
    // go, and the call returns when the work already running is done (parallel loops go on
    // as before). A render finishing on a worker thread would otherwise use memory, caches
    // and notifications that static destruction is taking down. Called when the application
    // and test executables end, before their statics go, and again (to no further effect)
    // from an exit handler for any other way out.
    static void finishAsyncWork();

private:
    WorkerPool();
    ~WorkerPool();
    struct Impl;
    Impl* m_impl;
};

} // namespace vxcore
