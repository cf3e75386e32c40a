#include "QuitSignals.h"
#include "RowName.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using base::QuitSignals;
using base::RunLoop;

// What the main thread is doing when SIGTERM comes.
enum class MainThread { Idle, RefillingItsQueue, StuckInLongWork };

struct QuitCase {
    const char* name;
    MainThread mainThread;
    // Whether the handler runs (the process then ends with its status), or the process ends
    // by the signal itself.
    bool handlerRuns;
};

constexpr int kHandledStatus = 7;

// Posts itself again each time it runs: the queue is never empty.
struct Refill {
    void operator()() const { RunLoop::main().post(Refill {}); }
};

// In a process of its own: the signals installed, the main run loop running, and SIGTERM
// sent from another thread once the loop has begun.
[[noreturn]] void runUntilTheSignal(MainThread mainThread)
{
    QuitSignals::install([](int number) { _exit(number == SIGTERM ? kHandledStatus : 1); });
    RunLoop::main().post([mainThread] {
        std::thread([] { kill(getpid(), SIGTERM); }).detach();
        if (mainThread == MainThread::StuckInLongWork)
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    if (mainThread == MainThread::RefillingItsQueue)
        RunLoop::main().post(Refill {});
    RunLoop::main().run();
    _exit(2); // the loop was never to end
}

class QuitSignalsDeathTest : public ::testing::TestWithParam<QuitCase> {};

// SIGTERM reaches the handler on the main thread, ahead of work that keeps the queue full;
// a main thread that cannot take it (stuck in long work) no longer keeps the process alive.
TEST_P(QuitSignalsDeathTest, TheSignalEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QuitCase& c = GetParam();
    if (c.handlerRuns)
        EXPECT_EXIT(runUntilTheSignal(c.mainThread), ::testing::ExitedWithCode(kHandledStatus), "");
    else
        EXPECT_EXIT(runUntilTheSignal(c.mainThread), ::testing::KilledBySignal(SIGTERM), "");
}

INSTANTIATE_TEST_SUITE_P(MainThreads, QuitSignalsDeathTest,
                         ::testing::Values(QuitCase { "Idle", MainThread::Idle, true },
                                           QuitCase { "RefillingItsQueue", MainThread::RefillingItsQueue, true },
                                           QuitCase { "StuckInLongWork", MainThread::StuckInLongWork, false }),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return solvane_test::rowName(info.param.name); });

} // namespace
