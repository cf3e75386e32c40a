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

enum class Desktop { NoWindowManager, Openbox };

class SolvaneInputBurst : public SolvaneOnScreen, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (!IsSkipped() && GetParam() == Desktop::Openbox) {
            ASSERT_TRUE(startWindowManager());
        }
    }
};

// Where addMaskedExposure's drag leaves the Exposure slider's knob (the drag grabs it in the
// middle of the track and lets go there).
constexpr int kKnobAfterMaskedExposure = 1164;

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

    // The state the burst ends in, seen once by hand: the second filter's slider at its end,
    // its knob grabbed and pulled past the track's end in one move, so that the only picture
    // the drag makes is that one (a press beside the knob, or a stop on the way, would make
    // others first, and on a loaded machine one of them may stand still long enough to be
    // taken for the last). The render may start after the drag's events were taken: wait
    // until the canvas changed.
    const auto beforeHighest = screen().capture(kCanvas);
    screen().drag({ { kKnobAfterMaskedExposure, kExposureTrackY }, { kBeyondExposureTrack, kExposureTrackY } });
    ASSERT_TRUE(screen().waitForChange(kCanvas, beforeHighest, "the highest exposure did not show"));
    const int highest = level(strokeX, secondY);
    screen().drag({ { 1138, kExposureTrackY }, { 1100, kExposureTrackY }, { 1040, kExposureTrackY } });
    ASSERT_TRUE(screen().waitUntil([&] { return level(strokeX, secondY) < highest - 20; }, 20))
        << "the lowest exposure did not darken the stroke\n" << app().standardError();

    // What the canvas shows where it is compared, and the rest of the screen, for a failure.
    auto seen = [&] {
        return "under the second stroke " + std::to_string(level(strokeX, secondY)) + " (the highest exposure "
            + std::to_string(highest) + "), under the first " + std::to_string(level(strokeX, firstY)) + " (was "
            + std::to_string(firstStroke) + "), beside it " + std::to_string(level(besideX, secondY)) + "\n"
            + screen().describe();
    };
    ASSERT_TRUE(screen().xdotool(dragsAndUndoKeys(500)));
    // The burst is read long before it is handled (a frame at a time, after its ping is
    // answered), and on the way the canvas may stand for a while on a state that is not the
    // last: it is compared once the application has come to rest.
    EXPECT_TRUE(screen().waitUntilIdle(120)) << "the application kept working on the burst\n" << seen();
    EXPECT_TRUE(screen().waitUntil([&] { return level(strokeX, secondY) == highest; }, 60))
        << "the window does not show the burst's last state: " << seen() << app().standardError();
    ASSERT_TRUE(screen().waitForStill(kCanvas));
    EXPECT_EQ(level(strokeX, secondY), highest) << seen();
    EXPECT_EQ(level(strokeX, firstY), firstStroke) << "the first filter changed: " << seen();
    EXPECT_NEAR(level(besideX, secondY), kGrey, 3) << seen();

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
