#include "DispatchQueue.h"

#include "Log.h"
#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <sched.h>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

struct DispatchQueue::State {
    std::string label;
    Kind kind = Kind::Serial;
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<Work> pending;
    bool cancelled = false;
    bool stopping = false;
    std::vector<std::thread> threads;
};

namespace {

// The queue whose work the current thread is running, if any.
thread_local const DispatchQueue::State* tCurrentQueue = nullptr;

class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const DispatchQueue::State* state)
        : previous_(tCurrentQueue)
    {
        tCurrentQueue = state;
    }
    ~CurrentQueueScope() { tCurrentQueue = previous_; }

private:
    const DispatchQueue::State* previous_;
};

// Calls a function when destroyed: lets a waiter learn that work either ran or was dropped.
class OnDestroy {
public:
    explicit OnDestroy(std::function<void()> f)
        : f_(std::move(f))
    {
    }
    ~OnDestroy()
    {
        if (f_) f_();
    }
    OnDestroy(const OnDestroy&) = delete;
    OnDestroy& operator=(const OnDestroy&) = delete;

private:
    std::function<void()> f_;
};

// The work running on the queues' threads, and whether the process is ending (no work
// runs any more). Never destroyed: the threads outlive the statics.
struct RunningWork {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
    std::atomic<bool> ending { false };
};

RunningWork& runningWork()
{
    static auto* running = new RunningWork();
    return *running;
}

thread_local bool tRunsWork = false;

void workerLoop(std::shared_ptr<DispatchQueue::State> state)
{
    RunningWork& running = runningWork();
    while (true) {
        DispatchQueue::Work work;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->condition.wait(lock, [&] { return state->stopping || !state->pending.empty(); });
            if (state->pending.empty()) return; // stopping
            work = std::move(state->pending.front());
            state->pending.pop_front();
        }
        {
            std::lock_guard<std::mutex> lock(running.mutex);
            if (running.ending) continue; // dropped (destroyed unlocked, as the loop goes on)
            ++running.count;
        }
        {
            CurrentQueueScope scope(state.get());
            tRunsWork = true;
            if (work) work();
            tRunsWork = false;
            work = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(running.mutex);
            --running.count;
        }
        running.ended.notify_all();
    }
}

void enqueue(const std::shared_ptr<DispatchQueue::State>& state, DispatchQueue::Work work)
{
    if (state->kind == DispatchQueue::Kind::Main) {
        RunLoop::main().post(std::move(work));
        return;
    }
    if (runningWork().ending) return; // the process is ending: work is dropped below, unlocked
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->cancelled || state->stopping) return; // work is dropped below, unlocked
        state->pending.push_back(std::move(work));
        if (state->threads.empty()) {
            // Serial queues start their thread on first use; the pool is started up front.
            state->threads.emplace_back(workerLoop, state);
        }
    }
    state->condition.notify_one();
}

std::shared_ptr<DispatchQueue::State> makeState(std::string label, DispatchQueue::Kind kind)
{
    auto state = std::make_shared<DispatchQueue::State>();
    state->label = std::move(label);
    state->kind = kind;
    return state;
}

} // namespace

DispatchQueue::DispatchQueue(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    static std::shared_ptr<DispatchQueue>* queue
        = new std::shared_ptr<DispatchQueue>(new DispatchQueue(makeState("main", Kind::Main)));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global()
{
    static std::shared_ptr<DispatchQueue>* queue = [] {
        auto state = makeState("global", Kind::Concurrent);
        unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            std::thread worker(workerLoop, state);
            worker.detach(); // the pool lives as long as the process
        }
        // Non-empty so that enqueue() does not start a thread of its own.
        state->threads.emplace_back();
        return new std::shared_ptr<DispatchQueue>(new DispatchQueue(state));
    }();
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label)
{
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(makeState(std::move(label), Kind::Serial)));
}

void DispatchQueue::finishAllWork(double limitSeconds)
{
    RunningWork& running = runningWork();
    std::unique_lock<std::mutex> lock(running.mutex);
    running.ending = true;
    // Work that calls this from a queue's thread waits for the others only.
    const int own = tRunsWork ? 1 : 0;
    running.ended.wait_for(lock, std::chrono::duration<double>(std::max(0.0, limitSeconds)),
                           [&] { return running.count <= own; });
}

DispatchQueue::~DispatchQueue()
{
    if (state_->kind != Kind::Serial) return;
    cancel();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        threads.swap(state_->threads);
    }
    state_->condition.notify_all();
    for (std::thread& thread : threads) {
        if (!thread.joinable()) continue;
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach(); // the queue's last owner was its own work
        } else {
            thread.join();
        }
    }
}

const std::string& DispatchQueue::label() const { return state_->label; }

DispatchQueue::Kind DispatchQueue::kind() const { return state_->kind; }

void DispatchQueue::async(Work work)
{
    if (!work) return;
    enqueue(state_, std::move(work));
}

void DispatchQueue::sync(Work work)
{
    if (!work) return;
    if (isCurrent() || state_->kind == Kind::Concurrent) {
        CurrentQueueScope scope(state_->kind == Kind::Main ? tCurrentQueue : state_.get());
        work();
        return;
    }
    if (isCancelled()) return;

    struct Completion {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };
    auto completion = std::make_shared<Completion>();
    auto signal = std::make_shared<OnDestroy>([completion] {
        std::lock_guard<std::mutex> lock(completion->mutex);
        completion->done = true;
        completion->condition.notify_all();
    });
    enqueue(state_, [signal, work = std::move(work)] { work(); });
    signal.reset();
    std::unique_lock<std::mutex> lock(completion->mutex);
    completion->condition.wait(lock, [&] { return completion->done; });
}

void DispatchQueue::after(double seconds, Work work)
{
    if (!work) return;
    std::weak_ptr<State> weak = state_;
    RunLoop::main().scheduleAfter(seconds, [weak, work = std::move(work)]() mutable {
        if (auto state = weak.lock()) enqueue(state, std::move(work));
    });
}

void DispatchQueue::cancel()
{
    if (state_->kind != Kind::Serial) {
        VXLogWarning("the ", state_->label, " queue cannot be cancelled");
        return;
    }
    std::deque<Work> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->cancelled = true;
        dropped.swap(state_->pending);
    }
}

bool DispatchQueue::isCancelled() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancelled;
}

bool DispatchQueue::isCurrent() const
{
    if (state_->kind == Kind::Main) return RunLoop::main().isMainThread();
    return tCurrentQueue == state_.get();
}

void DispatchQueue::concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& body)
{
    if (count == 0) return;
    if (count == 1) {
        body(0);
        return;
    }
    struct Loop {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        std::size_t count = 0;
        const std::function<void(std::size_t)>* body = nullptr;
        std::mutex mutex;
        std::condition_variable condition;
    };
    auto loop = std::make_shared<Loop>();
    loop->count = count;
    loop->body = &body;
    // A helper that starts after the caller returned finds no index left and never touches
    // body.
    auto drain = [](const std::shared_ptr<Loop>& l) {
        while (true) {
            std::size_t i = l->next.fetch_add(1);
            if (i >= l->count) return;
            (*l->body)(i);
            if (l->done.fetch_add(1) + 1 == l->count) {
                std::lock_guard<std::mutex> lock(l->mutex);
                l->condition.notify_all();
            }
        }
    };
    std::size_t helpers = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency())) - 1;
    auto pool = global();
    for (std::size_t h = 0; h < helpers; ++h) pool->async([loop, drain] { drain(loop); });
    drain(loop);
    std::unique_lock<std::mutex> lock(loop->mutex);
    loop->condition.wait(lock, [&] { return loop->done.load() == loop->count; });
}

namespace {

// The cores this process may run on (fewer than the machine's when its affinity is set).
unsigned usableCores()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return unsigned(CPU_COUNT(&cpus));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

void DispatchQueue::concurrentPerformOnOwnThreads(std::size_t count, const std::function<void(std::size_t)>& body)
{
    std::atomic<std::size_t> next { 0 };
    const auto drain = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(i);
    };
    static const unsigned cores = usableCores();
    const std::size_t helpers = count == 0 ? 0 : std::min<std::size_t>(count, cores) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t h = 0; h < helpers; ++h)
        threads.emplace_back(drain);
    drain();
    for (std::thread& thread : threads)
        thread.join();
}

// DispatchGroup --------------------------------------------------------------------------

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable condition;
    long count = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Work>> notifications;
};

DispatchGroup::DispatchGroup()
    : state_(std::make_shared<State>())
{
}

void DispatchGroup::enter()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave()
{
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Work>> notifications;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->count <= 0) {
            VXLogError("leave() without a matching enter()");
            return;
        }
        if (--state_->count > 0) return;
        notifications.swap(state_->notifications);
        state_->condition.notify_all();
    }
    for (auto& [queue, work] : notifications) queue->async(std::move(work));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work)
{
    if (!queue) return;
    enter();
    DispatchGroup group = *this;
    auto leaver = std::make_shared<OnDestroy>([group]() mutable { group.leave(); });
    queue->async([leaver, work = std::move(work)] {
        if (work) work();
    });
}

void DispatchGroup::wait()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->condition.wait(lock, [&] { return state_->count == 0; });
}

bool DispatchGroup::wait(double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->condition.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
                                      [&] { return state_->count == 0; });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work)
{
    if (!queue || !work) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(work));
            return;
        }
    }
    queue->async(std::move(work));
}

} // namespace base
