#include "AffineTransform.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace gfx;

TEST(AffineTransform, ComposesInDrawingOrder)
{
    // translate, then rotate a quarter turn: the rotation applies to points first.
    const AffineTransform t = AffineTransform::translation(10, 0).rotatedBy(M_PI / 2);
    EXPECT_TRUE(t.apply(Point { 1, 0 }).isEqual({ 10, 1 }, 1e-12));
    const AffineTransform s = AffineTransform::scale(2, 3).concatenated(AffineTransform::translation(1, 1));
    EXPECT_TRUE(s.apply(Point { 1, 1 }).isEqual({ 3, 4 }));
    EXPECT_TRUE(s.apply(Size { 1, 1 }).isEqual({ 2, 3 }));
    EXPECT_TRUE(AffineTransform::rotation(M_PI / 2).apply(Rect(0, 0, 2, 1)).isEqual(Rect(-1, 0, 1, 2), 1e-12));
}

TEST(AffineTransform, InvertsAndRefusesSingular)
{
    const AffineTransform t = AffineTransform::translation(5, -2).rotatedBy(0.3).scaledBy(2, 0.5);
    bool ok = false;
    const AffineTransform inverse = t.inverted(&ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(t.concatenated(inverse).isEqual(AffineTransform(), 1e-12));
    AffineTransform::scale(0, 1).inverted(&ok);
    EXPECT_FALSE(ok);
}

struct Decomposition {
    double sx, sy, rotation, tx, ty;
};

void PrintTo(const Decomposition& d, std::ostream* os)
{
    *os << "scale " << d.sx << "x" << d.sy << " rotation " << d.rotation << " at " << d.tx << "," << d.ty;
}

class TransformDecomposition : public testing::TestWithParam<Decomposition> { };

TEST_P(TransformDecomposition, RoundTrips)
{
    const Decomposition d = GetParam();
    const AffineTransform t = AffineTransform::translation(d.tx, d.ty).rotatedBy(d.rotation).scaledBy(d.sx, d.sy);
    Size scale;
    double rotation = 99;
    ASSERT_TRUE(t.obtainScale(scale, rotation));
    EXPECT_NEAR(scale.width, d.sx, 1e-9);
    EXPECT_NEAR(scale.height, d.sy, 1e-9);
    EXPECT_NEAR(rotation, d.rotation, 1e-9);
    EXPECT_NEAR(t.tx, d.tx, 1e-9);
    EXPECT_NEAR(t.ty, d.ty, 1e-9);
    // Building the transform again from the parts gives the same transform.
    const AffineTransform rebuilt
        = AffineTransform::translation(t.tx, t.ty).rotatedBy(rotation).scaledBy(scale.width, scale.height);
    EXPECT_TRUE(rebuilt.isEqual(t, 1e-9));
}

INSTANTIATE_TEST_SUITE_P(AffineTransform, TransformDecomposition,
                         testing::Values(Decomposition { 1, 1, 0, 0, 0 }, Decomposition { 400, 300, 0, 500, 400 },
                                         Decomposition { 2, 0.5, M_PI / 4, -3, 7 },
                                         Decomposition { 0.1, 0.2, -M_PI / 2, 0, 0 },
                                         Decomposition { 3, 3, 3.0, 1, 1 },
                                         Decomposition { 2, -1, 0.7, 0, 0 }), // mirrored
                         [](const auto& info) {
                             const Decomposition& d = info.param;
                             return solvane_test::rowName("scale", d.sx, "x", d.sy, "_rotation", d.rotation, "_at", d.tx, "_", d.ty);
                         });

TEST(AffineTransform, ObtainScaleFailsOnDegenerate)
{
    Size scale { 7, 7 };
    double rotation = 7;
    EXPECT_FALSE(AffineTransform(0, 0, 0, 0, 0, 0).obtainScale(scale, rotation));
    EXPECT_FALSE(AffineTransform(1, 2, 2, 4, 0, 0).obtainScale(scale, rotation)); // rank one
    EXPECT_FALSE(AffineTransform(NAN, 0, 0, 1, 0, 0).obtainScale(scale, rotation));
    EXPECT_EQ(scale, (Size { 7, 7 }));
    EXPECT_EQ(rotation, 7);
}

struct Triangle {
    const char* name;
    Point from[3];
    Point to[3];
    AffineTransform expected;
};

void PrintTo(const Triangle& t, std::ostream* os)
{
    for (const Point& p : t.from) *os << p.toString();
    *os << " -> ";
    for (const Point& p : t.to) *os << p.toString();
}

class ThreePointTransform : public testing::TestWithParam<Triangle> { };

TEST_P(ThreePointTransform, MapsCornersExactly)
{
    const Triangle& c = GetParam();
    const AffineTransform t = AffineTransform::affineTransformForTransformPoints(c.from, c.to);
    EXPECT_TRUE(t.isEqual(c.expected, 1e-9)) << t.a << " " << t.b << " " << t.c << " " << t.d << " " << t.tx << " " << t.ty;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.apply(c.from[i]).isEqual(c.to[i], 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    AffineTransform, ThreePointTransform,
    testing::Values(
        Triangle { "Identity", { { 0, 0 }, { 1, 0 }, { 0, 1 } }, { { 0, 0 }, { 1, 0 }, { 0, 1 } }, AffineTransform() },
        // Image corners (0, h), (0, 0), (w, 0) of a 200×100 image onto a frame moved by (10, 20).
        Triangle { "ImageCornersMoved",
                   { { 0, 100 }, { 0, 0 }, { 200, 0 } },
                   { { 10, 120 }, { 10, 20 }, { 210, 20 } },
                   AffineTransform::translation(10, 20) },
        // Quarter turn counter-clockwise about the origin.
        Triangle { "QuarterTurn",
                   { { 0, 100 }, { 0, 0 }, { 200, 0 } },
                   { { -100, 0 }, { 0, 0 }, { 0, 200 } },
                   AffineTransform::rotation(M_PI / 2) },
        // Unit square around the centre onto a 1000×800 view's overlay corners.
        Triangle { "UnitSquareOntoOverlay",
                   { { -0.5, 0.5 }, { -0.5, -0.5 }, { 0.5, -0.5 } },
                   { { 300, 550 }, { 300, 250 }, { 700, 250 } },
                   AffineTransform(400, 0, 0, 300, 500, 400) },
        Triangle { "Shear", { { 0, 0 }, { 1, 0 }, { 0, 1 } }, { { 0, 0 }, { 1, 0 }, { 1, 1 } }, AffineTransform(1, 0, 1, 1, 0, 0) }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(AffineTransform, OverlayCornersDecomposeIntoCentreSizeAndAngle)
{
    // The overlay fit: unit corners onto view points, then the parts relative to the view.
    const Point from[3] = { { -0.5, 0.5 }, { -0.5, -0.5 }, { 0.5, -0.5 } };
    const Point to[3] = { { 300, 550 }, { 300, 250 }, { 700, 250 } };
    const AffineTransform t = AffineTransform::affineTransformForTransformPoints(from, to);
    Size scale;
    double rotation = 1;
    ASSERT_TRUE(t.obtainScale(scale, rotation));
    EXPECT_NEAR(t.tx / 1000, 0.5, 1e-12);
    EXPECT_NEAR(t.ty / 800, 0.5, 1e-12);
    EXPECT_NEAR(scale.width / 1000, 0.4, 1e-12);
    EXPECT_NEAR(scale.height / 800, 0.375, 1e-12);
    EXPECT_NEAR(rotation, 0, 1e-12);

    // The same rectangle turned by 45 degrees keeps its size and reports the angle.
    const AffineTransform turned = AffineTransform::translation(500, 400).rotatedBy(M_PI / 4);
    Point rotatedTo[3];
    for (int i = 0; i < 3; ++i) rotatedTo[i] = turned.apply(Point { from[i].x * 400, from[i].y * 300 });
    ASSERT_TRUE(AffineTransform::affineTransformForTransformPoints(from, rotatedTo).obtainScale(scale, rotation));
    EXPECT_NEAR(scale.width, 400, 1e-9);
    EXPECT_NEAR(scale.height, 300, 1e-9);
    EXPECT_NEAR(rotation, M_PI / 4, 1e-12);
}

TEST(AffineTransform, ThreePointTransformOfDegeneratePointsCannotBeDecomposed)
{
    const Point collinear[3] = { { 0, 0 }, { 1, 1 }, { 2, 2 } };
    const Point to[3] = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
    const AffineTransform t = AffineTransform::affineTransformForTransformPoints(collinear, to);
    Size scale;
    double rotation;
    EXPECT_FALSE(t.obtainScale(scale, rotation));
    const std::vector<Point> two = { { 0, 0 }, { 1, 0 } };
    EXPECT_FALSE(AffineTransform::affineTransformForTransformPoints(two, two).obtainScale(scale, rotation));
}

TEST(AffineTransform, MoreThanThreePointsFitByLeastSquares)
{
    const AffineTransform truth = AffineTransform::translation(3, -1).rotatedBy(0.5).scaledBy(2, 1.5);
    std::vector<Point> from = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 0.5, 0.25 } }, to;
    for (const Point& p : from) to.push_back(truth.apply(p));
    to[4] = to[4] + Point { 0.01, -0.01 }; // a little noise
    const AffineTransform fit = AffineTransform::affineTransformForTransformPoints(from, to);
    EXPECT_TRUE(fit.isEqual(truth, 0.02));
}
