// The application's windows on a desktop, with no window manager and under openbox (and
// xfwm4 and icewm for where windows open and come back from full screen): which window is
// active after menus and panels close, where menus, popovers, sheets and dialogs open and
// stay, the twin cursor coming back, the first window on the work area, and the menus of
// several document windows acting on their own document.

#include "TestPaths.h"

#include "SolvaneDesktopSession.h"
// After the editor's headers: the X headers' macros would rewrite their names.
#include "WindowManagerTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <poll.h>

namespace {

class SolvaneOnDesktop : public SolvaneOnTestDesktop {
protected:
    Display* x() { return screen().display(); }

    // Waits for a document window by its title; 0 (and a failure) when none came.
    // A photo's window, once its photo has loaded: the loading sheet hangs from the window
    // from its first drawn frame until then, and a click on the window does nothing meanwhile.
    Window documentWindow(const std::string& title)
    {
        const Window window = screen().waitForWindow(title, 90);
        if (!window) {
            ADD_FAILURE() << "no window for " << title << "\n" << app().standardError();
            return 0;
        }
        const bool loaded = screen().waitUntil([&] {
            const auto frame = screen().frameOf(window);
            return frame && screen().level(frame->x + frame->width / 2, frame->y + frame->height / 2) > 0
                && !screen().hasShownTransient(window);
        }, 90);
        if (!loaded)
            ADD_FAILURE() << title << " never finished loading\n" << app().standardError();
        return window;
    }

    // The window with the keyboard: the one the window manager made active, or without one
    // the X input focus.
    Window activeWindow()
    {
        if (managed()) {
            const auto active = windowProperty(x(), DefaultRootWindow(x()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
            return active.empty() ? 0 : Window(active[0]);
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x(), &focus, &revert);
        return focus;
    }

    // Brings the window to the front and gives it the keyboard, as a desktop does (the
    // window manager on a request; without one, a raise and the focus set directly).
    void activate(Window window)
    {
        const std::string id = std::to_string(window);
        if (managed()) {
            ASSERT_TRUE(screen().xdotool({ "windowactivate", "--sync", id }));
        } else {
            ASSERT_TRUE(screen().xdotool({ "windowraise", id }));
            ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", id }));
        }
        settle();
    }

    // Waits until the application has handled everything sent so far, drawn what followed
    // from it, and the window manager has acted on what the application asked of it.
    void settle()
    {
        screen().roundTrip();
        screen().roundTrip();
        if (managed())
            windowManagerRoundTrip();
    }

    // The document windows of the photos, in their order, with the first made the one the
    // screen helpers act on and everything settled; empty when one of them never showed.
    std::vector<Window> shownWindowsOf(const std::vector<std::pair<std::string, int>>& photos)
    {
        std::vector<Window> windows;
        for (const auto& photo : photos) {
            const Window window = documentWindow(photo.first + ".png");
            if (window == 0)
                return {};
            windows.push_back(window);
        }
        screen().setWindow(windows.front());
        settle();
        return windows;
    }


    // The window's ancestor that is a child of the root (its window manager frame, or itself).
    Window topLevelOf(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        while (XQueryTree(x(), window, &root, &parent, &children, &count)) {
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
        return window;
    }

    // Whether `upper` shows above `lower` in the root window's stacking order.
    bool isAbove(Window upper, Window lower)
    {
        const Window a = topLevelOf(upper), b = topLevelOf(lower);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x(), DefaultRootWindow(x()), &root, &parent, &children, &count))
            return false;
        long ia = -1, ib = -1; // bottom to top
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == a)
                ia = long(i);
            if (children[i] == b)
                ib = long(i);
        }
        if (children)
            XFree(children);
        return ia >= 0 && ib >= 0 && ia > ib;
    }

    bool isViewable(Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes(x(), window, &attributes) && attributes.map_state == IsViewable;
    }

    Window transientFor(Window window)
    {
        Window parent = 0;
        return XGetTransientForHint(x(), window, &parent) ? parent : 0;
    }

    // A click on the window's title or File menu title opens a menu: the new window on top
    // of the screen; 0 when none came.
    Window clickAndWaitForNewWindow(int px, int py, const std::string& what)
    {
        const std::set<Window> before = screen().shownWindows();
        screen().click(px, py);
        Window opened = 0;
        screen().waitUntil([&] {
            for (Window shown : screen().shownWindows())
                if (!before.count(shown))
                    opened = shown;
            return opened != 0;
        }, 20);
        if (!opened)
            ADD_FAILURE() << what << " opened nothing\n" << app().standardError();
        return opened;
    }
    // Opens the window's File menu with a click on its title; the menu's window.
    Window openFileMenu(Window window)
    {
        const auto places = fileExportPlaces();
        const auto origin = screen().originOf(window);
        if (!places || !origin) {
            ADD_FAILURE() << "the File title cannot be placed";
            return 0;
        }
        return clickAndWaitForNewWindow(origin->first + places->fileTitle.first,
                                        origin->second + places->fileTitle.second, "a click on File");
    }
    bool waitUntilGone(Window window, const std::string& what)
    {
        const bool gone = screen().waitUntil([&] { return !screen().shownWindows().count(window); }, 30);
        if (!gone)
            ADD_FAILURE() << what << " stayed on the screen";
        return gone;
    }

    // A flat grey photograph opened: its window, once the canvas shows the photograph (the
    // document has loaded, and the application has placed its window as it does on loading).
    Window openGreyPhoto()
    {
        constexpr int kGrey = 128;
        if (!writeFlatGrey(home() + "/photo.png", kGrey)) {
            ADD_FAILURE() << "the photograph cannot be written";
            return 0;
        }
        const Window window = open(home() + "/photo.png", "photo.png");
        if (!window)
            return 0;
        // Left of the window's middle, inside the canvas whatever the window's size.
        const bool shown = screen().waitUntil([&] {
            const auto frame = screen().frameOf(window);
            return frame
                && std::abs(screen().level(frame->x + frame->width * 2 / 5, frame->y + frame->height / 2) - kGrey) <= 3;
        }, 60);
        if (!shown) {
            ADD_FAILURE() << "the canvas does not show the photograph\n" << app().standardError();
            return 0;
        }
        return window;
    }

    // The window manager's states of a window (_NET_WM_STATE), as atom names.
    std::set<std::string> states(Window window)
    {
        std::set<std::string> names;
        for (long atom : windowProperty(x(), window, "_NET_WM_STATE", XA_ATOM))
            if (char* name = XGetAtomName(x(), Atom(atom))) {
                names.insert(name);
                XFree(name);
            }
        return names;
    }
    // A window the window manager maximised (one that fills the work area, say) is given
    // back its own size, as the user does with its title bar's button: asked of the window
    // manager, which answers by dropping the states.
    void unmaximize(Window window)
    {
        const auto maximized = [&] {
            const auto now = states(window);
            return now.count("_NET_WM_STATE_MAXIMIZED_VERT") || now.count("_NET_WM_STATE_MAXIMIZED_HORZ");
        };
        if (!managed() || !maximized())
            return;
        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(x(), "_NET_WM_STATE", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 0; // remove
        request.xclient.data.l[1] = long(XInternAtom(x(), "_NET_WM_STATE_MAXIMIZED_VERT", False));
        request.xclient.data.l[2] = long(XInternAtom(x(), "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        request.xclient.data.l[3] = 2; // as the user asks, through a desktop's tool
        XSendEvent(x(), DefaultRootWindow(x()), False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
        XFlush(x());
        EXPECT_TRUE(screen().waitUntil([&] { return !maximized(); }, 30)) << "the window stays maximised";
    }

    // Sets the window's size and moves its top-left corner, as a desktop does, and waits
    // until the application has taken both. The application fits a window onto the work
    // area once it learns its decorations, which under a loaded window manager may come
    // after the request; a request so undone is made again.
    void placeWindow(Window window, int left, int top, int width, int height)
    {
        const std::string id = std::to_string(window);
        auto placed = [&] {
            const auto frame = screen().frameOf(window);
            return frame && frame->width == width && frame->height == height;
        };
        bool stays = false;
        unmaximize(window);
        for (int attempt = 0; attempt < 5 && !stays; ++attempt) {
            ASSERT_TRUE(screen().xdotool({ "windowsize", "--sync", id, std::to_string(width), std::to_string(height) }));
            ASSERT_TRUE(screen().xdotool({ "windowmove", "--sync", id, std::to_string(left), std::to_string(top) }));
            settle();
            stays = placed();
            if (stays) {
                settle();
                stays = placed();
            }
        }
        const auto frame = screen().frameOf(window);
        ASSERT_TRUE(stays && frame) << "the window is " << (frame ? frame->width : 0) << " x "
                                    << (frame ? frame->height : 0) << ", not " << width << " x " << height << "\n"
                                    << app().standardError();
    }

    std::string nameOf(Window window) { return windowName(x(), window); }

    // The part of the screen windows go on: the window manager's work area, or the screen.
    struct Area {
        int left = 0, top = 0, right = 1280, bottom = 800;
    };
    Area workArea()
    {
        const auto area = windowProperty(x(), DefaultRootWindow(x()), "_NET_WORKAREA", XA_CARDINAL);
        if (!managed() || area.size() < 4)
            return {};
        return { int(area[0]), int(area[1]), int(area[0] + area[2]), int(area[1] + area[3]) };
    }
    // Whether the window with its title bar and borders lies inside the area.
    bool insideWorkArea(Window window, const Area& area)
    {
        const auto frame = screen().frameOf(window);
        std::vector<long> extents { 0, 0, 0, 0 };
        if (managed())
            extents = windowProperty(x(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        return frame && extents.size() == 4 && frame->x - extents[0] >= area.left && frame->y - extents[2] >= area.top
            && frame->x + frame->width + extents[1] <= area.right
            && frame->y + frame->height + extents[3] <= area.bottom;
    }
    static std::string describe(const std::optional<std::pair<int, int>>& point)
    {
        return point ? std::to_string(point->first) + "," + std::to_string(point->second) : std::string("nowhere");
    }

    // Flat grey photographs of the given names and levels written to the home folder; their paths.
    std::vector<std::string> writePhotos(const std::vector<std::pair<std::string, int>>& photos)
    {
        std::vector<std::string> paths;
        for (const auto& [name, grey] : photos) {
            if (!writeFlatGrey(home() + "/" + name + ".png", grey))
                ADD_FAILURE() << name << " cannot be written";
            paths.push_back(home() + "/" + name + ".png");
        }
        return paths;
    }
    // The one document window of the photographs on the screen; 0 while none or several show.
    Window shownDocument(const std::vector<std::pair<std::string, int>>& photos)
    {
        Window shown = 0;
        int count = 0;
        for (const auto& [name, grey] : photos)
            if (const Window window = screen().windowNamed(name + ".png"); window && isViewable(window)) {
                shown = window;
                ++count;
            }
        return count == 1 ? shown : 0;
    }
    // Window > Merge All Windows chosen in the window: the one window left on the screen,
    // 0 (and a failure) when the documents did not merge.
    Window mergeAll(Window window, const std::vector<std::pair<std::string, int>>& photos)
    {
        // The window is brought forward first, as a hand does before using its menu bar: a
        // window manager may have left another of the photos over it.
        activate(window);
        screen().setWindow(0);
        if (!choose(window, 0, VXMainMenuController::kWindowMenuTag, "mergeAllWindows:"))
            return 0;
        Window merged = 0;
        if (!screen().waitUntil([&] { return (merged = shownDocument(photos)) != 0; }, 30)) {
            ADD_FAILURE() << "the documents did not merge into one window\n" << app().standardError();
            return 0;
        }
        screen().setWindow(merged);
        settle();
        return merged;
    }

    // The height of the tab bar across the top of a tab group's window.
    static constexpr int kTabBar = 28;
    // Where the tab bar of a window showing `count` tabs has the middle of tab `index`'s free
    // right half (clear of its close button and its title), and its bottom row, where the
    // shown tab is marked.
    std::optional<std::pair<int, int>> tabPoint(Window window, int count, int index, bool markRow)
    {
        const auto frame = screen().frameOf(window);
        if (!frame || count <= 0)
            return std::nullopt;
        const int width = (frame->width - kTabBar) / count;
        return std::pair { frame->x + index * width + width * 3 / 4, frame->y + (markRow ? kTabBar - 1 : kTabBar / 2) };
    }
    // The tab the bar marks as shown: the accent line along its bottom is brighter than the
    // shaded tabs waiting behind; -1 while that cannot be told.
    int markedTab(Window window, int count)
    {
        int marked = -1, brightest = -1, next = -1;
        for (int i = 0; i < count; ++i) {
            const auto point = tabPoint(window, count, i, true);
            const int level = point ? screen().level(point->first, point->second) : -1;
            if (level > brightest) {
                next = brightest;
                brightest = level;
                marked = i;
            } else {
                next = std::max(next, level);
            }
        }
        return brightest - next > 20 ? marked : -1;
    }

    // Quits the application with its keyboard shortcut in the window and waits for it to end.
    // With several documents open the application first asks whether to review their changes:
    // the user clicks "No" (nothing was edited).
    bool quit(Window window)
    {
        screen().setWindow(0);
        if (!screen().keyInWindow(window, "ctrl+q")) {
            ADD_FAILURE() << "Quit could not be typed";
            return false;
        }
        Window question = 0;
        screen().waitUntil([&] {
            question = screen().windowNamed("Do you want to review all the changes");
            return question != 0;
        }, 30);
        const std::string message =
            "You have more than 1 Solvane windows running. Do you want to review all the changes before you quit?";
        const auto no = buttonCentre(message, { "Yes", "No" }, "No");
        if (question
            && !(no
                 && screen().xdotool({ "mousemove", "--window", std::to_string(question), std::to_string(no->first),
                                       std::to_string(no->second), "click", "1" })))
            ADD_FAILURE() << "the quit question could not be answered";
        if (!app().waitUntilExit(60)) {
            ADD_FAILURE() << "the application did not quit\n" << app().standardError();
            return false;
        }
        return true;
    }
};

std::string rowName(const ::testing::TestParamInfo<WindowManagerKind>& info)
{
    return windowManagerName(info.param);
}

// Waits until the window manager's work area is smaller than the screen (a panel reserved
// part of it) and gives it as x, y, width, height.
bool waitForReducedWorkArea(Display* display, std::vector<long>& area)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        area = windowProperty(display, root, "_NET_WORKAREA", XA_CARDINAL);
        if (area.size() >= 4 && area[3] < DisplayHeight(display, DefaultScreen(display)))
            return true;
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&fd, 1, 100);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    return false;
}

// --- Several documents: the menus act on the window they were used in

// Three flat grey photographs, three windows. The window the application showed last (the
// front one of its own list) and another: the other is raised and focused, put in the erase
// tool, its File menu opened and closed with Escape; then the last one is raised and focused
// and File > Export chosen from its own menu bar. Export is offered there (the other
// window's tool does not grey it out), the panel offers that window's document and the file
// holds its grey.
TEST_P(SolvaneOnDesktop, ExportFromAWindowsOwnMenuAfterAnotherWindowsMenuClosedWritesThatWindowsPicture)
{
    const std::vector<std::pair<std::string, int>> photos { { "grey-a", 60 }, { "grey-b", 140 }, { "grey-c", 220 } };
    std::vector<std::string> paths;
    for (const auto& [name, grey] : photos) {
        ASSERT_TRUE(writeFlatGrey(home() + "/" + name + ".png", grey));
        paths.push_back(home() + "/" + name + ".png");
    }
    ASSERT_TRUE(launch(paths));
    const std::vector<Window> windows = shownWindowsOf(photos);
    ASSERT_FALSE(windows.empty());
    // The last shown window has the keyboard; "other" is one of the two others.
    Window last = 0;
    auto found = windows.end();
    ASSERT_TRUE(screen().waitUntil([&] {
        last = activeWindow();
        found = std::find(windows.begin(), windows.end(), last);
        return found != windows.end();
    }, 30)) << "no document window is active";
    const Window other = last == windows[0] ? windows[1] : windows[0];
    const size_t lastIndex = size_t(found - windows.begin());

    ASSERT_NO_FATAL_FAILURE(activate(other));
    // The other window goes into the erase tool, where its own File > Export is not offered.
    const auto otherOrigin = screen().originOf(other);
    ASSERT_TRUE(otherOrigin);
    const auto [ox, oy] = *otherOrigin;
    ASSERT_TRUE(screen().clickAndWaitForChange(ox + 24, oy + 404, { ox + 60, oy + 70, 700, 40 },
                                               "the erase tool did not open"));
    const Window menu = openFileMenu(other);
    ASSERT_NE(menu, 0u);
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(waitUntilGone(menu, "the File menu"));
    settle();

    ASSERT_NO_FATAL_FAILURE(activate(last));
    std::set<std::string> before;
    for (const auto& file : base::FileManager::contentsOfDirectory(home(), false))
        before.insert(file);
    std::string exported;
    const gfx::Image image = screen().exportAs(last, "", [&](const std::string& file) {
        if (before.count(file) || file.rfind("grey-", 0) != 0)
            return false;
        exported = file;
        return true;
    });
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(exported.rfind(photos[lastIndex].first, 0), 0u)
        << "the export named another window's document: " << exported;
    const gfx::Color centre = image.pixel(image.pixelWidth() / 2, image.pixelHeight() / 2);
    EXPECT_NEAR(centre.red() * 255, photos[lastIndex].second, 4) << "the file holds another window's picture";
}

// --- The active window after menus, the desktop's window switch and panels

// Two documents. The one not in front is raised and focused; its File menu closed with
// Escape leaves it active and in front. With its menu open again, the desktop's switch to
// the other window (Alt+Tab; without a window manager, the focus moved) closes the menu.
// Cancelling the Open panel leaves the window it was opened from active and in front.
TEST_P(SolvaneOnDesktop, ClosingMenusAndPanelsKeepsTheirWindowActive)
{
    ASSERT_TRUE(launch({ testpaths::testdata("photos/DSCN0010.jpg"), testpaths::testdata("photos/BlueSquare.jpg") }));
    const Window first = documentWindow("DSCN0010");
    const Window second = documentWindow("BlueSquare");
    ASSERT_TRUE(first && second);
    screen().setWindow(first);
    settle();
    // On a busy machine the window manager may make one of them active only a little later.
    Window front = 0;
    ASSERT_TRUE(screen().waitUntil([&] {
        front = activeWindow();
        return front == first || front == second;
    }, 30)) << "no document window is active";
    const Window back = front == first ? second : first;

    ASSERT_NO_FATAL_FAILURE(activate(back));
    Window menu = openFileMenu(back);
    ASSERT_NE(menu, 0u);
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(waitUntilGone(menu, "the File menu"));
    settle();
    EXPECT_EQ(activeWindow(), back) << "closing the menu made " << nameOf(activeWindow()) << " active";
    EXPECT_TRUE(isAbove(back, front)) << "closing the menu brought the other window to the front";

    menu = openFileMenu(back);
    ASSERT_NE(menu, 0u);
    if (managed()) {
        ASSERT_TRUE(screen().xdotool({ "key", "--clearmodifiers", "alt+Tab" }));
        ASSERT_TRUE(screen().waitUntil([&] { return activeWindow() == front; }, 30))
            << "Alt+Tab did not switch windows";
    } else {
        ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(front) }));
    }
    settle();
    EXPECT_TRUE(waitUntilGone(menu, "the menu of the window left"));

    ASSERT_NO_FATAL_FAILURE(activate(back));
    ASSERT_TRUE(screen().key("ctrl+o"));
    const Window panel = screen().waitForWindow("Open", 30);
    ASSERT_NE(panel, 0u) << "Ctrl+O opened no panel\n" << app().standardError();
    EXPECT_EQ(transientFor(panel), back) << "the Open panel does not belong to its window";
    ASSERT_TRUE(screen().keyInWindow(panel, "Escape"));
    ASSERT_TRUE(waitUntilGone(topLevelOf(panel), "the Open panel"));
    settle();
    EXPECT_EQ(activeWindow(), back) << "cancelling the panel made " << nameOf(activeWindow()) << " active";
    EXPECT_TRUE(isAbove(back, front)) << "cancelling the panel brought the other window to the front";
}

// --- Dialogs over their window

// An edited photograph in a window moved off the screen's middle. Save As (with the notice
// shown before the first save) and the unsaved-changes question of Close each show over the
// window, belong to it, and stay above it after a click on it.
TEST_P(SolvaneOnDesktop, SaveAsAndTheUnsavedChangesQuestionStayAboveTheirWindow)
{
    const Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 360, 30, 900, 600));
    Window edited = 0;
    for (int attempt = 0; attempt < 30 && !edited; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(activate(window));
        ASSERT_TRUE(screen().key("ctrl+bracketright"));
        edited = screen().waitForWindow("*photo.png", 1);
    }
    ASSERT_NE(edited, 0u) << "the photograph never showed its change\n" << app().standardError();

    // Checks one dialog: over the window, transient for it, and still above it after a
    // click on the window (on its tool strip, which the dialog does not cover).
    auto checkDialog = [&](Window dialog, const std::string& what) {
        const auto frame = screen().frameOf(window);
        const auto box = screen().frameOf(dialog);
        ASSERT_TRUE(frame && box);
        EXPECT_NEAR(box->x + box->width / 2, frame->x + frame->width / 2, 2) << what << " is not over its window";
        EXPECT_EQ(transientFor(dialog), window) << what << " does not belong to its window";
        screen().click(frame->x + 24, frame->y + 400);
        settle();
        EXPECT_TRUE(isViewable(dialog)) << what << " went away";
        EXPECT_TRUE(isAbove(dialog, window)) << what << " went behind its window after a click on it";
    };

    ASSERT_TRUE(screen().key("ctrl+shift+s"));
    Window dialog = screen().waitForWindow([](const std::string& name) {
        return name == "Save" || name == "Important notice!";
    }, 30);
    ASSERT_NE(dialog, 0u) << "Save As showed nothing\n" << app().standardError();
    if (nameOf(dialog) == "Important notice!") {
        checkDialog(dialog, "the notice before saving");
        ASSERT_TRUE(screen().keyInWindow(dialog, "Return"));
        ASSERT_TRUE(waitUntilGone(topLevelOf(dialog), "the notice"));
        dialog = screen().waitForWindow("Save", 30);
        ASSERT_NE(dialog, 0u) << "no save panel\n" << app().standardError();
    }
    checkDialog(dialog, "the Save As panel");
    ASSERT_TRUE(screen().keyInWindow(dialog, "Escape"));
    ASSERT_TRUE(waitUntilGone(topLevelOf(dialog), "the Save As panel"));

    ASSERT_NO_FATAL_FAILURE(activate(window));
    ASSERT_TRUE(screen().key("ctrl+w"));
    dialog = screen().waitForWindow("Do you want to save the changes", 30);
    ASSERT_NE(dialog, 0u) << "Close asked nothing\n" << app().standardError();
    checkDialog(dialog, "the unsaved-changes question");
    ASSERT_TRUE(screen().keyInWindow(dialog, "Escape"));
    ASSERT_TRUE(waitUntilGone(topLevelOf(dialog), "the unsaved-changes question"));
    EXPECT_TRUE(isViewable(window)) << "Cancel closed the window";
}

// --- Menus, popovers and sheets of a moved window

// The window is resized and moved; then the File menu opens under its title, the share
// popover under its button, and the export sheet on the window's top edge.
TEST_P(SolvaneOnDesktop, MovedAndResizedWindowOpensMenuPopoverAndSheetAtTheirButtons)
{
    const Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 260, 120, 920, 620));
    ASSERT_NO_FATAL_FAILURE(activate(window));
    const auto frame = screen().frameOf(window);
    const auto places = fileExportPlaces();
    ASSERT_TRUE(frame && places);

    const Window menu = openFileMenu(window);
    ASSERT_NE(menu, 0u);
    const auto menuBox = screen().frameOf(menu);
    ASSERT_TRUE(menuBox);
    EXPECT_NEAR(menuBox->y, frame->y + int(ui::MenuBar::kHeight), 2) << "the menu opened away from its title";
    EXPECT_GE(menuBox->x, frame->x);
    EXPECT_LE(menuBox->x, frame->x + places->fileTitle.first) << "the menu opened away from its title";
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(waitUntilGone(menu, "the File menu"));

    // The share button sits 150 points from the window's right edge in the top bar.
    const int shareX = frame->x + frame->width - 150, shareY = frame->y + 42;
    const Window popover = clickAndWaitForNewWindow(shareX, shareY, "the share button");
    ASSERT_NE(popover, 0u);
    const auto popoverBox = screen().frameOf(popover);
    ASSERT_TRUE(popoverBox);
    EXPECT_NEAR(popoverBox->x + popoverBox->width / 2, shareX, 40) << "the popover opened away from its button";
    EXPECT_GT(popoverBox->y, shareY);
    EXPECT_LT(popoverBox->y, shareY + 40) << "the popover opened away from its button";
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(waitUntilGone(popover, "the share popover"));

    Window sheet = 0;
    for (int attempt = 0; attempt < 3 && !sheet; ++attempt) {
        ASSERT_TRUE(screen().chooseFileExport(window));
        sheet = screen().waitForWindow("Save", 10);
    }
    ASSERT_NE(sheet, 0u) << "File > Export showed no sheet\n" << app().standardError();
    const auto sheetBox = screen().frameOf(sheet);
    ASSERT_TRUE(sheetBox);
    EXPECT_NEAR(sheetBox->y, frame->y, 2) << "the sheet does not hang from its window's top edge";
    EXPECT_NEAR(sheetBox->x + sheetBox->width / 2, frame->x + frame->width / 2, 2);
    EXPECT_EQ(transientFor(sheet), window);
    ASSERT_TRUE(screen().keyInWindow(sheet, "Escape"));
    ASSERT_TRUE(waitUntilGone(topLevelOf(sheet), "the export sheet"));
}

// --- The twin cursor

// The clone tool with a source and a stamp point 40 pixels to its right: the twin cursor
// shows 40 pixels left of the pointer; it goes when the pointer leaves the window and shows
// again with the first move back into it.
TEST_P(SolvaneOnDesktop, TwinCursorShowsAgainWhenThePointerComesBack)
{
    const Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 60, 60, 900, 620));
    ASSERT_NO_FATAL_FAILURE(activate(window));
    const auto frame = screen().frameOf(window);
    ASSERT_TRUE(frame);
    const int left = frame->x, top = frame->y;

    // The twin cursor's window and where its middle is, once it shows.
    auto twin = [&]() -> std::optional<std::pair<int, int>> {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<std::pair<int, int>> middle;
        if (!XQueryTree(x(), DefaultRootWindow(x()), &root, &parent, &children, &count))
            return middle;
        for (unsigned i = 0; i < count && !middle; ++i) {
            if (nameOf(children[i]) != "DuvoVuzoda" || !isViewable(children[i]))
                continue;
            if (const auto box = screen().frameOf(children[i]))
                middle = std::pair { box->x + box->width / 2, box->y + box->height / 2 };
        }
        if (children)
            XFree(children);
        return middle;
    };
    auto twinAt = [&](int px, int py) {
        return screen().waitUntil([&] {
            const auto seen = twin();
            return seen && std::abs(seen->first - px) <= 2 && std::abs(seen->second - py) <= 2;
        }, 30);
    };

    // The clone tool, its source and its stamp point on the photograph.
    ASSERT_TRUE(screen().clickAndWaitForChange(left + 24, top + 316, { left + 60, top + 70, 700, 40 },
                                               "the clone tool did not open"));
    screen().click(left + 320, top + 260);
    ASSERT_TRUE(screen().waitUntil([&] { return twin().has_value(); }, 30)) << "no twin cursor on the source";
    screen().click(left + 360, top + 260);
    screen().rest(left + 380, top + 280);
    ASSERT_TRUE(twinAt(left + 340, top + 280)) << "the twin cursor does not follow the pointer";

    ASSERT_TRUE(screen().xdotool({ "mousemove", "--sync", std::to_string(left + frame->width + 120),
                                   std::to_string(top + 280) }));
    settle();
    EXPECT_TRUE(screen().waitUntil([&] { return !twin(); }, 30)) << "the twin cursor stayed outside the window";

    ASSERT_TRUE(screen().xdotool({ "mousemove", "--sync", std::to_string(left + 400), std::to_string(top + 300) }));
    settle();
    EXPECT_TRUE(twinAt(left + 360, top + 300)) << "the twin cursor did not come back with the pointer";
}

// --- The first window on the work area

// A panel reserves the bottom of the screen (under a window manager). On a first launch the
// window asks for the whole visible screen: with its title bar and borders it lies within
// the work area.
TEST_P(SolvaneOnDesktop, FirstWindowFitsTheWorkArea)
{
    Display* display = nullptr;
    Window panel = 0;
    int workTop = 0, workBottom = 800, workLeft = 0, workRight = 1280;
    if (managed()) {
        display = XOpenDisplay(this->display().c_str());
        ASSERT_TRUE(display);
        const Window root = DefaultRootWindow(display);
        panel = XCreateSimpleWindow(display, root, 0, 760, 1280, 40, 0, 0, 0);
        Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
        long strut[12] = { 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1279 };
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
        XMapWindow(display, panel);
        XFlush(display);
        std::vector<long> area;
        ASSERT_TRUE(waitForReducedWorkArea(display, area)) << "the panel's strut did not shrink the work area";
        workLeft = int(area[0]);
        workTop = int(area[1]);
        workRight = int(area[0] + area[2]);
        workBottom = int(area[1] + area[3]);
    }

    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u);
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
    } outer;
    const bool fits = screen().waitUntil([&] {
        const auto frame = screen().frameOf(window);
        if (!frame)
            return false;
        std::vector<long> extents { 0, 0, 0, 0 };
        if (managed()) {
            extents = windowProperty(x(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            if (extents.size() != 4)
                return false;
        }
        outer = { frame->x - int(extents[0]), frame->y - int(extents[2]), frame->x + frame->width + int(extents[1]),
                  frame->y + frame->height + int(extents[3]) };
        // The first window fills most of the work area.
        return frame->width > 900 && outer.left >= workLeft && outer.top >= workTop && outer.right <= workRight
            && outer.bottom <= workBottom;
    }, 60);
    EXPECT_TRUE(fits) << "the window with its decorations covers " << outer.left << "," << outer.top << " to "
                      << outer.right << "," << outer.bottom << "; the work area is " << workLeft << "," << workTop
                      << " to " << workRight << "," << workBottom;
    if (display) {
        XDestroyWindow(display, panel);
        XCloseDisplay(display);
    }
}

// --- Sheets of a small window

// The export sheet is taller than the window's smallest height: on a window that small at
// the bottom of the work area, the sheet's buttons stay inside the window and on the screen.
TEST_P(SolvaneOnDesktop, ExportSheetFitsASmallWindowAtTheBottomOfTheScreen)
{
    const Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    const auto area = workArea();
    const int bottomDecoration = managed() ? 8 : 0; // room for a window manager's border
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 100, area.bottom - 560 - bottomDecoration, 960, 560));
    ASSERT_NO_FATAL_FAILURE(activate(window));
    Window sheet = 0;
    for (int attempt = 0; attempt < 3 && !sheet; ++attempt) {
        ASSERT_TRUE(screen().chooseFileExport(window));
        sheet = screen().waitForWindow("Save", 10);
    }
    ASSERT_NE(sheet, 0u) << "File > Export showed no sheet\n" << app().standardError();
    settle();
    std::optional<ScreenRect> frame, box;
    const bool fits = screen().waitUntil([&] {
        frame = screen().frameOf(window);
        box = screen().frameOf(sheet);
        return frame && box && box->y + box->height <= frame->y + frame->height
            && box->y + box->height <= area.bottom;
    }, 30);
    EXPECT_TRUE(fits) << "the sheet ends at " << (box ? box->y + box->height : -1) << ", the window at "
                      << (frame ? frame->y + frame->height : -1) << ", the work area at " << area.bottom;
    ASSERT_TRUE(screen().keyInWindow(sheet, "Escape"));
    ASSERT_TRUE(waitUntilGone(topLevelOf(sheet), "the export sheet"));
}

// --- Another program clicked with a popover open

// The share popover is open when the user clicks in another program's window (xlogo) that
// lies over the document window: the popover closes, and the other program stays in front
// (under a window manager, with the keyboard).
TEST_P(SolvaneOnDesktop, PopoverClosedByAClickInAnotherProgramLeavesThatProgramInFront)
{
    const Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 60, 60, 960, 640));
    ASSERT_NO_FATAL_FAILURE(activate(window));
    const auto frame = screen().frameOf(window);
    ASSERT_TRUE(frame);

    // The other program over the document window's lower right corner and beside it.
    base::Task xlogo({ "xlogo", "-geometry", "240x200+" + std::to_string(frame->x + frame->width - 160) + "+"
                                    + std::to_string(frame->y + frame->height - 140) });
    auto environment = base::Task::currentEnvironment();
    environment["DISPLAY"] = display();
    environment["HOME"] = home();
    environment["XDG_RUNTIME_DIR"] = home();
    xlogo.setEnvironment(environment);
    xlogo.setStandardOutput(base::Task::Stream::Null);
    xlogo.setStandardError(base::Task::Stream::Null);
    if (!xlogo.launch())
        GTEST_SKIP() << "xlogo is not installed";
    const Window other = screen().waitForWindow("xlogo", 30);
    ASSERT_NE(other, 0u) << "xlogo showed no window";
    settle();
    // Its window in front of the document window, where a click on it lands.
    ASSERT_NO_FATAL_FAILURE(activate(other));
    ASSERT_TRUE(screen().waitUntil([&] { return isAbove(other, window); }, 30)) << "xlogo is not in front";

    const int shareX = frame->x + frame->width - 150, shareY = frame->y + 42;
    const Window popover = clickAndWaitForNewWindow(shareX, shareY, "the share button");
    ASSERT_NE(popover, 0u);
    settle();
    // Clicked where it lies beside the document window (a window manager raised the document
    // window with the click on its button).
    const auto logo = screen().frameOf(other);
    ASSERT_TRUE(logo);
    screen().click(logo->x + logo->width - 40, logo->y + logo->height - 40);
    ASSERT_TRUE(waitUntilGone(popover, "the popover"));
    settle();
    settle();
    EXPECT_TRUE(isAbove(other, window)) << "the document window came in front of the program clicked";
    if (managed()) {
        EXPECT_EQ(activeWindow(), other) << "the document window took the keyboard back: "
                                         << nameOf(activeWindow()) << " is active";
    }
    xlogo.terminate();
}

// --- Where document windows stay

// The same desktops, and xfwm4 besides, for where windows open and stay.
class SolvaneWindowPlaces : public SolvaneOnDesktop {};

// Three photographs merged into one window's tabs. Six tab switches, by a click on a tab and
// by Show Next Tab and Show Previous Tab (each shows a new window for the document brought
// forward): the window stays where it was. Quit and launched again three times, with one
// photograph each time: the window opens where it was closed, inside the work area.
TEST_P(SolvaneWindowPlaces, MergedWindowStaysPutThroughTabSwitchesAndRelaunches)
{
    const std::vector<std::pair<std::string, int>> photos { { "tab-a", 60 }, { "tab-b", 140 }, { "tab-c", 220 } };
    ASSERT_TRUE(launch(writePhotos(photos)));
    const std::vector<Window> windows = shownWindowsOf(photos);
    ASSERT_FALSE(windows.empty());
    Window window = mergeAll(windows.back(), photos);
    ASSERT_NE(window, 0u);
    const auto area = workArea();
    const auto placed = screen().originOf(window);
    const auto size = screen().frameOf(window);
    ASSERT_TRUE(placed && size);
    EXPECT_TRUE(insideWorkArea(window, area)) << "the merged window is not on the work area";

    using C = VXMainMenuController;
    const int count = int(photos.size());
    for (int step = 0; step < 6; ++step) {
        const Window before = window;
        std::string how;
        if (step % 2 == 0) {
            int marked = -1;
            ASSERT_TRUE(screen().waitUntil([&] { return (marked = markedTab(before, count)) >= 0; }, 30))
                << "the tab bar marks no tab as shown";
            const auto point = tabPoint(before, count, (marked + 1 + step / 2 % 2) % count, false);
            ASSERT_TRUE(point);
            how = "a click on a tab";
            screen().setWindow(0);
            screen().click(point->first, point->second);
        } else {
            const bool next = step % 4 == 1;
            how = next ? "Show Next Tab" : "Show Previous Tab";
            screen().setWindow(0);
            ASSERT_TRUE(choose(before, kTabBar, C::kWindowMenuTag, next ? "selectNextTab:" : "selectPreviousTab:"));
        }
        ASSERT_TRUE(screen().waitUntil([&] { return (window = shownDocument(photos)) != 0 && window != before; }, 30))
            << how << " showed no other document\n" << app().standardError();
        screen().setWindow(window);
        settle();
        EXPECT_TRUE(screen().waitUntil([&] { return screen().originOf(window) == placed; }, 30))
            << "after " << how << " (switch " << step + 1 << ") the window is at "
            << describe(screen().originOf(window)) << ", not at " << describe(placed);
    }

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(quit(window));
        const std::string name = photos[size_t(round)].first + ".png";
        ASSERT_TRUE(launch({ home() + "/" + name }));
        window = documentWindow(name);
        ASSERT_NE(window, 0u);
        screen().setWindow(window);
        settle();
        EXPECT_TRUE(screen().waitUntil([&] {
            const auto frame = screen().frameOf(window);
            return screen().originOf(window) == placed && frame && frame->width == size->width
                && frame->height == size->height && insideWorkArea(window, area);
        }, 30)) << "launch " << round + 1 << " opened the window at " << describe(screen().originOf(window))
                << ", not where it was closed: " << describe(placed);
    }
    expectNoFaultReports();
}

// A window placed and closed; then two photographs opened together: the second window opens a
// step down and right of the first, both inside the work area, and neither is marked as
// belonging to another window (on a screen no window manager ever ran on, as on any other).
TEST_P(SolvaneWindowPlaces, WindowsOpenedTogetherStepDownAndRight)
{
    const std::vector<std::pair<std::string, int>> photos { { "first", 60 }, { "second", 200 } };
    const auto paths = writePhotos(photos);
    Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 100, 90, 900, 600));
    ASSERT_TRUE(quit(window));

    ASSERT_TRUE(launch(paths));
    const Window first = documentWindow("first.png");
    const Window second = documentWindow("second.png");
    ASSERT_TRUE(first && second);
    screen().setWindow(first);
    settle();
    const auto area = workArea();
    std::optional<ScreenRect> upper, lower;
    const bool stepped = screen().waitUntil([&] {
        const auto a = screen().frameOf(first), b = screen().frameOf(second);
        if (!a || !b)
            return false;
        upper = a->y <= b->y ? a : b;
        lower = a->y <= b->y ? b : a;
        return lower->x > upper->x && lower->y > upper->y && lower->x - upper->x <= 60 && lower->y - upper->y <= 60
            && insideWorkArea(first, area) && insideWorkArea(second, area);
    }, 30);
    EXPECT_TRUE(stepped) << "the windows opened at " << (upper ? upper->x : -1) << "," << (upper ? upper->y : -1)
                         << " and " << (lower ? lower->x : -1) << "," << (lower ? lower->y : -1);
    for (const Window opened : { first, second })
        EXPECT_EQ(transientFor(opened), 0u) << nameOf(opened) << " says it belongs to another window";
    expectNoFaultReports();
}

// The first window of a first launch fills the work area; closed so, then three photographs
// opened together: each window opens a step down and right of the one before, all inside
// the work area (the later ones smaller), none at another's place.
TEST_P(SolvaneWindowPlaces, WindowsOpenedTogetherAfterOneFilledTheWorkAreaStepDownInsideIt)
{
    const std::vector<std::pair<std::string, int>> photos { { "one", 60 }, { "two", 130 }, { "three", 200 } };
    const auto paths = writePhotos(photos);
    Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    const auto area = workArea();
    const auto filled = screen().frameOf(window);
    ASSERT_TRUE(filled && filled->width > 900) << "the first window does not fill the work area";
    ASSERT_TRUE(quit(window));

    ASSERT_TRUE(launch(paths));
    const std::vector<Window> windows = shownWindowsOf(photos);
    ASSERT_EQ(windows.size(), photos.size());
    std::vector<ScreenRect> frames;
    const bool stepped = screen().waitUntil([&] {
        frames.clear();
        for (const Window opened : windows) {
            const auto frame = screen().frameOf(opened);
            if (!frame || !insideWorkArea(opened, area))
                return false;
            frames.push_back(*frame);
        }
        std::sort(frames.begin(), frames.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.y < b.y; });
        for (size_t i = 1; i < frames.size(); ++i) {
            const int dx = frames[i].x - frames[i - 1].x, dy = frames[i].y - frames[i - 1].y;
            if (dx <= 0 || dy <= 0 || dx > 60 || dy > 60)
                return false;
        }
        return true;
    }, 30);
    std::string places;
    for (const auto& frame : frames)
        places += " " + std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frame.width)
            + "x" + std::to_string(frame.height);
    EXPECT_TRUE(stepped) << "the windows opened at" << places << "\n" << app().standardError();
    expectNoFaultReports();
}

// --- Alt and the window managers' Alt-click

// The same desktops, and xfwm4 and icewm besides, which differ in what a client sees of
// their Alt-click (a grab seen leaving, or nothing until after the Alt is up).
class SolvaneAltClicks : public SolvaneOnDesktop {};

// A lone Alt opens the menu. Five Alt-clicks on the canvas (Alt down, a click, Alt up), each
// waited out until the application and the window manager have done all they were sent: none
// opens a window of the application (the menu, say).
TEST_P(SolvaneAltClicks, AltClickOnTheCanvasOpensNoMenuButALoneAltDoes)
{
    const Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(activate(window));
    const auto frame = screen().frameOf(window);
    ASSERT_TRUE(frame);
    const std::set<Window> before = screen().shownWindows();
    // The application's windows shown since (a window manager's own, such as the one telling
    // where a window is being moved, are not counted).
    auto opened = [&] {
        Window found = 0;
        for (Window shown : screen().shownWindows()) {
            const auto pid = windowProperty(x(), shown, "_NET_WM_PID", XA_CARDINAL);
            if (!before.count(shown) && !pid.empty() && pid[0] == app().processIdentifier())
                found = shown;
        }
        return found;
    };
    // First a lone Alt, which opens the menu (and Escape closes it): what an Alt-click must
    // not do. (Done first: a window manager may keep the keyboard after its Alt-clicks.)
    ASSERT_TRUE(screen().xdotool({ "keydown", "alt", "keyup", "alt" }));
    Window menu = 0;
    ASSERT_TRUE(screen().waitUntil([&] { return (menu = opened()) != 0; }, 20))
        << "a lone Alt opened no menu\n" << app().standardError();
    ASSERT_TRUE(screen().keyInWindow(window, "Escape"));
    ASSERT_TRUE(waitUntilGone(menu, "the menu"));
    ASSERT_NO_FATAL_FAILURE(activate(window));

    for (int click = 1; click <= 5; ++click) {
        // A step further each time: the pointer is moved to a place it is not at.
        ASSERT_TRUE(screen().xdotool({ "mousemove", "--sync", std::to_string(frame->x + frame->width * 2 / 5 + click * 7),
                                       std::to_string(frame->y + frame->height / 2) }));
        ASSERT_TRUE(screen().xdotool({ "keydown", "alt", "click", "1", "keyup", "alt" }));
        settle();
        screen().roundTrip();
        const Window shown = opened();
        ASSERT_EQ(shown, 0u) << "Alt-click " << click << " opened a window\n" << app().standardError();
        // A window manager's click may have left another window active.
        ASSERT_NO_FATAL_FAILURE(activate(window));
    }

    expectNoFaultReports();
}

// Under window managers that differ in how they give a window back from full screen.
class SolvaneFullScreenTabs : public SolvaneOnDesktop {
protected:
    bool fillsScreen(Window window)
    {
        const auto frame = screen().frameOf(window);
        return frame && frame->x == 0 && frame->y == 0 && frame->width == 1280 && frame->height == 800
            && states(window).count("_NET_WM_STATE_FULLSCREEN");
    }
    bool inFrame(Window window, const ScreenRect& group)
    {
        const auto frame = screen().frameOf(window);
        return frame && frame->x == group.x && frame->y == group.y && frame->width == group.width
            && frame->height == group.height && !states(window).count("_NET_WM_STATE_FULLSCREEN");
    }
    // Where the window shows its side panel (on its right) and its tool strip (on its left),
    // points that show the photograph while the panels are hidden for Full Screen Preview.
    std::vector<std::pair<int, int>> panelPoints(const ScreenRect& frame)
    {
        return { { frame.x + frame.width - kPanelInset, frame.y + frame.height / 2 },
                 { frame.x + kToolStripInset, frame.y + frame.height / 2 } };
    }
    std::vector<int> levels(const std::vector<std::pair<int, int>>& points)
    {
        std::vector<int> seen;
        for (const auto& [px, py] : points)
            seen.push_back(screen().level(px, py));
        return seen;
    }
    // What the screen shows, for a failure: the keyboard, every window's frame and states,
    // and the levels at the points.
    std::string seen(const std::vector<std::pair<int, int>>& points = {})
    {
        std::string text;
        for (const auto& [px, py] : points)
            text += (text.empty() ? "levels: " : ", ") + std::to_string(screen().level(px, py)) + " at "
                + std::to_string(px) + "," + std::to_string(py);
        return (text.empty() ? text : text + "\n") + screen().describe();
    }
    // The key in the window once the application has come to rest (whatever it was doing
    // before is done, and the window manager has acted on it), then a wait until `done`
    // holds; false (with what the screen shows) when it did not within 30 s.
    bool keyAndWaitUntil(Window window, const char* key, const std::function<bool()>& done, const std::string& what,
                         const std::vector<std::pair<int, int>>& points = {})
    {
        settle();
        screen().waitUntilIdle(20);
        if (!screen().keyInWindow(window, key)) {
            ADD_FAILURE() << "\"" << key << "\" could not be sent";
            return false;
        }
        if (screen().waitUntil(done, 30))
            return true;
        ADD_FAILURE() << "\"" << key << "\" did not " << what << " within 30 s\n" << seen(points) << app().standardError();
        return false;
    }
    static constexpr int kPanelInset = 150, kToolStripInset = 12;
};

// A window at 120,60, smaller than the screen. Full Screen Preview ("f") and back, by "f"
// and by Escape, twice each: every time the window comes back exactly where it was (its own
// top-left corner, read from the X server once the application and the window manager have
// done all they were asked), with its size. Quit and launched again, it opens there.
TEST_P(SolvaneFullScreenTabs, FullScreenPreviewGivesTheWindowBackWhereItWas)
{
    Window window = openGreyPhoto();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(placeWindow(window, 120, 60, 960, 640));
    ASSERT_NO_FATAL_FAILURE(activate(window));
    const auto placed = screen().frameOf(window);
    ASSERT_TRUE(placed);

    int exits = 0;
    for (const char* back : { "f", "Escape", "f", "Escape" }) {
        ++exits;
        ASSERT_TRUE(keyAndWaitUntil(window, "f", [&] { return fillsScreen(window); },
                                    "fill the screen (round " + std::to_string(exits) + ")"));
        settle();
        ASSERT_TRUE(screen().keyInWindow(window, back));
        screen().waitUntil([&] { return inFrame(window, *placed); }, 30);
        settle();
        const auto frame = screen().frameOf(window);
        ASSERT_TRUE(frame && inFrame(window, *placed))
            << "after \"" << back << "\" (exit " << exits << ") the window is at "
            << (frame ? frame->x : -1) << "," << (frame ? frame->y : -1) << " "
            << (frame ? frame->width : -1) << " x " << (frame ? frame->height : -1) << ", not at " << placed->x
            << "," << placed->y << " " << placed->width << " x " << placed->height << "\n" << seen();
    }

    ASSERT_TRUE(quit(window));
    ASSERT_TRUE(launch({ home() + "/photo.png" }));
    window = documentWindow("photo.png");
    ASSERT_NE(window, 0u);
    screen().setWindow(window);
    settle();
    std::optional<ScreenRect> opened;
    EXPECT_TRUE(screen().waitUntil([&] {
        opened = screen().frameOf(window);
        return opened && opened->x == placed->x && opened->y == placed->y && opened->width == placed->width
            && opened->height == placed->height;
    }, 30)) << "the next launch opened the window at " << (opened ? opened->x : -1) << ","
            << (opened ? opened->y : -1) << ", not at " << placed->x << "," << placed->y;
    expectNoFaultReports();
}

// Two photographs merged into tabs, the window smaller than the screen. Full Screen Preview
// ("f") on the front tab, then the user goes to the other tab: it shows in the group's frame,
// not filling the screen, with its panels; "f" fills the screen and "f" brings it back, as
// does Escape after another "f". Move Tab to New Window from there leaves both documents on
// the screen, neither hidden nor minimised.
TEST_P(SolvaneFullScreenTabs, AnotherTabAfterFullScreenPreviewShowsInTheGroupsFrame)
{
    const std::vector<std::pair<std::string, int>> photos { { "fs-a", 60 }, { "fs-b", 200 } };
    ASSERT_TRUE(launch(writePhotos(photos)));
    const Window a = documentWindow("fs-a.png");
    const Window b = documentWindow("fs-b.png");
    ASSERT_TRUE(a && b);
    screen().setWindow(b);
    settle();
    const Window front = mergeAll(b, photos);
    ASSERT_NE(front, 0u);
    const std::string otherName = windowName(x(), front) == "fs-a.png" ? "fs-b.png" : "fs-a.png";
    const int otherGrey = otherName == "fs-a.png" ? 60 : 200;
    ASSERT_NO_FATAL_FAILURE(placeWindow(front, 120, 60, 960, 640));
    ASSERT_NO_FATAL_FAILURE(activate(front));
    const auto group = screen().frameOf(front);
    ASSERT_TRUE(group);
    const auto points = panelPoints(*group);
    const auto panels = levels(points);

    ASSERT_TRUE(keyAndWaitUntil(front, "f", [&] { return fillsScreen(front); }, "fill the screen", points));
    settle();

    // The tab bar shows across the top of the filled screen: the user clicks the other tab.
    int marked = -1;
    ASSERT_TRUE(screen().waitUntil([&] { return (marked = markedTab(front, 2)) >= 0; }, 30))
        << "the tab bar marks no tab as shown\n" << seen();
    const auto tab = tabPoint(front, 2, 1 - marked, false);
    ASSERT_TRUE(tab);
    screen().setWindow(0);
    screen().click(tab->first, tab->second);
    Window other = 0;
    ASSERT_TRUE(screen().waitUntil([&] { return (other = shownDocument(photos)) != 0 && other != front; }, 30))
        << "the click on the other tab did not bring its document forward\n" << seen() << app().standardError();
    screen().setWindow(other);
    settle();
    screen().waitUntilIdle(20);
    EXPECT_TRUE(screen().waitUntil([&] { return inFrame(other, *group); }, 30))
        << "the other tab does not show in the group's frame" << (fillsScreen(other) ? " (it fills the screen)" : "")
        << "\n" << seen(points);
    EXPECT_TRUE(screen().waitUntil([&] { return levels(points) == panels; }, 30))
        << "the other tab does not show its panels\n" << seen(points);
    const std::pair<int, int> inside { group->x + group->width * 2 / 5, group->y + group->height / 2 };
    EXPECT_NEAR(screen().level(inside.first, inside.second), otherGrey, 4) << seen({ inside });

    // "f" twice, then "f" and Escape.
    for (const char* key : { "f", "f", "f", "Escape" }) {
        const bool full = !fillsScreen(other);
        EXPECT_TRUE(keyAndWaitUntil(other, key, [&] { return full ? fillsScreen(other) : inFrame(other, *group); },
                                    full ? "fill the screen" : "bring the window back to the group's frame", points));
        settle();
    }
    screen().waitUntilIdle(20);
    EXPECT_TRUE(screen().waitUntil([&] { return levels(points) == panels; }, 30))
        << "the panels did not come back after Full Screen Preview\n" << seen(points);

    screen().setWindow(0);
    ASSERT_TRUE(choose(other, kTabBar, VXMainMenuController::kWindowMenuTag, "moveTabToNewWindow:"));
    auto bothShown = [&] {
        for (const auto& [name, grey] : photos) {
            const Window window = screen().windowNamed(name + ".png");
            const auto state = window ? states(window) : std::set<std::string> {};
            if (!window || !isViewable(window) || state.count("_NET_WM_STATE_HIDDEN"))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(screen().waitUntil(bothShown, 30))
        << "Move Tab to New Window left a document hidden or minimised\n" << seen() << app().standardError();
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneFullScreenTabs,
                         ::testing::Values(WindowManagerKind::Openbox, WindowManagerKind::Xfwm4,
                                           WindowManagerKind::Icewm, WindowManagerKind::Metacity),
                         rowName);

INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneAltClicks,
                         ::testing::Values(WindowManagerKind::NoWindowManager, WindowManagerKind::Openbox,
                                           WindowManagerKind::Xfwm4, WindowManagerKind::Icewm,
                                           WindowManagerKind::Metacity),
                         rowName);

INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneWindowPlaces,
                         ::testing::Values(WindowManagerKind::NoWindowManager, WindowManagerKind::Openbox,
                                           WindowManagerKind::Xfwm4, WindowManagerKind::Metacity),
                         rowName);

INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneOnDesktop,
                         ::testing::Values(WindowManagerKind::NoWindowManager, WindowManagerKind::Openbox), rowName);

} // namespace
