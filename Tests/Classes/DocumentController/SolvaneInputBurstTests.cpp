// A burst of input through the running application: slider drags and Undo and Redo keys
// sent far faster than a hand sends them, on a virtual screen with and without a window
// manager.

#include "FileManager.h"
#include "Task.h"

#include "SolvaneScreenSession.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window manager of the test's own on its private screen: openbox with a private home,
// runtime folder and configuration. The configuration shows windows without decoration at
// the screen's top-left corner, where the steps below expect the document window's points.
class PrivateOpenbox {
public:
    PrivateOpenbox(const std::string& display, const std::string& folder)
        : m_task(std::vector<std::string> { "openbox", "--sm-disable", "--config-file", folder + "/rc.xml" })
    {
        base::FileManager::createDirectory(folder + "/runtime", true);
        ::chmod((folder + "/runtime").c_str(), 0700);
        const std::string rc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <theme><keepBorder>no</keepBorder></theme>
  <desktops><number>1</number></desktops>
  <applications>
    <application type="normal">
      <decor>no</decor>
      <position force="yes"><x>0</x><y>0</y></position>
    </application>
  </applications>
</openbox_config>
)";
        if (!base::FileManager::writeAtomically(folder + "/rc.xml", std::string_view(rc)))
            return;
        auto environment = base::Task::currentEnvironment();
        environment["DISPLAY"] = display;
        environment["HOME"] = folder;
        environment["XDG_CONFIG_HOME"] = folder + "/config";
        environment["XDG_CACHE_HOME"] = folder + "/cache";
        environment["XDG_RUNTIME_DIR"] = folder + "/runtime";
        m_task.setEnvironment(environment);
        m_task.setStandardOutput(base::Task::Stream::Null);
        m_task.setStandardError(base::Task::Stream::Null);
        m_launched = m_task.launch();
    }
    ~PrivateOpenbox()
    {
        if (m_task.isRunning())
            m_task.terminate();
    }
    // Waits until the window manager has taken the screen (it names its check window on the
    // root window).
    bool waitUntilManaging(Display* display, double seconds)
    {
        if (!m_launched)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && m_task.isRunning()) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                                  &type, &format, &count, &after, &data)
                    == Success
                && count == 1;
            if (data)
                XFree(data);
            if (named)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    base::Task m_task;
    bool m_launched = false;
};

enum class Desktop { NoWindowManager, Openbox };

class SolvaneInputBurst : public SolvaneOnScreen, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (IsSkipped() || GetParam() != Desktop::Openbox)
            return;
        Display* display = XOpenDisplay(this->display().c_str());
        ASSERT_NE(display, nullptr);
        m_windowManager = std::make_unique<PrivateOpenbox>(this->display(), home() + "/openbox");
        const bool managing = m_windowManager->waitUntilManaging(display, 60);
        XCloseDisplay(display);
        if (!managing)
            GTEST_SKIP() << "openbox could not be started";
    }
    void TearDown() override
    {
        SolvaneOnScreen::TearDown();
        m_windowManager.reset();
    }

private:
    std::unique_ptr<PrivateOpenbox> m_windowManager;
};

// The mean grey level (0-255) of a block of an exported picture.
double blockLevel(const gfx::Image& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const gfx::Color c = image.pixel(x, y);
            sum += (c.red() + c.green() + c.blue()) / 3;
            ++n;
        }
    return n ? sum / n * 255 : 0;
}

// A grey photograph with two filters, each an Exposure layer whose mask is one painted
// stroke. A burst of a few thousand events (slider drags on the second filter, each followed
// by Undo and Redo) comes faster than anything can be handled one by one: the window
// repaints, and within a few seconds shows the last state (the highest exposure under the
// second stroke; the first untouched), as the export does. SIGTERM, sent while the
// application works through a second burst, still ends it.
TEST_P(SolvaneInputBurst, TheWindowShowsTheLastStateOfABurstOfDragsAndUndoKeys)
{
    constexpr int kGrey = 90;
    const int strokeX = 300, firstY = 367, secondY = 467, besideX = 700;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const Window window = openFlatGrey("grey.png", kGrey, besideX, firstY, 1600, 1000);
    ASSERT_NE(window, 0u);

    // Two masked filters: the brush, then for each an Exposure layer brightened through its
    // slider and one stroke painted; the picture is grey again but for the strokes.
    ASSERT_TRUE(chooseBrush());
    for (const int strokeY : { firstY, secondY }) {
        ASSERT_TRUE(addMaskedExposure("grey.png", strokeY));
        EXPECT_NEAR(level(besideX, strokeY), kGrey, 3);
        EXPECT_GT(level(strokeX, strokeY), kGrey + 40) << "the stroke is not brighter";
    }
    const int firstStroke = level(strokeX, firstY);

    // The state the burst ends in, seen once by hand: the second filter's slider at its end.
    // The render may start after the drag's events were taken: wait until the canvas changed.
    const auto beforeHighest = screen().capture(kCanvas);
    screen().drag({ { 1138, kExposureTrackY }, { 1190, kExposureTrackY }, { kBeyondExposureTrack, kExposureTrackY } });
    ASSERT_TRUE(screen().waitForChange(kCanvas, beforeHighest, "the highest exposure did not show"));
    const int highest = level(strokeX, secondY);
    screen().drag({ { 1138, kExposureTrackY }, { 1100, kExposureTrackY }, { 1040, kExposureTrackY } });
    ASSERT_TRUE(screen().waitUntil([&] { return level(strokeX, secondY) < highest - 20; }, 20))
        << "the lowest exposure did not darken the stroke\n" << app().standardError();

    ASSERT_TRUE(screen().xdotool(dragsAndUndoKeys(500)));
    EXPECT_TRUE(screen().waitUntil([&] { return level(strokeX, secondY) == highest; }, 60))
        << "the window does not show the burst's last state: under the stroke " << level(strokeX, secondY)
        << " instead of " << highest << "\n" << app().standardError();
    ASSERT_TRUE(screen().waitForStill(kCanvas));
    EXPECT_EQ(level(strokeX, secondY), highest);
    EXPECT_EQ(level(strokeX, firstY), firstStroke) << "the first filter changed";
    EXPECT_NEAR(level(besideX, secondY), kGrey, 3);

    // The export shows it too (the picture is shown at 0.45 from (154, 142)): the second
    // stroke's core brighter than the first's, the rest grey.
    const gfx::Image exported = screen().exportAs(window, "burst");
    ASSERT_EQ(exported.pixelWidth(), 1600);
    const double first = blockLevel(exported, 100, 490, 600, 510), second = blockLevel(exported, 100, 712, 600, 732);
    EXPECT_GT(second, first + 10) << "the second stroke is not at the highest exposure";
    EXPECT_GT(first, kGrey + 20);
    EXPECT_NEAR(blockLevel(exported, 1100, 100, 1500, 900), kGrey, 3.0);

    // SIGTERM as a second burst ends, while the application is still working through it:
    // it asks about the unsaved changes as soon as the main thread takes the signal, and
    // "Don't Save" ends it; a main thread too busy to take it is ended by the signal.
    ASSERT_TRUE(screen().xdotool(dragsAndUndoKeys(200)));
    ASSERT_TRUE(app().signal(SIGTERM));
    Window question = 0;
    ASSERT_TRUE(screen().waitUntil([&] {
        question = screen().windowNamed("Do you want to save the changes made to the document");
        return question != 0 || !app().isRunning();
    }, 60)) << "SIGTERM was neither answered nor ended the application\n" << app().standardError();
    if (question) {
        ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(question) }));
        ASSERT_TRUE(screen().xdotool({ "key", "--clearmodifiers", "ctrl+d" })); // Don't Save
        ASSERT_TRUE(app().waitUntilExit(120)) << "the application did not end\n" << app().standardError();
        EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::Exit) << app().standardError();
        EXPECT_EQ(app().termination().status, 0) << app().standardError();
    } else {
        ASSERT_TRUE(app().waitUntilExit(120));
        EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::UncaughtSignal) << app().standardError();
        EXPECT_EQ(app().termination().status, SIGTERM) << app().standardError();
    }
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneInputBurst, ::testing::Values(Desktop::NoWindowManager, Desktop::Openbox),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return info.param == Desktop::Openbox ? "Openbox" : "NoWindowManager";
                         });

} // namespace
