#include "ControlsTestSupport.h"

#include "Common/VXMouseEventTrackingView.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace controlstest;

namespace {

// Writes down every step of the drag loop, with the dragging flag as each step saw it.
class RecordingTrackingView : public VXMouseEventTrackingView {
public:
    using VXMouseEventTrackingView::VXMouseEventTrackingView;

    void leftMouseDown(const ui::Event&) override { log.push_back(step("down")); }
    void leftMouseDragged(const ui::Event& e) override { log.push_back(step("drag") + " x=" + std::to_string(int(e.locationInWindow().x))); }
    void leftMouseUp(const ui::Event&) override { log.push_back(step("up")); }
    void pressureChangeWithEvent(const ui::Event& e) override
    {
        log.push_back(step("pressure") + " " + std::to_string(int(e.pressure() * 100)));
    }

    std::string step(const std::string& name) const { return name + (beganDragging() ? "+" : "-"); }

    std::vector<std::string> log;
};

class VXMouseEventTrackingViewTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        view = add(std::make_shared<RecordingTrackingView>(ui::Rect(10, 10, 200, 150)));
        view->willBeginDraggingCallback = [this] { view->log.push_back(view->step("willBegin")); };
    }

    std::shared_ptr<RecordingTrackingView> view;
};

} // namespace

TEST_F(VXMouseEventTrackingViewTest, DragLoopAnnouncesTheFirstDragAndRoutesPressureUntilRelease)
{
    mouse(ui::EventType::LeftMouseDown, { 50, 50 });
    EXPECT_TRUE(window->isTrackingEvents());
    mouse(ui::EventType::LeftMouseDragged, { 60, 50 });
    send(ui::Event::pressureChange({ 60, 50 }, 0.5f, 1, window));
    send(ui::Event::tabletPoint({ 61, 50 }, 0.7f, window)); // taken and dropped
    mouse(ui::EventType::LeftMouseDragged, { 70, 50 });
    // Drags far outside the view still belong to the loop.
    mouse(ui::EventType::LeftMouseDragged, { 400, 50 });
    mouse(ui::EventType::LeftMouseUp, { 400, 50 });

    EXPECT_EQ(view->log, (std::vector<std::string> { "down-", "willBegin+", "drag+ x=60", "pressure+ 50", "drag+ x=70",
                             "drag+ x=400", "up-" }));
    EXPECT_FALSE(view->beganDragging());
    EXPECT_FALSE(window->isTrackingEvents());
}

TEST_F(VXMouseEventTrackingViewTest, CallbackComesOncePerPressAndNotForAPlainClick)
{
    click({ 50, 50 });
    EXPECT_EQ(view->log, (std::vector<std::string> { "down-", "up-" }));

    for (int press = 0; press < 2; ++press) {
        mouse(ui::EventType::LeftMouseDown, { 50, 50 });
        mouse(ui::EventType::LeftMouseDragged, { 55, 50 });
        mouse(ui::EventType::LeftMouseDragged, { 56, 50 });
        mouse(ui::EventType::LeftMouseUp, { 56, 50 });
    }
    long callbacks = std::count_if(view->log.begin(), view->log.end(), [](const std::string& s) { return s.starts_with("willBegin"); });
    EXPECT_EQ(callbacks, 2);
    // Each announcement comes right before the first drag of its press.
    EXPECT_EQ(view->log[3], "willBegin+");
    EXPECT_EQ(view->log[4], "drag+ x=55");
}

TEST_F(VXMouseEventTrackingViewTest, ViewReleasedDuringTheLoopEndsItSafely)
{
    mouse(ui::EventType::LeftMouseDown, { 50, 50 });
    view->removeFromSuperview();
    std::weak_ptr<RecordingTrackingView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired());
    mouse(ui::EventType::LeftMouseDragged, { 60, 50 });
    mouse(ui::EventType::LeftMouseUp, { 60, 50 });
    EXPECT_FALSE(window->isTrackingEvents());
}
