#include "QuitSignals.h"
#include "RowName.h"
#include "RunLoop.h"
#include "StarvedCores.h"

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
// StuckInLongWork: busy in one closure that never ends.
// WakeBlocked: busy in one closure that never ends, holding what the run loop's wake-up
// waits for.
// BlockedForever: asleep in one closure, waiting for what never comes; nothing else works.
// SlowButAlive: in one closure that takes many grace periods but little processor time (a
// main thread that waits for a processor or for other threads' work): it is not ended.
// TakesOnlyTheFirst: takes the signal and goes on (a quit waiting for the user's answer),
// and a second SIGTERM follows.
// CancelsThenAsksAgain: takes the signal, the user cancels the quit, and a second SIGTERM
// follows: it is a new request, handled as the first was.
// Flood: many signals at once, before the main thread has taken the first: one request.
// SavingPastTheGrace: inside a save (on the main thread) for several grace periods.
// SaveUnderWay: idle, but a save is under way (waiting on other work); it ends later.
// SaveNeverEnds: inside a save that never ends, the process idle.
// SlowSave: a save under way well past its limit, the process working on it meanwhile.
// SecondSignalDuringASlowSave: takes the signal and starts such a save; a second SIGTERM
// follows, and ends the process once the save has ended.
// SlowSteadySave: a save written by another thread to a disk that takes long for each
// write (it sleeps), reporting its progress, well past its limit and the blocked limit, the
// process otherwise idle: it is waited for.
// SaveStallsAfterProgress: such a save that stops reporting progress and never ends.
// QuestionInASave: a save under way, which then waits for the user's answer to a question:
// the request waits for the save until the question comes up, then goes to the main thread.
enum class MainThread {
    Idle,
    RefillingItsQueue,
    StuckInLongWork,
    WakeBlocked,
    BlockedForever,
    SlowButAlive,
    TakesOnlyTheFirst,
    CancelsThenAsksAgain,
    Flood,
    SavingPastTheGrace,
    SaveUnderWay,
    SaveNeverEnds,
    SlowSave,
    SecondSignalDuringASlowSave,
    SlowSteadySave,
    SaveStallsAfterProgress,
    QuestionInASave,
};

struct QuitCase {
    const char* name;
    MainThread mainThread;
    // Whether the handler runs (the process then ends with its status), or the process ends
    // by the signal itself, and why (what it says on standard error).
    bool handlerRuns;
    const char* why = "";
};

constexpr int kHandledStatus = 7;
constexpr int kWrongStatus = 3;
// Short, so that a test waits little for what a slow main thread would cause.
constexpr double kGrace = 0.1; // processor time
constexpr double kSaveLimit = 1.5;
constexpr double kBlockedLimit = 3;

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

std::optional<QuitSignals::SaveInProgress>& save()
{
    static auto* save = new std::optional<QuitSignals::SaveInProgress>();
    return *save;
}

// Another thread works for the time given, then the save ends on the main thread.
void workThenEndSave(double seconds)
{
    std::thread([seconds] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        volatile unsigned long work = 0;
        while (std::chrono::steady_clock::now() < end)
            work = work + 1;
        RunLoop::main().post([] { save().reset(); });
    }).detach();
}

// Another thread writes a save slowly for the time given: it sleeps between writes and
// reports each as progress. Then the save ends on the main thread, or (stalls) never does.
void writeSlowly(double seconds, bool stalls)
{
    std::thread([seconds, stalls] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            QuitSignals::saveProgressed();
        }
        if (!stalls)
            RunLoop::main().post([] { save().reset(); });
    }).detach();
}

// Waits in short sleeps until the time has gone by: slow, but hardly any processor time.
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
    static std::optional<QuitSignals::SaveAwaitsUser>* question = new std::optional<QuitSignals::SaveAwaitsUser>();
    static const char saveOwner = 0;
    switch (mainThread) {
    case MainThread::TakesOnlyTheFirst:
        QuitSignals::install([](int) { sendSignal(); }, kGrace, kSaveLimit, 0, kBlockedLimit);
        break;
    case MainThread::CancelsThenAsksAgain:
        QuitSignals::install([](int) {
            if (++handled == 2)
                _exit(kHandledStatus);
            QuitSignals::quitCancelled();
            sendSignal();
        }, kGrace, kSaveLimit, 0, kBlockedLimit);
        break;
    case MainThread::Flood:
        // Every signal of the flood is one request: the handler runs once, and the process
        // ends by a signal that comes after the burst.
        QuitSignals::install([](int) {
            if (++handled > 1)
                _exit(kWrongStatus);
            RunLoop::main().scheduleAfter(1.0, [] { kill(getpid(), SIGTERM); });
        }, kGrace, kSaveLimit, 0.5, kBlockedLimit);
        break;
    case MainThread::SecondSignalDuringASlowSave:
        QuitSignals::install([](int) {
            save().emplace();
            workThenEndSave(2 * kSaveLimit);
            sendSignal();
        }, kGrace, kSaveLimit, 0, kBlockedLimit);
        break;
    case MainThread::SaveUnderWay:
    case MainThread::SlowSave:
    case MainThread::SlowSteadySave:
        QuitSignals::install([](int) { _exit(save().has_value() ? kWrongStatus : kHandledStatus); }, kGrace, kSaveLimit,
                             QuitSignals::kBurst, kBlockedLimit);
        break;
    case MainThread::QuestionInASave:
        // Taken while the question is up, the save still there.
        QuitSignals::install([](int) { _exit(question->has_value() && save().has_value() ? kHandledStatus : kWrongStatus); },
                             kGrace, kSaveLimit, QuitSignals::kBurst, kBlockedLimit);
        break;
    default:
        QuitSignals::install([](int number) { _exit(number == SIGTERM ? kHandledStatus : 1); }, kGrace, kSaveLimit,
                             QuitSignals::kBurst, kBlockedLimit);
        break;
    }
    if (mainThread == MainThread::WakeBlocked)
        RunLoop::main().setExternalWaiter([](double) {}, [] { std::lock_guard<std::mutex> hold(wakeLock); });
    RunLoop::main().post([mainThread] {
        if (mainThread == MainThread::WakeBlocked)
            wakeLock.lock();
        if (mainThread == MainThread::SavingPastTheGrace || mainThread == MainThread::SaveUnderWay
            || mainThread == MainThread::SaveNeverEnds || mainThread == MainThread::SlowSave
            || mainThread == MainThread::SlowSteadySave || mainThread == MainThread::SaveStallsAfterProgress)
            save().emplace();
        if (mainThread == MainThread::QuestionInASave)
            save().emplace(&saveOwner);
        sendSignal(mainThread == MainThread::Flood ? 20 : 1);
        switch (mainThread) {
        case MainThread::StuckInLongWork:
        case MainThread::WakeBlocked: {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        case MainThread::BlockedForever:
        case MainThread::SaveNeverEnds:
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        case MainThread::SlowButAlive:
            busyFor(10 * kGrace);
            break;
        case MainThread::QuestionInASave:
            // Well past the grace period, the save asks the user something.
            RunLoop::main().scheduleAfter(3 * kGrace, [] { question->emplace(&saveOwner); });
            break;
        case MainThread::SavingPastTheGrace:
            busyFor(6 * kGrace);
            save().reset();
            break;
        case MainThread::SaveUnderWay:
            RunLoop::main().scheduleAfter(6 * kGrace, [] { save().reset(); });
            break;
        case MainThread::SlowSave:
            workThenEndSave(2 * kSaveLimit);
            break;
        case MainThread::SlowSteadySave:
            writeSlowly(kSaveLimit + 1.5 * kBlockedLimit, false);
            break;
        case MainThread::SaveStallsAfterProgress:
            writeSlowly(kSaveLimit / 2, true);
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
// a main thread that cannot take it (busy in work that never ends, or blocked) no longer
// keeps the process alive, but a slow one is waited for; a save under way is never cut
// while it works, a stuck one is waited for only so long, and one that waits for the user
// does not hold the request.
TEST_P(QuitSignalsDeathTest, TheSignalEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QuitCase& c = GetParam();
    if (c.handlerRuns)
        EXPECT_EXIT(runUntilTheSignal(c.mainThread), ::testing::ExitedWithCode(kHandledStatus), "");
    else
        EXPECT_EXIT(runUntilTheSignal(c.mainThread), ::testing::KilledBySignal(SIGTERM), c.why);
}

constexpr const char* kBusy = "busy in one piece of work";
constexpr const char* kSecond = "a second request to quit";

INSTANTIATE_TEST_SUITE_P(
    MainThreads, QuitSignalsDeathTest,
    ::testing::Values(QuitCase { "Idle", MainThread::Idle, true },
                      QuitCase { "RefillingItsQueue", MainThread::RefillingItsQueue, true },
                      QuitCase { "StuckInLongWork", MainThread::StuckInLongWork, false, kBusy },
                      QuitCase { "WakeBlocked", MainThread::WakeBlocked, false, kBusy },
                      QuitCase { "BlockedForever", MainThread::BlockedForever, false, "the main thread is blocked" },
                      QuitCase { "SlowButAlive", MainThread::SlowButAlive, true },
                      QuitCase { "TakesOnlyTheFirst", MainThread::TakesOnlyTheFirst, false, kSecond },
                      QuitCase { "CancelsThenAsksAgain", MainThread::CancelsThenAsksAgain, true },
                      QuitCase { "Flood", MainThread::Flood, false, kSecond },
                      QuitCase { "SavingPastTheGrace", MainThread::SavingPastTheGrace, true },
                      QuitCase { "SaveUnderWay", MainThread::SaveUnderWay, true },
                      QuitCase { "SaveNeverEnds", MainThread::SaveNeverEnds, false, "a save did not end in time" },
                      QuitCase { "SlowSave", MainThread::SlowSave, true },
                      QuitCase { "SecondSignalDuringASlowSave", MainThread::SecondSignalDuringASlowSave, false, kSecond },
                      QuitCase { "SlowSteadySave", MainThread::SlowSteadySave, true },
                      QuitCase { "SaveStallsAfterProgress", MainThread::SaveStallsAfterProgress, false,
                                 "a save did not end in time" },
                      QuitCase { "QuestionInASave", MainThread::QuestionInASave, true }),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return solvane_test::rowName(info.param.name); });

// The same on a starved machine (the process on one core beside three busy loops): a main
// thread that only waits for the processor takes the signal however long that takes, and
// one busy in work that never ends is still ended.
class QuitSignalsOnAStarvedMachineDeathTest : public QuitSignalsDeathTest {};

TEST_P(QuitSignalsOnAStarvedMachineDeathTest, TheSignalEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QuitCase& c = GetParam();
    // The process the death test runs (this test again, up to the statement) inherits the
    // starved core: it makes no loops of its own.
    std::optional<StarvedCores> load;
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
        load.emplace(1, 3);
        ASSERT_TRUE(load->isPinned());
    }
    if (c.handlerRuns)
        EXPECT_EXIT(runUntilTheSignal(c.mainThread), ::testing::ExitedWithCode(kHandledStatus), "");
    else
        EXPECT_EXIT(runUntilTheSignal(c.mainThread), ::testing::KilledBySignal(SIGTERM), c.why);
}

INSTANTIATE_TEST_SUITE_P(MainThreads, QuitSignalsOnAStarvedMachineDeathTest,
                         ::testing::Values(QuitCase { "Idle", MainThread::Idle, true },
                                           QuitCase { "RefillingItsQueue", MainThread::RefillingItsQueue, true },
                                           QuitCase { "SlowButAlive", MainThread::SlowButAlive, true },
                                           QuitCase { "StuckInLongWork", MainThread::StuckInLongWork, false, kBusy }),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return solvane_test::rowName(info.param.name); });

} // namespace
