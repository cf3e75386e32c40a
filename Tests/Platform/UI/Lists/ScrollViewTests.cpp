#include "../UITestSupport.h"
#include "Lists/ScrollView.h"
#include "NotificationCenter.h"

using namespace ui;

namespace {

class ScrollViewTest : public uitest::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 200, 100 });
        scroll = ScrollView::create(Rect(0, 0, 200, 100));
        document = std::make_shared<uitest::FlippedView>(Rect(0, 0, 400, 1000));
        scroll->setHasHorizontalScroller(true);
        scroll->setDocumentView(document);
        window->contentView()->addSubview(scroll);
    }

    void wheel(double dy, bool precise, uint32_t phase = EventPhase::None, uint32_t momentum = EventPhase::None)
    {
        window->sendEvent(*Event::scrollWheel({ 100, 50 }, 0, dy, precise, phase, momentum, window));
    }

    Point origin() const { return scroll->documentVisibleRect().origin; }

    WindowPtr window;
    ScrollViewPtr scroll;
    ViewPtr document;
};

TEST_F(ScrollViewTest, StartsAtTheTopAndClampsScrolling)
{
    EXPECT_EQ(origin(), Point(0, 0));
    EXPECT_EQ(scroll->contentSize(), Size(200, 100));
    scroll->scrollToPoint({ 50, 300 });
    EXPECT_EQ(origin(), Point(50, 300));
    scroll->scrollToPoint({ 1000, 5000 });
    EXPECT_EQ(origin(), Point(200, 900));
    scroll->scrollToPoint({ -10, -10 });
    EXPECT_EQ(origin(), Point(0, 0));
}

TEST_F(ScrollViewTest, NonFlippedDocumentStartsAtItsTop)
{
    auto plain = std::make_shared<View>(Rect(0, 0, 200, 500));
    auto other = ScrollView::create(Rect(0, 0, 200, 100));
    other->setDocumentView(plain);
    EXPECT_EQ(other->documentVisibleRect(), Rect(0, 400, 200, 100));
    other->scrollToBottom();
    EXPECT_EQ(other->documentVisibleRect().origin, Point(0, 0));
    other->scrollToTop();
    EXPECT_EQ(other->verticalScroller()->doubleValue(), 0.0);
}

TEST_F(ScrollViewTest, WheelScrollsByLinesOrPoints)
{
    wheel(-3, false);
    EXPECT_EQ(origin().y, 30);
    wheel(-25, true);
    EXPECT_EQ(origin().y, 55);
    wheel(100, true);
    EXPECT_EQ(origin().y, 0);
}

TEST_F(ScrollViewTest, ScrollersFollowThePosition)
{
    scroll->scrollToPoint({ 0, 450 });
    EXPECT_DOUBLE_EQ(scroll->verticalScroller()->doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(scroll->verticalScroller()->knobProportion(), 0.1);
    EXPECT_DOUBLE_EQ(scroll->horizontalScroller()->knobProportion(), 0.5);
    // Dragging the knob scrolls the document.
    scroll->verticalScroller()->onScroll(1.0);
    EXPECT_EQ(origin().y, 900);
}

TEST_F(ScrollViewTest, ClipViewPostsBoundsChanges)
{
    std::vector<double> seen;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ViewBoundsDidChangeNotification, scroll->contentView(),
        [&](const base::Notification&) { seen.push_back(scroll->contentView()->bounds().y()); });
    scroll->scrollToPoint({ 0, 120 });
    wheel(-10, true);
    EXPECT_EQ(seen, (std::vector<double> { 120, 130 }));
}

// A document that shrinks or a scroll view that grows leaves the position within the
// document once the scroll view tiles, as a list does after its rows changed: nothing of
// the document is left scrolled out of reach, and no blank shows past its end.
TEST_F(ScrollViewTest, TilingKeepsThePositionWithinTheDocument)
{
    struct Case {
        const char* name;
        Size document;
        Size scrollView;
        Point expected;
        double scroller; // the vertical scroller's value
    };
    for (const Case& c : { Case { "document shorter", { 400, 500 }, { 200, 100 }, { 150, 400 }, 1.0 },
                           Case { "document fits", { 400, 80 }, { 200, 100 }, { 150, 0 }, 0.0 },
                           Case { "document narrower", { 250, 1000 }, { 200, 100 }, { 50, 600 }, 600.0 / 900 },
                           Case { "scroll view taller", { 400, 1000 }, { 200, 450 }, { 150, 550 }, 1.0 } }) {
        SCOPED_TRACE(c.name);
        document->setFrameSize({ 400, 1000 });
        scroll->setFrameSize({ 200, 100 });
        scroll->scrollToPoint({ 150, 600 });
        ASSERT_EQ(origin(), Point(150, 600));
        document->setFrameSize(c.document);
        scroll->setFrameSize(c.scrollView);
        scroll->tile();
        EXPECT_EQ(origin(), c.expected);
        EXPECT_DOUBLE_EQ(scroll->verticalScroller()->doubleValue(), c.scroller);
    }
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeast)
{
    EXPECT_FALSE(scroll->scrollRectToVisible(Rect(0, 10, 10, 10)));
    EXPECT_TRUE(scroll->scrollRectToVisible(Rect(0, 300, 10, 20)));
    EXPECT_EQ(origin().y, 220); // the rect's bottom at the visible bottom
    EXPECT_TRUE(scroll->scrollRectToVisible(Rect(0, 100, 10, 20)));
    EXPECT_EQ(origin().y, 100); // its top at the visible top
}

TEST_F(ScrollViewTest, PreciseGesturePastTheTopStretchesAndSpringsBack)
{
    wheel(0, true, EventPhase::Began);
    wheel(40, true, EventPhase::Changed);
    EXPECT_EQ(origin().y, -20); // half the pull
    wheel(0, true, EventPhase::Ended);
    EXPECT_GT(origin().y, -20); // easing back over a few frames
    EXPECT_LT(origin().y, 0);
    base::RunLoop::main().advance(0.5);
    EXPECT_EQ(origin().y, 0);

    scroll->setVerticalElasticity(ScrollView::Elasticity::None);
    wheel(0, true, EventPhase::Began);
    wheel(40, true, EventPhase::Changed);
    EXPECT_EQ(origin().y, 0);
}

TEST_F(ScrollViewTest, MomentumScrollsOnButNeverPastTheEnd)
{
    wheel(0, true, EventPhase::Began);
    wheel(-30, true, EventPhase::Changed);
    wheel(0, true, EventPhase::Ended);
    wheel(-500, true, EventPhase::None, EventPhase::Began);
    wheel(-800, true, EventPhase::None, EventPhase::Changed);
    EXPECT_EQ(origin().y, 900);
    wheel(0, true, EventPhase::None, EventPhase::Ended);
    EXPECT_EQ(origin().y, 900);
}

TEST_F(ScrollViewTest, OverlayScrollerShowsWhileScrollingThenFades)
{
    auto scroller = scroll->verticalScroller();
    EXPECT_EQ(scroller->alphaValue(), 0.0);
    wheel(-5, false);
    EXPECT_EQ(scroller->alphaValue(), 1.0);
    base::RunLoop::main().advance(Scroller::fadeDelay / 2);
    wheel(-5, false); // a further scroll keeps it up
    base::RunLoop::main().advance(Scroller::fadeDelay * 0.75);
    EXPECT_EQ(scroller->alphaValue(), 1.0);
    base::RunLoop::main().advance(Scroller::fadeDelay + Scroller::fadeDuration + 0.1);
    EXPECT_EQ(scroller->alphaValue(), 0.0);
}

TEST_F(ScrollViewTest, InsetsPlaceTheScrollers)
{
    scroll->setScrollerInsets({ 4, 0, 6, 7 });
    auto v = scroll->verticalScroller();
    EXPECT_EQ(v->frame(), Rect(200 - 7 - v->scrollerWidth(), 4, v->scrollerWidth(), 90));
    scroll->setContentWidth(180);
    EXPECT_EQ(document->frame().width(), 180);
    scroll->setScrollerStyle(Scroller::Style::Legacy);
    EXPECT_EQ(scroll->contentSize().width, 200 - Scroller::scrollerWidthForStyle(Scroller::Style::Legacy));
}

TEST_F(ScrollViewTest, DisabledScrollingHandsTheWheelOn)
{
    auto log = uitest::makeLog();
    auto outer = std::make_shared<uitest::RecordingView>("outer", Rect(0, 0, 200, 100), log);
    scroll->removeFromSuperview();
    window->contentView()->addSubview(outer);
    outer->addSubview(scroll);
    scroll->setScrollEnabled(false);
    wheel(-3, false);
    EXPECT_EQ(origin().y, 0);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front().rfind("outer:scroll", 0), 0u);
}

} // namespace
