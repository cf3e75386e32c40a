#include "Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace gfx;

namespace {

// Two squares, the inner one drawn in the given direction.
Path nestedSquares(bool innerReversed)
{
    Path p = Path::rect(Rect(0, 0, 10, 10));
    if (innerReversed) {
        p.moveTo({ 3, 3 });
        p.lineTo({ 3, 7 });
        p.lineTo({ 7, 7 });
        p.lineTo({ 7, 3 });
        p.close();
    } else {
        p.appendRect(Rect(3, 3, 4, 4));
    }
    return p;
}

} // namespace

struct HitCase {
    std::string name;
    Path path;
    Point point;
    bool nonZero;
    bool evenOdd;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class PathHitTest : public testing::TestWithParam<HitCase> { };

TEST_P(PathHitTest, Contains)
{
    const HitCase& c = GetParam();
    EXPECT_EQ(c.path.contains(c.point, WindingRule::NonZero), c.nonZero);
    EXPECT_EQ(c.path.contains(c.point, WindingRule::EvenOdd), c.evenOdd);
}

INSTANTIATE_TEST_SUITE_P(
    Path, PathHitTest,
    testing::Values(
        HitCase { "rectInside", Path::rect(Rect(0, 0, 10, 5)), { 5, 2 }, true, true },
        HitCase { "rectOutside", Path::rect(Rect(0, 0, 10, 5)), { 5, 6 }, false, false },
        HitCase { "ovalCentre", Path::oval(Rect(0, 0, 10, 10)), { 5, 5 }, true, true },
        HitCase { "ovalCornerIsOutside", Path::oval(Rect(0, 0, 10, 10)), { 0.5, 0.5 }, false, false },
        HitCase { "ovalNearRim", Path::oval(Rect(0, 0, 10, 10)), { 5, 9.9 }, true, true },
        HitCase { "roundedCornerCut", Path::roundedRect(Rect(0, 0, 20, 10), 4, 4), { 0.5, 9.5 }, false, false },
        HitCase { "roundedOnlyBottomLeftKeepsTopLeft",
                  Path::roundedRect(Rect(0, 0, 20, 10), 4, 4, RectCornerBottomLeft), { 0.5, 9.5 }, true, true },
        HitCase { "roundedOnlyBottomLeftCutsIt",
                  Path::roundedRect(Rect(0, 0, 20, 10), 4, 4, RectCornerBottomLeft), { 0.5, 0.5 }, false, false },
        HitCase { "roundedTopCornersKeepBottomRight",
                  Path::roundedRect(Rect(0, 0, 20, 10), 4, 4, RectCornerTopLeft | RectCornerTopRight), { 19.5, 0.5 },
                  true, true },
        HitCase { "roundedTopCornersCutTopRight",
                  Path::roundedRect(Rect(0, 0, 20, 10), 4, 4, RectCornerTopLeft | RectCornerTopRight), { 19.5, 9.5 },
                  false, false },
        // Same direction: the hole is filled under non-zero, empty under even-odd.
        HitCase { "nestedSameDirectionHole", nestedSquares(false), { 5, 5 }, true, false },
        HitCase { "nestedOppositeDirectionHole", nestedSquares(true), { 5, 5 }, false, false },
        HitCase { "nestedRing", nestedSquares(false), { 1, 5 }, true, true },
        HitCase { "openPathCountsAsClosed",
                  [] {
                      Path p;
                      p.moveTo({ 0, 0 });
                      p.lineTo({ 10, 0 });
                      p.lineTo({ 0, 10 });
                      return p;
                  }(),
                  { 2, 2 }, true, true },
        HitCase { "emptyPath", Path(), { 0, 0 }, false, false }),
    [](const testing::TestParamInfo<HitCase>& info) { return info.param.name; });

TEST(Path, BoundsFollowCurvesNotControlPoints)
{
    EXPECT_TRUE(Path::oval(Rect(1, 2, 10, 6)).bounds().isEqual(Rect(1, 2, 10, 6), 1e-9));
    Path arc;
    arc.arc({ 0, 0 }, 5, 0, M_PI); // upper half circle
    EXPECT_TRUE(arc.bounds().isEqual(Rect(-5, 0, 10, 5), 1e-9));
    // The arc's points lie on the circle.
    for (const auto& polygon : arc.flattened(0.001))
        for (const Point& p : polygon) EXPECT_NEAR(std::hypot(p.x, p.y), 5, 0.01);
    EXPECT_TRUE(Path().bounds().isNull());
}

TEST(Path, TransformMovesOutlineAndHitTest)
{
    Path p = Path::rect(Rect(0, 0, 10, 10));
    p.setLineWidth(3);
    p.setDashPattern({ 4, 2 }, 1);
    const Path moved = p.transformed(AffineTransform::translation(100, 0).scaledBy(2, 1));
    EXPECT_EQ(moved.bounds(), Rect(100, 0, 20, 10));
    EXPECT_TRUE(moved.contains({ 115, 5 }));
    EXPECT_FALSE(moved.contains({ 5, 5 }));
    EXPECT_EQ(moved.lineWidth(), 3);
    EXPECT_EQ(moved.dashPattern(), (std::vector<double> { 4, 2 }));
}
