// The pointer moving over a window of many views, as over the editor's side panel: every
// move and drag event is dispatched through the window, which finds the tracking areas and
// cursor rectangles under the pointer. A few views carry those; most carry neither.
// Reports the events dispatched per second.
#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "RunLoop.h"
#include "TrackingArea.h"
#include "View.h"
#include "Window.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A view that takes the press so that the moves after it are drags.
class Pressable : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event&) override { }
    void mouseDragged(const ui::Event&) override { }
    void mouseUp(const ui::Event&) override { }
};

// A row of a panel: a few nested views, as a label, a slider and its value field are.
class RowWithCursor : public ui::View {
public:
    using ui::View::View;
    bool cursor = false;
    void resetCursorRects() override
    {
        if (cursor)
            addCursorRect(bounds(), ui::Cursor::pointingHandCursor());
    }
};

void BM_PointerOverManyViews(benchmark::State& state)
{
    const int rowsPerPanel = static_cast<int>(state.range(0));
    const bool dragging = state.range(1) != 0;
    auto clock = std::make_shared<base::ManualClock>(0.0);
    base::Clock::setShared(clock);
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1200, 800));
    window->makeKeyAndOrderFront();
    auto content = std::make_shared<Pressable>(ui::Rect(0, 0, 1200, 800));
    window->setContentView(content);
    // Ten panels side by side, each a column of rows of three nested views; one row in
    // twenty has a tracking area and a cursor rectangle.
    int views = 1;
    for (int p = 0; p < 10; ++p) {
        auto panel = std::make_shared<ui::View>(ui::Rect(p * 120, 0, 120, 800));
        content->addSubview(panel);
        ++views;
        for (int r = 0; r < rowsPerPanel; ++r) {
            const double h = 800.0 / rowsPerPanel;
            auto row = std::make_shared<RowWithCursor>(ui::Rect(0, r * h, 120, h));
            panel->addSubview(row);
            auto label = std::make_shared<ui::View>(ui::Rect(0, 0, 40, h));
            auto control = std::make_shared<ui::View>(ui::Rect(40, 0, 60, h));
            control->addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 60, h)));
            row->addSubview(label);
            row->addSubview(control);
            views += 4;
            if (r % 20 == 0) {
                row->cursor = true;
                row->addTrackingArea(std::make_shared<ui::TrackingArea>(
                    ui::Rect(0, 0, 120, h),
                    ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveAlways
                        | ui::TrackingArea::EnabledDuringMouseDrag,
                    nullptr));
            }
        }
    }
    window->resetCursorRects();
    if (dragging)
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, { 5, 5 }, window));
    const auto type = dragging ? ui::EventType::LeftMouseDragged : ui::EventType::MouseMoved;
    int64_t events = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const double x = 10 + (i * 7) % 1180, y = 10 + (i * 13) % 780;
            window->sendEvent(*ui::Event::mouse(type, { x, y }, window));
            ++events;
        }
    }
    if (dragging)
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, { 5, 5 }, window));
    state.counters["events_per_second"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    state.counters["views"] = views;
    window->close();
    base::RunLoop::main().removeAllWork();
    base::Clock::setShared(nullptr);
}

// {rows per panel, dragging}
BENCHMARK(BM_PointerOverManyViews)
    ->ArgNames({ "rows", "dragging" })
    ->Args({ 40, 0 })
    ->Args({ 40, 1 })
    ->Args({ 100, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
