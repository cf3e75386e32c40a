#include "UITestEnvironment.h"
#include "Common/VXPolygonView.h"

#include "Application.h"
#include "Event.h"
#include "Image.h"
#include "TestPaths.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using gfx::Path;
using ui::EventType;
using ui::Point;
using ui::Rect;

struct PathRecorder : VXPolygonViewDelegate {
    void polygonViewPoligonPath(VXPolygonView&, const Path& path) override { paths.push_back(path); }
    std::vector<Path> paths;
};

// Counts what reaches it through ordinary delivery.
class RecordingView : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const ui::Event*) override { return true; }
    void mouseDown(const ui::Event&) override { ++mouseDowns; }
    void rightMouseDown(const ui::Event&) override { ++mouseDowns; }
    void mouseUp(const ui::Event&) override { ++mouseUps; }
    void keyDown(const ui::Event&) override { ++keyDowns; }
    void scrollWheel(const ui::Event&) override { ++scrolls; }
    int mouseDowns = 0, mouseUps = 0, keyDowns = 0, scrolls = 0;
};

std::vector<Point> points(const Path& path)
{
    std::vector<Point> result;
    for (const auto& e : path.elements()) {
        if (e.verb != Path::Verb::Close)
            result.push_back(e.points[0]);
    }
    return result;
}

// A 300 × 200 window whose content records events, covered by a polygon view; a second,
// small window beside it stands for the rest of the application.
class PolygonViewTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        gfx::Image::setNamedImageSearchPath(testpaths::source("Resources/Images"));
        window = std::make_shared<ui::Window>(Rect(100, 200, 300, 200));
        window->setBackgroundColor(gfx::Color::fromDeviceRGBA(0.5, 0.5, 0.5));
        content = std::make_shared<RecordingView>(Rect(0, 0, 300, 200));
        window->setContentView(content);
        recorder = std::make_shared<PathRecorder>();
        polygon = std::make_shared<VXPolygonView>(recorder);
        polygon->setFrame(Rect(0, 0, 300, 200));
        content->addSubview(polygon);
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(content);

        other = std::make_shared<ui::Window>(Rect(450, 200, 100, 100));
        otherContent = std::make_shared<RecordingView>(Rect(0, 0, 100, 100));
        other->setContentView(otherContent);
        other->orderFront();
    }

    void TearDown() override
    {
        gfx::Image::setNamedImageSearchPath({});
        UITestEnvironment::TearDown();
    }

    // The polygon view is flipped: its (x, y) is (x, 200 − y) in the window.
    static Point inWindow(Point viewPoint) { return { viewPoint.x, 200 - viewPoint.y }; }

    // A press (and, for the left button, its release) where the pointer already is.
    void click(Point viewPoint, int clickCount = 1, EventType type = EventType::LeftMouseDown)
    {
        window->sendEvent(*ui::Event::mouse(type, inWindow(viewPoint), window, 0, clickCount));
        if (type == EventType::LeftMouseDown)
            window->sendEvent(*ui::Event::mouse(EventType::LeftMouseUp, inWindow(viewPoint), window, 0, clickCount));
    }
    void move(Point viewPoint) { window->sendEvent(*ui::Event::mouse(EventType::MouseMoved, inWindow(viewPoint), window, 0, 0)); }
    void key() { window->sendEvent(*ui::Event::key(EventType::KeyDown, "a", "a", 0, 0, window)); }
    void scroll() { window->sendEvent(*ui::Event::scrollWheel(inWindow({ 20, 20 }), 0, 3, false, 0, 0, window)); }

    ui::WindowPtr window;
    std::shared_ptr<RecordingView> content;
    std::shared_ptr<PathRecorder> recorder;
    std::shared_ptr<VXPolygonView> polygon;
    ui::WindowPtr other;
    std::shared_ptr<RecordingView> otherContent;
};

TEST_F(PolygonViewTest, ClicksAddPointsAndTheRubberBandFollowsThePointer)
{
    move({ 50, 50 });
    click({ 50, 50 });
    ASSERT_TRUE(polygon->path());
    EXPECT_EQ(points(*polygon->path()), (std::vector<Point> { { 50, 50 }, { 50, 50 } }));
    EXPECT_EQ(polygon->path()->lineWidth(), 3);
    EXPECT_EQ(polygon->eventMonitors().size(), 6u);

    move({ 120, 60 });
    EXPECT_EQ(points(*polygon->path()), (std::vector<Point> { { 50, 50 }, { 120, 60 } }));
    EXPECT_EQ(ui::Cursor::current()->hotSpot(), Point(15, 15)); // the lasso
    click({ 120, 60 });
    move({ 130, 150 });
    click({ 130, 150 }, 1, EventType::RightMouseDown); // a right click adds a point too
    EXPECT_EQ(points(*polygon->path()),
              (std::vector<Point> { { 50, 50 }, { 120, 60 }, { 130, 150 }, { 130, 150 } }));

    // The clicks went to the polygon alone: neither the view below nor the window saw them.
    EXPECT_EQ(content->mouseDowns, 0);
    EXPECT_EQ(content->mouseUps, 2); // the left releases go up the responder chain
    EXPECT_TRUE(recorder->paths.empty());
}

// What the display reports of other applications while a polygon is open: the rubber band
// follows the pointer there (screen points, outside the window too); a right click, a key or
// a scroll cancels; a left click drops the path and leaves the monitors, and the next key in
// the application then reaches it, as there is no polygon left to cancel.
TEST_F(PolygonViewTest, EventsInOtherApplicationsFollowTheRubberBandCancelOrDrop)
{
    auto app = ui::Application::shared();
    struct Row {
        const char* name;
        ui::EventPtr event;
        bool monitorsStay;
    };
    const Row rows[] = {
        { "right click", ui::Event::mouse(EventType::RightMouseDown, { 500, 350 }), false },
        { "key", ui::Event::key(EventType::KeyDown, "a", "a", 0), false },
        { "scroll", ui::Event::scrollWheel({ 500, 350 }, 0, 1, false), false },
        { "left click", ui::Event::mouse(EventType::LeftMouseDown, { 500, 350 }), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        move({ 50, 50 });
        click({ 50, 50 });
        move({ 120, 60 });
        click({ 120, 60 });
        // (500, 350) on the screen is (400, 150) in the window at (100, 200), (400, 50) in
        // the flipped polygon view: right of the window.
        app->reportEventOutsideApplication(ui::Event::mouse(EventType::MouseMoved, { 500, 350 }));
        ASSERT_TRUE(polygon->path());
        EXPECT_EQ(points(*polygon->path()), (std::vector<Point> { { 50, 50 }, { 120, 60 }, { 400, 50 } }));

        app->reportEventOutsideApplication(row.event);
        EXPECT_FALSE(polygon->path());
        EXPECT_EQ(polygon->eventMonitors().empty(), !row.monitorsStay);
        EXPECT_FALSE(polygon->highlightedFirstPoint());

        const int keys = content->keyDowns;
        key();
        EXPECT_EQ(content->keyDowns, keys + 1) << "a key with no polygon open was swallowed";
        EXPECT_TRUE(polygon->eventMonitors().empty());
    }
    EXPECT_TRUE(recorder->paths.empty());
    EXPECT_EQ(content->mouseDowns, 0);
}

TEST_F(PolygonViewTest, AClickInAnotherWindowAddsThePointWhereItLies)
{
    click({ 50, 50 });
    // (10, 10) in the other window is (460, 210) on the screen, (360, 10) in the polygon's
    // window and (360, 190) in the flipped polygon view.
    other->sendEvent(*ui::Event::mouse(EventType::LeftMouseDown, { 10, 10 }, other));
    EXPECT_EQ(points(*polygon->path()).back(), Point(360, 190));
    EXPECT_EQ(otherContent->mouseDowns, 0);
}

TEST_F(PolygonViewTest, SnappingToTheFirstPointClosesThePolygonOnce)
{
    move({ 50.5, 50.5 });
    click({ 50.5, 50.5 });
    move({ 150, 50.5 });
    click({ 150, 50.5 });
    move({ 150, 150 });
    click({ 150, 150 });

    move({ 56, 45 }); // inside the 14 × 14 square
    EXPECT_TRUE(polygon->highlightedFirstPoint());
    EXPECT_EQ(points(*polygon->path()).back(), Point(50.5, 50.5));
    move({ 58, 50.5 }); // 7.5 to the right: outside
    EXPECT_FALSE(polygon->highlightedFirstPoint());
    EXPECT_EQ(points(*polygon->path()).back(), Point(58, 50.5));

    move({ 45, 56 });
    click({ 45, 56 });
    ASSERT_EQ(recorder->paths.size(), 1u);
    const Path& closed = recorder->paths[0];
    EXPECT_EQ(closed.elements().back().verb, Path::Verb::Close);
    EXPECT_EQ(points(closed),
              (std::vector<Point> { { 50.5, 50.5 }, { 150, 50.5 }, { 150, 150 }, { 50.5, 50.5 } }));
    EXPECT_FALSE(polygon->path());
    EXPECT_TRUE(polygon->eventMonitors().empty());
    EXPECT_FALSE(polygon->highlightedFirstPoint());

    // The next click starts a new polygon; nothing more is delivered.
    click({ 200, 100 });
    EXPECT_EQ(points(*polygon->path()), (std::vector<Point> { { 200, 100 }, { 200, 100 } }));
    EXPECT_EQ(recorder->paths.size(), 1u);
}

TEST_F(PolygonViewTest, ADoubleClickClosesAnOpenPolygonButStartsANewOne)
{
    move({ 10, 10 });
    click({ 10, 10 }, 2);
    ASSERT_TRUE(polygon->path());
    EXPECT_TRUE(recorder->paths.empty());

    move({ 100, 10 });
    click({ 100, 10 });
    move({ 100, 100 });
    click({ 100, 100 });
    click({ 100, 100 }, 2); // the second press of a double click
    ASSERT_EQ(recorder->paths.size(), 1u);
    EXPECT_EQ(points(recorder->paths[0]),
              (std::vector<Point> { { 10, 10 }, { 100, 10 }, { 100, 100 }, { 100, 100 } }));
    EXPECT_FALSE(polygon->path());
}

TEST_F(PolygonViewTest, WithoutADelegateThePolygonIsStillClosedAndCleared)
{
    click({ 10, 10 });
    click({ 100, 10 });
    recorder.reset();
    click({ 12, 12 });
    EXPECT_FALSE(polygon->path());
    EXPECT_TRUE(polygon->eventMonitors().empty());
}

// A key press or a scroll cancels the polygon and goes no further; once cancelled, the
// same event reaches the application again.
TEST_F(PolygonViewTest, AKeyOrAScrollCancelsAndIsSwallowedOnce)
{
    struct Row {
        const char* name;
        std::function<void()> send;
        int RecordingView::*counter;
    };
    for (const Row& row : { Row { "key", [this] { key(); }, &RecordingView::keyDowns },
                            Row { "scroll", [this] { scroll(); }, &RecordingView::scrolls } }) {
        SCOPED_TRACE(row.name);
        move({ 50, 50 });
        click({ 50, 50 });
        click({ 100, 50 });
        move({ 54, 54 });
        ASSERT_TRUE(polygon->highlightedFirstPoint());
        const int before = (*content).*row.counter;

        row.send();
        EXPECT_FALSE(polygon->path());
        EXPECT_TRUE(polygon->eventMonitors().empty());
        EXPECT_FALSE(polygon->highlightedFirstPoint());
        EXPECT_EQ((*content).*row.counter, before);

        row.send();
        EXPECT_EQ((*content).*row.counter, before + 1);
        EXPECT_TRUE(recorder->paths.empty());
    }
}

// Ending the tool while a polygon is open, or dropping the view, must not leave monitors
// behind that keep swallowing the application's clicks and keys.
TEST_F(PolygonViewTest, NoMonitorOutlivesTheOverlay)
{
    for (bool viaClose : { true, false }) {
        SCOPED_TRACE(viaClose ? "closed" : "released");
        polygon->removeFromSuperview();
        polygon = std::make_shared<VXPolygonView>(recorder);
        polygon->setFrame(Rect(0, 0, 300, 200));
        content->addSubview(polygon);
        window->makeKeyAndOrderFront();
        move({ 50, 50 });
        click({ 50, 50 });
        ASSERT_FALSE(polygon->eventMonitors().empty());

        if (viaClose) {
            polygon->close();
            EXPECT_FALSE(polygon->superview());
            EXPECT_FALSE(polygon->path());
            EXPECT_TRUE(polygon->eventMonitors().empty());
        } else {
            polygon->removeFromSuperview();
            polygon.reset();
        }
        const int downs = otherContent->mouseDowns;
        const int keys = content->keyDowns;
        other->sendEvent(*ui::Event::mouse(EventType::LeftMouseDown, { 10, 10 }, other));
        key();
        EXPECT_EQ(otherContent->mouseDowns, downs + 1);
        EXPECT_EQ(content->keyDowns, keys + 1);
        polygon = std::make_shared<VXPolygonView>(recorder);
    }
}

// The owner may take the overlay out of its window and keep it for later: its open polygon
// is cancelled and its monitors go, so clicks and keys reach the application again.
TEST_F(PolygonViewTest, LeavingTheWindowWithoutCloseCancelsThePolygon)
{
    move({ 50, 50 });
    click({ 50, 50 });
    click({ 100, 50 });
    ASSERT_FALSE(polygon->eventMonitors().empty());

    polygon->removeFromSuperview(); // still held, not closed
    EXPECT_TRUE(polygon->eventMonitors().empty());
    EXPECT_FALSE(polygon->path());
    EXPECT_FALSE(polygon->highlightedFirstPoint());

    const int downs = otherContent->mouseDowns;
    const int keys = content->keyDowns;
    other->sendEvent(*ui::Event::mouse(EventType::LeftMouseDown, { 10, 10 }, other));
    key();
    EXPECT_EQ(otherContent->mouseDowns, downs + 1);
    EXPECT_EQ(content->keyDowns, keys + 1);
    EXPECT_FALSE(polygon->path());

    // Put back, it starts a new polygon as before.
    content->addSubview(polygon);
    window->makeKeyAndOrderFront();
    click({ 60, 60 });
    ASSERT_TRUE(polygon->path());
    EXPECT_EQ(points(*polygon->path()), (std::vector<Point> { { 60, 60 }, { 60, 60 } }));
    EXPECT_TRUE(recorder->paths.empty());
}

TEST_F(PolygonViewTest, DrawsADashedBlackAndWhiteOutlineAndTheSnapCircle)
{
    const gfx::Color grey(0.5, 0.5, 0.5);
    auto isWhite = [](const gfx::Color& c) { return c.red() > 0.9 && c.green() > 0.9 && c.blue() > 0.9; };
    // The black dashes show only at the ends of the white ones, mixed with them.
    auto isBlack = [](const gfx::Color& c) { return c.red() < 0.3 && c.green() < 0.3 && c.blue() < 0.3; };

    move({ 50.5, 50.5 });
    click({ 50.5, 50.5 });
    move({ 150.5, 50.5 });
    click({ 150.5, 50.5 });
    move({ 150.5, 150.5 });
    // The snapshot's rows run top-down like the flipped view's y.
    gfx::Image shot = window->snapshot();
    int whites = 0, blacks = 0, greys = 0;
    for (int x = 60; x < 140; ++x) {
        gfx::Color c = shot.pixel(x, 50);
        whites += isWhite(c);
        blacks += isBlack(c);
        greys += c.isEqual(grey, 0.05);
        EXPECT_TRUE(shot.pixel(x, 70).isEqual(grey, 0.05)) << x; // away from the outline
    }
    EXPECT_GT(whites, 20);
    EXPECT_GT(blacks, 5);

    EXPECT_GT(greys, 5);
    // No circle while the pointer is away from the first point.
    EXPECT_TRUE(shot.pixel(43, 50).isEqual(grey, 0.05));

    move({ 53, 53 });
    shot = window->snapshot();
    EXPECT_TRUE(isWhite(shot.pixel(43, 50))); // left edge of the 7-point circle
    EXPECT_TRUE(isWhite(shot.pixel(50, 43))); // its top edge

    key();
    shot = window->snapshot();
    EXPECT_TRUE(shot.pixel(43, 50).isEqual(grey, 0.05));
    EXPECT_TRUE(shot.pixel(100, 50).isEqual(grey, 0.05));
}

} // namespace
