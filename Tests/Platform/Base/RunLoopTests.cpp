#include "ManualClockTest.h"

#include "RunLoop.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using base::RunLoop;

using RunLoopTest = ManualClockTest;

TEST_F(RunLoopTest, ClosuresPostedFromManyThreadsAllRunOnTheMainThreadInPostingOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    bool allOnMain = true;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                RunLoop::main().post([&, t, i] {
                    allOnMain = allOnMain && std::this_thread::get_id() == mainThread && RunLoop::main().isMainThread();
                    seen[t].push_back(i);
                    if (++total == kThreads * kPerThread) RunLoop::main().stop();
                });
            }
        });
    }
    RunLoop::main().run(); // returns only once every closure has run
    for (auto& thread : threads) thread.join();

    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(total, kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(RunLoopTest, RunUntilIdleRunsFollowUpWorkAndOnlyTimersThatAreDue)
{
    std::vector<std::string> order;
    RunLoop::main().scheduleAfter(1.0, [&] { order.push_back("later"); });
    RunLoop::main().scheduleAfter(0.0, [&] { order.push_back("due"); });
    RunLoop::main().post([&] {
        order.push_back("first");
        RunLoop::main().post([&] { order.push_back("follow-up"); });
    });

    RunLoop::main().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "follow-up", "due"}));

    clock->advance(1.0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(order.back(), "later");
}

TEST_F(RunLoopTest, AdvanceFiresEachTimerAtItsOwnTimeInTimeOrder)
{
    const double start = clock->now();
    std::vector<std::pair<int, double>> fired;
    auto at = [&](double offset, int tag) {
        RunLoop::main().schedule(start + offset, [&, tag] { fired.emplace_back(tag, clock->now() - start); });
    };
    at(0.3, 3);
    at(0.1, 1);
    at(0.2, 2);
    at(0.2, 22); // same time: scheduling order
    at(0.9, 9);

    RunLoop::main().advance(0.5);

    ASSERT_EQ(fired.size(), 4u);
    const std::vector<int> tags{fired[0].first, fired[1].first, fired[2].first, fired[3].first};
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 22, 3}));
    EXPECT_NEAR(fired[0].second, 0.1, 1e-9);
    EXPECT_NEAR(fired[1].second, 0.2, 1e-9);
    EXPECT_NEAR(fired[3].second, 0.3, 1e-9);
    EXPECT_NEAR(clock->now() - start, 0.5, 1e-9);
}

TEST_F(RunLoopTest, CancelledTimerNeverRuns)
{
    bool ran = false;
    auto id = RunLoop::main().scheduleAfter(0.1, [&] { ran = true; });
    EXPECT_TRUE(RunLoop::main().cancel(id));
    EXPECT_FALSE(RunLoop::main().cancel(id));
    RunLoop::main().advance(1.0);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, ExternalWaiterDoesTheWaitingAndIsWokenByPosts)
{
    std::vector<double> waits;
    std::atomic<bool> woken{false};
    RunLoop::main().setExternalWaiter(
        [&](double maxSeconds) {
            waits.push_back(maxSeconds);
            // An event source would block here; this one delivers an "event" at once.
            std::thread([] { RunLoop::main().post([] { RunLoop::main().stop(); }); }).join();
            EXPECT_TRUE(woken.load());
        },
        [&] { woken = true; });
    woken = false;
    RunLoop::main().run();
    RunLoop::main().setExternalWaiter({}, {});

    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(std::isinf(waits.front())); // nothing is scheduled on a manual clock's loop
}

// Work that posts more work as it runs (a flood of engine callbacks, a closure that posts
// itself) is taken a pass at a time: timers due and the display get their turn between
// passes, and the display is asked only for what has come (a zero wait) while work waits.
TEST_F(RunLoopTest, AQueueThatRefillsItselfLeavesTimersAndTheDisplayTheirTurn)
{
    // A cap that lets a loop without turns end, so that the test fails instead of hanging.
    constexpr int kCap = 100000;
    int refills = 0;
    std::function<void()> refill = [&] {
        if (++refills < kCap)
            RunLoop::main().post(refill);
    };
    int refillsWhenTimerFired = -1;
    std::vector<std::pair<double, int>> displayTurns; // the wait asked for, refills by then
    RunLoop::main().setExternalWaiter(
        [&](double maxSeconds) {
            displayTurns.emplace_back(maxSeconds, refills);
            if (refillsWhenTimerFired >= 0)
                RunLoop::main().stop();
        },
        [] {});
    RunLoop::main().post(refill);
    RunLoop::main().scheduleAfter(0.0, [&] { refillsWhenTimerFired = refills; });

    RunLoop::main().run();
    RunLoop::main().setExternalWaiter({}, {});

    EXPECT_GE(refillsWhenTimerFired, 0);
    EXPECT_LT(refillsWhenTimerFired, 10) << "the timer waited behind the refilling queue";
    ASSERT_FALSE(displayTurns.empty());
    EXPECT_EQ(displayTurns.front().first, 0.0) << "the display was asked to wait while work was due";
    EXPECT_LT(displayTurns.front().second, 10) << "the display waited behind the refilling queue";
}

// Urgent closures (a request to quit) run ahead of posted work that is already waiting.
TEST_F(RunLoopTest, UrgentClosuresRunAheadOfWaitingWork)
{
    std::vector<std::string> order;
    RunLoop::main().post([&] {
        order.push_back("first");
        RunLoop::main().postUrgent([&] { order.push_back("urgent from first"); });
    });
    RunLoop::main().post([&] { order.push_back("second"); });
    RunLoop::main().scheduleAfter(0.0, [&] { order.push_back("timer"); });
    RunLoop::main().postUrgent([&] { order.push_back("urgent"); });

    RunLoop::main().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string> { "urgent", "first", "urgent from first", "second", "timer" }));
}
