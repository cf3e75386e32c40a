#include "X11ConnectionLoss.h"

#include "Log.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace display {

namespace {

// How long the application has to end by itself once the X server is gone.
constexpr auto kEndLimit = std::chrono::seconds(10);

std::atomic<bool> anyConnectionLost { false };

// The connections watched with a flag of their own. Never destroyed: a connection may be
// lost while the process ends.
std::mutex& watchedLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::set<Display*>& watched()
{
    static auto* displays = new std::set<Display*>();
    return *displays;
}

// The main thread may be inside a call that waits for the server's answer (SDL waits for a
// window to show or go): it would never return, and the process would stay for ever. A
// thread of its own ends the process, without its exit handlers, once the limit has
// passed. Nothing is written at the end that is not already on disk: saves write whole
// files and rename them.
void endWithinLimit()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            std::this_thread::sleep_for(kEndLimit);
            const char line[] = "[error] the X server is gone and the application did not end by itself; it ends now\n";
            [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
            _exit(1);
        }).detach();
    });
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // A request written to a server that is already gone raises SIGPIPE, whose default
        // ends the process from whichever thread wrote it. Ignored, the write fails, and the
        // loss is noted below like any other. Programs started from here get the default
        // back (Task).
        ::signal(SIGPIPE, SIG_IGN);
        // Called first, for any connection, on the thread that found the loss: it only notes
        // the loss. The connection's exit handler follows, and Xlib's own would end the
        // process from this thread: connections no one watches (those SDL opens for itself,
        // one of them used by any thread that wakes the display) get one that does nothing.
        XSetIOErrorHandler([](Display* lostDisplay) {
            anyConnectionLost = true;
            VXLogError("the connection to the X server ", lostDisplay ? DisplayString(lostDisplay) : "", " was lost");
            endWithinLimit();
            bool isWatched = false;
            {
                std::lock_guard<std::mutex> hold(watchedLock());
                isWatched = watched().count(lostDisplay) > 0;
            }
            if (lostDisplay && !isWatched)
                XSetIOErrorExitHandler(lostDisplay, [](Display*, void*) {}, nullptr);
            return 0;
        });
    });
}

} // namespace

void watchX11ConnectionLoss(Display* display, std::atomic<bool>* lost)
{
    installHandler();
    if (!display || !lost)
        return;
    {
        std::lock_guard<std::mutex> hold(watchedLock());
        watched().insert(display);
    }
    XSetIOErrorExitHandler(display, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); },
                           lost);
}

bool x11ConnectionLost()
{
    return anyConnectionLost;
}

} // namespace display
