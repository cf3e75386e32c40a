#include "UITestSupport.h"

using namespace ui;
using namespace uitest;

namespace {

std::vector<std::string> strings(std::initializer_list<const char*> items)
{
    return { items.begin(), items.end() };
}

// A view whose tracking area always covers its bounds, rebuilt when its geometry changes.
class AreaView : public RecordingView {
public:
    AreaView(std::string name, Rect frame, Log log, uint32_t options)
        : RecordingView(std::move(name), frame, std::move(log))
        , options(options)
    {
    }

    void updateTrackingAreas() override
    {
        ++updates;
        if (area)
            removeTrackingArea(area);
        area = std::make_shared<TrackingArea>(bounds(), options);
        addTrackingArea(area);
    }

    uint32_t options;
    std::shared_ptr<TrackingArea> area;
    int updates = 0;
};

class Tracking : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 200, 150 });
        left = std::make_shared<AreaView>("left", Rect(10, 10, 80, 80), log,
                                          TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways);
        right = std::make_shared<AreaView>("right", Rect(100, 10, 80, 80), log,
                                           TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways);
        nested = std::make_shared<AreaView>("nested", Rect(20, 20, 40, 40), log,
                                            TrackingArea::MouseEnteredAndExited | TrackingArea::MouseMoved
                                                | TrackingArea::ActiveInKeyWindow);
        window->contentView()->addSubview(left);
        window->contentView()->addSubview(right);
        right->addSubview(nested);
    }

    void move(Point p) { window->sendEvent(*Event::mouse(EventType::MouseMoved, p, window)); }
    void send(EventType type, Point p) { window->sendEvent(*Event::mouse(type, p, window)); }

    Log log = makeLog();
    WindowPtr window;
    std::shared_ptr<AreaView> left, right, nested;
};

} // namespace

TEST_F(Tracking, PointerPathProducesEnterAndExitSequences)
{
    move({ 5, 5 });
    move({ 20, 20 });
    move({ 95, 20 });
    move({ 130, 50 });
    move({ 131, 51 });
    move({ 110, 20 });
    window->sendEvent(*Event::mouse(EventType::MouseExited, { 250, 20 }, window)); // left the window
    EXPECT_EQ(*log, strings({ "left:entered 10,10", "left:exited 85,10", "right:entered 30,40",
                               "nested:entered 10,20", "nested:moved 11,21", "nested:exited -10,-10",
                               "right:exited 150,10" }));
}

TEST_F(Tracking, HidingAViewExitsItsAreasAndGeometryChangesRebuildThem)
{
    move({ 130, 50 });
    log->clear();
    right->setHidden(true);
    move({ 131, 50 });
    EXPECT_EQ(*log, strings({ "right:exited 31,40", "nested:exited 11,20" }));

    log->clear();
    right->setHidden(false);
    left->setFrame(Rect(10, 10, 200, 80)); // now reaches under the pointer too
    move({ 132, 50 });
    EXPECT_EQ(*log, strings({ "left:entered 122,40", "right:entered 32,40", "nested:entered 12,20" }));
    EXPECT_EQ(left->area->rect(), Rect(0, 0, 200, 80));
}

// Areas rebuilt for a change of geometry elsewhere while the pointer is in one of them:
// staying inside tells nothing new, and leaving is still told.
TEST_F(Tracking, AnAreaRebuiltUnderThePointerStillTellsItsExit)
{
    move({ 20, 20 });
    log->clear();
    right->setFrame(Rect(100, 10, 80, 70));
    move({ 21, 20 });
    move({ 95, 20 });
    EXPECT_EQ(*log, strings({ "left:exited 85,10" }));
    EXPECT_GT(left->updates, 1) << "the areas were not rebuilt";
}

TEST_F(Tracking, DragsChangeOnlyAreasEnabledDuringDrag)
{
    auto owner = std::make_shared<RecordingView>("owner", Rect(), log); // an owner other than the view
    auto dragArea = std::make_shared<TrackingArea>(Rect(0, 0, 80, 80),
                                                   TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways
                                                       | TrackingArea::EnabledDuringMouseDrag,
                                                   owner);
    right->addTrackingArea(dragArea);

    move({ 20, 20 });
    send(EventType::LeftMouseDown, { 20, 20 });
    log->clear();
    send(EventType::LeftMouseDragged, { 130, 20 });
    // left keeps its inside state; the drag-enabled area of right reports to its owner.
    EXPECT_EQ(*log, strings({ "owner:entered 130,20", "left:dragged 120,10" }));
    log->clear();
    send(EventType::LeftMouseUp, { 130, 20 });
    EXPECT_EQ(*log, strings({ "left:up 120,10", "left:exited 120,10", "right:entered 30,10" }));
}

TEST_F(Tracking, KeyWindowAreasStayQuietInAnInactiveWindow)
{
    auto other = makeWindow({ 10, 10 }); // takes key status
    move({ 130, 50 });
    EXPECT_EQ(*log, strings({ "right:entered 30,40" }));
    other->close();
    EXPECT_TRUE(window->isKeyWindow());
    move({ 131, 50 });
    EXPECT_EQ(log->back(), "nested:entered 11,20");
}

// An area covering the visible rect of a view deep under a flipped, clipping parent and a
// scaled superview takes the pointer exactly where that part shows in the window.
TEST_F(Tracking, VisibleRectAreasFollowFlippedScaledAndClippedAncestors)
{
    auto clip = std::make_shared<FlippedView>(Rect(5, 5, 60, 70));
    auto scaled = std::make_shared<View>(Rect(10, 20, 60, 60));
    scaled->setBounds(Rect(-10, 5, 30, 120)); // drawn twice as wide and half as tall
    auto deep = std::make_shared<AreaView>("deep", Rect(0, 0, 50, 40), log,
                                           TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways
                                               | TrackingArea::InVisibleRect);
    window->contentView()->addSubview(clip);
    clip->addSubview(scaled);
    scaled->addSubview(deep);
    // clip cuts deep to x < 15 and y >= 25 of its own; in the window that is x 35..65, y 5..12.5.
    EXPECT_EQ(deep->visibleRect(), Rect(0, 25, 15, 15));

    bool inside = false;
    for (double y = 0; y <= 20; y += 2.5) {
        for (double x = 30; x <= 70; x += 2.5) {
            SCOPED_TRACE(testing::Message() << "pointer at " << x << "," << y);
            const bool expected = x >= 35 && x < 65 && y >= 5 && y < 12.5;
            log->clear();
            move({ x, y });
            const bool told = std::any_of(log->begin(), log->end(), [](const std::string& line) {
                return line.rfind("deep:", 0) == 0;
            });
            EXPECT_EQ(told, expected != inside);
            inside = expected;
        }
    }
}

namespace {

class CursorView : public View {
public:
    CursorView(Rect frame, Rect rect, CursorPtr cursor)
        : View(frame)
        , rect(rect)
        , cursor(std::move(cursor))
    {
    }
    void resetCursorRects() override
    {
        ++resets;
        addCursorRect(rect, cursor);
    }
    Rect rect;
    CursorPtr cursor;
    int resets = 0;
};

class CursorRects : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 200, 150 });
        back = std::make_shared<CursorView>(Rect(0, 0, 100, 100), Rect(10, 10, 60, 60), Cursor::IBeamCursor());
        front = std::make_shared<CursorView>(Rect(50, 50, 100, 100), Rect(0, 0, 40, 40), Cursor::crosshairCursor());
        window->contentView()->addSubview(back);
        window->contentView()->addSubview(front);
    }

    void move(Point p) { window->sendEvent(*Event::mouse(EventType::MouseMoved, p, window)); }

    WindowPtr window;
    std::shared_ptr<CursorView> back, front;
};

} // namespace

TEST_F(CursorRects, CursorFollowsThePointerThroughOverlappingRects)
{
    struct Step {
        Point point;
        CursorPtr expected;
    };
    const Step steps[] = {
        { { 5, 5 }, Cursor::arrowCursor() },        // no rect
        { { 20, 20 }, Cursor::IBeamCursor() },      // back
        { { 60, 60 }, Cursor::crosshairCursor() },  // overlap: the front view wins
        { { 85, 85 }, Cursor::crosshairCursor() },  // front only
        { { 150, 20 }, Cursor::arrowCursor() },     // out of all rects
        { { 30, 65 }, Cursor::IBeamCursor() },
    };
    for (const auto& s : steps) {
        move(s.point);
        EXPECT_EQ(Cursor::current(), s.expected) << s.point.toString();
    }
}

TEST_F(CursorRects, CursorIsSetOnlyWhenTheRectChanges)
{
    move({ 20, 20 });
    uint64_t count = Cursor::changeCount();
    Cursor::closedHandCursor()->set(); // e.g. a view sets its own cursor during a gesture
    move({ 21, 21 });                  // same rect: left alone
    EXPECT_EQ(Cursor::current(), Cursor::closedHandCursor());
    EXPECT_EQ(Cursor::changeCount(), count + 1);
}

TEST_F(CursorRects, InvalidationRebuildsRectsOnTheRunLoop)
{
    move({ 20, 20 });
    back->cursor = Cursor::openHandCursor();
    window->invalidateCursorRectsForView(back);
    EXPECT_EQ(Cursor::current(), Cursor::IBeamCursor());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(Cursor::current(), Cursor::openHandCursor()); // without the pointer moving

    back->setHidden(true);
    move({ 21, 20 });
    EXPECT_EQ(Cursor::current(), Cursor::arrowCursor());
}

TEST_F(CursorRects, DisabledRectsLeaveTheCursorAlone)
{
    window->disableCursorRects();
    move({ 20, 20 });
    EXPECT_EQ(Cursor::current(), Cursor::arrowCursor());
    window->enableCursorRects();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(Cursor::current(), Cursor::IBeamCursor());

    // Only the key window's rects apply.
    auto other = makeWindow({ 10, 10 });
    move({ 60, 60 });
    EXPECT_EQ(Cursor::current(), Cursor::IBeamCursor());
}

TEST(Cursor, PushPopAndImageCursors)
{
    Cursor::reset();
    EXPECT_EQ(Cursor::current(), Cursor::arrowCursor());
    auto brush = std::make_shared<Cursor>(gfx::Image(20, 20, gfx::PixelFormat::RGBA8Premultiplied), Point { 10, 10 });
    EXPECT_EQ(brush->kind(), Cursor::Kind::Image);
    EXPECT_EQ(brush->hotSpot(), Point(10, 10));
    Cursor::IBeamCursor()->set();
    brush->push();
    Cursor::crosshairCursor()->push();
    EXPECT_EQ(Cursor::current(), Cursor::crosshairCursor());
    Cursor::pop();
    EXPECT_EQ(Cursor::current(), brush);
    Cursor::pop();
    EXPECT_EQ(Cursor::current(), Cursor::IBeamCursor());
    Cursor::pop(); // nothing pushed: the arrow
    EXPECT_EQ(Cursor::current(), Cursor::arrowCursor());
}
