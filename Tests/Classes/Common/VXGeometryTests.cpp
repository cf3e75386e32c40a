#include "Common/VXGeometry.h"
#include "UITestEnvironment.h"

#include "Application.h"
#include "Clock.h"
#include "Event.h"
#include "RunLoop.h"
#include "View.h"
#include "Window.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    double sw, sh, tw, th;
    gfx::Rect expected;
};

TEST(CGRectFit, LargestCentredRectangleOfTheTargetShape)
{
    const FitCase cases[] = {
        { 200, 100, 50, 50, { 50, 0, 100, 100 } },   // square out of a wide source
        { 100, 100, 200, 100, { 0, 25, 100, 50 } },  // wide out of a square, target larger
        { 100, 200, 1, 1, { 0, 50, 100, 100 } },     // square out of a tall source
        { 1000, 1000, 3, 2, { 0, 166, 1000, 666 } }, // rounded down, never past the source
        { 101, 100, 50, 50, { 0, 0, 100, 100 } },    // half-pixel offset rounded down
        { 300, 200, 3, 2, { 0, 0, 300, 200 } },      // same shape
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGRectFit(c.sw, c.sh, c.tw, c.th), c.expected) << c.sw << "x" << c.sh << " / " << c.tw << "x" << c.th;
}

TEST(CGRectFit, SameShapeGivesTheWholeSource)
{
    // Whole-number sizes of one shape, the target larger or smaller: never a pixel short.
    for (int a = 1; a <= 30; ++a) {
        for (int b = 1; b <= 30; ++b) {
            for (int m : { 1, 7, 14, 25, 29, 100 }) {
                for (int n : { 1, 2, 3, 5, 9 }) {
                    const double sw = a * m, sh = b * m;
                    ASSERT_EQ(CGRectFit(sw, sh, a * n, b * n), gfx::Rect(0, 0, sw, sh))
                        << sw << "x" << sh << " / " << a * n << "x" << b * n;
                }
            }
        }
    }
}

TEST(CGRectFit, EmptySizesGiveAnEmptyRectangle)
{
    EXPECT_EQ(CGRectFit(0, 100, 10, 10), gfx::Rect(0, 0, 0, 0));
    EXPECT_EQ(CGRectFit(100, 100, 0, 0), gfx::Rect(0, 0, 0, 0));
}

class MouseLocation : public UITestEnvironment {
protected:
    void TearDown() override
    {
        ui::Event::setMouseLocation({ 0, 0 });
        UITestEnvironment::TearDown();
    }
};

TEST_F(MouseLocation, PointerInTheViewsOwnCoordinates)
{
    auto window = std::make_shared<ui::Window>(gfx::Rect(100, 200, 300, 200));
    auto view = std::make_shared<ui::View>(gfx::Rect(10, 20, 50, 50));
    window->contentView()->addSubview(view);
    ui::Event::setMouseLocation({ 150, 260 }); // (50, 60) in the window
    EXPECT_EQ(mouseLocation(*view), (gfx::Point { 40, 40 }));
}

TEST_F(MouseLocation, OutsideAWindowThePointerIsNotUsed)
{
    auto view = std::make_shared<ui::View>(gfx::Rect(10, 20, 50, 50));
    ui::Event::setMouseLocation({ 150, 260 });
    gfx::Point first = mouseLocation(*view);
    ui::Event::setMouseLocation({ 500, 500 });
    EXPECT_EQ(mouseLocation(*view), first);
}

} // namespace
