#include "X11ConnectionLoss.h"

#include "Log.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace display {

namespace {

// How long the application may go without working at all once the X server is gone, and
// how long it has to end in any case.
constexpr auto kStillLimit = std::chrono::seconds(10);
constexpr auto kEndLimit = std::chrono::seconds(60);
// The process's CPU time that counts as work done over kStillLimit: a thread blocked on a
// lost connection uses none, while a process finishing its work on a starved machine still
// gets a share.
constexpr auto kLeastWork = std::chrono::milliseconds(50);

std::atomic<bool> anyConnectionLost { false };
// Whether connections get a quiet exit handler as they open (see XOpenDisplay below).
std::atomic<bool> quietFromOpening { false };

std::chrono::nanoseconds processCpuTime()
{
    timespec used {};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The thread that runs the application's windows, and whether it has told where it is.
pthread_t mainThread;
std::atomic<bool> mainThreadKnown { false };
std::atomic<bool> mainThreadTold { false };

// What the main thread was doing when the application had to be ended: its calls, to
// standard error (the addresses within each library and the program, for a developer).
void tellWhereTheMainThreadIs()
{
    if (!mainThreadKnown)
        return;
    struct sigaction tell {};
    tell.sa_handler = [](int) {
        void* calls[48];
        const int count = ::backtrace(calls, 48);
        const char heading[] = "[error] the main thread was in:\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
        ::backtrace_symbols_fd(calls, count, STDERR_FILENO);
        mainThreadTold = true;
    };
    ::sigemptyset(&tell.sa_mask);
    if (::sigaction(SIGURG, &tell, nullptr) != 0 || ::pthread_kill(mainThread, SIGURG) != 0)
        return;
    for (int i = 0; i < 100 && !mainThreadTold; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The main thread may be inside a call that waits for the server's answer (SDL waits for a
// window to show or go): it would never return, and the process would stay for ever. A
// thread of its own ends the process, without its exit handlers, once the process has done
// no work for kStillLimit, or kEndLimit after the loss. Only the process's stillness tells
// a stuck end from a slow one: on a starved machine, finishing the work under way (a
// render, drawing, the queues' last work) can take longer than a stuck call is worth
// waiting for. Nothing is written at the end that is not already on disk: saves write
// whole files and rename them.
void endWithinLimit()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            const auto lost = std::chrono::steady_clock::now();
            for (auto used = processCpuTime();;) {
                std::this_thread::sleep_for(kStillLimit);
                const auto nowUsed = processCpuTime();
                const bool still = nowUsed - used < kLeastWork;
                used = nowUsed;
                if (still || std::chrono::steady_clock::now() - lost >= kEndLimit)
                    break;
            }
            const char line[] = "[error] the X server is gone and the application did not end by itself; it ends now\n";
            [[maybe_unused]] auto written = ::write(STDERR_FILENO, line, sizeof line - 1);
            tellWhereTheMainThreadIs();
            _exit(1);
        }).detach();
    });
}

void noteLoss(Display* lostDisplay)
{
    anyConnectionLost = true;
    VXLogError("the connection to the X server ", lostDisplay ? DisplayString(lostDisplay) : "", " was lost");
    endWithinLimit();
}

// The exit handler of a connection no one watches: the loss is noted, and the thread that
// found it goes on (its calls on the connection fail from now on).
void quietExit(Display*, void*)
{
    anyConnectionLost = true;
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Called from the main thread, before the display opens. The call list is read once
        // here, so that reading it later loads nothing.
        mainThread = ::pthread_self();
        mainThreadKnown = true;
        void* calls[1];
        ::backtrace(calls, 1);
        // A request written to a server that is already gone raises SIGPIPE, whose default
        // ends the process from whichever thread wrote it. Ignored, the write fails, and the
        // loss is noted below like any other. Programs started from here get the default
        // back (Task).
        ::signal(SIGPIPE, SIG_IGN);
        // Called first, for any connection, on the thread that found the loss: it only notes
        // the loss. The connection's exit handler follows; Xlib reads which one before this
        // is called, so every connection has its own quiet one from the moment it opens.
        XSetIOErrorHandler([](Display* lostDisplay) {
            noteLoss(lostDisplay);
            return 0;
        });
        quietFromOpening = true;
    });
}

} // namespace

void quietX11ConnectionLoss()
{
    installHandler();
}

void watchX11ConnectionLoss(Display* display, std::atomic<bool>* lost)
{
    installHandler();
    if (!display || !lost)
        return;
    XSetIOErrorExitHandler(display, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); },
                           lost);
}

bool x11ConnectionLost()
{
    return anyConnectionLost;
}

} // namespace display

// Every connection of the process opens here, SDL's among them (its window's, and the one
// any thread wakes the display through), and those of the libraries it uses: Xlib's own
// opening, then the quiet exit handler, before the connection is known to anyone who could
// find it lost. Xlib's default, exit(1) on the thread that found the loss, would end the
// process beside threads still at work, without the main thread's orderly end.
extern "C" __attribute__((visibility("default"))) Display* XOpenDisplay(const char* name)
{
    using Open = Display* (*)(const char*);
    static const Open xlibOpen = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "XOpenDisplay"));
    Display* display = xlibOpen ? xlibOpen(name) : nullptr;
    if (display && display::quietFromOpening)
        XSetIOErrorExitHandler(display, display::quietExit, nullptr);
    return display;
}
