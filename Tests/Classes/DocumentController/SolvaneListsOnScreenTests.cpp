// The side panel's lists and the history list through the running application, driven as a
// hand drives them on a private screen: rows dragged by their names to new places, and
// steps chosen in the history list. Points are those of the document window on the
// 1280 x 800 screen, where a 320 x 200 picture is shown 2.25 times enlarged from (154, 142).

#include "SolvaneScreenSession.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kGrey = 90;
// A point of the canvas well inside the picture.
constexpr int kCanvasX = 700, kCanvasY = 367;

bool near(const std::optional<std::array<int, 3>>& colour, std::array<int, 3> wanted, int tolerance = 8)
{
    if (!colour)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs((*colour)[i] - wanted[i]) > tolerance)
            return false;
    return true;
}

class SolvaneListsOnScreen : public SolvaneOnScreen {
protected:
    // The filters panel header's "+", the filter typed over whatever the picker's search
    // held, and its one row chosen; the side panel shows the new filter.
    bool addFilterFromHeader(const std::string& filter)
    {
        if (!screen().clickAndWaitForChange(1160, 116, kPickerSearch, "the filters header's + opened no picker"))
            return false;
        screen().click(540, 31);
        screen().key("ctrl+a");
        if (!screen().type(filter, kPickerFirstRow, "the picker did not list " + filter))
            return false;
        const auto panel = screen().capture(kSidePanel);
        screen().click(505, 157);
        return screen().waitForChange(kSidePanel, panel, "the side panel did not show " + filter);
    }
    // The top bar's histogram and layers buttons: the filter list takes the side panel's height.
    bool showOnlyTheFilters()
    {
        return screen().clickAndWaitForChange(1164, 43, kSidePanel, "the histogram did not hide")
            && screen().clickAndWaitForChange(1193, 43, kSidePanel, "the layers did not hide");
    }
    int canvasLevel() { return screen().level(kCanvasX, kCanvasY); }
};

// A flat grey photograph and an adjustment layer above its own layer; only the adjustment
// layer's row shows a thumbnail. Its row, taken by the name and dragged below the other
// one, goes there; Ctrl+Z takes the move back and Ctrl+Shift+Z makes it again.
TEST_F(SolvaneListsOnScreen, ALayerDraggedByItsNameBelowTheOtherGoesThere)
{
    const Window window = openFlatGrey("grey.png", kGrey, kCanvasX, kCanvasY);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(addAdjustmentLayer("Exposure", "grey.png"));
    // The layers list: the new layer's row on top (y 295), the picture's below it (y 330).
    auto thumbnailIn = [&](int rowY) { return near(screen().colour(1034, rowY), { 140, 153, 174 }, 12); };
    auto adjustmentLayerRow = [&]() -> int {
        const bool top = thumbnailIn(295), bottom = thumbnailIn(330);
        return top == bottom ? -1 : top ? 0 : 1;
    };
    ASSERT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 0; }, 20))
        << describeColour(screen().colour(1034, 295)) << " / " << describeColour(screen().colour(1034, 330));

    screen().drag({ { 1082, 295 }, { 1082, 305 }, { 1082, 320 }, { 1082, 335 }, { 1082, 342 } });
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 1; }, 20))
        << "the layer did not move below the other\n" << app().standardError();

    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 0; }, 20)) << "undo did not take the move back";
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+shift+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return adjustmentLayerRow() == 1; }, 20)) << "redo did not move the layer again";
    expectNoFaultReports();
}

// Two filters, Exposure above Contrast. The Exposure header, taken by its name (which opens
// the filter menu when clicked), is dragged below the Contrast header: the two headers change
// places and no menu opens. Ctrl+Z puts them back.
TEST_F(SolvaneListsOnScreen, AFilterDraggedByItsNameChangesPlacesWithTheNextOne)
{
    const Window window = openFlatGrey("grey.png", kGrey, kCanvasX, kCanvasY);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showOnlyTheFilters());
    ASSERT_TRUE(addFilterFromHeader("Exposure"));
    ASSERT_TRUE(addFilterFromHeader("Contrast"));
    // The headers, with the pointer away from them: Exposure's at y 147, Contrast's at y 250.
    const ScreenRect top { 1040, 138, 130, 18 }, second { 1040, 241, 130, 18 };
    screen().rest(500, 400);
    ASSERT_TRUE(screen().waitForStill(kSidePanel));
    const auto exposureName = screen().capture(top), contrastName = screen().capture(second);
    ASSERT_NE(exposureName, contrastName);
    const std::set<Window> before = screen().shownWindows();

    screen().drag({ { 1106, 147 }, { 1106, 160 }, { 1106, 200 }, { 1106, 250 }, { 1106, 285 } });
    screen().rest(500, 400);
    ASSERT_TRUE(screen().waitUntil([&] { return screen().capture(top) == contrastName; }, 20))
        << "Contrast did not come to the top\n" << app().standardError();
    EXPECT_EQ(screen().shownWindows(), before) << "the drag opened a menu";

    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    EXPECT_TRUE(screen().waitUntil([&] { return screen().capture(top) == exposureName; }, 20))
        << "undo did not put Exposure back on top";
    expectNoFaultReports();
}

// Steps: a filter added, its exposure raised, switched off, switched on. In the history list
// (newest step at the top, rows 26 points tall from y 73) a click on the "switched off" row
// goes back to it: the canvas turns grey, and the list stays in front of the document
// window with that row marked. A click on the older "raised" row then goes there (bright).
TEST_F(SolvaneListsOnScreen, AClickOnAHistoryRowKeepsTheListInFrontMarkingThatStep)
{
    const std::array<int, 3> current { 108, 131, 162 };
    const Window window = openFlatGrey("grey.png", kGrey, kCanvasX, kCanvasY);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(addFilter("Exposure", "grey.png"));
    screen().drag({ { 1138, 545 }, { 1150, 545 }, { 1164, 545 } });
    ASSERT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20)) << "the exposure did nothing";
    screen().click(1001, 495);
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20)) << "the switch did nothing";
    screen().click(1001, 495);
    ASSERT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20)) << "the switch did nothing";

    auto rowY = [](int row) { return 86 + 26 * row; };
    auto marked = [&](int row) { return near(screen().colour(975, rowY(row)), current); };
    screen().click(1097, 43);
    ASSERT_TRUE(screen().waitUntil([&] { return marked(0); }, 20)) << "the history list did not show\n"
                                                                    << app().standardError();

    screen().click(1050, rowY(1));
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(canvasLevel() - kGrey) <= 3; }, 20))
        << "the click did not go to the step";
    EXPECT_TRUE(screen().waitUntil([&] { return marked(1) && !marked(0); }, 20))
        << "the list does not show the step gone to: " << describeColour(screen().colour(975, rowY(1)));

    screen().click(1050, rowY(2));
    EXPECT_TRUE(screen().waitUntil([&] { return canvasLevel() > kGrey + 60; }, 20))
        << "a second click in the list did not go to its step";
    EXPECT_TRUE(screen().waitUntil([&] { return marked(2) && !marked(1); }, 20))
        << "the list does not show the second step gone to: " << describeColour(screen().colour(975, rowY(2)));

    ASSERT_TRUE(screen().key("Escape"));
    EXPECT_TRUE(screen().waitUntil([&] { return !marked(2); }, 20)) << "Escape did not close the list";
    expectNoFaultReports();
}

} // namespace
