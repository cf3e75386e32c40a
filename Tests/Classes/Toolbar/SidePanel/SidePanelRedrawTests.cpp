// What the document window shows after the side panel's parts are hidden or shown and after
// a crop is applied, frame by frame as a display shows it: each frame copies only what the
// window drew since the last one. At the end that must equal a fresh drawing of the whole
// window; a part that moved without being copied stays behind as stale pixels.

#include "../../Main/MainTestSupport.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"

#include "Compositor.h"
#include "VXAbstractButton.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The screen of a display that, each frame, lets the window draw and copies the part the
// window reports drawn since the last frame.
class FrameCopyingScreen {
public:
    void present(ui::Window& window)
    {
        window.displayIfNeeded();
        const ui::Rect drawn = window.compositor().takeDrawnRect();
        const gfx::Image& surface = window.compositor().surface();
        if (m_screen.pixelWidth() != surface.pixelWidth() || m_screen.pixelHeight() != surface.pixelHeight()) {
            m_screen = surface;
            return;
        }
        if (drawn.isNull() || drawn.isEmpty())
            return;
        const double s = surface.backingScale();
        const double h = window.frame().height();
        const int x0 = std::clamp(int(std::floor(drawn.minX() * s)), 0, surface.pixelWidth());
        const int x1 = std::clamp(int(std::ceil(drawn.maxX() * s)), 0, surface.pixelWidth());
        const int y0 = std::clamp(int(std::floor((h - drawn.maxY()) * s)), 0, surface.pixelHeight());
        const int y1 = std::clamp(int(std::ceil((h - drawn.minY()) * s)), 0, surface.pixelHeight());
        for (int y = y0; y < y1; ++y)
            std::copy(surface.row(y) + 4 * x0, surface.row(y) + 4 * x1, m_screen.mutableRow(y) + 4 * x0);
    }

    const gfx::Image& image() const { return m_screen; }

private:
    gfx::Image m_screen;
};

// Where two pictures of one size differ by more than a rounding step, as "x,y wxh" in
// pixels (top-down); empty when they do not.
std::string differingArea(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return "sizes differ";
    int x0 = a.pixelWidth(), y0 = a.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const uint8_t* p = a.row(y);
        const uint8_t* q = b.row(y);
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(p[4 * x + c]) - int(q[4 * x + c])) > 2) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    break;
                }
    }
    if (x1 < 0)
        return {};
    std::ostringstream out;
    out << x0 << "," << y0 << " " << (x1 - x0 + 1) << "x" << (y1 - y0 + 1);
    return out.str();
}

class SidePanelRedrawTest : public MainWindowTest {
protected:
    void openPhoto()
    {
        doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_FALSE(doc->isClosed());
        window = windowControllerOf(doc)->window();
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
        ASSERT_TRUE(topbar);
        finishAnimations();
        ASSERT_TRUE(waitForAnimated([&] { return doc->appState()->transitStep() == 0; }));
        frames(2);
    }

    // Frames as the display runs them: one pass of the loop's work, then the drawing.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            clock->advance(1.0 / 60);
            base::RunLoop::main().runPass();
            screen.present(*window);
        }
    }

    // Frames until done() holds (engine work arrives from its threads), then a second
    // more so that every animation has ended.
    bool framesUntil(const std::function<bool()>& done)
    {
        bool reached = waitFor(done, 60, [this] { frames(1); });
        frames(60);
        return reached;
    }

    // A press and release on a view's centre, as the display delivers them.
    void click(const ui::ViewPtr& view)
    {
        ASSERT_TRUE(view && view->window() == window && !view->isHiddenOrHasHiddenAncestor());
        auto app = ui::Application::shared();
        const ui::Point p = view->convertPointToView(view->bounds().center(), nullptr);
        ui::Event::setMouseLocation(window->convertPointToScreen(p));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, 1));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, 1));
    }

    // Where the side panel's histogram, layers list and filter list lie in the window.
    std::string panelPlaces()
    {
        auto panel = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        if (!panel)
            return "no side panel";
        window->contentView()->layoutSubtreeIfNeeded();
        std::ostringstream out;
        for (const ui::ViewPtr& part : std::vector<ui::ViewPtr> { panel->histogramContainer.lock(), panel->layersContainer.lock(),
                                                                  panel->effectsListContainer.lock() }) {
            const ui::Rect r = part ? part->convertRectToView(part->bounds(), nullptr) : ui::Rect();
            out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ") ";
        }
        return out.str();
    }

    // What the screen shows against the whole window drawn afresh.
    void expectScreenShowsAFreshDrawing(const std::string& when)
    {
        const gfx::Image shown = screen.image();
        window->display();
        const std::string area = differingArea(shown, window->compositor().surface());
        EXPECT_TRUE(area.empty()) << when << ": stale pixels at " << area;
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    std::shared_ptr<VXTopbarViewController> topbar;
    FrameCopyingScreen screen;
};

struct ToggleRow {
    std::string name;
    bool histogram; // the row toggles the histogram
    bool layers;    // and/or the layers list, in the same frame
    friend void PrintTo(const ToggleRow& row, std::ostream* out) { *out << row.name; }
};

class SidePanelToggles : public SidePanelRedrawTest, public ::testing::WithParamInterface<ToggleRow> {};

// The top bar's histogram and layers buttons hide the parts, then show them again; each
// animation runs to its end frame by frame. Shown again, the parts are back where they were
// (each button re-applies both parts' flags, so showing both together ends a hide of the
// layers list that the first click had started again).
TEST_P(SidePanelToggles, ScreenMatchesAFreshDrawingAfterHidingAndShowing)
{
    const ToggleRow& row = GetParam();
    openPhoto();
    auto state = doc->appState();
    ASSERT_TRUE(state->histogramVisible() && state->layersVisible());
    const std::string shownPlaces = panelPlaces();
    const auto toggle = [&] {
        if (row.histogram)
            click(topbar->histoButton());
        if (row.layers)
            click(topbar->layerButton());
    };

    toggle();
    framesUntil([&] { return state->histogramVisible() != row.histogram && state->layersVisible() != row.layers; });
    ASSERT_EQ(state->histogramVisible(), !row.histogram);
    ASSERT_EQ(state->layersVisible(), !row.layers);
    expectScreenShowsAFreshDrawing("hidden");

    toggle();
    framesUntil([&] { return state->histogramVisible() && state->layersVisible(); });
    expectScreenShowsAFreshDrawing("shown again");
    EXPECT_EQ(panelPlaces(), shownPlaces) << "the parts shown again are back in their places";
}

INSTANTIATE_TEST_SUITE_P(Rows, SidePanelToggles,
                         ::testing::Values(ToggleRow { "HistogramAndLayersTogether", true, true },
                                           ToggleRow { "HistogramAlone", true, false },
                                           ToggleRow { "LayersAlone", false, true }),
                         [](const auto& info) { return info.param.name; });

// Apply in the crop panel goes back to the main mode: the side panel and the preset strip
// come back and take their places.
TEST_F(SidePanelRedrawTest, ScreenMatchesAFreshDrawingAfterACropIsApplied)
{
    openPhoto();
    auto state = doc->appState();
    state->transitStart(kVXModeCrop);
    state->transitRelease("test");
    ASSERT_TRUE(framesUntil([&] { return state->currentMode() == kVXModeCrop && state->transitStep() == 0; }));
    auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
    auto panel = host ? std::dynamic_pointer_cast<VXCropModeViewController>(host->currentContainer()) : nullptr;
    ASSERT_TRUE(panel);

    click(panel->applyButton.lock());
    ASSERT_TRUE(framesUntil([&] { return state->currentMode() == kVXModeMain && state->transitStep() == 0; }));
    expectScreenShowsAFreshDrawing("after Apply");
}

} // namespace
