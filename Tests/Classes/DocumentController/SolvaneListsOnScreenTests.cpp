// The side panel's lists and the history list through the running application, driven as a
// hand drives them on a private screen, with no window manager and under openbox (for the
// tools' bars also with the focus following the pointer): rows
// dragged by their names to new places, steps chosen in the history list, a filter chosen for
// the brush by a click on its header, the clone tool's size popover, and the keys of the side
// panel's and the menu bar's menus once a submenu has closed. Points are
// laid out as on the document window filling the 1280 x 800 screen, then placed on the
// window where it actually is: from its left edge for the canvas and the picker, from its
// right edge for the top bar's buttons, the side panel and the history list, which keep
// to the window's right side when the window manager makes it narrower or lower.

#include "SolvaneDesktopSession.h"
// After the editor's headers: the X headers' macros would rewrite their names.
#include "WindowManagerTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGrey = 90;
// The width of the screen the points below are laid out on.
constexpr int kLaidOutWidth = 1280;

bool near(const std::optional<std::array<int, 3>>& colour, std::array<int, 3> wanted, int tolerance = 8)
{
    if (!colour)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs((*colour)[i] - wanted[i]) > tolerance)
            return false;
    return true;
}

class SolvaneListsOnScreen : public SolvaneOnTestDesktop {
protected:
    // Waits until the application has handled everything sent so far and, under a window
    // manager, the manager has acted on what the application asked of it.
    bool settle()
    {
        if (!screen().roundTrip())
            return false;
        return !managed() || (windowManagerRoundTrip() && screen().roundTrip());
    }

    // A point laid out from the window's left edge, on the screen.
    std::pair<int, int> left(int x, int y) const { return { m_frame.x + x, m_frame.y + y }; }
    // A point laid out from the window's right edge, on the screen.
    std::pair<int, int> right(int x, int y) const
    {
        return { m_frame.x + m_frame.width - (kLaidOutWidth - x), m_frame.y + y };
    }
    ScreenRect onScreen(ScreenRect r) const
    {
        const int screenRight = std::min(r.x + r.width, 1280), bottom = std::min(r.y + r.height, 800);
        r.x = std::max(r.x, 0), r.y = std::max(r.y, 0);
        r.width = std::max(0, screenRight - r.x), r.height = std::max(0, bottom - r.y);
        return r;
    }
    ScreenRect leftRect(const ScreenRect& r) const
    {
        const auto [x, y] = left(r.x, r.y);
        return onScreen({ x, y, r.width, r.height });
    }
    ScreenRect rightRect(const ScreenRect& r) const
    {
        const auto [x, y] = right(r.x, r.y);
        return onScreen({ x, y, r.width, r.height });
    }
    // The middle of the canvas, right of the tool strip, below the option bar, left of the
    // side panel and above the presets: the middle of a picture fitted into it.
    std::pair<int, int> canvasMiddle(const ScreenRect& frame) const
    {
        return { frame.x + 48 + (frame.width - 348) / 2, frame.y + 100 + (frame.height - 268) / 2 };
    }
    int canvasLevel()
    {
        const auto [x, y] = canvasMiddle(m_frame);
        return screen().level(x, y);
    }

    void click(std::pair<int, int> point) { screen().click(point.first, point.second); }
    bool clickAndWaitForChange(std::pair<int, int> point, const ScreenRect& watched, const std::string& what)
    {
        return screen().clickAndWaitForChange(point.first, point.second, watched, what);
    }

    // A flat grey photograph in the home folder, opened: its window once the window manager
    // has placed it where it stays and the canvas shows the grey there.
    Window openFlatGreyPlaced(const std::string& name)
    {
        if (!writeFlatGrey(home() + "/" + name, kGrey)) {
            ADD_FAILURE() << "the photograph cannot be written";
            return 0;
        }
        const Window window = open(home() + "/" + name, name);
        if (!window || !waitUntilPlaced(window, [](const ScreenRect&) { return true; }))
            return 0;
        return window;
    }
    // Waits until the window stays where `wanted` accepts it with the grey photograph on its
    // canvas, and lays the points out on it there.
    bool waitUntilPlaced(Window window, const std::function<bool(const ScreenRect&)>& wanted)
    {
        std::optional<ScreenRect> last;
        const bool placed = screen().waitUntil([&] {
            if (!settle())
                return false;
            const auto frame = screen().frameOf(window);
            if (!frame)
                return false;
            const bool same = last && last->x == frame->x && last->y == frame->y && last->width == frame->width
                && last->height == frame->height;
            last = frame;
            const auto [x, y] = canvasMiddle(*frame);
            return same && wanted(*frame) && std::abs(screen().level(x, y) - kGrey) <= 3;
        }, 60);
        if (!placed) {
            ADD_FAILURE() << "the window was not placed with the photograph on its canvas: "
                          << (last ? std::to_string(last->x) + "," + std::to_string(last->y) + " "
                                         + std::to_string(last->width) + " x " + std::to_string(last->height)
                                   : std::string("no frame"))
                          << "\n" << app().standardError();
            return false;
        }
        m_frame = *last;
        return true;
    }
    // The window made narrower and lower than the screen and moved in from its edges, so
    // that a drag can leave it on every side.
    bool moveInFromTheScreensEdges(Window window)
    {
        const std::string id = std::to_string(window);
        if (!screen().xdotool({ "windowsize", id, "1000", "640" }) || !screen().xdotool({ "windowmove", id, "140", "80" }))
            return false;
        return waitUntilPlaced(window, [](const ScreenRect& f) {
            return f.width <= 1000 && f.x >= 100 && f.y >= 40 && f.x + f.width <= 1180 && f.y + f.height <= 760;
        });
    }

    // The side panel and the filter picker on the window where it is.
    ScreenRect sidePanel() const { return rightRect(kSidePanel); }
    // The pointer rested over the canvas, away from the lists, until the side panel stops
    // changing: the panel then shows what the input before left.
    bool restOverTheCanvasUntilThePanelIsStill(int y)
    {
        const auto away = left(500, y);
        screen().rest(away.first, away.second);
        return screen().waitForStill(sidePanel());
    }
    ScreenRect pickerSearch() const { return leftRect(kPickerSearch); }
    ScreenRect pickerFirstRow() const { return leftRect(kPickerFirstRow); }

    // In the open filter picker: the name typed into its search field over whatever it held,
    // and its one row chosen; the side panel shows the new filter.
    bool chooseInPicker(const std::string& filter)
    {
        click(left(540, 31));
        screen().key("ctrl+a");
        screen().key("BackSpace");
        if (!screen().waitForStill(pickerFirstRow()))
            return false;
        if (!screen().type(filter, pickerFirstRow(), "the picker did not list " + filter))
            return false;
        const auto panel = screen().capture(sidePanel());
        click(left(505, 157));
        return screen().waitForChange(sidePanel(), panel, "the side panel did not show " + filter);
    }
    // The filters panel header's "+" (at row y: 116 with the filters alone in the side panel,
    // 320 under the layers) and the filter chosen in the picker.
    bool addFilterFromHeader(const std::string& filter, int y = 116)
    {
        return clickAndWaitForChange(right(1160, y), pickerSearch(), "the filters header's + opened no picker")
            && chooseInPicker(filter);
    }
    // The side panel's "+", "Add New Adjustment Layer..." and the filter chosen in the picker.
    bool addAdjustmentLayer(const std::string& filter)
    {
        return clickAndWaitForChange(right(999, 260), rightRect(kLayerMenuRow), "\"+\" opened no menu")
            && clickAndWaitForChange(right(990, 294), pickerSearch(), "Add New Adjustment Layer opened no picker")
            && chooseInPicker(filter);
    }
    // The top bar's histogram and layers buttons: the filter list takes the side panel's height.
    bool showOnlyTheFilters()
    {
        return clickAndWaitForChange(right(1164, 43), sidePanel(), "the histogram did not hide")
            && clickAndWaitForChange(right(1193, 43), sidePanel(), "the layers did not hide");
    }

    // The screen row of the middle of the Exposure slider's track (its orange part, left of
    // the knob) in the side panel; -1 when none shows.
    int exposureTrackY()
    {
        const auto [x, top] = right(1100, 90);
        for (int y = top; y < m_frame.y + m_frame.height; ++y)
            if (near(screen().colour(x, y), { 255, 137, 24 }, 40))
                return y + 1;
        return -1;
    }

    // Which row of the layers list the adjustment layer's (the one with a thumbnail) is: 0 the
    // top one (y 295), 1 the one below (y 330), -1 when it is not plain.
    int adjustmentLayerRow()
    {
        auto thumbnailIn = [&](int rowY) {
            const auto [x, y] = right(1034, rowY);
            return near(screen().colour(x, y), { 140, 153, 174 }, 12);
        };
        const bool top = thumbnailIn(295), bottom = thumbnailIn(330);
        return top == bottom ? -1 : top ? 0 : 1;
    }
    std::string thumbnailText()
    {
        return describeColour(screen().colour(right(1034, 295).first, right(1034, 295).second)) + " / "
            + describeColour(screen().colour(right(1034, 330).first, right(1034, 330).second));
    }
    // The path of a drag that takes the adjustment layer's row by its name below the other.
    std::vector<std::pair<int, int>> layerDragPath() const
    {
        std::vector<std::pair<int, int>> path;
        for (int y : { 295, 305, 320, 335, 342 })
            path.push_back(right(1082, y));
        return path;
    }

    // The middle row of the highlight lit in the menu shown in `frame` (its colour down the
    // menu's left edge, inside the inset of a plain menu's highlight); -1 when none is lit.
    int litRowY(const ScreenRect& frame, std::array<int, 3> lit)
    {
        int first = -1, last = -1;
        for (int y = 0; y < frame.height; ++y)
            if (near(screen().colour(frame.x + 8, frame.y + y), lit, 12)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        return first < 0 ? -1 : frame.y + (first + last) / 2;
    }
    // A window shown since `before` other than `owner`; 0 when none is.
    Window shownSince(const std::set<Window>& before, Window owner)
    {
        for (Window shown : screen().shownWindows())
            if (!before.count(shown) && shown != owner)
                return shown;
        return 0;
    }
    // Where the X server has the keyboard, for a failure's message.
    std::string keyboardText()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(screen().display(), &focus, &revert);
        if (focus == None)
            return "nobody";
        if (focus == PointerRoot)
            return "the window under the pointer";
        return "window " + std::to_string(focus);
    }

    // In the open menu shown in `frame`, whose rows light up in `lit`: the pointer rests on
    // the row at `rowY` until that row's submenu shows; `closer` (Escape or Left) closes the
    // submenu; then Down, with no click in between, lights the next row of the menu left
    // open. True when all of that happened.
    bool closeSubmenuByKeyThenStepDown(Window owner, const ScreenRect& frame, int rowY, std::array<int, 3> lit,
                                       const std::string& closer)
    {
        const std::set<Window> before = screen().shownWindows();
        screen().rest(frame.x + 50, rowY);
        Window submenu = 0;
        if (!screen().waitUntil([&] { return (submenu = shownSince(before, owner)) != 0; }, 20)) {
            ADD_FAILURE() << "resting on the row opened no submenu\n" << app().standardError();
            return false;
        }
        const auto submenuFrame = screen().frameOf(submenu);
        if (!submenuFrame || !screen().waitForStill(*submenuFrame))
            return false;
        // Beside the menu, not over its rows (at the screen's right edge, on its left).
        EXPECT_TRUE(submenuFrame->x >= frame.x + frame.width - 4 || submenuFrame->x + submenuFrame->width <= frame.x + 4)
            << "the submenu at " << submenuFrame->x << " covers the menu at " << frame.x;
        const int row = litRowY(frame, lit);
        if (std::abs(row - rowY) > 8) {
            ADD_FAILURE() << "the row under the pointer is not lit (" << row << ", not " << rowY << ")";
            return false;
        }
        if (!screen().key(closer))
            return false;
        if (!screen().waitUntil([&] { return !screen().shownWindows().count(submenu); }, 20)) {
            ADD_FAILURE() << closer << " did not close the submenu";
            return false;
        }
        if (!settle() || !screen().key("Down"))
            return false;
        if (!screen().waitUntil([&] { return litRowY(frame, lit) > row + 10; }, 10)) {
            ADD_FAILURE() << "after " << closer << " closed the submenu, Down lit no later row of the menu left open ("
                          << litRowY(frame, lit) << " after " << row << "); the keyboard is with " << keyboardText();
            return false;
        }
        return true;
    }
    // Return on the lit row, which has a submenu of its own: that submenu shows. Then Escape
    // closes it and Escape again the whole menu.
    bool returnOpensTheRowsSubmenuThenEscapeTwice(Window owner, Window menu)
    {
        const std::set<Window> before = screen().shownWindows();
        if (!screen().key("Return"))
            return false;
        Window submenu = 0;
        if (!screen().waitUntil([&] { return (submenu = shownSince(before, owner)) != 0; }, 10)) {
            ADD_FAILURE() << "Return on the lit row opened nothing; the keyboard is with " << keyboardText();
            return false;
        }
        screen().key("Escape");
        if (!screen().waitUntil([&] { return !screen().shownWindows().count(submenu); }, 10)) {
            ADD_FAILURE() << "Escape did not close the submenu opened by Return";
            return false;
        }
        settle();
        screen().key("Escape");
        if (!screen().waitUntil([&] { return !screen().shownWindows().count(menu); }, 10)) {
            ADD_FAILURE() << "Escape did not close the menu; the keyboard is with " << keyboardText();
            return false;
        }
        return settle();
    }

    // A filter header's rows on the screen, read down the side panel's column between a
    // header's name and its mask thumbnail, where headers show their plain or their selected
    // colour and the bodies below them another grey.
    struct HeaderRows {
        int top = 0, bottom = 0;
        bool selected = false;
        int height() const { return bottom - top + 1; }
        int middle() const { return (top + bottom) / 2; }
    };
    std::vector<HeaderRows> filterHeaders(int from, int to)
    {
        const int x = right(1202, 0).first;
        std::vector<HeaderRows> headers;
        for (int y = from; y <= to; ++y) {
            const auto colour = screen().colour(x, y);
            const bool plain = near(colour, { 51, 51, 53 }, 4), selected = near(colour, { 76, 99, 130 }, 4);
            if (!plain && !selected)
                continue;
            if (headers.empty() || headers.back().bottom != y - 1 || headers.back().selected != selected)
                headers.push_back({ y, y, selected });
            else
                headers.back().bottom = y;
        }
        return headers;
    }
    std::string headersText(const std::vector<HeaderRows>& headers)
    {
        std::string text = std::to_string(headers.size()) + " headers:";
        for (const auto& h : headers)
            text += " " + std::to_string(h.top) + "-" + std::to_string(h.bottom) + (h.selected ? " (selected)" : "");
        return text;
    }

    // The light text of a rectangle of the screen as a picture of its pixels brighter than a
    // dark grey ('#'), cut to the text; empty when it holds none. Texts of one font and size
    // on slightly different backgrounds give the same picture.
    std::vector<std::string> textPicture(const ScreenRect& rect)
    {
        XImage* image = XGetImage(screen().display(), DefaultRootWindow(screen().display()), rect.x, rect.y,
                                  unsigned(rect.width), unsigned(rect.height), AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<std::string> rows(size_t(rect.height), std::string(size_t(rect.width), '.'));
        int left = rect.width, right = -1, top = rect.height, bottom = -1;
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                if (int(((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / 3 <= 90)
                    continue;
                rows[size_t(y)][size_t(x)] = '#';
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        XDestroyImage(image);
        std::vector<std::string> text;
        for (int y = top; y <= bottom; ++y)
            text.push_back(rows[size_t(y)].substr(size_t(left), size_t(right - left + 1)));
        return text;
    }
    // Whether two text pictures show the same text: the same size, at most two pixels apart
    // (or, for texts drawn in different colours, whose edges differ, an eighth of them).
    static bool sameText(const std::vector<std::string>& a, const std::vector<std::string>& b, bool colours = false)
    {
        if (a.empty() || a.size() != b.size() || a[0].size() != b[0].size())
            return false;
        size_t apart = 0;
        for (size_t y = 0; y < a.size(); ++y)
            for (size_t x = 0; x < a[y].size(); ++x)
                apart += a[y][x] != b[y][x];
        return apart <= (colours ? a.size() * a[0].size() / 8 : 2);
    }
    static std::string pictureText(const std::vector<std::string>& picture)
    {
        std::string text;
        for (const auto& row : picture)
            text += "\n  " + row;
        return text;
    }

    std::string frameText() const
    {
        return "the window at " + std::to_string(m_frame.x) + "," + std::to_string(m_frame.y) + " ("
            + std::to_string(m_frame.width) + " x " + std::to_string(m_frame.height) + ")";
    }

    ScreenRect m_frame;
};

// A flat grey photograph and an adjustment layer above its own layer; only the adjustment
// layer's row shows a thumbnail. Its row, taken by the name and dragged below the other
// one, goes there; Ctrl+Z takes the move back and Ctrl+Shift+Z makes it again.
TEST_P(SolvaneListsOnScreen, ALayerDraggedByItsNameBelowTheOtherGoesThere)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(addAdjustmentLayer("Exposure")) << frameText();
    // The layers list: the new layer's row on top, the picture's below it.
    ASSERT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 0; }, 20)) << frameText() << ": " << thumbnailText();

    screen().drag(layerDragPath());
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 1; }, 20))
        << "the layer did not move below the other\n" << app().standardError();

    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 0; }, 20)) << "undo did not take the move back";
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+shift+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 1; }, 20)) << "redo did not move the layer again";
    expectNoFaultReports();
}

// The same drag ended otherwise: Escape pressed while the row is held, then the button let
// go where it would have dropped the row; and the row dragged on over the canvas and let go
// there. Both times the layer stays on top; a drag let go of in the list then moves it.
TEST_P(SolvaneListsOnScreen, ALayerDragEndedByEscapeOrOutsideTheListMovesNothing)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(addAdjustmentLayer("Exposure")) << frameText();
    ASSERT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 0; }, 20)) << frameText() << ": " << thumbnailText();
    const auto path = layerDragPath();
    auto letGoAndSettle = [&] {
        screen().letGo();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(restOverTheCanvasUntilThePanelIsStill(400));
    };

    screen().holdAlong(path);
    // Without clearing modifiers, which would let go of the button too.
    ASSERT_TRUE(screen().xdotool({ "key", "Escape" }));
    letGoAndSettle();
    EXPECT_EQ(adjustmentLayerRow(), 0) << "Escape did not keep the layer on top: " << thumbnailText();

    auto outside = path;
    outside.push_back({ left(500, 0).first, path.back().second });
    screen().holdAlong(outside);
    letGoAndSettle();
    EXPECT_EQ(adjustmentLayerRow(), 0) << "a release over the canvas moved the layer: " << thumbnailText();

    // The row still moves when let go of in the list, pressed where the two drags before
    // were pressed and soon after them: the press is no double click on the row's name.
    screen().drag(path);
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 1; }, 20))
        << "the layer did not move below the other\n" << app().standardError();
    expectNoFaultReports();
}

// The same drag, in a window the screen has room around, carried on out past the window's
// right edge (the list's own edge) and let go of there: the layer stays on top, as when it is
// let go of anywhere else outside the list; taken back in and let go of there, it moves.
TEST_P(SolvaneListsOnScreen, ALayerDragLetGoOfOutsideTheWindowMovesNothing)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(addAdjustmentLayer("Exposure")) << frameText();
    ASSERT_TRUE(moveInFromTheScreensEdges(window)) << frameText();
    ASSERT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 0; }, 20)) << frameText() << ": " << thumbnailText();
    const int windowRight = right(kLaidOutWidth, 0).first;
    auto path = layerDragPath();
    path.push_back({ windowRight + 40, path.back().second });
    path.push_back({ windowRight + 60, path.back().second + 30 });

    screen().drag(path);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(restOverTheCanvasUntilThePanelIsStill(300));
    EXPECT_EQ(adjustmentLayerRow(), 0) << "a release outside the window moved the layer: " << thumbnailText();

    path.push_back(layerDragPath().back());
    screen().drag(path);
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 1; }, 20))
        << "the layer let go of in the list after leaving the window did not move\n" << app().standardError();
    expectNoFaultReports();
}

// Two filters, Exposure above Contrast. The Exposure header, taken by its name (which opens
// the filter menu when clicked), is dragged below the Contrast header: the two headers change
// places and no menu opens. Ctrl+Z puts them back.
TEST_P(SolvaneListsOnScreen, AFilterDraggedByItsNameChangesPlacesWithTheNextOne)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showOnlyTheFilters()) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure")) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Contrast")) << frameText();
    // The headers, with the pointer away from them: Exposure's at y 147, Contrast's at y 250.
    const ScreenRect top = rightRect({ 1040, 138, 130, 18 }), second = rightRect({ 1040, 241, 130, 18 });
    ASSERT_TRUE(restOverTheCanvasUntilThePanelIsStill(400));
    const auto exposureName = screen().capture(top), contrastName = screen().capture(second);
    ASSERT_NE(exposureName, contrastName) << frameText();
    const std::set<Window> before = screen().shownWindows();

    std::vector<std::pair<int, int>> path;
    for (int y : { 147, 160, 200, 250, 285 })
        path.push_back(right(1106, y));
    screen().drag(path);
    const auto away = left(500, 400);
    screen().rest(away.first, away.second);
    ASSERT_TRUE(screen().waitUntil([&] { return screen().capture(top) == contrastName; }, 20))
        << "Contrast did not come to the top\n" << app().standardError();
    EXPECT_EQ(screen().shownWindows(), before) << "the drag opened a menu";

    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return screen().capture(top) == exposureName; }, 20))
        << "undo did not put Exposure back on top";
    expectNoFaultReports();
}

// The lists and the tools' bars, also with the focus following the pointer, as some
// desktops give it: a drag out of a popover over the document window then moves the focus.
class SolvaneListsAndToolBarsOnScreen : public SolvaneListsOnScreen { };

// Two filters in a window where they run a little over the filter list's height (the
// histogram hidden, the window lowered): as the second comes in the list scrolls to its end
// and the first header sits partly under the filters panel's header. Entering the brush from
// the tool strip shows both headers whole, and a click on the middle of each chooses that
// filter for the brush: its header takes the selected look and the brush's bar names it.
TEST_P(SolvaneListsAndToolBarsOnScreen, InTheBrushAClickOnTheMiddleOfEachFilterHeaderChoosesThatFilter)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(clickAndWaitForChange(right(1164, 43), sidePanel(), "the histogram did not hide")) << frameText();
    ASSERT_TRUE(screen().xdotool({ "windowsize", std::to_string(window), std::to_string(m_frame.width), "736" }));
    ASSERT_TRUE(waitUntilPlaced(window, [](const ScreenRect& f) { return f.height == 736; })) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure", 320)) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Contrast", 320)) << frameText();
    // The list, below the filters panel's header, down to the presets.
    const int listTop = right(0, 336).second, listBottom = m_frame.y + m_frame.height - 171;
    // The list scrolls to its end a moment after the filter came in. (The shadow under the
    // filters panel's header covers the list's first rows.)
    const auto away = left(500, 400);
    screen().rest(away.first, away.second);
    std::vector<HeaderRows> headers;
    ASSERT_TRUE(screen().waitUntil([&] {
        headers = filterHeaders(listTop, listBottom);
        return headers.size() == 2 && headers[0].top <= listTop + 8 && headers[0].height() < headers[1].height();
    }, 10)) << "the first header is not cut by the list's top (" << listTop << "): " << headersText(headers) << "; "
            << frameText();
    const int whole = headers[1].height();

    ASSERT_TRUE(clickAndWaitForChange(left(24, 183), leftRect(kOptionBar), "the brush did not open"));
    screen().rest(away.first, away.second);
    EXPECT_TRUE(screen().waitUntil([&] {
        headers = filterHeaders(listTop, listBottom);
        return headers.size() == 2 && headers[0].height() == whole && headers[1].height() == whole;
    }, 10)) << "the headers are not whole in the brush: " << headersText(headers);
    ASSERT_TRUE(restOverTheCanvasUntilThePanelIsStill(400));
    headers = filterHeaders(listTop, listBottom);
    ASSERT_EQ(headers.size(), 2u) << headersText(headers);
    // The filters' names as their headers show them (none of them selected yet).
    const ScreenRect barName = leftRect({ 4, 66, 140, 26 });
    std::vector<std::vector<std::string>> names;
    for (const auto& header : headers)
        names.push_back(textPicture({ right(1016, 0).first, header.top, 180, header.height() }));
    ASSERT_FALSE(sameText(names[0], names[1], true)) << "the two names look alike:" << pictureText(names[0]);

    const char* filters[] = { "Exposure", "Contrast" };
    for (size_t i = 0; i < headers.size(); ++i) {
        SCOPED_TRACE(filters[i]);
        const auto shown = filterHeaders(listTop, listBottom);
        ASSERT_EQ(shown.size(), 2u) << headersText(shown);
        const std::set<Window> before = screen().shownWindows();
        screen().click(right(1120, 0).first, shown[i].middle());
        // The click is on the filter's name, which opens the filter's menu too: it is put
        // away first.
        ASSERT_TRUE(screen().waitUntil([&] { return shownSince(before, window) != 0; }, 10))
            << "the click on the name opened no menu\n" << app().standardError();
        ASSERT_TRUE(screen().keyInWindow(window, "Escape"));
        ASSERT_TRUE(screen().waitUntil([&] { return !shownSince(before, window); }, 10)) << "the menu stayed open";
        ASSERT_TRUE(restOverTheCanvasUntilThePanelIsStill(400));
        EXPECT_TRUE(screen().waitUntil([&] {
            const auto now = filterHeaders(listTop, listBottom);
            return now.size() == 2 && now[i].selected && !now[1 - i].selected;
        }, 10)) << "the header did not take the selected look: " << headersText(filterHeaders(listTop, listBottom));
        EXPECT_TRUE(screen().waitUntil([&] { return sameText(textPicture(barName), names[i], true); }, 10))
            << "the brush's bar shows" << pictureText(textPicture(barName)) << "\nnot the header's"
            << pictureText(names[i]) << "\n" << app().standardError();
    }
    expectNoFaultReports();
}

// Clone and stamp, in the window at the screen's left edge: the size popover opened from
// the bar's size hangs within the window. Through drags of its knob by a few points either
// way the popover's value and the bar's show the one size, and a drag on out past the
// popover's left edge ends at the smallest size, the one the "[" key reaches.
TEST_P(SolvaneListsAndToolBarsOnScreen, TheCloneSizePopoverAndTheBarShowOneSizeDownToTheSmallest)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_LE(m_frame.x, 1) << frameText();
    ASSERT_TRUE(clickAndWaitForChange(left(24, 319), leftRect(kOptionBar), "clone and stamp did not open"));
    // The bar's size, left of its arrows.
    const ScreenRect barSize = leftRect({ 44, 66, 42, 24 });
    auto barText = [&] { return textPicture(barSize); };
    // The smallest size, as "[" steps down to it, then three steps up again.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(screen().keyInWindow(window, "bracketleft"));
    ASSERT_TRUE(screen().waitForStill(barSize));
    const auto smallest = barText();
    ASSERT_FALSE(smallest.empty()) << "the bar shows no size";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(screen().keyInWindow(window, "bracketright"));
    ASSERT_TRUE(screen().waitUntil([&] { return !sameText(barText(), smallest); }, 10)) << "\"]\" did not raise the size";

    const auto [sizeX, sizeY] = left(64, 78);
    const Window popover = screen().clickForNewWindow(window, sizeX, sizeY);
    ASSERT_NE(popover, 0u) << "the size opened no popover\n" << app().standardError();
    const auto frame = screen().frameOf(popover);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(screen().waitForStill(*frame));
    EXPECT_TRUE(frame->x >= m_frame.x && frame->x + frame->width <= m_frame.x + m_frame.width)
        << "the popover at " << frame->x << " (" << frame->width << " wide) hangs out of " << frameText();
    // The popover's value at its right end; the knob the first light run across its middle.
    const ScreenRect popoverSize { frame->x + frame->width - 40, frame->y, 40, frame->height };
    const int row = frame->y + frame->height / 2;
    auto knobX = [&]() -> int {
        int x = frame->x;
        while (x < popoverSize.x && !near(screen().colour(x, row), { 235, 235, 235 }, 25))
            ++x;
        const int first = x;
        while (x < popoverSize.x && near(screen().colour(x, row), { 235, 235, 235 }, 25))
            ++x;
        return first < popoverSize.x ? (first + x - 1) / 2 : -1;
    };
    auto agree = [&] { return sameText(textPicture(popoverSize), barText()); };
    auto shown = [&] { return "the popover shows" + pictureText(textPicture(popoverSize)) + "\nthe bar" + pictureText(barText()); };
    ASSERT_TRUE(screen().waitUntil(agree, 10)) << shown();

    for (int dx : { 9, 13, -6, 4, -11, 7 }) {
        SCOPED_TRACE("a drag by " + std::to_string(dx));
        const int knob = knobX();
        ASSERT_GE(knob, 0) << "no knob in the popover";
        const auto before = barText();
        screen().drag({ { knob, row }, { knob + dx / 2, row }, { knob + dx, row } });
        EXPECT_TRUE(screen().waitUntil([&] { return !sameText(barText(), before); }, 10)) << "the drag left the size";
        ASSERT_TRUE(screen().waitForStill(*frame));
        EXPECT_TRUE(agree()) << shown();
    }

    const int knob = knobX();
    ASSERT_GE(knob, 0) << "no knob in the popover";
    screen().drag({ { knob, row }, { (knob + frame->x) / 2, row }, { std::max(0, frame->x - 40), row } });
    EXPECT_TRUE(screen().waitUntil([&] { return sameText(barText(), smallest); }, 10))
        << "the drag to the left end did not reach the smallest size:" << pictureText(smallest) << "\n" << shown();
    ASSERT_TRUE(screen().waitForStill(*frame));
    EXPECT_TRUE(agree()) << shown();
    ASSERT_TRUE(screen().key("Escape"));
    EXPECT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(popover); }, 20)) << "Escape did not close it";
    expectNoFaultReports();
}

// A filter's menu, opened by a click on the filter's name and by a right click on its
// header: the menu's window shows its rows (text on the menu's fill, not an empty box), and a
// click on its first row, "Reset Filter", takes the raised exposure back (the canvas turns
// grey again) and closes the menu.
TEST_P(SolvaneListsOnScreen, TheFilterMenuShowsItsRowsAndResetFilterResetsTheFilter)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showOnlyTheFilters()) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure")) << frameText();
    const int track = exposureTrackY();
    ASSERT_GE(track, 0) << "no Exposure slider in the side panel; " << frameText();
    // The filter's header, above its slider: its name, and its background right of the name.
    const auto name = right(1106, 0), background = right(1202, 0);
    for (bool rightClick : { false, true }) {
        SCOPED_TRACE(rightClick ? "a right click on the header" : "a click on the name");
        screen().drag({ { right(1138, 0).first, track }, { right(1150, 0).first, track }, { right(1164, 0).first, track } });
        ASSERT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20)) << "the exposure did nothing";

        const std::set<Window> before = screen().shownWindows();
        const int x = (rightClick ? background : name).first, y = track - 50;
        if (rightClick) {
            screen().rest(x, y);
            ASSERT_TRUE(screen().xdotool({ "click", "3" }));
            screen().roundTrip();
        } else {
            screen().click(x, y);
        }
        Window menu = 0;
        ASSERT_TRUE(screen().waitUntil([&] {
            for (Window shown : screen().shownWindows())
                if (!before.count(shown) && shown != window)
                    menu = shown;
            return menu != 0;
        }, 20)) << "no menu opened\n" << app().standardError();
        const auto frame = screen().frameOf(menu);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(screen().waitForStill(*frame));
        // The first row (under the 4-point top margin, 22 points tall): its text is drawn.
        const auto row = screen().capture({ frame->x + 10, frame->y + 6, frame->width - 20, 18 });
        const std::set<unsigned long> shades(row.begin(), row.end());
        EXPECT_GT(shades.size(), 4u) << "the menu's first row shows nothing";

        click({ frame->x + 40, frame->y + 15 });
        EXPECT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20))
            << "Reset Filter did not reset the exposure\n" << app().standardError();
        EXPECT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(menu); }, 20)) << "the menu stayed open";
    }
    expectNoFaultReports();
}

// A filter's menu opened by a click on the filter's name: the pointer resting on its
// "Blending Mode" row highlights the row and opens the blend modes beside the menu; a click
// on Darken there (the raised exposure then darkens nothing) closes both menus and turns the
// canvas grey again.
TEST_P(SolvaneListsOnScreen, TheFilterMenusBlendingModeOpensOnRestAndDarkenTurnsTheCanvasGrey)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showOnlyTheFilters()) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure")) << frameText();
    const int track = exposureTrackY();
    ASSERT_GE(track, 0) << "no Exposure slider in the side panel; " << frameText();
    screen().drag({ { right(1138, 0).first, track }, { right(1150, 0).first, track }, { right(1164, 0).first, track } });
    ASSERT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20)) << "the exposure did nothing";

    const Window menu = screen().clickForNewWindow(window, right(1106, 0).first, track - 50);
    ASSERT_NE(menu, 0u) << "no menu opened\n" << app().standardError();
    const auto frame = screen().frameOf(menu);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(screen().waitForStill(*frame));
    // Rows 22 points tall under a 4-point margin: Reset, Delete, a 4-point separator, then
    // Blending Mode from 52 to 74.
    const std::set<Window> before = screen().shownWindows();
    const int blendingY = frame->y + 63;
    screen().rest(frame->x + 60, blendingY);
    EXPECT_TRUE(screen().waitUntil([&] { return near(screen().colour(frame->x + 8, blendingY), { 89, 129, 182 }, 12); }, 20))
        << "the row under the pointer is not highlighted: " << describeColour(screen().colour(frame->x + 8, blendingY));
    Window modes = 0;
    ASSERT_TRUE(screen().waitUntil([&] {
        for (Window shown : screen().shownWindows())
            if (!before.count(shown) && shown != window)
                modes = shown;
        return modes != 0;
    }, 20)) << "resting on Blending Mode opened nothing\n" << app().standardError();
    const auto modesFrame = screen().frameOf(modes);
    ASSERT_TRUE(modesFrame);
    EXPECT_TRUE(modesFrame->x >= frame->x + frame->width || modesFrame->x + modesFrame->width <= frame->x)
        << "the blend modes do not open beside the menu";
    ASSERT_TRUE(screen().waitForStill(*modesFrame));
    EXPECT_TRUE(screen().shownWindows().count(menu)) << "the menu closed as its submenu opened";

    // Normal, a separator, then Darken from 30 to 52.
    click({ modesFrame->x + 50, modesFrame->y + 41 });
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20))
        << "Darken did not take the brightening back: " << canvasLevel() << "\n" << app().standardError();
    EXPECT_TRUE(screen().waitUntil([&] {
        const auto shown = screen().shownWindows();
        return !shown.count(menu) && !shown.count(modes);
    }, 20)) << "the menus stayed open";
    expectNoFaultReports();
}

// The layers header's opacity popover, its knob taken and dragged 45 points to the left as
// a hand drags it: the knob follows, the popover shows the new value and the header's
// opacity button shows it too while the popover is still open. A drag out of the popover's
// window ends at the track's start.
TEST_P(SolvaneListsOnScreen, TheOpacityPopoversKnobFollowsADrag)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    const ScreenRect opacityTitle = rightRect({ 1055, 252, 45, 18 });
    ASSERT_TRUE(screen().waitForStill(opacityTitle));
    const auto fullOpacity = screen().capture(opacityTitle);
    const Window popover = screen().clickForNewWindow(window, right(1075, 260).first, right(1075, 260).second);
    ASSERT_NE(popover, 0u) << "the opacity button opened no popover\n" << app().standardError();
    const auto frame = screen().frameOf(popover);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(screen().waitForStill(*frame));
    // The knob: the first light run across the popover's middle row (the value's digits,
    // right of the track, are light too).
    const int row = frame->y + frame->height / 2;
    auto knobX = [&]() -> int {
        int x = frame->x;
        while (x < frame->x + frame->width && !near(screen().colour(x, row), { 235, 235, 235 }, 25))
            ++x;
        const int first = x;
        while (x < frame->x + frame->width && near(screen().colour(x, row), { 235, 235, 235 }, 25))
            ++x;
        return first < frame->x + frame->width ? (first + x - 1) / 2 : -1;
    };
    const int knob = knobX();
    ASSERT_GE(knob, 0) << "no knob in the popover";
    screen().drag({ { knob, row }, { knob - 10, row }, { knob - 25, row }, { knob - 45, row } });
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(knobX() - (knob - 45)) <= 3; }, 20))
        << "the knob is at " << knobX() << ", not at " << knob - 45;
    EXPECT_TRUE(screen().waitUntil([&] { return screen().capture(opacityTitle) != fullOpacity; }, 20))
        << "the opacity button still shows full opacity\n" << app().standardError();

    // Taken again and dragged on out past the popover's left edge, let go of there: the knob
    // stops at the track's start and the popover stays open; the next drag moves the knob
    // from there.
    const int lowered = knobX();
    screen().drag({ { lowered, row }, { frame->x + 4, row }, { frame->x - 40, row }, { frame->x - 60, row + 30 } });
    ASSERT_TRUE(screen().waitForStill(*frame));
    EXPECT_TRUE(screen().shownWindows().count(popover)) << "the release outside the popover closed it";
    const int start = knobX();
    EXPECT_TRUE(start >= frame->x && start < lowered - 10) << "the knob is at " << start << " after " << lowered;
    screen().drag({ { start, row }, { start + 10, row }, { start + 20, row } });
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(knobX() - (start + 20)) <= 3; }, 20))
        << "the knob is at " << knobX() << ", not at " << start + 20;
    ASSERT_TRUE(screen().key("Escape"));
    EXPECT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(popover); }, 20)) << "Escape did not close it";
    expectNoFaultReports();
}

// Steps: a filter added, its exposure raised, switched off, switched on. In the history list
// (newest step at the top, rows 26 points tall from y 73) a click on the "switched off" row
// goes back to it: the canvas turns grey, and the list stays in front of the document
// window with that row marked. A click on the older "raised" row then goes there (bright).
TEST_P(SolvaneListsOnScreen, AClickOnAHistoryRowKeepsTheListInFrontMarkingThatStep)
{
    const std::array<int, 3> current { 108, 131, 162 };
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    // The filter list alone in the side panel, so that the new filter shows whole in a
    // window the window manager made lower and the list has nothing to scroll.
    ASSERT_TRUE(showOnlyTheFilters()) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure")) << frameText();
    const int track = exposureTrackY();
    ASSERT_GE(track, 0) << "no Exposure slider in the side panel; " << frameText();
    screen().drag({ { right(1138, 0).first, track }, { right(1150, 0).first, track }, { right(1164, 0).first, track } });
    ASSERT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20)) << "the exposure did nothing";
    // The filter's switch, on its header above the slider.
    const std::pair<int, int> filterSwitch { right(1001, 0).first, track - 50 };
    click(filterSwitch);
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20)) << "the switch did nothing";
    click(filterSwitch);
    ASSERT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20)) << "the switch did nothing";

    auto row = [&](int x, int index) { return right(x, 86 + 26 * index); };
    auto marked = [&](int index) {
        const auto [x, y] = row(975, index);
        return near(screen().colour(x, y), current);
    };
    auto markText = [&](int index) {
        const auto [x, y] = row(975, index);
        return describeColour(screen().colour(x, y));
    };
    click(right(1097, 43));
    ASSERT_TRUE(screen().waitUntil([&] { return marked(0); }, 20))
        << "the history list did not show: " << markText(0) << "\n" << app().standardError();

    click(row(1050, 1));
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20))
        << "the click did not go to the step";
    EXPECT_TRUE(screen().waitUntil([&] { return marked(1) && !marked(0); }, 20))
        << "the list does not show the step gone to: " << markText(1);

    click(row(1050, 2));
    EXPECT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20))
        << "a second click in the list did not go to its step";
    EXPECT_TRUE(screen().waitUntil([&] { return marked(2) && !marked(1); }, 20))
        << "the list does not show the second step gone to: " << markText(2);

    ASSERT_TRUE(screen().key("Escape"));
    EXPECT_TRUE(screen().waitUntil([&] { return !marked(2); }, 20)) << "Escape did not close the list";
    expectNoFaultReports();
}

// The Exposure slider's knob, in a window the screen has room around, taken and dragged out
// past the window's right edge and let go of there, as a hand overshoots: the exposure ends
// at its highest, as when the knob is let go of at the track's end inside the window. The
// release outside ended the drag: the pointer back over the track moves nothing, Ctrl+Z
// takes the whole drag back, and the next click (on the filter's switch) is a plain click.
TEST_P(SolvaneListsOnScreen, AKnobDraggedOutOfTheWindowAndLetGoOfThereEndsAtTheTracksEnd)
{
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showOnlyTheFilters()) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure")) << frameText();
    ASSERT_TRUE(moveInFromTheScreensEdges(window)) << frameText();
    const int track = exposureTrackY();
    ASSERT_GE(track, 0) << "no Exposure slider in the side panel; " << frameText();
    const int knob = right(1138, 0).first, windowRight = right(kLaidOutWidth, 0).first;
    const ScreenRect canvas = leftRect({ 200, 200, 200, 150 });
    auto brightened = [&] { return canvasLevel() > kGrey + 60 && screen().waitForStill(canvas); };

    // The knob let go of inside the window, right of the track's end.
    screen().drag({ { knob, track }, { knob + 20, track }, { windowRight - 4, track } });
    ASSERT_TRUE(screen().waitUntil(brightened, 20)) << "the exposure did nothing";
    const int highest = canvasLevel();
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20)) << "undo did nothing";

    // The same drag on past the window's edge, down and further out, let go of there.
    screen().holdAlong({ { knob, track }, { knob + 20, track }, { windowRight - 4, track }, { windowRight + 40, track },
                         { windowRight + 70, track + 60 } });
    screen().letGo();
    EXPECT_TRUE(screen().waitUntil([&] { return brightened() && std::abs(canvasLevel() - highest) <= 3; }, 20))
        << "the canvas shows " << canvasLevel() << ", not the highest exposure's " << highest << "\n"
        << app().standardError();

    screen().rest(knob - 40, track);
    ASSERT_TRUE(screen().waitForStill(canvas));
    EXPECT_LE(std::abs(canvasLevel() - highest), 3) << "the knob followed the pointer after the release";
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20))
        << "undo did not take the drag back: " << canvasLevel();
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+shift+z"));
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - highest) <= 3; }, 20)) << "redo did nothing";
    click({ right(1001, 0).first, track - 50 });
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20))
        << "the click on the filter's switch after the drag did not switch it off";
    expectNoFaultReports();
}

// A submenu closed by a key leaves the menu that opened it taking the keys, with no click in
// between and whether or not a window manager runs: the filter's menu (a popover menu, opened
// by a click on the filter's name), its Blending Mode opened by resting on the row and closed
// by Escape, then by Left. Down then lights Mask, Return opens Mask's own submenu, and Escape
// closes that and then the menu.
TEST_P(SolvaneListsOnScreen, AFiltersMenuTakesKeysAfterASubmenuClosedByAKey)
{
    const std::array<int, 3> lit { 89, 129, 182 };
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showOnlyTheFilters()) << frameText();
    ASSERT_TRUE(addFilterFromHeader("Exposure")) << frameText();
    const int track = exposureTrackY();
    ASSERT_GE(track, 0) << "no Exposure slider in the side panel; " << frameText();
    for (const std::string closer : { "Escape", "Left" }) {
        SCOPED_TRACE(closer);
        const Window menu = screen().clickForNewWindow(window, right(1106, 0).first, track - 50);
        ASSERT_NE(menu, 0u) << "no menu opened\n" << app().standardError();
        const auto frame = screen().frameOf(menu);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(screen().waitForStill(*frame));
        // Rows 22 points tall under a 4-point margin: Reset, Delete, a 4-point separator,
        // Blending Mode from 52 to 74, a separator, Mask from 78 to 100.
        ASSERT_TRUE(closeSubmenuByKeyThenStepDown(window, *frame, frame->y + 63, lit, closer));
        EXPECT_LE(std::abs(litRowY(*frame, lit) - (frame->y + 89)), 4) << "Down did not light Mask";
        ASSERT_TRUE(returnOpensTheRowsSubmenuThenEscapeTwice(window, menu));
    }
    expectNoFaultReports();
}

// The same with a layer row's right-click menu: its Blend Mode closed by Escape, then by
// Left; Down lights Mask, Return opens Mask's submenu.
TEST_P(SolvaneListsOnScreen, ALayerRowsRightClickMenuTakesKeysAfterASubmenuClosedByAKey)
{
    const std::array<int, 3> lit { 40, 110, 220 };
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    // The photograph's row, the only one of the layers list.
    const auto row = right(1082, 295);
    for (const std::string closer : { "Escape", "Left" }) {
        SCOPED_TRACE(closer);
        const std::set<Window> before = screen().shownWindows();
        screen().rest(row.first, row.second);
        ASSERT_TRUE(screen().xdotool({ "click", "3" }));
        Window menu = 0;
        ASSERT_TRUE(screen().waitUntil([&] { return (menu = shownSince(before, window)) != 0; }, 20))
            << "the right click opened no menu\n" << app().standardError();
        const auto frame = screen().frameOf(menu);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(screen().waitForStill(*frame));
        // Under the 5-point margin, rows of 22 points and separators of 11: Show/Hide, a
        // separator, four rows, a separator, three rows, a separator, Image Mapping, a
        // separator, Blend Mode from 247 to 269, a separator, Mask from 280 to 302.
        ASSERT_TRUE(closeSubmenuByKeyThenStepDown(window, *frame, frame->y + 258, lit, closer));
        EXPECT_LE(std::abs(litRowY(*frame, lit) - (frame->y + 291)), 4) << "Down did not light Mask";
        ASSERT_TRUE(returnOpensTheRowsSubmenuThenEscapeTwice(window, menu));
    }
    expectNoFaultReports();
}

// The same with the menu bar's File menu: Open Recent, opened by resting on it, closed by
// Escape, then by Left; Down lights Close; Up twice lights Open... and Return on it opens
// the Open panel.
TEST_P(SolvaneListsOnScreen, TheFileMenuTakesKeysAfterOpenRecentClosedByAKey)
{
    const std::array<int, 3> lit { 40, 110, 220 };
    const Window window = openFlatGreyPlaced("grey.png");
    ASSERT_NE(window, 0u);
    // The File title and the Open Recent row as the application lays them out.
    auto menus = VXMainMenuController::create();
    auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
    ASSERT_TRUE(file);
    const long recentIndex = file->indexOfItemWithTag(VXMainMenuController::kOpenRecentItemTag);
    const auto places = fileExportPlaces();
    auto laidOut = ui::MenuWindow::open(file, { 0, 600 }, nullptr);
    ASSERT_TRUE(places && laidOut && recentIndex >= 0);
    const int recentY = int(laidOut->frame().height() - laidOut->rectOfItemAtIndex(int(recentIndex)).midY());
    laidOut->closeMenuChain();
    for (const std::string closer : { "Escape", "Left" }) {
        SCOPED_TRACE(closer);
        const Window menu = screen().clickForNewWindow(window, m_frame.x + places->fileTitle.first,
                                                       m_frame.y + places->fileTitle.second);
        ASSERT_NE(menu, 0u) << "a click on File opened no menu\n" << app().standardError();
        const auto frame = screen().frameOf(menu);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(screen().waitForStill(*frame));
        ASSERT_TRUE(closeSubmenuByKeyThenStepDown(window, *frame, frame->y + recentY, lit, closer));
        EXPECT_LE(std::abs(litRowY(*frame, lit) - (frame->y + recentY + 22)), 4) << "Down did not light Close";
        ASSERT_TRUE(screen().key("Up"));
        ASSERT_TRUE(screen().key("Up"));
        ASSERT_TRUE(screen().waitUntil([&] { return std::abs(litRowY(*frame, lit) - (frame->y + recentY - 22)) <= 4; }, 10))
            << "Up did not light Open...";
        ASSERT_TRUE(screen().key("Return"));
        const Window panel = screen().waitForWindow("Open", 30);
        ASSERT_NE(panel, 0u) << "Return on Open... opened no panel; the keyboard is with " << keyboardText() << "\n"
                             << app().standardError();
        EXPECT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(menu); }, 10)) << "the menu stayed open";
        ASSERT_TRUE(screen().keyInWindow(panel, "Escape"));
        ASSERT_TRUE(screen().waitUntil([&] { return screen().windowNamed("Open") == 0; }, 30)) << "the panel stayed open";
        ASSERT_TRUE(settle());
    }
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneListsOnScreen,
                         ::testing::Values(WindowManagerKind::NoWindowManager, WindowManagerKind::Openbox),
                         [](const ::testing::TestParamInfo<WindowManagerKind>& info) { return windowManagerName(info.param); });
INSTANTIATE_TEST_SUITE_P(Desktops, SolvaneListsAndToolBarsOnScreen,
                         ::testing::Values(WindowManagerKind::NoWindowManager, WindowManagerKind::Openbox,
                                           WindowManagerKind::OpenboxFocusFollowsPointer),
                         [](const ::testing::TestParamInfo<WindowManagerKind>& info) { return windowManagerName(info.param); });

} // namespace
