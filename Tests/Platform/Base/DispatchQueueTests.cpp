#include "ManualClockTest.h"

#include "DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

using base::DispatchGroup;
using base::DispatchQueue;
using base::RunLoop;

using DispatchQueueTest = ManualClockTest;

TEST_F(DispatchQueueTest, SerialQueueRunsWorkInOrderOffTheMainThread)
{
    auto queue = DispatchQueue::createSerial("order");
    std::vector<int> seen;
    bool onQueue = true;
    for (int i = 0; i < 1000; ++i) {
        queue->async([&, i] {
            onQueue = onQueue && queue->isCurrent() && !DispatchQueue::main()->isCurrent();
            seen.push_back(i);
        });
    }
    queue->sync([] {}); // everything before it has run
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue->isCurrent());
}

TEST_F(DispatchQueueTest, SyncOnTheQueueItRunsOnRunsInline)
{
    auto queue = DispatchQueue::createSerial("reentrant");
    std::vector<std::string> order;
    queue->sync([&] {
        order.push_back("outer");
        queue->sync([&] { order.push_back("inner"); });
        order.push_back("after inner");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "after inner"}));

    bool ranInline = false;
    DispatchQueue::main()->sync([&] { ranInline = true; }); // we are the main thread
    EXPECT_TRUE(ranInline);
}

TEST_F(DispatchQueueTest, SyncToMainFromAWorkerWaitsForTheMainLoop)
{
    std::thread::id ranOn;
    auto worker = DispatchQueue::createSerial("worker");
    worker->async([&] {
        DispatchQueue::main()->sync([&] { ranOn = std::this_thread::get_id(); });
        DispatchQueue::main()->async([] { RunLoop::main().stop(); });
    });
    RunLoop::main().run();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(DispatchQueueTest, CancelledOrDestroyedQueueRunsNothingMore)
{
    std::atomic<int> ran{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        auto queue = DispatchQueue::createSerial("cancelled");
        std::promise<void> started;
        queue->async([&, released] {
            started.set_value();
            released.wait();
            ++ran;
        });
        started.get_future().wait(); // cancel while this work runs
        for (int i = 0; i < 10; ++i) queue->async([&] { ran += 100; });
        queue->cancel();
        queue->async([&] { ran += 100; });
        queue->sync([&] { ran += 100; }); // returns without running
        EXPECT_TRUE(queue->isCancelled());
        release.set_value();
    } // destroying the queue waits for the running work to finish
    EXPECT_EQ(ran.load(), 1);

    bool late = false;
    {
        auto queue = DispatchQueue::createSerial("destroyed");
        queue->after(0.5, [&] { late = true; });
    }
    RunLoop::main().advance(1.0);
    EXPECT_FALSE(late);
}

TEST_F(DispatchQueueTest, AfterRunsOnceTheClockHasMoved)
{
    std::vector<std::string> order;
    DispatchQueue::main()->after(0.5, [&] { order.push_back("0.5"); });
    DispatchQueue::main()->after(0.2, [&] { order.push_back("0.2"); });
    RunLoop::main().advance(0.4);
    EXPECT_EQ(order, (std::vector<std::string>{"0.2"}));
    RunLoop::main().advance(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"0.2", "0.5"}));

    auto queue = DispatchQueue::createSerial("after");
    std::promise<bool> onQueue;
    queue->after(1.0, [&] { onQueue.set_value(queue->isCurrent()); });
    RunLoop::main().advance(1.0);
    EXPECT_TRUE(onQueue.get_future().get());
}

TEST_F(DispatchQueueTest, GroupWaitsForABatchAndNotifies)
{
    DispatchGroup group;
    std::atomic<int> done{0};
    for (int i = 0; i < 200; ++i) group.async(DispatchQueue::global(), [&] { ++done; });
    auto serial = DispatchQueue::createSerial("group");
    for (int i = 0; i < 50; ++i) group.async(serial, [&] { ++done; });
    EXPECT_TRUE(group.wait(60.0));
    EXPECT_EQ(done.load(), 250);

    bool notified = false;
    group.enter();
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    EXPECT_FALSE(group.wait(0.0)); // still entered
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(notified);
    group.leave();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST_F(DispatchQueueTest, GroupWorkDroppedByACancelledQueueStillLeaves)
{
    DispatchGroup group;
    auto queue = DispatchQueue::createSerial("dropped");
    queue->cancel();
    group.async(queue, [] { FAIL() << "ran on a cancelled queue"; });
    EXPECT_TRUE(group.wait(0.0));
}

TEST_F(DispatchQueueTest, ConcurrentPerformVisitsEveryIndexOnceAndNests)
{
    constexpr size_t kCount = 5000;
    std::vector<std::atomic<int>> visits(kCount);
    DispatchQueue::concurrentPerform(kCount, [&](size_t i) { ++visits[i]; });
    for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(visits[i].load(), 1) << i;

    // Nested loops on a busy pool must not deadlock.
    std::atomic<int> inner{0};
    DispatchQueue::concurrentPerform(64, [&](size_t) {
        DispatchQueue::concurrentPerform(64, [&](size_t) { ++inner; });
    });
    EXPECT_EQ(inner.load(), 64 * 64);
}

// Work on threads of its own runs side by side while every pool thread waits: two calls
// that each wait for the other to start both finish, and every index is visited once.
TEST_F(DispatchQueueTest, OwnThreadsRunWhileThePoolWaits)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
        GTEST_SKIP() << "needs two cores";
    // The pool's threads are let go however the test ends.
    struct Release {
        std::promise<void> promise;
        ~Release() { promise.set_value(); }
    } release;
    std::shared_future<void> released = release.promise.get_future().share();
    const unsigned poolThreads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < poolThreads; ++i)
        DispatchQueue::global()->async([released] { released.wait(); });

    std::atomic<int> started { 0 };
    std::atomic<bool> met { true };
    DispatchQueue::concurrentPerformOnOwnThreads(2, [&](size_t) {
        ++started;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < 2)
            if (std::chrono::steady_clock::now() > until) {
                met = false;
                break;
            }
    });
    EXPECT_TRUE(met.load()) << "the second call waited for the first";
    constexpr size_t kCount = 1000;
    std::vector<std::atomic<int>> visits(kCount);
    DispatchQueue::concurrentPerformOnOwnThreads(kCount, [&](size_t i) { ++visits[i]; });
    for (size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(visits[i].load(), 1) << i;
}
