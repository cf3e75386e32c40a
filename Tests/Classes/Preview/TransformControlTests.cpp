// The transform overlay on its own: its geometry, fitting it to three corners (and back),
// and what drags on its handles, inside and outside its rectangle do.

#include "Application/UserStories/Preview/Views/VXTransformControlView.h"

#include "AffineTransform.h"
#include "Event.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

std::shared_ptr<VXTransformControlView> makeView(double width = 1000, double height = 800)
{
    auto view = std::make_shared<VXTransformControlView>(ui::Rect(0, 0, width, height));
    view->setControlPointRadius(6);
    return view;
}

void drag(VXTransformControlView& view, const std::vector<ui::Point>& points)
{
    view.leftMouseDown(*ui::Event::mouse(ui::EventType::LeftMouseDown, points.front()));
    for (size_t i = 1; i < points.size(); ++i)
        view.leftMouseDragged(*ui::Event::mouse(ui::EventType::LeftMouseDragged, points[i]));
    view.leftMouseUp(*ui::Event::mouse(ui::EventType::LeftMouseUp, points.back()));
}

void expectNear(ui::Point got, ui::Point want, double tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

TEST(TransformControl, NewViewShowsATurnedRectangleInTheMiddle)
{
    auto view = makeView();
    EXPECT_EQ(view->center(), ui::Point(0.5, 0.5));
    EXPECT_EQ(view->size(), ui::Size(0.4, 0.4));
    EXPECT_DOUBLE_EQ(view->angle(), kPi / 4);
    EXPECT_EQ(view->absoluteSize(), ui::Size(400, 320));
    EXPECT_EQ(view->controlPoints(), (std::vector<int32_t> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    for (int32_t type : { 0, 9 })
        EXPECT_EQ(VXTransformControlView::controlPointForType(type), ui::Point()) << type;
}

TEST(TransformControl, FitsToThreeCornersAndRefusesWhatGivesNoRectangle)
{
    auto view = makeView();
    ASSERT_TRUE(view->adjustParametersForPoints({ { 1, { 300, 550 } }, { 7, { 300, 250 } }, { 5, { 700, 250 } } }));
    EXPECT_NEAR(view->center().x, 0.5, 1e-9);
    EXPECT_NEAR(view->center().y, 0.5, 1e-9);
    EXPECT_NEAR(view->size().width, 0.4, 1e-9);
    EXPECT_NEAR(view->size().height, 0.375, 1e-9);
    EXPECT_NEAR(view->angle(), 0, 1e-9);

    // Points on one line, or points that are no numbers: nothing changes, nothing that is
    // not a number is ever drawn or handed on.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::map<int32_t, ui::Point> bad[] = {
        { { 1, { 300, 250 } }, { 7, { 300, 250 } }, { 5, { 700, 250 } } },
        { { 1, { nan, 550 } }, { 7, { 300, 250 } }, { 5, { 700, 250 } } },
        { { 1, { 300, inf } }, { 7, { 300, 250 } }, { 5, { 700, 250 } } },
    };
    for (const auto& points : bad) {
        EXPECT_FALSE(view->adjustParametersForPoints(points));
        EXPECT_NEAR(view->center().x, 0.5, 1e-9);
        EXPECT_NEAR(view->size().height, 0.375, 1e-9);
        EXPECT_TRUE(std::isfinite(view->angle()));
        EXPECT_NEAR(view->angle(), 0, 1e-9);
    }
    view->setAngle(nan);
    view->setAngle(inf);
    EXPECT_NEAR(view->angle(), 0, 1e-9);
}

// The canvas fits the overlay to the layer's corners, and after a drag turns the overlay's
// corners back into the layer's transform: with nothing dragged, the transform that comes
// back is the one that went in.
struct RoundTripCase {
    const char* name;
    gfx::Size image;            // the layer's pixels
    gfx::AffineTransform transform; // image pixels to overlay points
};

class TransformFitRoundTrip : public ::testing::TestWithParam<RoundTripCase> { };

TEST_P(TransformFitRoundTrip, CornersToOverlayAndBackGiveTheSameTransform)
{
    const auto& row = GetParam();
    auto view = makeView();
    const double w = row.image.width, h = row.image.height;
    const std::array<gfx::Point, 3> corners = { { { 0, h }, { 0, 0 }, { w, 0 } } };
    ASSERT_TRUE(view->adjustParametersForPoints({ { 1, row.transform.apply(corners[0]) },
                                                  { 7, row.transform.apply(corners[1]) },
                                                  { 5, row.transform.apply(corners[2]) } }));
    const std::array<gfx::Point, 3> back = { { view->absoluteTopLeft(), view->absoluteBottomLeft(), view->absoluteBottomRight() } };
    const gfx::AffineTransform t = gfx::AffineTransform::affineTransformForTransformPoints(corners, back);
    EXPECT_TRUE(t.isEqual(row.transform, 1e-6)) << t.a << " " << t.b << " " << t.c << " " << t.d << " " << t.tx << " " << t.ty;
    const gfx::Size scale = row.transform.apply(gfx::Size(1, 0));
    EXPECT_NEAR(view->absoluteSize().width, std::hypot(scale.width, scale.height) * w, 1e-6);
}

const RoundTripCase kRoundTrips[] = {
    { "ScaledOntoTheCanvas", { 3000, 2000 }, gfx::AffineTransform::scale(0.2, 0.2) },
    { "Stretched", { 400, 400 }, gfx::AffineTransform(1.5, 0, 0, 0.5, 100, 80) },
    { "Turned30", { 640, 480 }, gfx::AffineTransform::translation(500, 400).rotatedBy(kPi / 6).scaledBy(0.5, 0.5) },
    { "TurnedBackAndStretched", { 200, 100 }, gfx::AffineTransform::translation(300, 200).rotatedBy(-2.1).scaledBy(2, 0.75) },
    { "Tiny", { 5000, 5000 }, gfx::AffineTransform::translation(10, 10).scaledBy(0.001, 0.001) },
    { "QuarterTurn", { 300, 200 }, gfx::AffineTransform::translation(600, 100).rotatedBy(kPi / 2) },
};
INSTANTIATE_TEST_SUITE_P(Transforms, TransformFitRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(TransformControl, CornerDragUnlockedIsFreeLockedFollowsTheDiagonalAndTheOppositeStays)
{
    auto view = makeView();
    ASSERT_TRUE(view->adjustParametersForPoints({ { 1, { 300, 550 } }, { 7, { 300, 250 } }, { 5, { 700, 250 } } }));
    int calls = 0;
    view->eventCallback = [&](const ui::Event&) { ++calls; };
    const ui::Point opposite = view->absoluteBottomLeft();
    // Corner 3 (top right, at 700, 550) dragged freely to (600, 500).
    drag(*view, { { 700, 550 }, { 650, 530 }, { 600, 500 } });
    EXPECT_EQ(calls, 2);
    expectNear(view->absoluteBottomLeft(), opposite, 1e-9, "corner 7 stays");
    EXPECT_NEAR(view->absoluteSize().width, 300, 1e-9);
    EXPECT_NEAR(view->absoluteSize().height, 250, 1e-9);

    // Locked at 3:2.5, the same pointer move only goes along the diagonal.
    view->setLocked(true);
    view->setAspectRatio(300.0 / 250.0);
    drag(*view, { { 600, 500 }, { 500, 500 } });
    expectNear(view->absoluteBottomLeft(), opposite, 1e-9, "corner 7 stays, locked");
    EXPECT_NEAR(view->absoluteSize().width / view->absoluteSize().height, 1.2, 1e-9);
    EXPECT_LT(view->absoluteSize().width, 300);

    // Edge 4 locked: the height follows the new width through the ratio.
    const ui::Point right = view->getAfffineTransform().apply(view->controlPointCenterForType(4));
    drag(*view, { right, { right.x + 60, right.y + 40 } });
    EXPECT_NEAR(view->absoluteSize().width / view->absoluteSize().height, 1.2, 1e-9);
    // Unlocked, an edge leaves the other side alone.
    view->setLocked(false);
    const double height = view->absoluteSize().height;
    const ui::Point right2 = view->getAfffineTransform().apply(view->controlPointCenterForType(4));
    drag(*view, { right2, { right2.x + 30, right2.y } });
    EXPECT_NEAR(view->absoluteSize().height, height, 1e-9);
}

TEST(TransformControl, InsideMovesOutsideTurnsInStepsAndNeverByANumberThatIsNot)
{
    auto view = makeView();
    ASSERT_TRUE(view->adjustParametersForPoints({ { 1, { 300, 550 } }, { 7, { 300, 250 } }, { 5, { 700, 250 } } }));
    // A drag inside the rectangle moves it.
    drag(*view, { { 450, 350 }, { 550, 380 } });
    EXPECT_NEAR(view->absoluteCenter().x, 600, 1e-9);
    EXPECT_NEAR(view->absoluteCenter().y, 430, 1e-9);
    EXPECT_FALSE(view->isDragging());

    // Outside it, a quarter turn around the centre in small steps.
    const ui::Point c = view->absoluteCenter();
    std::vector<ui::Point> arc;
    for (int i = 0; i <= 18; ++i) {
        const double a = i * (kPi / 2) / 18;
        arc.push_back({ c.x + 390 * std::cos(a), c.y + 390 * std::sin(a) });
    }
    view->leftMouseDown(*ui::Event::mouse(ui::EventType::LeftMouseDown, arc.front()));
    EXPECT_TRUE(view->isRotating());
    view->leftMouseUp(*ui::Event::mouse(ui::EventType::LeftMouseUp, arc.front()));
    drag(*view, arc);
    EXPECT_NEAR(view->angle(), kPi / 2, 1e-6);

    // A drag through the centre itself has no direction: the angle stays a number.
    drag(*view, { { c.x + 390, c.y }, c, { c.x - 390, c.y + 1 } });
    EXPECT_TRUE(std::isfinite(view->angle()));
}

} // namespace
