#include "Common/VXArrowCursorView.h"
#include "Common/VXBrushCursor.h"
#include "Common/VXCursorManager.h"

#include "Application.h"
#include "Image.h"
#include "TestPaths.h"
#include "Window.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

class CursorImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        gfx::Image::setNamedImageSearchPath(testpaths::source("Resources/Images"));
        ui::Cursor::reset();
    }
    void TearDown() override
    {
        gfx::Image::setNamedImageSearchPath({});
        ui::Application::shared()->reset();
        ui::Cursor::reset();
    }
};

// A pixel in y-up coordinates, as the drawing code places things.
gfx::Color up(const gfx::Image& image, int x, int y) { return image.pixel(x, image.pixelHeight() - 1 - y); }

bool isOrange(const gfx::Color& c) { return c.alpha() > 0.05 && c.red() - c.blue() > 0.25; }
bool isDark(const gfx::Color& c) { return c.alpha() > 0.6 && c.red() < 0.35; }

// The y-up rows of column x (from y0 to y1 inclusive) that show the orange softness ring.
std::vector<int> orangeRows(const gfx::Image& image, int x, int y0, int y1)
{
    std::vector<int> rows;
    for (int y = y0; y <= y1; ++y) {
        if (isOrange(up(image, x, y)))
            rows.push_back(y);
    }
    return rows;
}

double maxChannelDifference(const gfx::Image& a, const gfx::Image& b)
{
    double worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(p.alpha() - q.alpha()), std::abs(p.red() * p.alpha() - q.red() * q.alpha()),
                               std::abs(p.green() * p.alpha() - q.green() * q.alpha()),
                               std::abs(p.blue() * p.alpha() - q.blue() * q.alpha()) });
        }
    }
    return worst;
}

} // namespace

struct BrushCursorGeometry {
    double diameter;
    bool arrows;
    int side;
    double hotSpot;
};

class BrushCursorSize : public CursorImages, public ::testing::WithParamInterface<BrushCursorGeometry> {};

TEST_P(BrushCursorSize, ImageSideAndCentredHotSpot)
{
    const auto& row = GetParam();
    auto cursor = VXBrushCursor::brushCursorWithDiameter(row.diameter, 50, false, row.arrows);
    EXPECT_EQ(cursor->image().pixelWidth(), row.side);
    EXPECT_EQ(cursor->image().pixelHeight(), row.side);
    EXPECT_EQ(cursor->hotSpot(), (ui::Point { row.hotSpot, row.hotSpot }));
}

INSTANTIATE_TEST_SUITE_P(Table, BrushCursorSize,
                         ::testing::Values(BrushCursorGeometry { 10, false, 10, 5 }, BrushCursorGeometry { 31, false, 31, 16 },
                                           BrushCursorGeometry { 100, false, 100, 50 },
                                           BrushCursorGeometry { 30, true, 400, 200 },
                                           BrushCursorGeometry { 12, true, 400, 200 }),
    [](const auto& info) { return solvane_test::rowName("diameter", info.param.diameter, "_arrows", info.param.arrows); });

TEST_F(CursorImages, SignAppearsOnlyAboveTwentyPoints)
{
    // At 20 the middle shows only the light fill; at 22 the dark core of the plus.
    gfx::Image small = VXBrushCursor::brushCursorImage(20, 0, false, false);
    EXPECT_FALSE(isDark(up(small, 10, 10)));
    EXPECT_FALSE(isDark(up(small, 10, 8)));
    EXPECT_NEAR(up(small, 10, 10).alpha(), 0.15, 0.03);

    gfx::Image plus = VXBrushCursor::brushCursorImage(22, 0, false, false);
    EXPECT_TRUE(isDark(up(plus, 11, 11)));
    EXPECT_TRUE(isDark(up(plus, 11, 9)));  // vertical bar
    EXPECT_TRUE(isDark(up(plus, 9, 11)));  // horizontal bar
    // The light outline around the dark core.
    EXPECT_GT(up(plus, 10, 9).red(), 0.8);
    EXPECT_GT(up(plus, 10, 9).alpha(), 0.6);
}

TEST_F(CursorImages, EraseTurnsPlusIntoMinusAndChangesNothingElse)
{
    gfx::Image plus = VXBrushCursor::brushCursorImage(40, 30, false, false);
    gfx::Image minus = VXBrushCursor::brushCursorImage(40, 30, true, false);
    EXPECT_TRUE(isDark(up(minus, 18, 20)));
    EXPECT_TRUE(isDark(up(minus, 20, 20)));
    EXPECT_FALSE(isDark(up(minus, 20, 18))); // no vertical bar
    EXPECT_TRUE(isDark(up(plus, 20, 18)));
    // Outside the sign's box (c − 3 .. c + 4 both ways) the two are the same picture.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (x >= 17 && x < 24 && y >= 17 && y < 24)
                continue;
            ASSERT_EQ(up(plus, x, y), up(minus, x, y)) << x << "," << y;
        }
    }
}

TEST_F(CursorImages, SoftnessRingShrinksToHalfTheDiameter)
{
    // Diameter 40: softness 0 puts the ring on the outer circle, softness 100 at radius
    // about 9 around the centre (20, 20), softness 50 at about 14.
    gfx::Image hard = VXBrushCursor::brushCursorImage(40, 0, false, false);
    gfx::Image half = VXBrushCursor::brushCursorImage(40, 50, false, false);
    gfx::Image soft = VXBrushCursor::brushCursorImage(40, 100, false, false);

    auto hardRows = orangeRows(hard, 20, 0, 15);
    ASSERT_FALSE(hardRows.empty());
    EXPECT_LE(hardRows.back(), 2);

    auto softRows = orangeRows(soft, 20, 0, 15);
    ASSERT_FALSE(softRows.empty());
    EXPECT_GE(softRows.front(), 9);
    EXPECT_LE(softRows.back(), 12);

    auto halfRows = orangeRows(half, 20, 0, 15);
    ASSERT_FALSE(halfRows.empty());
    EXPECT_GE(halfRows.front(), 4);
    EXPECT_LE(halfRows.back(), 7);
}

TEST_F(CursorImages, NoRingWhenItWouldHaveNoSize)
{
    // Diameter 4: softness 100 gives h = 2, so no ring; softness 0 still has one.
    auto anyOrange = [](const gfx::Image& image) {
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (isOrange(image.pixel(x, y)))
                    return true;
        return false;
    };
    EXPECT_FALSE(anyOrange(VXBrushCursor::brushCursorImage(4, 100, false, false)));
    EXPECT_TRUE(anyOrange(VXBrushCursor::brushCursorImage(4, 0, false, false)));
}

TEST_F(CursorImages, AdjustArrowsReplaceTheSignInALargeCursor)
{
    // Diameter 30 centred at origin 185: the arrow heads reach the left inside of the circle
    // where the plain cursor shows only the light fill; far outside the circle is clear.
    gfx::Image arrows = VXBrushCursor::brushCursorImage(30, 100, false, true);
    gfx::Image plain = VXBrushCursor::brushCursorImage(30, 100, false, false);
    EXPECT_TRUE(isDark(up(arrows, 185 + 5, 185 + 15)));
    EXPECT_FALSE(isDark(up(plain, 5, 15)));
    EXPECT_EQ(up(arrows, 10, 10).alpha(), 0);
    EXPECT_EQ(up(arrows, 390, 390).alpha(), 0);
    // The circles are there: the outer edge of the drawing.
    EXPECT_GT(up(arrows, 185 + 15, 185 + 1).alpha(), 0.3);

    // At diameter 20 the arrows are left out, like the sign.
    gfx::Image smallArrows = VXBrushCursor::brushCursorImage(20, 0, false, true);
    EXPECT_FALSE(isDark(up(smallArrows, 190 + 4, 190 + 10)));
}

TEST_F(CursorImages, TurnedCursorsKeepSizeAndCentre)
{
    gfx::Image resize = gfx::Image::named("cursor-resize-n");
    ASSERT_FALSE(resize.isEmpty());

    // A quarter turn to the left cancels the resizing cursor's own − π/2.
    auto unturned = VXBrushCursor::resizingCursor(std::numbers::pi / 2);
    EXPECT_LT(maxChannelDifference(unturned->image(), resize), 0.02);
    EXPECT_EQ(unturned->hotSpot(), (ui::Point { resize.size().width / 2, resize.size().height / 2 }));

    // Angle 0 turns the image a quarter clockwise.
    auto turned = VXBrushCursor::resizingCursor(0);
    EXPECT_LT(maxChannelDifference(turned->image(), resize.rotated90(1)), 0.02);
    EXPECT_GT(maxChannelDifference(turned->image(), resize), 0.5);

    // Rescaling adds a quarter turn.
    auto rescale = VXBrushCursor::rescalingCursor(0);
    auto direct = VXBrushCursor::cursorWithImageName("cursor-rescale", std::numbers::pi / 2);
    EXPECT_LT(maxChannelDifference(rescale->image(), direct->image()), 0.001);
    EXPECT_LT(maxChannelDifference(rescale->image(), gfx::Image::named("cursor-rescale").rotated90(-1)), 0.02);
}

TEST_F(CursorImages, NamedCursorsHaveTheirHotSpots)
{
    for (auto cursor : { VXBrushCursor::rotationTopCursor(), VXBrushCursor::rotationRightTopCursor(),
                         VXBrushCursor::rotationLeftTopCursor(), VXBrushCursor::rotationLeftCursor(),
                         VXBrushCursor::rotationLeftBottomCursor(), VXBrushCursor::rotationBottomCursor(),
                         VXBrushCursor::rotationRightBottomCursor(), VXBrushCursor::rotationRightCursor(),
                         VXBrushCursor::leftRightCursor(0), VXBrushCursor::rotationCursor(1.0) }) {
        ASSERT_FALSE(cursor->image().isEmpty());
        EXPECT_EQ(cursor->hotSpot(), (ui::Point { cursor->image().size().width / 2, cursor->image().size().height / 2 }));
    }
    auto lasso = VXBrushCursor::polygonalCursor();
    ASSERT_FALSE(lasso->image().isEmpty());
    EXPECT_EQ(lasso->hotSpot(), (ui::Point { 15, 15 }));
}

TEST_F(CursorImages, WindowAwareSetterActsOnlyForTheFrontWindowUnderThePointer)
{
    auto back = std::make_shared<ui::Window>(gfx::Rect(0, 0, 300, 300));
    auto front = std::make_shared<ui::Window>(gfx::Rect(200, 0, 300, 300));
    back->orderFront();
    front->orderFront();
    auto view = std::make_shared<ui::View>(gfx::Rect(0, 0, 300, 300));
    back->contentView()->addSubview(view);
    auto cursor = VXBrushCursor::polygonalCursor();

    ui::Event::setMouseLocation({ 250, 100 }); // both windows: the front one decides
    VXCursorManager::vxSetForView(cursor, *view);
    EXPECT_NE(ui::Cursor::current(), cursor);

    ui::Event::setMouseLocation({ 2000, 2000 }); // no window
    VXCursorManager::vxSetForView(cursor, *view);
    EXPECT_NE(ui::Cursor::current(), cursor);

    ui::Event::setMouseLocation({ 100, 100 }); // only the view's window
    VXCursorManager::vxSetForView(cursor, *view);
    EXPECT_EQ(ui::Cursor::current(), cursor);
}

TEST_F(CursorImages, ArrowViewForcesTheArrowOnlyInTheKeyWindow)
{
    auto window = std::make_shared<ui::Window>(gfx::Rect(0, 0, 300, 300));
    auto other = std::make_shared<ui::Window>(gfx::Rect(400, 0, 100, 100));
    auto arrowView = std::make_shared<VXArrowCursorView>(gfx::Rect(0, 0, 200, 200));
    auto button = std::make_shared<ui::View>(gfx::Rect(10, 10, 50, 50));
    arrowView->addSubview(button);
    window->contentView()->addSubview(arrowView);
    auto custom = VXBrushCursor::polygonalCursor();
    other->makeKeyAndOrderFront();
    window->orderFront();
    ASSERT_FALSE(window->isKeyWindow());

    custom->set();
    ui::Event::setMouseLocation(window->contentView()->convertPointToScreen({ 30, 30 }));
    arrowView->adjustCursor();
    EXPECT_EQ(ui::Cursor::current(), custom);
    EXPECT_FALSE(arrowView->cursorRectsDisabled());

    window->makeKeyAndOrderFront();
    custom->set();
    arrowView->adjustCursor(); // over a plain subview: the arrow is forced
    EXPECT_EQ(ui::Cursor::current(), ui::Cursor::arrowCursor());
    EXPECT_TRUE(arrowView->cursorRectsDisabled());
    EXPECT_FALSE(window->areCursorRectsEnabled());

    ui::Event::setMouseLocation(window->contentView()->convertPointToScreen({ 250, 250 }));
    arrowView->adjustCursor(); // outside the view: the cursor rectangles decide again
    EXPECT_FALSE(arrowView->cursorRectsDisabled());
    EXPECT_TRUE(window->areCursorRectsEnabled());
}
