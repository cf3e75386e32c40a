#include "Application/UserStories/Toolbar/Curves/VXToneCurve.h"

#include "Pipeline/VXToneCurveSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<VXToneCurveTable> tableOf(std::vector<gfx::Point> points, double power, long n = 1000)
{
    return VXToneCurve::curveWithPoints(std::move(points), power)->tableWithNumberOfElements(n);
}

base::Value list(std::initializer_list<base::Value> values) { return base::Value::Array(values); }

struct PowerCase {
    std::string name;
    double power;
    double exponent; // the flat curve's table follows x^exponent
    double tolerance; // a float truncation can drop an entry one step (1 / N)
};

class ToneCurvePowerTable : public ::testing::TestWithParam<PowerCase> { };

} // namespace

TEST_P(ToneCurvePowerTable, FlatPointsFollowThePowerExponent)
{
    const auto& c = GetParam();
    auto t = tableOf({ { 0, 0 }, { 1, 1 } }, c.power);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->numElements(), 1000);
    for (long i = 0; i <= 1000; ++i)
        ASSERT_NEAR((*t)[i], std::pow(i / 1000.0, c.exponent), c.tolerance) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Powers, ToneCurvePowerTable,
    ::testing::Values(PowerCase { "Neutral", 0.5, 1.0, 1e-3 + 1e-6 }, PowerCase { "One", 1.0, 4.0, 0.01 },
                      PowerCase { "Zero", 0.0, 1 / 3.5, 0.01 }),
    [](const auto& info) { return info.param.name; });

TEST(VXToneCurve, PowerFunctionAnchors)
{
    EXPECT_DOUBLE_EQ(VXToneCurvePowerFunction(0), 3.5);
    EXPECT_DOUBLE_EQ(VXToneCurvePowerFunction(0.5), 1);
    EXPECT_DOUBLE_EQ(VXToneCurvePowerFunction(1), 0.25);
}

TEST(VXToneCurve, KnotsAreHitAndLevelsAreCutToTheUnitRange)
{
    // A steep S-curve overshoots both ends between its knots.
    auto t = tableOf({ { 0, 0 }, { 0.2, 0.0 }, { 0.3, 1.0 }, { 0.5, 1.0 }, { 1, 0.5 } }, 0.5);
    EXPECT_NEAR((*t)[300], 1.0, 1e-5);
    EXPECT_NEAR((*t)[1000], 0.5, 1e-5);
    bool cutAtOne = false, cutAtZero = false;
    for (long i = 0; i <= 1000; ++i) {
        ASSERT_GE((*t)[i], 0.0f);
        ASSERT_LE((*t)[i], 1.0f);
        cutAtOne |= (*t)[i] == 1.0f && i > 300 && i < 500;
        cutAtZero |= (*t)[i] == 0.0f && i > 0 && i < 200;
    }
    EXPECT_TRUE(cutAtOne);
    EXPECT_TRUE(cutAtZero);
    // Points outside [0, 1] are clamped before the spline sees them.
    auto clamped = tableOf({ { -0.5, -1 }, { 1.5, 2 } }, 0.5);
    EXPECT_FLOAT_EQ((*clamped)[0], 0);
    EXPECT_FLOAT_EQ((*clamped)[1000], 1);
}

TEST(VXToneCurve, SplineStoresOneWhereTheValueIsNotANumber)
{
    auto s = CreateSplineCurve({ { 0, 0 }, { 500, kNaN }, { 1000, 1000 } }, 1000);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s[250], 1.0f);
    EXPECT_FLOAT_EQ(s[750], 1.0f);
    EXPECT_FLOAT_EQ(s[1001], 1.0f);
    EXPECT_EQ(CreateSplineCurve({ { 0, 0 } }, 1000), nullptr);
    EXPECT_TRUE(SecondDerivative({ { 0, 0 } }).empty());
    EXPECT_EQ(CreatePreparedSplineCurve({}, 1000, 1), nullptr);
}

TEST(VXToneCurve, KnotsAtOneInputAreMergedNeverNaN)
{
    // Outside data can hold two knots at one x; the spline would divide by zero there.
    auto merged = tableOf({ { 0, 0 }, { 0.5, 0.2 }, { 0.5, 0.6 }, { 1, 1 } }, 0.5);
    auto single = tableOf({ { 0, 0 }, { 0.5, 0.4 }, { 1, 1 } }, 0.5);
    for (long i = 0; i <= 1000; ++i)
        ASSERT_FLOAT_EQ((*merged)[i], (*single)[i]) << "entry " << i;
    // All knots at one input: a flat level.
    auto flat = tableOf({ { 0.3, 0.2 }, { 0.3, 0.4 } }, 0.5);
    EXPECT_FLOAT_EQ((*flat)[0], 0.3f);
    EXPECT_FLOAT_EQ((*flat)[1000], 0.3f);
}

TEST(VXToneCurve, EndPointShortOfOneHoldsItsLevel)
{
    auto t = tableOf({ { 0, 0 }, { 0.9995, 0.8 } }, 0.5);
    for (long i = 999; i <= 1000; ++i)
        EXPECT_FLOAT_EQ((*t)[i], 0.8f) << i;
}

TEST(VXToneCurve, KnotKeepsItsInputWhateverThePower)
{
    for (double power : { 0.0, 0.3, 0.8, 1.0 }) {
        auto t = tableOf({ { 0, 0 }, { 0.5, 0.7 }, { 1, 1 } }, power);
        EXPECT_NEAR((*t)[500], 0.7, 0.01) << "power " << power;
    }
}

namespace {

struct ReaderCase {
    std::string name;
    base::Value data;
    int type;
    double power;
    std::vector<gfx::Point> points;
};

class ToneCurveStoredList : public ::testing::TestWithParam<ReaderCase> { };

const std::vector<gfx::Point> kIdentity { { 0, 0 }, { 1, 1 } };

} // namespace

TEST_P(ToneCurveStoredList, ReadsPowerAndPoints)
{
    const auto& c = GetParam();
    auto curve = VXToneCurve::curveWithStoredList(c.data, c.type);
    EXPECT_DOUBLE_EQ(curve->power(), c.power);
    EXPECT_EQ(curve->controlPoints(), c.points);
    EXPECT_FALSE(curve->isEdited());
}

INSTANTIATE_TEST_SUITE_P(Lists, ToneCurveStoredList,
    ::testing::Values(
        ReaderCase { "PowerOnly", list({ 0.5 }), 1, 0.5, kIdentity },
        ReaderCase { "OtherPowerOnly", list({ 0.7 }), 1, double(0.7f), kIdentity },
        ReaderCase { "EvenLength", list({ 0.5, 0.2 }), 1, 0.5, kIdentity },
        ReaderCase { "ThreePoints", list({ 0.6, 0, 0, 0.5, 0.8, 1, 1 }), 1, double(0.6f),
                     { { 0, 0 }, { 0.5, double(0.8f) }, { 1, 1 } } },
        ReaderCase { "Empty", base::Value::Array {}, 1, 0.5, kIdentity },
        ReaderCase { "OtherType", list({ 0.6, 0, 0.1, 1, 0.9 }), 2, 0.5, kIdentity },
        ReaderCase { "NotAnArray", base::Value("0.6"), 1, 0.5, kIdentity },
        ReaderCase { "NaNPower", list({ kNaN, 0, 0.1, 1, 0.9 }), 1, 0.5, { { 0, double(0.1f) }, { 1, double(0.9f) } } },
        ReaderCase { "PowerOutOfRange", list({ 3.0 }), 1, 1.0, kIdentity },
        ReaderCase { "NaNPointLeftOut", list({ 0.5, 0, 0, 0.5, kNaN, 0.7, 0.6, 1, 1 }), 1, 0.5,
                     { { 0, 0 }, { double(0.7f), double(0.6f) }, { 1, 1 } } },
        ReaderCase { "TextElementLeftOut", list({ 0.5, 0, 0, "x", 0.5, 1, 1 }), 1, 0.5, kIdentity },
        ReaderCase { "OnePointLeft", list({ 0.4, 0.2, 0.3 }), 1, double(0.4f), kIdentity }),
    [](const auto& info) { return info.param.name; });

TEST(VXToneCurve, WriterStoresDoublesAndTheReaderReadsSinglePrecision)
{
    auto curve = VXToneCurve::curveWithPoints({ { 0, 0.1 }, { 0.3, 0.35 }, { 1, 1 } }, 0.55);
    base::Value stored = curve->storedList();
    ASSERT_EQ(stored.count(), 7u);
    for (const auto& v : stored.asArray())
        EXPECT_TRUE(v.isDouble());
    EXPECT_EQ(stored.at(0).asDouble(), 0.55);
    EXPECT_EQ(stored.at(3).asDouble(), 0.3);
    auto back = VXToneCurve::curveWithStoredList(stored, VXToneCurve::kStoredListType);
    EXPECT_EQ(back->power(), double(0.55f));
    EXPECT_EQ(back->controlPoints()[1], (gfx::Point { double(0.3f), double(0.35f) }));
}

TEST(VXToneCurve, IdentityNeedsTheNeutralPowerAndNoEdit)
{
    EXPECT_TRUE(VXToneCurve::curveWithPoints(kIdentity, 0.5)->isIdentical());
    // A curve bent only by its power changes the picture and is drawn.
    EXPECT_FALSE(VXToneCurve::curveWithPoints(kIdentity, 0.7)->isIdentical());
    EXPECT_FALSE(VXToneCurve::curveWithPoints({ { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } }, 0.5)->isIdentical());
    auto edited = VXToneCurve::curveWithPoints(kIdentity, 0.5);
    edited->setIsEdited(true);
    EXPECT_FALSE(edited->isIdentical());
}

TEST(VXToneCurve, EqualityHashCopyAndArchiveIgnoreOrCarryTheEditFlag)
{
    auto a = VXToneCurve::curveWithPoints({ { 0, 0 }, { 0.25, 0.4 }, { 1, 1 } }, 0.6);
    auto b = VXToneCurve::curveWithPoints({ { 0, 0 }, { 0.25, 0.4 }, { 1, 1 } }, 0.6);
    b->setIsEdited(true);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*VXToneCurve::curveWithPoints(a->controlPoints(), 0.61)));

    auto copy = b->copy();
    EXPECT_TRUE(copy->isEdited());
    EXPECT_TRUE(copy->isEqual(*b));

    auto restored = VXToneCurve::initWithCoder(b->encodeWithCoder());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isEqual(*b));
    EXPECT_TRUE(restored->isEdited());
    EXPECT_EQ(VXToneCurve::initWithCoder(base::Value("curve")), nullptr);
}

// The engine renders from the stored list with its own curve kernel; the editor draws the
// model's table. Both must give the same levels for the same list.
namespace {

struct AgreementCase {
    std::string name;
    std::vector<double> list;
};

class ToneCurveEngineAgreement : public ::testing::TestWithParam<AgreementCase> { };

} // namespace

TEST_P(ToneCurveEngineAgreement, EngineKernelAndModelGiveTheSameTable)
{
    const auto& c = GetParam();
    base::Value::Array stored(c.list.begin(), c.list.end());
    auto curve = VXToneCurve::curveWithStoredList(stored, VXToneCurve::kStoredListType);
    std::vector<vxcore::CurvePoint> points;
    double power = 0;
    vxcore::tonecurve::parseStoredList(c.list, points, power);
    for (int n : { 1000, 1023 }) {
        auto model = curve->tableWithNumberOfElements(n);
        auto engine = vxcore::tonecurve::preparedTable(points, n, vxcore::tonecurve::powerToGamma(power));
        ASSERT_EQ(engine.size(), size_t(n) + 1);
        for (int i = 0; i <= n; ++i)
            ASSERT_EQ(engine[size_t(i)], (*model)[i]) << "N " << n << " entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ToneCurveEngineAgreement,
    ::testing::Values(
        AgreementCase { "Identity", { 0.5, 0, 0, 1, 1 } },
        AgreementCase { "PowerOnly", { 0.8 } },
        AgreementCase { "LowPower", { 0.1, 0, 0, 1, 1 } },
        AgreementCase { "SCurve", { 0.5, 0, 0, 0.25, 0.15, 0.75, 0.9, 1, 1 } },
        AgreementCase { "SCurveWithPower", { 0.35, 0, 0.05, 0.25, 0.15, 0.75, 0.9, 1, 0.95 } },
        AgreementCase { "InnerEnds", { 0.6, 0.1, 0.2, 0.4, 0.3, 0.9995, 0.8 } },
        AgreementCase { "Inverted", { 0.5, 0, 1, 1, 0 } },
        AgreementCase { "TenKnots", { 0.5, 0, 0, 0.1, 0.3, 0.2, 0.1, 0.3, 0.6, 0.4, 0.2, 0.5, 0.9, 0.6, 0.4, 0.7, 0.7,
                                       0.8, 0.5, 1, 1 } },
        AgreementCase { "Unsorted", { 0.5, 1, 1, 0.3, 0.6, 0, 0 } },
        AgreementCase { "OutOfRange", { 0.5, -0.2, -0.5, 0.5, 1.7, 1.4, 1.2 } },
        AgreementCase { "EqualInputs", { 0.5, 0, 0, 0.5, 0.2, 0.5, 0.6, 1, 1 } },
        AgreementCase { "NaNPower", { kNaN, 0, 0, 0.5, 0.7, 1, 1 } },
        AgreementCase { "NaNPoint", { 0.5, 0, 0, kNaN, 0.7, 1, 1 } },
        AgreementCase { "PowerAboveOne", { 2.5, 0, 0, 1, 1 } }),
    [](const auto& info) { return info.param.name; });
