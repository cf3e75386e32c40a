#include "Application/UserStories/Toolbar/Curves/VXCurveView.h"
#include "Application/UserStories/Toolbar/Curves/VXToneCurve.h"

#include "UITestEnvironment.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Knots = std::vector<gfx::Point>;

// A curve editor in a shown window, driven by real mouse events; every action is counted.
class VXCurveViewTest : public UITestEnvironment {
protected:
    static constexpr ui::Point kOrigin { 20, 10 };

    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 280, 280));
        window->makeKeyAndOrderFront();
        view = std::make_shared<VXCurveView>(ui::Rect(kOrigin.x, kOrigin.y, 228, 248));
        window->contentView()->addSubview(view);
        view->action = [this](VXCurveView&) { ++actions; };
    }

    // Window point of a relative point of the curve area.
    static ui::Point at(double rx, double ry)
    {
        ui::Point p = VXCurveView::convertRelativePointToRect({ rx, ry }, VXCurveView::curveBounds());
        return { p.x + kOrigin.x, p.y + kOrigin.y };
    }
    // Window point of a view point.
    static ui::Point viewPoint(double x, double y) { return { x + kOrigin.x, y + kOrigin.y }; }
    ui::Point adjuster(long index) { return viewPoint(view->rectForAdjusterIndex(index).center().x, 5); }

    void send(ui::EventType type, ui::Point p, int clicks = 1)
    {
        window->sendEvent(*ui::Event::mouse(type, p, window, 0, clicks));
    }
    void click(ui::Point p, int clicks = 1)
    {
        send(ui::EventType::LeftMouseDown, p, clicks);
        send(ui::EventType::LeftMouseUp, p, clicks);
    }
    void drag(ui::Point from, std::vector<ui::Point> steps)
    {
        send(ui::EventType::LeftMouseDown, from);
        for (auto p : steps)
            send(ui::EventType::LeftMouseDragged, p);
        send(ui::EventType::LeftMouseUp, steps.empty() ? from : steps.back());
    }

    void setKnots(Knots knots, double power = 0.5)
    {
        view->setToneCurve(VXToneCurve::curveWithPoints(std::move(knots), power));
        actions = 0;
    }

    ui::WindowPtr window;
    std::shared_ptr<VXCurveView> view;
    int actions = 0;
};

void expectKnots(const Knots& actual, const Knots& expected, double tolerance = 1e-9)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "knot " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "knot " << i;
    }
}

} // namespace

TEST_F(VXCurveViewTest, ClickAddsAKnotThatIsActiveAtOnceAndSelectsAnExistingOne)
{
    EXPECT_EQ(view->knots(), (Knots { { 0, 0 }, { 1, 1 } }));
    send(ui::EventType::LeftMouseDown, at(0.4, 0.6));
    ASSERT_EQ(view->knots().size(), 3u);
    EXPECT_NEAR(view->knots()[1].x, 0.4, 0.003);
    EXPECT_EQ(view->activeKnotIndex(), 1);
    EXPECT_EQ(view->lastCreatedKnotIndex(), 1);
    EXPECT_EQ(actions, 1);
    send(ui::EventType::LeftMouseUp, at(0.4, 0.6));
    EXPECT_EQ(view->activeKnotIndex(), VXCurveView::NotFound);

    // Inside the knot's 17-point box: selected, not added.
    ui::Point knot = at(0.4, 0.6);
    send(ui::EventType::LeftMouseDown, { knot.x + 8, knot.y - 8 });
    EXPECT_EQ(view->knots().size(), 3u);
    EXPECT_EQ(view->activeKnotIndex(), 1);
    EXPECT_EQ(view->lastCreatedKnotIndex(), VXCurveView::NotFound);
    send(ui::EventType::LeftMouseUp, { knot.x + 8, knot.y - 8 });
}

namespace {

struct AddCase {
    std::string name;
    Knots knots;
    gfx::Point click;
};

class VXCurveViewAddRefusal : public VXCurveViewTest, public ::testing::WithParamInterface<AddCase> { };

Knots tenKnots()
{
    Knots k;
    for (int i = 0; i < 10; ++i)
        k.push_back({ i / 9.0, i / 9.0 });
    return k;
}

} // namespace

TEST_P(VXCurveViewAddRefusal, LeavesTheKnotsAsTheyWere)
{
    const auto& c = GetParam();
    setKnots(c.knots);
    click(at(c.click.x, c.click.y));
    EXPECT_EQ(view->knots(), c.knots);
    // The click still reports (an unchanged curve).
    EXPECT_EQ(actions, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VXCurveViewAddRefusal,
    ::testing::Values(
        AddCase { "EleventhKnot", tenKnots(), { 0.05, 0.9 } },
        AddCase { "LeftOfTheFirstKnot", { { 0.3, 0 }, { 1, 1 } }, { 0.15, 0.5 } },
        AddCase { "RightOfTheLastKnot", { { 0, 0 }, { 0.6, 1 } }, { 0.8, 0.5 } },
        AddCase { "BelowTheArea", { { 0, 0 }, { 1, 1 } }, { 0.5, -0.03 } }),
    [](const auto& info) { return info.param.name; });

namespace {

// A click at an offset (view points) from a knot of an ordinary curve.
struct NearKnotCase {
    std::string name;
    double dx, dy;
};

class VXCurveViewClickNearAKnot : public VXCurveViewTest, public ::testing::WithParamInterface<NearKnotCase> { };

} // namespace

TEST_P(VXCurveViewClickNearAKnot, NeverWrecksTheCurve)
{
    const auto& c = GetParam();
    // Knots on whole view points, as the editor places them.
    const double kx = 110 / 219.0, ky = 110 / 219.0;
    setKnots({ { 0, 0 }, { kx, ky }, { 1, 1 } });
    const ui::Point knot = at(kx, ky);
    click({ knot.x + c.dx, knot.y + c.dy });
    const Knots& k = view->knots();
    ASSERT_GE(k.size(), 3u);
    // Between any two neighbouring knots the curve keeps to their levels, so nothing of the
    // picture goes to black or white that the knots do not send there.
    auto table = view->toneCurve()->tableWithNumberOfElements(1000);
    ASSERT_TRUE(table);
    for (size_t j = 0; j + 1 < k.size(); ++j) {
        const double low = std::min(k[j].y, k[j + 1].y) - 1e-5, high = std::max(k[j].y, k[j + 1].y) + 1e-5;
        for (long i = long(std::ceil(k[j].x * 1000)); i <= long(std::floor(k[j + 1].x * 1000)); ++i) {
            ASSERT_GE((*table)[i], low) << "entry " << i;
            ASSERT_LE((*table)[i], high) << "entry " << i;
        }
    }
    int extremes = 0;
    for (long i = 0; i <= 1000; ++i)
        extremes += ((*table)[i] <= 0.0f || (*table)[i] >= 1.0f) ? 1 : 0;
    EXPECT_LT(extremes, 20);
}

INSTANTIATE_TEST_SUITE_P(Offsets, VXCurveViewClickNearAKnot,
    ::testing::Values(NearKnotCase { "InsideTheBox", 5, 5 }, NearKnotCase { "AtTheBoxEdge", 8, 0 },
                      NearKnotCase { "JustBeyondTheBox", 9, 30 }, NearKnotCase { "TenRightAbove", 10, 40 },
                      NearKnotCase { "TenLeftBelow", -10, -40 }, NearKnotCase { "TwelveRightBelow", 12, -60 },
                      NearKnotCase { "SixteenLeftAbove", -16, 80 }, NearKnotCase { "StraightAbove", 0, 60 },
                      NearKnotCase { "FarAlong", 60, 10 }),
    [](const auto& info) { return info.param.name; });

namespace {

struct StripCase {
    std::string name;
    double offset; // from the neighbour's view x
    bool moves;
};

class VXCurveViewStrip : public VXCurveViewTest, public ::testing::WithParamInterface<StripCase> { };

} // namespace

TEST_P(VXCurveViewStrip, InnerKnotStaysOutOfItsNeighboursStrip)
{
    const auto& c = GetParam();
    // Knots sit on whole view points: 0.2 x 219 and 0.6 x 219 are not, so use exact ones.
    const double a = 44 / 219.0, b = 131 / 219.0;
    setKnots({ { 0, 0 }, { a, 0.3 }, { b, 0.7 }, { 1, 1 } });
    const double neighbourX = 7 + 44 + kOrigin.x;
    drag(at(b, 0.7), { { neighbourX + c.offset, at(b, 0.5).y } });
    const Knots& k = view->knots();
    ASSERT_EQ(k.size(), 4u);
    bool moved = std::none_of(k.begin(), k.end(), [&](const gfx::Point& p) { return p == gfx::Point { b, 0.7 }; });
    EXPECT_EQ(moved, c.moves);
    if (c.moves) {
        EXPECT_TRUE(std::any_of(k.begin(), k.end(), [](const gfx::Point& p) { return std::abs(p.y - 0.5) < 0.003; }));
        for (size_t i = 1; i < k.size(); ++i)
            EXPECT_LT(k[i - 1].x, k[i].x);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, VXCurveViewStrip,
    ::testing::Values(StripCase { "SixRight", 6, true }, StripCase { "FiveRight", 5, false },
                      StripCase { "OnIt", 0, false }, StripCase { "FiveLeft", -5, false },
                      StripCase { "SixLeft", -6, true }),
    [](const auto& info) { return info.param.name; });

TEST_F(VXCurveViewTest, DraggingPastNeighboursKeepsTheOrderAndPastAnEndIsRefused)
{
    setKnots({ { 0, 0 }, { 0.3, 0.3 }, { 0.5, 0.5 }, { 0.75, 0.75 }, { 1, 1 } });
    send(ui::EventType::LeftMouseDown, at(0.75, 0.75));
    // Past both neighbours to the left in one step.
    send(ui::EventType::LeftMouseDragged, at(0.15, 0.6));
    const Knots& k = view->knots();
    ASSERT_EQ(k.size(), 5u);
    for (size_t i = 1; i < k.size(); ++i)
        EXPECT_LT(k[i - 1].x, k[i].x) << i;
    EXPECT_EQ(view->activeKnotIndex(), 1);
    EXPECT_NEAR(k[1].y, 0.6, 0.003);
    EXPECT_TRUE(view->isDragging());
    // Further left would pass the first knot: refused, nothing changes.
    Knots before = k;
    send(ui::EventType::LeftMouseDragged, viewPoint(0, 120));
    EXPECT_EQ(view->knots(), before);
    send(ui::EventType::LeftMouseUp, at(0.15, 0.6));
    EXPECT_FALSE(view->isDragging());
    EXPECT_EQ(view->knots().size(), 5u);
}

TEST_F(VXCurveViewTest, ReleasingFarOutsideDeletesOnlyAnOldInnerKnot)
{
    const Knots three { { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } };
    // 16 points right of the area: deleted.
    setKnots(three);
    drag(at(0.5, 0.5), { viewPoint(7 + 220 + 16, 140) });
    EXPECT_EQ(view->knots(), (Knots { { 0, 0 }, { 1, 1 } }));

    // 14 points outside: kept (moved to the area's edge).
    setKnots(three);
    drag(at(0.5, 0.5), { viewPoint(100, 27 + 220 + 14) });
    EXPECT_EQ(view->knots().size(), 3u);

    // A knot made by the same press survives.
    setKnots(three);
    drag(at(0.25, 0.7), { viewPoint(60, 27 + 220 + 17) });
    EXPECT_EQ(view->knots().size(), 4u);

    // End knots are never deleted.
    setKnots(three);
    drag(at(1, 1), { viewPoint(7 + 220 + 30, 27 + 220 + 30) });
    EXPECT_EQ(view->knots().size(), 3u);
}

TEST_F(VXCurveViewTest, DoubleClicksReset)
{
    setKnots({ { 0.1, 0.2 }, { 0.5, 0.3 }, { 0.9, 0.8 } }, 0.7);
    click(at(0.5, 0.3), 2);
    EXPECT_EQ(view->knots(), (Knots { { 0.1, 0.2 }, { 0.9, 0.8 } }));
    click(at(0.1, 0.2), 2);
    EXPECT_EQ(view->knots(), (Knots { { 0, 0 }, { 0.9, 0.8 } }));
    click(adjuster(2), 2);
    EXPECT_EQ(view->knots(), (Knots { { 0, 0 }, { 1, 1 } }));
    EXPECT_DOUBLE_EQ(view->power(), 0.7);
    click(adjuster(1), 2);
    EXPECT_DOUBLE_EQ(view->power(), 0.5);
    // A single click on an adjuster changes nothing.
    setKnots({ { 0.1, 0.2 }, { 0.9, 0.8 } }, 0.7);
    click(adjuster(0));
    EXPECT_EQ(view->knots(), (Knots { { 0.1, 0.2 }, { 0.9, 0.8 } }));
}

TEST_F(VXCurveViewTest, PowerChangeReplacesInnerKnotsInTheWarpedScale)
{
    setKnots({ { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } });
    view->setPower(1.0);
    EXPECT_NEAR(view->knots()[1].x, std::pow(0.5, 0.25), 1e-12);
    EXPECT_DOUBLE_EQ(view->knots()[1].y, 0.5);
    view->setPower(0.5);
    EXPECT_NEAR(view->knots()[1].x, 0.5, 1e-12);
}

TEST_F(VXCurveViewTest, MidtoneHandlePushesTheFirstKnotAndStopsAtZero)
{
    setKnots({ { 0.3, 0 }, { 1, 1 } });
    send(ui::EventType::LeftMouseDown, adjuster(1));
    EXPECT_EQ(view->activeAdjusterIndex(), 1);
    // Handle to relative 0.2: the first knot moves to 0.15, the handle stays 0.05 away.
    send(ui::EventType::LeftMouseDragged, viewPoint(5 + 0.2 * 221, 5));
    EXPECT_NEAR(view->knots().front().x, 0.15, 1e-9);
    EXPECT_NEAR(view->knots().front().x + view->power() * (1 - view->knots().front().x), 0.2, 1e-9);
    // Past the left edge: the knot stops at 0 and the handle at 0.05.
    send(ui::EventType::LeftMouseDragged, viewPoint(0, 5));
    EXPECT_DOUBLE_EQ(view->knots().front().x, 0);
    EXPECT_NEAR(view->power(), 0.05, 1e-9);
    send(ui::EventType::LeftMouseUp, viewPoint(0, 5));
}

TEST_F(VXCurveViewTest, EndKnotNearTheHandleMovesThePowerOrIsRefused)
{
    // Handle at 0.95; the last knot moves to 0.9, closer than 0.05 to it: the handle moves
    // to exactly 0.05 left of it (not refused by rounding).
    setKnots({ { 0, 0 }, { 1, 1 } }, 0.95);
    EXPECT_TRUE(view->moveKnotAnIndex(1, { 0.9, 1 }));
    EXPECT_NEAR(view->power(), 0.85 / 0.9, 1e-12);
    // No room left for the handle: the end knot stays.
    setKnots({ { 0, 0 }, { 0.06, 1 } });
    EXPECT_FALSE(view->moveKnotAnIndex(1, { 0.04, 1 }));
    EXPECT_EQ(view->knots().back(), (gfx::Point { 0.06, 1 }));
    // Moving an end rescales the inner knots.
    setKnots({ { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } });
    EXPECT_TRUE(view->moveKnotAnIndex(1, { 0.8, 0.6 }));
    expectKnots(view->knots(), { { 0, 0 }, { 0.4, 0.3 }, { 0.8, 0.6 } });
}

TEST_F(VXCurveViewTest, DisabledViewTakesNoClicks)
{
    view->setEnabled(false);
    click(at(0.5, 0.2));
    EXPECT_EQ(view->knots().size(), 2u);
    EXPECT_EQ(actions, 0);
}

TEST_F(VXCurveViewTest, EveryChangeStepReportsTheCurrentCurve)
{
    std::vector<std::vector<double>> reported;
    view->action = [&](VXCurveView& v) {
        std::vector<double> list;
        const base::Value stored = v.toneCurve()->storedList();
        for (const auto& e : stored.asArray())
            list.push_back(e.asDouble());
        reported.push_back(list);
    };
    setKnots({ { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } });
    drag(at(0.5, 0.5), { at(0.5, 0.6) });
    ASSERT_GE(reported.size(), 3u);
    // The last report holds the dragged curve in full.
    ASSERT_EQ(reported.back().size(), 7u);
    EXPECT_DOUBLE_EQ(reported.back()[0], 0.5);
    EXPECT_NEAR(reported.back()[4], 0.6, 0.003);
}
