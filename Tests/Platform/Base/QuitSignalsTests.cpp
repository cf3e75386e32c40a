#include "QuitSignals.h"
#include "RowName.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using base::QuitSignals;
using base::RunLoop;

// What the main thread is doing when SIGTERM comes.
// WakeBlocked: stuck in long work while holding what the run loop's wake-up waits for.
// TakesOnlyTheFirst: takes the signal and goes on (a quit waiting for the user's answer),
// and a second SIGTERM follows.
enum class MainThread { Idle, RefillingItsQueue, StuckInLongWork, WakeBlocked, TakesOnlyTheFirst };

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
    static std::mutex wakeLock;
    if (mainThread == MainThread::TakesOnlyTheFirst) {
        QuitSignals::install([](int) { std::thread([] { kill(getpid(), SIGTERM); }).detach(); });
    } else {
        QuitSignals::install([](int number) { _exit(number == SIGTERM ? kHandledStatus : 1); });
    }
    if (mainThread == MainThread::WakeBlocked)
        RunLoop::main().setExternalWaiter([](double) {}, [] { std::lock_guard<std::mutex> hold(wakeLock); });
    RunLoop::main().post([mainThread] {
        if (mainThread == MainThread::WakeBlocked)
            wakeLock.lock();
        std::thread([] { kill(getpid(), SIGTERM); }).detach();
        if (mainThread == MainThread::StuckInLongWork || mainThread == MainThread::WakeBlocked)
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
                                           QuitCase { "StuckInLongWork", MainThread::StuckInLongWork, false },
                                           QuitCase { "WakeBlocked", MainThread::WakeBlocked, false },
                                           QuitCase { "TakesOnlyTheFirst", MainThread::TakesOnlyTheFirst, false }),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return solvane_test::rowName(info.param.name); });

} // namespace
