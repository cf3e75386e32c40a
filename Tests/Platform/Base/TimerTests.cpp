#include "ManualClockTest.h"

#include "Timer.h"

#include <string>
#include <vector>

using base::RunLoop;
using base::Timer;

class TimerTest : public ManualClockTest {
protected:
    double elapsed() const { return clock->now() - start; }
    double start = 100.0;
    std::vector<std::string> order;
};

TEST_F(TimerTest, TimersAndDelayedPerformsFireInTimeOrder)
{
    const int owner = 0;
    Timer::scheduled(0.3, false, [&](Timer&) { order.push_back("timer 0.3"); });
    base::performAfterDelay(&owner, 0.2, [&] { order.push_back("perform 0.2"); });
    base::performAfterDelay(&owner, 0.1, [&] { order.push_back("perform 0.1"); });
    Timer::scheduled(0.2, false, [&](Timer&) { order.push_back("timer 0.2"); });

    RunLoop::main().advance(0.15);
    EXPECT_EQ(order, (std::vector<std::string>{"perform 0.1"}));
    RunLoop::main().advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"perform 0.1", "perform 0.2", "timer 0.2", "timer 0.3"}));
}

TEST_F(TimerTest, CancelledPerformsNeverFire)
{
    const int owner = 0, other = 0;
    auto single = base::performAfterDelay(&owner, 0.1, [&] { order.push_back("single"); });
    base::performAfterDelay(&owner, 0.2, [&] { order.push_back("owner a"); });
    base::performAfterDelay(&owner, 0.3, [&] { order.push_back("owner b"); });
    auto kept = base::performAfterDelay(&other, 0.4, [&] { order.push_back("other"); });

    EXPECT_TRUE(single.isPending());
    single.cancel();
    EXPECT_FALSE(single.isPending());
    base::cancelPreviousPerformRequests(&owner);

    RunLoop::main().advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"other"}));
    EXPECT_FALSE(kept.isPending());
}

TEST_F(TimerTest, PerformCancelledByAnEarlierPerformDoesNotFire)
{
    const int owner = 0;
    auto victim = std::make_shared<base::PerformRequest>();
    base::performAfterDelay(&owner, 0.1, [&] { victim->cancel(); });
    *victim = base::performAfterDelay(&owner, 0.1, [&] { order.push_back("victim"); });
    RunLoop::main().advance(0.1);
    EXPECT_TRUE(order.empty());
}

TEST_F(TimerTest, RepeatingTimerKeepsItsPeriod)
{
    std::vector<double> fires;
    auto timer = Timer::scheduled(0.3, true, [&](Timer& t) {
        fires.push_back(elapsed());
        if (fires.size() == 6) t.invalidate();
    });

    // Uneven steps: each fire still lands on start + n * 0.3.
    for (double step : {0.1, 0.45, 0.07, 0.5, 0.33}) RunLoop::main().advance(step);
    ASSERT_EQ(fires.size(), 4u);
    for (size_t n = 0; n < fires.size(); ++n) EXPECT_NEAR(fires[n], 0.3 * static_cast<double>(n + 1), 1e-9);

    // A loop that was busy for a while fires once and then goes back on the grid.
    clock->advance(0.5); // to 1.95: 1.5 and 1.8 are past
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(fires.size(), 5u);
    EXPECT_NEAR(timer->fireTime() - start, 2.1, 1e-9);

    RunLoop::main().advance(10.0);
    ASSERT_EQ(fires.size(), 6u); // invalidated from its own handler
    EXPECT_NEAR(fires[5], 2.1, 1e-9);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, OneShotTimerFiresOnceUnlessInvalidatedAndOutlivesItsPointer)
{
    int fired = 0;
    auto invalidated = Timer::scheduled(0.1, false, [&](Timer&) { fired += 100; });
    Timer::scheduled(0.2, false, [&](Timer&) { ++fired; }); // pointer dropped at once
    invalidated->invalidate();
    EXPECT_FALSE(invalidated->isValid());

    RunLoop::main().advance(1.0);
    EXPECT_EQ(fired, 1);
}
