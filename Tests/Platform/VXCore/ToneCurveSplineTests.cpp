#include "Pipeline/VXToneCurveSpline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vxcore;

namespace {

std::vector<float> table(const std::vector<CurvePoint>& points, double power, int n = 1000)
{
    return tonecurve::preparedTable(points, n, tonecurve::powerToGamma(power));
}

} // namespace

TEST(ToneCurveSpline, PowerToGammaAnchors)
{
    EXPECT_DOUBLE_EQ(tonecurve::powerToGamma(0.0), 3.5);
    EXPECT_DOUBLE_EQ(tonecurve::powerToGamma(0.5), 1.0);
    EXPECT_DOUBLE_EQ(tonecurve::powerToGamma(1.0), 0.25);
}

TEST(ToneCurveSpline, IdentityAndPowerCurves)
{
    const int n = 1000;
    auto identity = table({ { 0, 0 }, { 1, 1 } }, 0.5, n);
    auto bright = table({ { 0, 0 }, { 1, 1 } }, 0.0, n);
    auto dark = table({ { 0, 0 }, { 1, 1 } }, 1.0, n);
    ASSERT_EQ(identity.size(), size_t(n + 1));
    for (int i = 0; i <= n; i += 50) {
        double x = double(i) / n;
        EXPECT_NEAR(identity[i], x, 1e-5) << i;
        EXPECT_NEAR(dark[i], std::pow(x, 4.0), 0.01) << i;
        EXPECT_NEAR(bright[i], std::pow(x, 1 / 3.5), 0.01) << i;
    }
}

TEST(ToneCurveSpline, KnotsAreHitAndLevelsStayInRange)
{
    const int n = 1000;
    // A steep S-curve overshoots between knots; the table is cut to [0, 1].
    std::vector<CurvePoint> points { { 0, 0 }, { 0.25, 0.05 }, { 0.5, 0.5 }, { 0.75, 0.98 }, { 1, 1 } };
    auto t = table(points, 0.5, n);
    EXPECT_NEAR(t[250], 0.05, 1e-4);
    EXPECT_NEAR(t[500], 0.5, 1e-4);
    EXPECT_NEAR(t[750], 0.98, 1e-4);
    for (float v : t) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Between knots the natural spline is smooth: monotone here and above the chord at 0.6.
    EXPECT_GT(t[600], 0.5 + (0.98 - 0.5) * 0.4);
}

TEST(ToneCurveSpline, EndPointShortOfOneHoldsItsLevel)
{
    auto t = table({ { 0, 0 }, { 0.9995, 0.8 } }, 0.5, 1000);
    EXPECT_FLOAT_EQ(t[1000], 0.8f);
    EXPECT_FLOAT_EQ(t[999], 0.8f);
}

TEST(ToneCurveSpline, SecondDerivativesOfAParabolaLikeCurve)
{
    // Three points: the middle second derivative solves one equation, the ends are zero.
    auto y2 = tonecurve::secondDerivatives({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
    ASSERT_EQ(y2.size(), 3u);
    EXPECT_DOUBLE_EQ(y2[0], 0);
    EXPECT_DOUBLE_EQ(y2[2], 0);
    EXPECT_NEAR(y2[1], -2.0 / (2.0 / 3.0), 1e-12);
}

TEST(ToneCurveSpline, StoredListParsing)
{
    struct Case {
        std::vector<double> list;
        double power;
        size_t points;
    };
    const Case cases[] = {
        { { 0.5 }, 0.5, 2 },
        { { 0.7 }, 0.7, 2 },
        { { 0.5, 0.2 }, 0.5, 2 },
        { { 0.6, 0, 0, 0.5, 0.8, 1, 1 }, 0.6, 3 },
        { {}, 0.5, 2 },
    };
    for (const auto& c : cases) {
        std::vector<CurvePoint> pts;
        double power = 0;
        tonecurve::parseStoredList(c.list, pts, power);
        EXPECT_NEAR(power, c.power, 1e-6);
        EXPECT_EQ(pts.size(), c.points);
    }
    EXPECT_TRUE(tonecurve::isIdentity({ 0.5, 0, 0, 1, 1 }));
    EXPECT_FALSE(tonecurve::isIdentity({ 0.6, 0, 0, 1, 1 }));
}
