#include "SolvaneScreenSession.h"
#include "StarvedCores.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// What the screen shows of the application at one moment: its named windows and whether a
// window without a name hangs from one of them (a sheet is transient for its window).
struct Frame {
    std::vector<std::string> names;
    bool sheet = false;
};

Frame frameOf(Display* display)
{
    Frame frame;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return frame;
    std::set<Window> named;
    std::vector<Window> unnamed;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        const std::string name = windowName(display, children[i]);
        if (name.empty()) {
            unnamed.push_back(children[i]);
        } else {
            frame.names.push_back(name);
            named.insert(children[i]);
        }
    }
    for (Window window : unnamed) {
        Window owner = 0;
        frame.sheet = frame.sheet || (XGetTransientForHint(display, window, &owner) && named.count(owner));
    }
    if (children)
        XFree(children);
    return frame;
}

// A photo opened on a starved machine takes seconds to show: the window is made, drawn and
// moved to the main mode before the photo's own load, which is short. Every frame the window
// shows meanwhile carries the photo's name (never an empty "Untitled" window), and the loading
// sheet hangs from it from its first drawn frame until the load is over: the window never
// shows an empty canvas without the sheet before the photo.
TEST_F(SolvaneOnScreen, ALoadingPhotoShowsItsNameAndTheLoadingSheetOnAStarvedMachine)
{
    // A small picture: its own load is short, the time goes into making the window.
    const std::string name = "harbour-at-dawn.png";
    constexpr int kGrey = 200;
    ASSERT_TRUE(writeFlatGrey(home() + "/" + name, kGrey, 1200, 800));

    // The application starts on the starved core, its loops taking most of the time there.
    StarvedCores load(1, 3);
    ASSERT_TRUE(load.isPinned());
    ASSERT_TRUE(launch({ home() + "/" + name }));
    ASSERT_TRUE(load.take(app().processIdentifier(), 10));

    Display* x11 = screen().display();
    int frames = 0, sheetFrames = 0, bareCanvasFrames = 0;
    std::set<std::string> wrongNames;
    bool photoShown = false;
    const bool ended = screen().waitUntil([&] {
        const Frame frame = frameOf(x11);
        if (frame.names.empty())
            return false; // no window yet
        ++frames;
        for (const auto& shown : frame.names)
            if (shown.find(name) == std::string::npos)
                wrongNames.insert(shown);
        if (frame.sheet) {
            ++sheetFrames;
            return false;
        }
        const int level = screen().level(640, 400);
        // The photo is on the canvas (and no sheet dims it): the load is over.
        photoShown = std::abs(level - kGrey) <= 3;
        // Before the sheet, the window may be mapped but not yet drawn (black); a drawn,
        // empty canvas is what the user must not be left with.
        if (!photoShown && sheetFrames == 0 && level != 0)
            ++bareCanvasFrames;
        return photoShown;
    }, 240);
    EXPECT_TRUE(ended) << "the photo never showed on the canvas (" << sheetFrames << " frames with the sheet)\n"
                       << app().standardError();
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(wrongNames.empty()) << "a window showed without the photo's name: " << *wrongNames.begin();
    EXPECT_GT(sheetFrames, 0) << "the loading sheet never showed";
    EXPECT_EQ(bareCanvasFrames, 0) << "the window showed an empty canvas before the loading sheet";
    expectNoFaultReports();
}

} // namespace
