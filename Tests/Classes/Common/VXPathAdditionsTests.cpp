#include "Common/VXPathAdditions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gfx::Path;
using gfx::Point;
using Verb = gfx::Path::Verb;

// Each element's verb and the point it ends at.
std::vector<std::pair<Verb, Point>> ends(const Path& path)
{
    std::vector<std::pair<Verb, Point>> result;
    for (const auto& e : path.elements())
        result.push_back({ e.verb, e.verb == Verb::Curve ? e.points[2] : e.points[0] });
    return result;
}

TEST(RemoveLastPoint, LastSegmentCollapsesOntoThePreviousPoint)
{
    Path path;
    path.moveTo({ 0, 0 });
    path.lineTo({ 10, 0 });
    path.lineTo({ 10, 10 });
    path.setLineWidth(3);
    removeLastPoint(path);
    using E = std::vector<std::pair<Verb, Point>>;
    EXPECT_EQ(ends(path), (E { { Verb::Move, { 0, 0 } }, { Verb::Line, { 10, 0 } }, { Verb::Line, { 10, 0 } } }));
    EXPECT_EQ(path.currentPoint(), (Point { 10, 0 }));
    EXPECT_EQ(path.lineWidth(), 3);
}

TEST(RemoveLastPoint, CurvesCollapseOntoEndPointsNotControlPoints)
{
    // A curve after a line: every point of the curve goes to the line's end.
    Path curveLast;
    curveLast.moveTo({ 0, 0 });
    curveLast.lineTo({ 5, 5 });
    curveLast.curveTo({ 20, 0 }, { 8, 9 }, { 15, 9 });
    removeLastPoint(curveLast);
    ASSERT_EQ(curveLast.elements().size(), 3u);
    for (const auto& p : curveLast.elements().back().points)
        EXPECT_EQ(p, (Point { 5, 5 }));

    // A line after a curve goes to the curve's end, not to its first control point.
    Path lineLast;
    lineLast.moveTo({ 0, 0 });
    lineLast.curveTo({ 20, 0 }, { 8, 9 }, { 15, 9 });
    lineLast.lineTo({ 30, 30 });
    removeLastPoint(lineLast);
    EXPECT_EQ(lineLast.elements().back().points[0], (Point { 20, 0 }));
}

TEST(RemoveLastPoint, ShortPathsLoseAllPoints)
{
    Path single;
    single.moveTo({ 1, 1 });
    single.setLineWidth(4);
    removeLastPoint(single);
    EXPECT_TRUE(single.isEmpty());
    EXPECT_EQ(single.lineWidth(), 4);

    Path empty;
    removeLastPoint(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(QuartzPath, CopiesTheOutlineOrGivesNothing)
{
    EXPECT_FALSE(quartzPath(Path()).has_value());

    Path path;
    path.moveTo({ 0, 0 });
    path.lineTo({ 4, 0 });
    path.curveTo({ 4, 4 }, { 5, 1 }, { 5, 3 });
    path.close();
    path.setLineWidth(7);
    auto copy = quartzPath(path);
    ASSERT_TRUE(copy.has_value());
    ASSERT_EQ(copy->elements().size(), path.elements().size());
    for (size_t i = 0; i < path.elements().size(); ++i) {
        EXPECT_EQ(copy->elements()[i].verb, path.elements()[i].verb);
        if (path.elements()[i].verb != Verb::Close) {
            for (int k = 0; k < (path.elements()[i].verb == Verb::Curve ? 3 : 1); ++k)
                EXPECT_EQ(copy->elements()[i].points[k], path.elements()[i].points[k]);
        }
    }
    EXPECT_EQ(copy->lineWidth(), 1); // an outline carries no stroke settings
}

} // namespace
