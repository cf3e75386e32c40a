#include "Backend.h"

#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "Modal/ModalSession.h"
#include "RunLoop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Real time (the backend waits in earnest) and a fresh application for every test.
class HeadlessBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(nullptr);
        base::RunLoop::main().removeAllWork();
        ui::Application::shared()->reset();
        ui::Cursor::reset();
        dir = fs::temp_directory_path() / ("headless-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        ui::Application::shared()->reset();
        base::RunLoop::main().removeAllWork();
        fs::remove_all(dir);
    }

    ui::WindowPtr showWindow(const gfx::Color& color)
    {
        auto window = std::make_shared<ui::Window>(ui::Rect(40, 60, 64, 48));
        window->setBackgroundColor(color);
        window->makeKeyAndOrderFront();
        return window;
    }

    static std::unique_ptr<display::Backend> start(const std::vector<std::string>& argv)
    {
        return display::Backend::start(argv);
    }

    fs::path dir;
    static inline int counter = 0;
};

TEST_F(HeadlessBackendTest, SnapshotOptionWritesTheKeyWindowOnceIdleThenQuits)
{
    auto front = showWindow(gfx::Color(0.1, 0.2, 0.9, 1));
    auto key = showWindow(gfx::Color(0.9, 0.3, 0.1, 1));
    std::string path = (dir / "shot.png").string();
    auto backend = start({ "app", "--headless", "--snapshot", path });
    ASSERT_TRUE(backend->isHeadless());
    EXPECT_FALSE(ui::ModalSession::hasRunner()); // modal questions end without an answer

    bool launchedWorkRan = false;
    base::RunLoop::main().post([&] { launchedWorkRan = true; });
    EXPECT_EQ(backend->run(), 0);

    EXPECT_TRUE(launchedWorkRan); // idle means after the work already queued
    EXPECT_TRUE(ui::Application::shared()->isTerminated());
    gfx::Image written = gfx::Image::readPNG(path);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.hasSamePixels(key->snapshot()));
    EXPECT_FALSE(written.hasSamePixels(front->snapshot()));
}

TEST_F(HeadlessBackendTest, SnapshotWithoutAnyWindowFailsWithoutAFile)
{
    std::string path = (dir / "none.png").string();
    auto backend = start({ "app", "--headless", "--snapshot=" + path });
    EXPECT_EQ(backend->run(), 1);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(HeadlessBackendTest, WrongCommandLineRunsNothing)
{
    auto backend = start({ "app", "--snapshot" });
    EXPECT_TRUE(backend->isHeadless());
    EXPECT_EQ(backend->run(), 2);
    EXPECT_FALSE(ui::Application::shared()->isLaunched());
}

TEST_F(HeadlessBackendTest, TimersAndPostsFromOtherThreadsWakeTheLoop)
{
    auto backend = start({ "app", "--headless" });
    std::vector<std::string> order;
    std::thread worker;
    base::RunLoop::main().scheduleAfter(0.02, [&] {
        order.push_back("timer");
        worker = std::thread([&] {
            base::RunLoop::main().post([&] {
                order.push_back("posted");
                ui::Application::shared()->terminate();
            });
        });
    });
    EXPECT_EQ(backend->run(), 0);
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string> { "timer", "posted" }));
}

} // namespace
