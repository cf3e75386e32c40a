// The screen shows every part a window drew, also the parts found to need drawing only while
// the frame was drawn (laying the views out moved them) and the parts drawn between frames
// for someone else (a snapshot).

#include "OnScreenTestSupport.h"

#include "GraphicsContext.h"
#include "LayoutConstraint.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

class FilledView : public ui::View {
public:
    explicit FilledView(gfx::Color colour, ui::Rect frame = {})
        : ui::View(frame)
        , colour(colour)
    {
    }
    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        context.setFillColor(colour);
        context.fillRect(bounds());
    }
    gfx::Color colour;
};

// A window with a box placed by constraints and a small marker beside it.
struct Scene {
    ui::WindowPtr window;
    std::shared_ptr<FilledView> box;
    std::shared_ptr<FilledView> marker;
    ui::LayoutConstraintPtr boxLeft;
};

struct ChangeRow {
    std::string name;
    // Changes the scene and draws the window's frame as the display does at its turn.
    std::function<void(Scene&, display::SDLBackend&)> change;
    friend void PrintTo(const ChangeRow& row, std::ostream* out) { *out << row.name; }
};

class ScreenFollowsDrawing : public displaytest::OnScreenTest, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(ScreenFollowsDrawing, ScreenShowsWhatTheWindowDrew)
{
    Scene scene;
    scene.window = showWindow({ 320, 200 });
    auto content = scene.window->contentView();
    scene.box = std::make_shared<FilledView>(gfx::Color(0.9, 0.2, 0.1));
    scene.box->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(scene.box);
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    scene.boxLeft = ui::LayoutConstraint::constraintWithItem(scene.box, A::Left, R::Equal, content, A::Left, 1, 20);
    ui::LayoutConstraint::activateConstraints(
        { scene.boxLeft, ui::LayoutConstraint::constraintWithItem(scene.box, A::Top, R::Equal, content, A::Top, 1, 20),
          ui::LayoutConstraint::constraintWithItem(scene.box, A::Width, R::Equal, nullptr, A::NotAnAttribute, 1, 100),
          ui::LayoutConstraint::constraintWithItem(scene.box, A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 100) });
    scene.marker = std::make_shared<FilledView>(gfx::Color(0.1, 0.3, 0.9), ui::Rect(290, 10, 20, 20));
    content->addSubview(scene.marker);
    ASSERT_TRUE(runUntil([&] { return !scene.window->viewsNeedDisplay(); }));
    backend->synchronize();

    GetParam().change(scene, *backend);
    // The loop runs on (what the change posted, more frames): nothing more is drawn.
    runFor(0.2);
    backend->synchronize();
    expectScreenShowsSnapshot(*scene.window);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenFollowsDrawing,
    ::testing::Values(
        // The box's constraint moves it while the marker asks to be drawn: the window lays
        // the box out only as the frame is drawn, so the box's old and new places are found
        // dirty after the frame began.
        ChangeRow { "ViewsMovedByTheLayoutOfTheFrame",
                    [](Scene& scene, display::SDLBackend& backend) {
                        scene.boxLeft->setConstant(180);
                        scene.marker->colour = gfx::Color(0.1, 0.8, 0.2);
                        scene.marker->setNeedsDisplay(true);
                        backend.synchronize();
                    } },
        // A snapshot between frames draws the changed box: the next frame still shows it.
        ChangeRow { "DrawnForASnapshotBetweenFrames",
                    [](Scene& scene, display::SDLBackend& backend) {
                        scene.box->colour = gfx::Color(0.2, 0.8, 0.3);
                        scene.box->setNeedsDisplay(true);
                        (void)scene.window->snapshot();
                        backend.synchronize();
                    } },
        // An immediate display between frames (as a controller asks for when the engine
        // ends its work) draws the moved box: the next frame still shows it.
        ChangeRow { "DrawnByAnImmediateDisplayBetweenFrames",
                    [](Scene& scene, display::SDLBackend& backend) {
                        scene.boxLeft->setConstant(180);
                        scene.window->display();
                        backend.synchronize();
                    } }),
    [](const auto& info) { return info.param.name; });

} // namespace
