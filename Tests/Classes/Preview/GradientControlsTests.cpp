// The on-canvas gradient controls on their own: the linear control's drag arithmetic, the
// radial control's stored dictionaries and its limits, and the values the canvas hands the
// engine for each picture orientation and crop.

#include "Application/UserStories/Gradient/VXFocusBlurController.h"
#include "Application/UserStories/Gradient/VXGraduatedNDControlView.h"
#include "Application/UserStories/Gradient/VXRadialGradientControlView.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// --- The linear control

class LinearControlTest : public ::testing::Test {
protected:
    void SetUp() override { control = VXGradientControlView::make(ui::Rect(0, 0, 200, 100)); }
    void draw(ui::Point from, ui::Point to)
    {
        control->setPressPoint(from);
        control->beginDrawingCalculationForLocation(to);
    }
    std::shared_ptr<VXGradientControlView> control;
};

TEST_F(LinearControlTest, FreshControlLiesOutsideAndADrawnOnePassesThroughBothEnds)
{
    EXPECT_EQ(control->state(), unsigned(VXGradientControlView::StateEmpty));
    EXPECT_GT(control->relativeOrigin().x, 1) << "nothing visible before the first drag";

    // From the top to the bottom at x 50: the centre between them, level, the boundary lines
    // through both ends.
    draw({ 50, 90 }, { 50, 10 });
    EXPECT_NEAR(control->tilt(), 0, 1e-9);
    EXPECT_NEAR(control->relativeOrigin().x, 0.25, 1e-12);
    EXPECT_NEAR(control->relativeOrigin().y, 0.5, 1e-12);
    EXPECT_NEAR(control->relativeHeight(), 0.4, 1e-12);

    // A drag back to the press point: height 0, tilt π.
    draw({ 80, 40 }, { 80, 40 });
    EXPECT_EQ(control->relativeHeight(), 0);
    EXPECT_NEAR(control->tilt(), kPi, 1e-12);
}

TEST_F(LinearControlTest, ThumbStopsAtTheEdgeAndFollowsOnlyOnceThePointerIsBack)
{
    draw({ 100, 70 }, { 100, 30 });
    control->setState(VXGradientControlView::StateMove);
    control->setLastDragLocation({ 100, 50 });
    control->dragCalculationForLocation({ 260, 50 }); // 60 points past the right edge
    EXPECT_EQ(control->relativeOrigin().x, 1);
    control->dragCalculationForLocation({ 230, 50 }); // still past it
    EXPECT_EQ(control->relativeOrigin().x, 1);
    control->dragCalculationForLocation({ 180, 50 }); // 20 points back inside
    EXPECT_NEAR(control->relativeOrigin().x, 0.9, 1e-12);
}

TEST_F(LinearControlTest, StretchingMovesOneLineAndCrossingTheOtherTurnsTheGradientOver)
{
    draw({ 100, 70 }, { 100, 30 }); // level: −height line at 30, centre 50, +height line at 70
    ASSERT_NEAR(control->tilt(), 0, 1e-12);
    control->setState(VXGradientControlView::StateStretchUp);
    control->stretchCalculationForLocation({ 100, 80 });
    EXPECT_NEAR(control->relativeHeight(), 0.25, 1e-6) << "the band widens by half the move";
    EXPECT_NEAR(control->relativeOrigin().y, 0.55, 1e-6) << "the line at 30 stays";
    // Past the line at 30: the lines swap sides and the height stays positive.
    control->stretchCalculationForLocation({ 100, 10 });
    EXPECT_NEAR(control->relativeHeight(), 0.1, 1e-6);
    EXPECT_NEAR(control->relativeOrigin().y, 0.2, 1e-6);
    EXPECT_NEAR(control->tilt(), kPi, 1e-9);
}

struct HoverCase {
    const char* name;
    double height; // relative height of a level gradient centred at (100, 50)
    ui::Point point;
    unsigned state;
};

class LinearHoverTest : public LinearControlTest, public ::testing::WithParamInterface<HoverCase> { };

TEST_P(LinearHoverTest, PointerPicksWhatADragDoes)
{
    const auto& row = GetParam();
    control->setRelativeOrigin({ 0.5, 0.5 });
    control->setRelativeHeight(row.height);
    EXPECT_EQ(control->stateForPoint(row.point), row.state);
}

INSTANTIATE_TEST_SUITE_P(
    Points, LinearHoverTest,
    ::testing::Values(HoverCase { "thumb", 0.3, { 105, 52 }, VXGradientControlView::StateMove },
                      HoverCase { "centreLineTurns", 0.3, { 170, 45 }, VXGradientControlView::StateRotate },
                      HoverCase { "centreLineStretchesWhenNarrow", 0.02, { 170, 45 }, VXGradientControlView::StateStretchUp },
                      HoverCase { "upperLine", 0.3, { 20, 81 }, VXGradientControlView::StateStretchUp },
                      HoverCase { "lowerLine", 0.3, { 20, 19 }, VXGradientControlView::StateStretchDown },
                      HoverCase { "away", 0.4, { 20, 70 }, VXGradientControlView::StateAway }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraduatedControl, ShiftPlacesTheCentreAndTheCentreLineGapStaysOnTheHandle)
{
    auto control = VXGradientControlView::make<VXGraduatedNDControlView>(ui::Rect(0, 0, 200, 100));
    control->setShift(0.25);
    EXPECT_EQ(control->relativeOrigin().x, 0.5);
    EXPECT_EQ(control->relativeOrigin().y, 0.75);
    control->setRelativeOrigin({ 0.1, 0.1 });
    control->setShift(0.25); // the same value: the centre stays
    EXPECT_EQ(control->relativeOrigin().y, 0.1);
    control->setTilt(0.3, true);
    EXPECT_EQ(control->relativeOrigin().y, 0.75);

    // A vertical centre line (tilt π/2): the gap lies on the line, centred on the handle.
    auto [a, b] = VXGraduatedNDControlView::centerLineGap({ 100, -400 }, { 100, 600 }, { 100, 50 }, 34);
    EXPECT_NEAR(a.x, 100, 1e-9);
    EXPECT_NEAR(b.x, 100, 1e-9);
    EXPECT_NEAR(std::abs(a.y - b.y), 20, 1e-9);
    EXPECT_NEAR((a.y + b.y) / 2, 50, 1e-9);
}

// --- The radial control

struct DictionaryCase {
    const char* name;
    base::Value dictionary;
    double inner, outer, aspect;
    ui::Point origin;
    bool inverted;
};

// Stored dictionaries carry the keys by their text, which is the constants' names.
base::Value dict(std::initializer_list<std::pair<const char*, base::Value>> entries)
{
    base::Value d = base::Value::Dictionary();
    for (const auto& [key, value] : entries)
        d.set(key, value);
    return d;
}

class RadialDictionaryTest : public ::testing::TestWithParam<DictionaryCase> { };

TEST_P(RadialDictionaryTest, StoredAreaIsReadBackAndMissingKeysNeverCollapseTheEllipse)
{
    const auto& row = GetParam();
    auto control = VXRadialGradientControlView::make(ui::Rect(0, 0, 300, 200));
    control->configureWithDictionary(row.dictionary);
    EXPECT_NEAR(control->relativeInnerRadiusX(), row.inner, 1e-6);
    EXPECT_NEAR(control->relativeOuterRadiusX(), row.outer, 1e-6);
    EXPECT_NEAR(control->aspectRatio(), row.aspect, 1e-6);
    EXPECT_NEAR(control->relativeOrigin().x, row.origin.x, 1e-6);
    EXPECT_NEAR(control->relativeOrigin().y, row.origin.y, 1e-6);
    EXPECT_EQ(control->inverted(), row.inverted);

    // Every handle of the ellipse can be dragged without a division by nothing.
    int reports = 0;
    bool finite = true;
    control->setCallback([&](bool, bool, bool, double t, double i, double o, double a, double x, double y) {
        ++reports;
        for (double v : { t, i, o, a, x, y })
            finite = finite && std::isfinite(v);
    });
    for (int state = VXRadialGradientControlView::StateMove; state <= VXRadialGradientControlView::StateOuterOutline; ++state) {
        control->setState(state);
        control->setLastDragLocation({ 150, 100 });
        control->dragToLocation({ 170, 130 });
        control->dragToLocation({ 152, 101 });
        EXPECT_TRUE(finite) << "state " << state;
        EXPECT_GT(control->relativeInnerRadiusX(), 0) << "state " << state;
        EXPECT_GT(control->aspectRatio(), 0) << "state " << state;
    }
    EXPECT_EQ(reports, 2 * 12);
}

const auto kFullDictionary = dict({ { "kVXFocusBlurUserInfoTiltKey", 0.5 },
                                    { "kVXFocusBlurUserInfoInnerRadiusKey", 0.1 },
                                    { "kVXFocusBlurUserInfoOuterRadiusKey", 0.3 },
                                    { "kVXFocusBlurUserInfoAspectRatioKey", 2.0 },
                                    { "kVXFocusBlurUserInfoRelativeOriginXKey", 0.25 },
                                    { "kVXFocusBlurUserInfoRelativeOriginYKey", 0.75 },
                                    { "kVXFocusBlurUserInfoInvertedKey", 1.0 } });

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, RadialDictionaryTest,
    ::testing::Values(
        DictionaryCase { "null", base::Value(), 0.2, 0.4, 1, { 0.5, 0.5 }, false },
        DictionaryCase { "full", kFullDictionary, 0.1, 0.3, 2, { 0.25, 0.75 }, true },
        DictionaryCase { "empty", base::Value::Dictionary(), 0.2, 0.4, 1, { 0.5, 0.5 }, false },
        DictionaryCase { "onlyTheCentre",
                         dict({ { "kVXFocusBlurUserInfoRelativeOriginXKey", 0.3 }, { "kVXFocusBlurUserInfoRelativeOriginYKey", 0.6 } }),
                         0.2, 0.4, 1, { 0.3, 0.6 }, false },
        DictionaryCase { "zeroRadiiAndAspect",
                         dict({ { "kVXFocusBlurUserInfoInnerRadiusKey", 0.0 }, { "kVXFocusBlurUserInfoOuterRadiusKey", 0.0 },
                                { "kVXFocusBlurUserInfoAspectRatioKey", 0.0 } }),
                         0.2, 0.4, 1, { 0.5, 0.5 }, false },
        DictionaryCase { "notNumbers",
                         dict({ { "kVXFocusBlurUserInfoInnerRadiusKey", std::string("wide") },
                                { "kVXFocusBlurUserInfoAspectRatioKey", std::nan("") },
                                { "kVXFocusBlurUserInfoInvertedKey", std::string("yes") } }),
                         0.2, 0.4, 1, { 0.5, 0.5 }, false },
        DictionaryCase { "invertedAsFlag", dict({ { "kVXFocusBlurUserInfoInvertedKey", true } }), 0.2, 0.4, 1, { 0.5, 0.5 }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadialControl, HandlesKeepTheRingAndTheInnerEllipseFromCollapsing)
{
    auto control = VXRadialGradientControlView::make(ui::Rect(0, 0, 200, 100)); // min side 100
    int lowRes = 0;
    control->setCallback([&](bool, bool, bool low, double, double, double, double, double, double) { lowRes += low; });
    // Outer side handle dragged onto the centre: 6 points of ring, inner at least 3 points.
    control->setState(VXRadialGradientControlView::StateOuterRight);
    control->dragToLocation({ 100, 50 });
    EXPECT_NEAR(control->innerRadiusX(), 3, 1e-9);
    EXPECT_NEAR(control->outerRadiusX(), 9, 1e-9);

    // With aspect 2 the outer outline stops at twice (inner + 6 points).
    control->reset();
    control->setAspectRatio(2);
    control->setState(VXRadialGradientControlView::StateOuterOutline);
    control->dragToLocation({ 101, 50 });
    EXPECT_NEAR(control->outerRadiusX(), 2 * (20 + 6), 1e-9);

    // An inner outline drag that would make the ellipse 3 points or less changes nothing,
    // and still reports.
    control->reset();
    control->setState(VXRadialGradientControlView::StateInnerOutline);
    const int before = lowRes;
    control->dragToLocation({ 102, 50 });
    EXPECT_EQ(control->relativeInnerRadiusX(), 0.2);
    EXPECT_EQ(lowRes, before + 1);
}

TEST(RadialControl, CentreStopsAtTheEdgeAndAPressWhileWaitingStartsASmallEllipse)
{
    auto control = VXRadialGradientControlView::make(ui::Rect(0, 0, 200, 100));
    control->setState(VXRadialGradientControlView::StateMove);
    control->setLastDragLocation({ 100, 50 });
    control->dragToLocation({ 0, 50 });
    control->dragToLocation({ -50, 50 });
    EXPECT_EQ(control->relativeOrigin().x, 0);
    control->dragToLocation({ -30, 50 });
    EXPECT_EQ(control->relativeOrigin().x, 0) << "the pointer has not come back to the edge yet";
    control->dragToLocation({ 20, 50 });
    EXPECT_NEAR(control->relativeOrigin().x, 0.1, 1e-12);

    control->setWaitForBeginning(true);
    EXPECT_EQ(control->stateForPoint({ 10, 10 }), VXRadialGradientControlView::StateWaiting);
}

TEST(FocusArea, AnnouncedValuesAreSinglePrecision)
{
    const base::Value d = VXFocusBlurController::areaDictionary(kPi, 0.2, 0.4, 1.0 / 3, 0.1, 0.7, true);
    EXPECT_EQ(d[kVXFocusBlurUserInfoTiltKey].asDouble(), double(3.1415927f));
    EXPECT_EQ(d[kVXFocusBlurUserInfoTiltKey].asDouble(), double(static_cast<float>(kPi)));
    EXPECT_NE(d[kVXFocusBlurUserInfoTiltKey].asDouble(), kPi);
    EXPECT_EQ(d[kVXFocusBlurUserInfoAspectRatioKey].asDouble(), double(1.0f / 3));
    EXPECT_EQ(d[kVXFocusBlurUserInfoRelativeOriginYKey].asDouble(), double(0.7f));
    EXPECT_TRUE(d[kVXFocusBlurUserInfoInvertedKey].asBool());
    // Read back into a control, the values come out as they were announced.
    auto control = VXRadialGradientControlView::make(ui::Rect(0, 0, 100, 100));
    control->configureWithDictionary(d);
    EXPECT_EQ(control->tilt(), double(3.1415927f));
    EXPECT_EQ(control->relativeOuterRadiusX(), double(0.4f));
}

// --- Values for the engine by orientation

struct OrientationCase {
    int orientation;
    double angle;
    ui::Point point;
};

class OrientationTableTest : public ::testing::TestWithParam<OrientationCase> { };

// A control at angle 0.1 and point (0.2, 0.3) of the picture as shown.
TEST_P(OrientationTableTest, ValuesTurnIntoTheStoredPicturesOrientation)
{
    const auto& row = GetParam();
    const auto v = VXPreviewViewController::convertGradientValues(row.orientation, { 0.1, { 0.2, 0.3 } });
    EXPECT_NEAR(v.angle, row.angle, 1e-12);
    EXPECT_NEAR(v.point.x, row.point.x, 1e-12);
    EXPECT_NEAR(v.point.y, row.point.y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Orientations, OrientationTableTest,
                         ::testing::Values(OrientationCase { 1, 0.1, { 0.2, 0.3 } }, OrientationCase { 2, -0.1, { 0.8, 0.3 } },
                                           OrientationCase { 3, 0.1 + kPi, { 0.8, 0.7 } },
                                           OrientationCase { 4, kPi - 0.1, { 0.2, 0.7 } },
                                           OrientationCase { 5, 1.5 * kPi - 0.1, { 0.7, 0.8 } },
                                           OrientationCase { 6, 0.1 + 1.5 * kPi, { 0.7, 0.2 } },
                                           OrientationCase { 7, kPi / 2 - 0.1, { 0.3, 0.2 } },
                                           OrientationCase { 8, 0.1 + kPi / 2, { 0.3, 0.8 } },
                                           OrientationCase { 9, 0.1, { 0.2, 0.3 } }, OrientationCase { 0, 0.1, { 0.2, 0.3 } }),
                         [](const auto& info) { return "Orientation" + std::to_string(info.param.orientation); });

} // namespace
