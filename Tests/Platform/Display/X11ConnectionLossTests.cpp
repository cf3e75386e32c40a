// The X server going away under a process whose threads use connections of their own: the
// process ends by the main thread's orderly path, never by Xlib's exit(1) on the thread
// that happened to find the loss.

#include "SDLBackend.h"
#include "X11ConnectionLoss.h"

#include "Application.h"
#include "Clock.h"
#include "RunLoop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <dlfcn.h>

// Last: the X headers define names (None, Status, ...) that clash with ours.
#include "XServerTestSupport.h"

namespace {

// In a process of its own: a window on a private X server, the main thread waiting for its
// events, and a worker thread making round trips on a connection of its own, which no one
// watches (as SDL's wake-up connection is used by the threads that end a render). The
// worker itself ends the server meanwhile and goes on writing, as a worker does that does
// not know yet. Ends the process the way the application does once its run loop is over.
void loseTheServerWhileAWorkerWrites()
{
    PrivateXServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "no X server could be started\n");
        std::exit(2);
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    base::Clock::setShared(nullptr);
    auto& loop = base::RunLoop::main();
    loop.removeAllWork();
    ui::Application::shared()->reset();
    std::string reason;
    auto backend = display::SDLBackend::open({}, &reason);
    if (!backend) {
        std::fprintf(stderr, "the display did not open: %s\n", reason.c_str());
        std::exit(2);
    }
    auto window = std::make_shared<ui::Window>(ui::Rect(60, 60, 200, 120));
    window->setTitle("Test");
    window->makeKeyAndOrderFront();
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(backend->x11WindowID(*window) != 0 && backend->framesPresented() > 0)) {
        if (std::chrono::steady_clock::now() > patience) {
            std::fprintf(stderr, "the window never reached the screen\n");
            std::exit(2);
        }
        loop.runFor(0.05);
    }

    Display* own = XOpenDisplay(server.display().c_str());
    if (!own) {
        std::fprintf(stderr, "the worker's connection did not open\n");
        std::exit(2);
    }
    std::atomic<bool> stop { false };
    std::thread worker([&] {
        for (int trip = 0; !stop; ++trip) {
            XNoOp(own);
            XSync(own, False);
            if (trip == 20)
                server.stop();
        }
    });
    // Only if the loss never reached the main thread would this end the run.
    bool fallback = false;
    auto guard = loop.scheduleAfter(60, [&] {
        fallback = true;
        loop.stop();
    });
    loop.run();
    loop.cancel(guard);
    stop = true;
    worker.join();
    window.reset();
    backend.reset();
    std::fprintf(stderr, fallback ? "the loss never ended the run loop\n" : "the main thread ends the process\n");
    std::exit(ui::Application::shared()->exitStatus());
}

TEST(X11ConnectionLoss, AWorkerWritingOnAConnectionOfItsOwnLeavesTheEndToTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loseTheServerWhileAWorkerWrites(), ::testing::ExitedWithCode(1),
                "the display is gone; the application ends.*the main thread ends the process");
}

// In a process of its own: what SDL asks of its connection when its window takes the
// keyboard focus, and reads without checking. Asked of a live connection, the answer is
// Xlib's own; asked after the server has gone (it sends that focus as it ends, and goes
// between SDL's requests), it is a keyboard with nothing held. The functions are found as
// SDL finds them, in the process's global scope.
void askForTheKeyboardOfALostConnection()
{
    PrivateXServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "no X server could be started\n");
        std::exit(2);
    }
    display::quietX11ConnectionLoss();
    Display* connection = XOpenDisplay(server.display().c_str());
    if (!connection) {
        std::fprintf(stderr, "the connection did not open\n");
        std::exit(2);
    }
    using GetModifiers = XModifierKeymap* (*)(Display*);
    using QueryKeys = int (*)(Display*, char*);
    const auto getModifiers = reinterpret_cast<GetModifiers>(::dlsym(RTLD_DEFAULT, "XGetModifierMapping"));
    const auto queryKeys = reinterpret_cast<QueryKeys>(::dlsym(RTLD_DEFAULT, "XQueryKeymap"));
    const auto xlibGetModifiers = reinterpret_cast<GetModifiers>(::dlsym(RTLD_NEXT, "XGetModifierMapping"));
    if (!getModifiers || !queryKeys || !xlibGetModifiers) {
        std::fprintf(stderr, "the keyboard's questions cannot be found\n");
        std::exit(2);
    }

    XModifierKeymap* ours = getModifiers(connection);
    XModifierKeymap* xlibs = xlibGetModifiers(connection);
    const bool same = ours && xlibs && ours->max_keypermod > 0 && ours->max_keypermod == xlibs->max_keypermod
        && std::memcmp(ours->modifiermap, xlibs->modifiermap, size_t(8 * ours->max_keypermod)) == 0;
    if (!same) {
        std::fprintf(stderr, "the modifier map of a live connection is not Xlib's\n");
        std::exit(1);
    }
    XFreeModifiermap(ours);
    XFreeModifiermap(xlibs);

    server.stop();
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!display::x11ConnectionLost() && std::chrono::steady_clock::now() < patience)
        XSync(connection, False);
    if (!display::x11ConnectionLost()) {
        std::fprintf(stderr, "the loss went unnoticed\n");
        std::exit(2);
    }
    XModifierKeymap* modifiers = getModifiers(connection);
    if (!modifiers) {
        std::fprintf(stderr, "no modifier map\n");
        std::exit(1);
    }
    for (int i = 0; i < 8 * modifiers->max_keypermod; ++i)
        if (modifiers->modifiermap[i] != 0) {
            std::fprintf(stderr, "a modifier key from a lost connection\n");
            std::exit(1);
        }
    XFreeModifiermap(modifiers);
    char keys[32];
    std::memset(keys, 0x5a, sizeof keys);
    queryKeys(connection, keys);
    for (char held : keys)
        if (held != 0) {
            std::fprintf(stderr, "keys held on a lost connection\n");
            std::exit(1);
        }
    std::fprintf(stderr, "no modifier key and no key held\n");
    std::exit(0);
}

TEST(X11ConnectionLoss, ALostConnectionAnswersAsAKeyboardWithNothingHeld)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(askForTheKeyboardOfALostConnection(), ::testing::ExitedWithCode(0), "no modifier key and no key held");
}

} // namespace
