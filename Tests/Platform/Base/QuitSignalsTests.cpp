#include "QuitSignals.h"
#include "RowName.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <csignal>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using base::QuitSignals;
using base::RunLoop;

// What the main thread is doing when SIGTERM comes.
// WakeBlocked: stuck in long work while holding what the run loop's wake-up waits for.
// TakesOnlyTheFirst: takes the signal and goes on (a quit waiting for the user's answer),
// and a second SIGTERM follows.
// CancelsThenAsksAgain: takes the signal, the user cancels the quit, and a second SIGTERM
// follows: it is a new request, handled as the first was.
// Flood: many signals at once, before the main thread has taken the first: one request.
// SavingPastTheGrace: inside a save (on the main thread) for several grace periods.
// SaveUnderWay: idle, but a save is under way (waiting on other work); it ends later.
// SaveNeverEnds: inside a save that never ends.
enum class MainThread {
    Idle,
    RefillingItsQueue,
    StuckInLongWork,
    WakeBlocked,
    TakesOnlyTheFirst,
    CancelsThenAsksAgain,
    Flood,
    SavingPastTheGrace,
    SaveUnderWay,
    SaveNeverEnds,
};

struct QuitCase {
    const char* name;
    MainThread mainThread;
    // Whether the handler runs (the process then ends with its status), or the process ends
    // by the signal itself.
    bool handlerRuns;
};

constexpr int kHandledStatus = 7;
constexpr int kWrongStatus = 3;
// Short, so that a test waits little for what a slow main thread would cause.
constexpr double kGrace = 0.1;
constexpr double kSaveLimit = 1.5;

// Posts itself again each time it runs: the queue is never empty.
struct Refill {
    void operator()() const { RunLoop::main().post(Refill {}); }
};

void sendSignal(int times = 1)
{
    std::thread([times] {
        for (int i = 0; i < times; ++i)
            kill(getpid(), SIGTERM);
    }).detach();
}

void busyFor(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// In a process of its own: the signals installed, the main run loop running, and SIGTERM
// sent from another thread once the loop has begun.
[[noreturn]] void runUntilTheSignal(MainThread mainThread)
{
    static std::mutex wakeLock;
    static std::atomic<int> handled { 0 };
    static std::optional<QuitSignals::SaveInProgress>* save = new std::optional<QuitSignals::SaveInProgress>();
    switch (mainThread) {
    case MainThread::TakesOnlyTheFirst:
        QuitSignals::install([](int) { sendSignal(); }, kGrace, kSaveLimit, 0);
        break;
    case MainThread::CancelsThenAsksAgain:
        QuitSignals::install([](int) {
            if (++handled == 2)
                _exit(kHandledStatus);
            QuitSignals::quitCancelled();
            sendSignal();
        }, kGrace, kSaveLimit, 0);
        break;
    case MainThread::Flood:
        // Every signal of the flood is one request: the handler runs once, and the process
        // ends by a signal that comes after the burst.
        QuitSignals::install([](int) {
            if (++handled > 1)
                _exit(kWrongStatus);
            RunLoop::main().scheduleAfter(1.0, [] { kill(getpid(), SIGTERM); });
        }, kGrace, kSaveLimit, 0.5);
        break;
    case MainThread::SaveUnderWay:
        QuitSignals::install([](int) { _exit(save->has_value() ? kWrongStatus : kHandledStatus); }, kGrace, kSaveLimit);
        break;
    default:
        QuitSignals::install([](int number) { _exit(number == SIGTERM ? kHandledStatus : 1); }, kGrace, kSaveLimit);
        break;
    }
    if (mainThread == MainThread::WakeBlocked)
        RunLoop::main().setExternalWaiter([](double) {}, [] { std::lock_guard<std::mutex> hold(wakeLock); });
    RunLoop::main().post([mainThread] {
        if (mainThread == MainThread::WakeBlocked)
            wakeLock.lock();
        if (mainThread == MainThread::SavingPastTheGrace || mainThread == MainThread::SaveUnderWay
            || mainThread == MainThread::SaveNeverEnds)
            save->emplace();
        sendSignal(mainThread == MainThread::Flood ? 20 : 1);
        switch (mainThread) {
        case MainThread::StuckInLongWork:
        case MainThread::WakeBlocked:
        case MainThread::SaveNeverEnds:
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        case MainThread::SavingPastTheGrace:
            busyFor(6 * kGrace);
            save->reset();
            break;
        case MainThread::SaveUnderWay:
            RunLoop::main().scheduleAfter(6 * kGrace, [] { save->reset(); });
            break;
        default:
            break;
        }
    });
    if (mainThread == MainThread::RefillingItsQueue)
        RunLoop::main().post(Refill {});
    RunLoop::main().run();
    _exit(2); // the loop was never to end
}

class QuitSignalsDeathTest : public ::testing::TestWithParam<QuitCase> {};

// SIGTERM reaches the handler on the main thread, ahead of work that keeps the queue full;
// a main thread that cannot take it (stuck in long work) no longer keeps the process alive;
// a save under way is never cut, though the end waits for it only so long.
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
                                           QuitCase { "TakesOnlyTheFirst", MainThread::TakesOnlyTheFirst, false },
                                           QuitCase { "CancelsThenAsksAgain", MainThread::CancelsThenAsksAgain, true },
                                           QuitCase { "Flood", MainThread::Flood, false },
                                           QuitCase { "SavingPastTheGrace", MainThread::SavingPastTheGrace, true },
                                           QuitCase { "SaveUnderWay", MainThread::SaveUnderWay, true },
                                           QuitCase { "SaveNeverEnds", MainThread::SaveNeverEnds, false }),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return solvane_test::rowName(info.param.name); });

} // namespace
