#include "RowName.h"
#include "UITestSupport.h"

#include "NotificationCenter.h"

#include <cmath>

using namespace ui;
using namespace uitest;

namespace {

// content 200 x 150
//   a (10,10,100,100)
//     b (10,10,30,20)               -> window 20..50 x 20..40
//     f flipped (50,50,40,40)       -> window 60..100 x 60..100
//       c (0,0,10,10) top-left of f -> window 60..70 x 90..100
//     h hidden (0,60,30,30)         -> window 10..40 x 70..100
//       d (0,0,30,30)
struct Tree {
    WindowPtr window;
    ViewPtr a, b, f, c, h, d;

    Tree()
    {
        window = std::make_shared<Window>(Rect(100, 200, 200, 150));
        a = std::make_shared<View>(Rect(10, 10, 100, 100));
        b = std::make_shared<View>(Rect(10, 10, 30, 20));
        f = std::make_shared<FlippedView>(Rect(50, 50, 40, 40));
        c = std::make_shared<View>(Rect(0, 0, 10, 10));
        h = std::make_shared<View>(Rect(0, 60, 30, 30));
        d = std::make_shared<View>(Rect(0, 0, 30, 30));
        window->contentView()->addSubview(a);
        a->addSubview(b);
        a->addSubview(f);
        f->addSubview(c);
        a->addSubview(h);
        h->addSubview(d);
        h->setHidden(true);
    }
};

} // namespace

TEST(ViewGeometry, HitTestFindsDeepestVisibleViewThroughFlippedAndHiddenViews)
{
    Tree t;
    struct Case {
        Point point;
        ViewPtr expected;
        const char* what;
    };
    const Case cases[] = {
        { { 25, 25 }, t.b, "nested child" },
        { { 15, 15 }, t.a, "parent around the child" },
        { { 65, 95 }, t.c, "child at the top of a flipped view" },
        { { 65, 65 }, t.f, "lower part of the flipped view" },
        { { 20, 80 }, t.a, "hidden view and its child are skipped" },
        { { 150, 140 }, t.window->contentView(), "content view" },
        { { -5, 5 }, nullptr, "outside the window" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.window->contentView()->hitTest(c.point), c.expected) << c.what;

    t.h->setHidden(false);
    EXPECT_EQ(t.window->contentView()->hitTest({ 20, 80 }), t.d);
}

TEST(ViewGeometry, HitTestFollowsBoundsOriginAndScale)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto clip = std::make_shared<View>(Rect(0, 0, 100, 50));
    auto inner = std::make_shared<View>(Rect(0, 60, 20, 20));
    window->contentView()->addSubview(clip);
    clip->addSubview(inner);
    EXPECT_EQ(window->contentView()->hitTest({ 5, 15 }), clip);
    clip->setBoundsOrigin({ 0, 50 }); // scrolled up by 50: inner now shows at y 10..30
    EXPECT_EQ(window->contentView()->hitTest({ 5, 15 }), inner);

    clip->setBoundsSize({ 50, 25 }); // zoomed in 2x: inner's origin (0, 60) is at window y 20
    EXPECT_EQ(window->contentView()->hitTest({ 5, 25 }), inner);
    EXPECT_EQ(window->contentView()->hitTest({ 5, 15 }), clip);
}

TEST(ViewGeometry, KnownConversionsThroughFlippedViews)
{
    Tree t;
    // c is not flipped: its y = 2 lies 8 below f's top edge (window y 100).
    EXPECT_EQ(t.c->convertPointToView({ 5, 2 }, nullptr), Point(65, 92));
    EXPECT_EQ(t.f->convertPointToView({ 0, 0 }, nullptr), Point(60, 100));
    EXPECT_EQ(t.c->convertRectToView(t.c->bounds(), nullptr), Rect(60, 90, 10, 10));
    EXPECT_EQ(t.c->convertPointToView({ 1, 1 }, t.b.get()), Point(41, 71));
    EXPECT_EQ(t.c->convertPointToScreen({ 5, 2 }), Point(165, 292));
    EXPECT_EQ(t.c->convertPointFromScreen({ 165, 292 }), Point(5, 2));
    EXPECT_EQ(t.f->convertPointFromView({ 65, 92 }, nullptr), Point(5, 8));
}

TEST(ViewGeometry, ConversionRoundTripsBetweenEveryPairOfViews)
{
    Tree t;
    auto scaled = std::make_shared<View>(Rect(5, 5, 40, 40));
    scaled->setBounds(Rect(-10, 20, 80, 20)); // shifted, 0.5 x 2 scale
    t.f->addSubview(scaled);
    std::vector<ViewPtr> views { t.window->contentView(), t.a, t.b, t.f, t.c, t.d, scaled };
    const Point points[] = { { 0, 0 }, { 3.5, -7.25 }, { 120, 33 } };
    for (auto& from : views) {
        for (auto& to : views) {
            for (Point p : points) {
                Point there = from->convertPointToView(p, to.get());
                Point back = from->convertPointFromView(there, to.get());
                EXPECT_TRUE(back.isEqual(p, 1e-9)) << p.toString() << " -> " << back.toString();
                EXPECT_TRUE(to->convertPointFromView(p, from.get()).isEqual(there, 1e-9));
            }
            Rect r(1, 2, 3, 4);
            Rect rt = from->convertRectFromView(from->convertRectToView(r, to.get()), to.get());
            EXPECT_TRUE(rt.isEqual(r, 1e-9)) << rt.toString();
        }
    }
    // And through the screen.
    Point p { 7, 9 };
    EXPECT_TRUE(scaled->convertPointFromScreen(scaled->convertPointToScreen(p)).isEqual(p, 1e-9));
}

TEST(ViewGeometry, VisibleRectIsClippedByAncestors)
{
    Tree t;
    auto wide = std::make_shared<View>(Rect(30, -10, 40, 30));
    t.f->addSubview(wide); // flipped parent: y -10..20 from the top, f is 40 x 40
    EXPECT_EQ(wide->visibleRect(), Rect(0, 0, 10, 20));
    EXPECT_EQ(t.d->visibleRect(), Rect(0, 0, 30, 30));
}

struct AutoresizeCase {
    uint32_t mask;
    Rect expected;
};

class Autoresizing : public ::testing::TestWithParam<AutoresizeCase> { };

// "WidthSizable_MaxXMargin": the mask's bits by name.
std::string maskName(uint32_t mask)
{
    using namespace AutoresizingMask;
    static const std::pair<uint32_t, const char*> kBits[] = {
        { MinXMargin, "MinXMargin" },   { WidthSizable, "WidthSizable" },   { MaxXMargin, "MaxXMargin" },
        { MinYMargin, "MinYMargin" },   { HeightSizable, "HeightSizable" }, { MaxYMargin, "MaxYMargin" },
    };
    std::string name;
    for (const auto& [bit, text] : kBits)
        if (mask & bit)
            name += (name.empty() ? "" : "_") + std::string(text);
    return name.empty() ? "NotSizable" : name;
}

TEST_P(Autoresizing, SubviewFollowsItsMaskWhenTheSuperviewGrows)
{
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 30, 30));
    child->setAutoresizingMask(GetParam().mask);
    parent->addSubview(child);
    parent->setFrameSize({ 200, 150 });
    EXPECT_TRUE(child->frame().isEqual(GetParam().expected, 1e-9)) << child->frame().toString();
}

using namespace AutoresizingMask;
INSTANTIATE_TEST_SUITE_P(
    Masks, Autoresizing,
    ::testing::Values(AutoresizeCase { NotSizable, Rect(10, 10, 30, 30) },
                      AutoresizeCase { WidthSizable, Rect(10, 10, 130, 30) },
                      AutoresizeCase { MinXMargin, Rect(110, 10, 30, 30) },
                      AutoresizeCase { MinXMargin | MaxXMargin, Rect(10 + 100.0 * 10 / 70, 10, 30, 30) },
                      AutoresizeCase { WidthSizable | MaxXMargin, Rect(10, 10, 30 + 100.0 * 30 / 90, 30) },
                      AutoresizeCase { HeightSizable | MinYMargin, Rect(10, 22.5, 30, 67.5) },
                      AutoresizeCase { WidthSizable | HeightSizable, Rect(10, 10, 130, 80) }),
    [](const auto& info) { return solvane_test::rowName(maskName(info.param.mask)); });

TEST(ViewGeometry, WindowResizeCarriesContentAndAutoresizedSubviews)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto pinned = std::make_shared<View>(Rect(0, 0, 100, 20));
    pinned->setAutoresizingMask(WidthSizable | MinYMargin);
    window->contentView()->addSubview(pinned);
    window->setContentSize({ 300, 200 });
    EXPECT_EQ(window->contentView()->frame(), Rect(0, 0, 300, 200));
    EXPECT_EQ(pinned->frame(), Rect(0, 100, 300, 20));
}

TEST(ViewGeometry, FrameChangesArePostedOnlyWhenTheFrameChanges)
{
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    int posted = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ViewFrameDidChangeNotification, view, [&](const base::Notification&) { ++posted; });
    view->setFrame(Rect(0, 0, 20, 10));
    view->setFrame(Rect(0, 0, 20, 10));
    view->setFrameOrigin({ 1, 1 });
    EXPECT_EQ(posted, 2);
    view->setPostsFrameChangedNotifications(false);
    view->setFrameSize({ 5, 5 });
    EXPECT_EQ(posted, 2);
}
