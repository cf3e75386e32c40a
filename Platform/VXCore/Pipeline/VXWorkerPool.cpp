#include "VXWorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace vxcore {

namespace {

struct Job {
    std::function<void(size_t)> body;
    size_t count = 0;
    std::atomic<size_t> next { 0 };
    std::atomic<size_t> finished { 0 };
    std::mutex mutex;
    std::condition_variable done;
    bool isAsync = false;

    // Runs indices until none are left; true when this call finished the last one.
    void work()
    {
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            body(i);
            if (finished.fetch_add(1) + 1 == count) {
                std::lock_guard lock(mutex);
                done.notify_all();
            }
        }
    }
};

} // namespace

struct WorkerPool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> jobs;
    std::vector<std::thread> threads;
    bool stopping = false;
    // Background work queued or running, and whether the pool still takes it.
    size_t asyncPending = 0;
    bool asyncClosed = false;
    std::condition_variable asyncIdle;

    void asyncDone()
    {
        std::lock_guard lock(mutex);
        if (--asyncPending == 0)
            asyncIdle.notify_all();
    }

    void finishAsync()
    {
        std::deque<std::shared_ptr<Job>> notStarted;
        std::unique_lock lock(mutex);
        asyncClosed = true;
        for (auto it = jobs.begin(); it != jobs.end();) {
            if ((*it)->isAsync) {
                notStarted.push_back(std::move(*it));
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
        asyncPending -= notStarted.size();
        // What the dropped work holds is let go here, while everything it refers to lives.
        lock.unlock();
        notStarted.clear();
        lock.lock();
        asyncIdle.wait(lock, [&] { return asyncPending == 0; });
    }

    void run()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (stopping)
                    return;
                job = jobs.front();
                if (job->next.load() + 1 >= job->count)
                    jobs.pop_front();
            }
            job->work();
        }
    }

    void submit(const std::shared_ptr<Job>& job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(job);
        }
        if (job->count == 1)
            wake.notify_one();
        else
            wake.notify_all();
    }
};

namespace {
std::atomic<WorkerPool*> s_shared { nullptr };
} // namespace

WorkerPool& WorkerPool::shared()
{
    // Never destroyed: its threads may be inside a parallel loop of work still running
    // when the process ends. Its background work ends before the statics go.
    static WorkerPool* pool = [] {
        auto* created = new WorkerPool();
        s_shared.store(created);
        std::atexit(finishAsyncWork);
        return created;
    }();
    return *pool;
}

void WorkerPool::finishAsyncWork()
{
    // A process that never rendered has no pool to wait for, and makes none now.
    if (WorkerPool* pool = s_shared.load())
        pool->m_impl->finishAsync();
}

WorkerPool::WorkerPool()
    : m_impl(new Impl)
{
    // One thread per core this process may run on (a CPU affinity mask narrows it).
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        n = static_cast<unsigned>(CPU_COUNT(&cpus));
    n = std::max(2u, n);
    for (unsigned i = 0; i < n; ++i)
        m_impl->threads.emplace_back([this] { m_impl->run(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    for (auto& t : m_impl->threads)
        t.join();
    delete m_impl;
}

size_t WorkerPool::threadCount() const
{
    return m_impl->threads.size();
}

void WorkerPool::parallelFor(size_t count, const std::function<void(size_t)>& body)
{
    if (count == 0)
        return;
    if (count == 1) {
        body(0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = body;
    job->count = count;
    m_impl->submit(job);
    job->work();
    std::unique_lock lock(job->mutex);
    job->done.wait(lock, [&] { return job->finished.load() == job->count; });
    // Drop the job from the queue if no worker got round to removing it.
    std::lock_guard qlock(m_impl->mutex);
    for (auto it = m_impl->jobs.begin(); it != m_impl->jobs.end(); ++it) {
        if (*it == job) {
            m_impl->jobs.erase(it);
            break;
        }
    }
}

void WorkerPool::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->asyncClosed)
            return; // the process is ending: work is let go (outside the lock) unrun
        ++m_impl->asyncPending;
    }
    auto job = std::make_shared<Job>();
    Impl* impl = m_impl;
    job->body = [work = std::move(work), impl](size_t) mutable {
        work();
        // What the work holds is let go before the work counts as done.
        work = nullptr;
        impl->asyncDone();
    };
    job->count = 1;
    job->isAsync = true;
    m_impl->submit(job);
}

} // namespace vxcore
