#include "QuitSignals.h"

#include "Log.h"
#include "RunLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace base {

namespace {

// Set by the main thread once it begins to handle a signal.
struct Taken {
    std::mutex mutex;
    std::condition_variable condition;
    bool taken = false;

    void set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken = true;
        condition.notify_all();
    }
    bool waitFor(double seconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return taken; });
    }
};

// Ends the process as the signal's default action does (its parent sees it ended by the
// signal).
[[noreturn]] void endBySignal(int number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

} // namespace

void QuitSignals::install(std::function<void(int)> handler, double graceSeconds)
{
    static std::atomic<bool> installed { false };
    if (installed.exchange(true))
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, handler = std::move(handler), graceSeconds] {
        for (;;) {
            int number = 0;
            if (sigwait(&set, &number) != 0)
                continue;
            auto taken = std::make_shared<Taken>();
            RunLoop::main().postUrgent([taken, handler, number] {
                taken->set();
                if (handler)
                    handler(number);
            });
            if (!taken->waitFor(graceSeconds)) {
                VXLogError("the main thread did not take signal ", number, " within ", graceSeconds,
                           " s; the application ends now");
                endBySignal(number);
            }
        }
    }).detach();
}

} // namespace base
