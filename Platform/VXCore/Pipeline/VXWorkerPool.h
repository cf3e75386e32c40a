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
    // Runs work once on a pool thread and returns at once.
    void async(std::function<void()> work);

private:
    WorkerPool();
    ~WorkerPool();
    struct Impl;
    Impl* m_impl;
};

} // namespace vxcore
