// Real windows on a virtual X server of the test's own, driven from outside with xdotool.

#include "SDLBackend.h"
#include "VirtualDisplay.h"

#include "Modal/Alert.h"
#include "Application.h"
#include "Controls/Button.h"
#include "Clock.h"
#include "Cursor.h"
#include "Modal/DraggingDestination.h"
#include "Modal/ModalSession.h"
#include "Modal/Pasteboard.h"
#include "RunLoop.h"
#include "Controls/TextField.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using displaytest::runProgram;
using displaytest::VirtualDisplay;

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
        dir = fs::temp_directory_path() / ("onscreen-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        ui::Application::shared()->reset();
        backend.reset();
        base::RunLoop::main().removeAllWork();
        if (!dir.empty())
            fs::remove_all(dir);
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
        auto window = std::make_shared<ui::Window>(ui::Rect(120, 300, size.width, size.height));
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

    std::unique_ptr<display::SDLBackend> backend;
    fs::path dir;
};

struct Form {
    ui::WindowPtr window;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TextField> field;
    int pressed = 0;
};

std::unique_ptr<Form> makeForm(OnScreenTest& test, const std::function<ui::WindowPtr(ui::Size)>& show)
{
    (void)test;
    auto form = std::make_unique<Form>();
    form->window = show({ 320, 100 });
    form->button = std::make_shared<ui::Button>(ui::Rect(10, 34, 100, 32), "Press");
    Form* f = form.get();
    form->button->onAction = [f](ui::Control&) { ++f->pressed; };
    form->field = std::make_shared<ui::TextField>(ui::Rect(130, 38, 170, 24));
    form->window->contentView()->addSubview(form->button);
    form->window->contentView()->addSubview(form->field);
    return form;
}

TEST_F(OnScreenTest, RealClickPressesTheButtonOnceAndTypedKeysFillTheField)
{
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 60, 50 }));
    EXPECT_TRUE(runUntil([&] { return form->pressed > 0; })) << "the click never arrived";
    runFor(0.3); // anything doubled would have come by now
    EXPECT_EQ(form->pressed, 1);

    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 200, 50 }));
    ASSERT_TRUE(runUntil([&] { return form->field->isEditing(); })) << "the field never took focus";

    const std::string typed = "Caf\xC3\xA9 No\xC3\xABl 7"; // a capital and two letters beyond ASCII
    ASSERT_TRUE(displaytest::addKeysToKeyboard({ "eacute", "ediaeresis" }));
    runFor(0.2); // the new layout reaches the application
    ASSERT_EQ(runProgram({ "xdotool", "type", "--delay", "40", typed }), 0);
    EXPECT_TRUE(runUntil([&] { return form->field->stringValue() == typed; }));
    EXPECT_EQ(form->field->stringValue(), typed);
    EXPECT_EQ(form->pressed, 1);
}

// A view that takes dropped files and writes down what it got.
class DropView : public ui::View, public ui::DraggingDestination {
public:
    using View::View;
    uint64_t draggingEntered(const ui::DraggingInfo&) override { return ui::DragOperation::Copy; }
    bool performDragOperation(const ui::DraggingInfo& info) override
    {
        files = info.draggedFilePaths();
        where = convertPointFromView(info.draggingLocation(), nullptr);
        return true;
    }
    std::vector<std::string> files;
    ui::Point where;
};

TEST_F(OnScreenTest, FilesDroppedOnTheWindowReachTheViewUnderThePointer)
{
    auto window = showWindow({ 200, 120 });
    auto target = std::make_shared<DropView>(ui::Rect(100, 0, 100, 120));
    window->contentView()->addSubview(target);
    ui::DragAndDrop::registerForDraggedTypes(target, { ui::PasteboardTypeFileURL });
    std::string file = (dir / "dropped photo.jpg").string();

    // A real drag between programs needs a drag source speaking the X drag protocol;
    // instead the pointer really moves there and the drop enters SDL's queue exactly as
    // SDL reports one: begin, one event per file, complete.
    ASSERT_EQ(xdotool({ "mousemove", "--sync", "--window", "%W", "%X", "%Y" }, *window, { 150, 60 }), 0);
    uint32_t id = backend->nativeWindowID(*window);
    SDL_Event event {};
    event.drop.type = SDL_DROPBEGIN;
    event.drop.windowID = id;
    SDL_PushEvent(&event);
    event.drop.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(file.c_str());
    SDL_PushEvent(&event);
    event.drop.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    SDL_PushEvent(&event);

    ASSERT_TRUE(runUntil([&] { return !target->files.empty(); })) << "the drop never arrived";
    EXPECT_EQ(target->files, std::vector<std::string> { file });
    EXPECT_NEAR(target->where.x, 50, 1.5);
    EXPECT_NEAR(target->where.y, 60, 1.5);
}

TEST_F(OnScreenTest, ScreenShowsExactlyTheWindowsSnapshot)
{
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    form->field->setStringValue("Grain 12");
    backend->synchronize();
    ASSERT_TRUE(runUntil([&] { return !form->window->viewsNeedDisplay(); }));
    backend->synchronize();

    std::string dumpPath = (dir / "window.xwd").string();
    ASSERT_EQ(runProgram({ "xwd", "-silent", "-id", std::to_string(backend->x11WindowID(*form->window)), "-out", dumpPath }), 0);
    auto screen = displaytest::readWindowDump(dumpPath);
    ASSERT_TRUE(screen) << "unreadable window dump";
    gfx::Image snapshot = form->window->snapshot().converted(gfx::PixelFormat::RGBA8);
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

double processSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

TEST_F(OnScreenTest, IdleWindowDrawsNothingAndSleeps)
{
    auto window = showWindow({ 240, 160 });
    window->contentView()->addSubview(std::make_shared<ui::Button>(ui::Rect(20, 20, 100, 32), "Idle"));
    runFor(0.5);
    uint64_t frames = backend->framesPresented();
    double cpuBefore = processSeconds();
    auto wallBefore = std::chrono::steady_clock::now();
    base::RunLoop::main().runFor(2.0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    double cpu = processSeconds() - cpuBefore;
    std::printf("idle window: %.2f%% of one core over %.2f s\n", 100.0 * cpu / wall, wall);
    RecordProperty("idle_cpu_percent", std::to_string(100.0 * cpu / wall));
    EXPECT_EQ(backend->framesPresented(), frames) << "an idle window was drawn again";
}

TEST_F(OnScreenTest, ModalSessionRunsNestedOnScreenAndScriptedAnswersStillWin)
{
    EXPECT_TRUE(ui::ModalSession::hasRunner());
    auto panel = std::make_shared<ui::Window>(ui::Rect(0, 0, 160, 90));
    bool wasOnScreen = false;
    int timerRan = 0;
    base::RunLoop::main().scheduleAfter(0.05, [&] { ++timerRan; });
    // Answers once the session shows its window on screen.
    std::function<void()> answerWhenShown = [&] {
        if (backend->nativeWindowID(*panel) != 0 && timerRan > 0) {
            wasOnScreen = true;
            ui::ModalSession::stopModalWithCode(42);
        } else {
            base::RunLoop::main().scheduleAfter(0.02, answerWhenShown);
        }
    };
    base::RunLoop::main().post(answerWhenShown);
    int code = ui::ModalSession::runModalForWindow(panel);
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(wasOnScreen);
    EXPECT_EQ(timerRan, 1); // the run loop kept going inside the session
    backend->synchronize();
    EXPECT_EQ(backend->nativeWindowID(*panel), 0u) << "the panel stays on screen after its session";

    ui::Alert::setTestResponder([](const ui::Alert&) { return 1; });
    auto alert = std::make_shared<ui::Alert>();
    alert->addButtonWithTitle("Keep");
    alert->addButtonWithTitle("Discard");
    EXPECT_EQ(alert->runModal(), ui::AlertSecondButtonReturn);
    ui::Alert::setTestResponder(nullptr);
}

} // namespace
