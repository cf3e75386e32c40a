#pragma once

// A real window on the test process's own virtual X server, through the display backend: the
// fixture the on-screen tests share.

#include "SDLBackend.h"
#include "VirtualDisplay.h"

#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "RunLoop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace displaytest {

// Generous: a loaded two-core machine may take seconds to get an event through.
constexpr double kPatience = 30.0;

class OnScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VirtualDisplay& x = VirtualDisplay::shared();
        if (!x.isRunning())
            GTEST_SKIP() << "no virtual X server: " << x.failure();
        base::Clock::setShared(nullptr);
        base::RunLoop::main().removeAllWork();
        ui::Application::shared()->reset();
        ui::Cursor::reset();
        std::string reason;
        backend = display::SDLBackend::open({}, &reason);
        ASSERT_TRUE(backend) << reason;
        dir = std::filesystem::temp_directory_path() / ("onscreen-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }

    void TearDown() override
    {
        ui::Application::shared()->reset();
        backend.reset();
        base::RunLoop::main().removeAllWork();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // Runs the loop (input, timers, drawing) until done() holds or patience runs out.
    bool runUntil(const std::function<bool()>& done, double seconds = kPatience)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            base::RunLoop::main().runFor(0.05);
        }
        return true;
    }

    void runFor(double seconds) { runUntil([] { return false; }, seconds); }

    // A titled window at a known place, on screen and drawn.
    ui::WindowPtr showWindow(ui::Size size)
    {
        auto window = std::make_shared<ui::Window>(ui::Rect(60, 60, size.width, size.height));
        window->setTitle("Test");
        window->makeKeyAndOrderFront();
        bool shown = runUntil([&] { return backend->x11WindowID(*window) != 0 && backend->framesPresented() > 0; });
        EXPECT_TRUE(shown) << "the window never reached the screen";
        return window;
    }

    // xdotool with the window's X id in place of "%W" and a window point (y-up) as
    // its y-down pixel in place of "%X" "%Y".
    int xdotool(std::vector<std::string> args, const ui::Window& window, ui::Point point = {})
    {
        double s = backend->unitsPerPoint();
        for (auto& a : args) {
            if (a == "%W")
                a = std::to_string(backend->x11WindowID(window));
            else if (a == "%X")
                a = std::to_string(int(point.x * s));
            else if (a == "%Y")
                a = std::to_string(int((window.frame().height() - point.y) * s));
        }
        args.insert(args.begin(), "xdotool");
        return runProgram(args);
    }

    void click(const ui::Window& window, ui::Point point)
    {
        ASSERT_EQ(xdotool({ "mousemove", "--sync", "--window", "%W", "%X", "%Y", "click", "1" }, window, point), 0);
    }

    // Compares what the X server shows of the window with the window's own snapshot.
    void expectScreenShowsSnapshot(ui::Window& window)
    {
        std::string dumpPath = (dir / "window.xwd").string();
        ASSERT_EQ(runProgram({ "xwd", "-silent", "-id", std::to_string(backend->x11WindowID(window)), "-out", dumpPath }), 0);
        auto screen = displaytest::readWindowDump(dumpPath);
        ASSERT_TRUE(screen) << "unreadable window dump";
        gfx::Image snapshot = window.snapshot().converted(gfx::PixelFormat::RGBA8);
        ASSERT_EQ(screen->pixelWidth(), snapshot.pixelWidth());
        ASSERT_EQ(screen->pixelHeight(), snapshot.pixelHeight());
        int differing = 0, worst = 0;
        for (int y = 0; y < snapshot.pixelHeight(); ++y) {
            const uint8_t* a = screen->row(y);
            const uint8_t* b = snapshot.row(y);
            for (int x = 0; x < snapshot.pixelWidth(); ++x) {
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(int(a[4 * x + c]) - int(b[4 * x + c])));
                worst = std::max(worst, d);
                if (d > 2)
                    ++differing;
            }
        }
        if (differing) {
            screen->writePNG((dir / "screen.png").string());
            snapshot.writePNG((dir / "snapshot.png").string());
        }
        EXPECT_EQ(differing, 0) << "largest difference " << worst;
    }

    std::unique_ptr<display::SDLBackend> backend;
    std::filesystem::path dir;
};

} // namespace displaytest
