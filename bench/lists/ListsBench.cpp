// Scrolling a 10 000-row table through its whole length, compositing every frame as the
// window would show it. Reports composited frames per second.
#include "Application.h"
#include "Clock.h"
#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Lists/TableView.h"
#include "RunLoop.h"
#include "Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr size_t kRows = 10000;
constexpr double kRowHeight = 24;

// A row cell that draws its text, as a list of names would.
class LabelCell : public ui::TableCellView {
public:
    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        ui::ControlTheme::drawLabel(context, objectValue().asString(), bounds().insetBy(6, 0),
                                    ui::ControlTheme::controlFont(), ui::ControlTheme::text(),
                                    gfx::TextAlignment::Left);
    }
};

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    size_t numberOfRowsInTableView(ui::TableView&) override { return kRows; }
    base::Value objectValueForRow(ui::TableView&, size_t row) override
    {
        return base::Value("Row " + std::to_string(row));
    }
    ui::ViewPtr viewForRow(ui::TableView& table, size_t) override
    {
        auto view = table.makeViewWithIdentifier("Label");
        if (!view) {
            view = std::make_shared<LabelCell>();
            view->setIdentifier("Label");
        }
        return view;
    }
};

void BM_ScrollTenThousandRows(benchmark::State& state)
{
    auto clock = std::make_shared<base::ManualClock>(0.0);
    base::Clock::setShared(clock);
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->makeKeyAndOrderFront();
    auto [table, scroll] = ui::TableView::createInScrollView(ui::Rect(0, 0, 320, 480));
    auto rows = std::make_shared<Rows>();
    table->setRowHeight(kRowHeight);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->contentView()->addSubview(scroll);
    table->reloadData();

    // One frame per wheel step of 3 rows: the whole length in ~3 300 frames.
    const double step = 3 * kRowHeight;
    int64_t frames = 0;
    for (auto _ : state) {
        scroll->scrollToTop();
        window->display();
        double end = kRows * kRowHeight;
        for (double y = 0; y < end; y += step) {
            window->sendEvent(*ui::Event::scrollWheel({ 160, 240 }, 0, -step, true, ui::EventPhase::None,
                                                      ui::EventPhase::None, window));
            window->displayIfNeeded();
            ++frames;
        }
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["views_made"] = double(table->rowViewsMade());
    window->close();
    base::RunLoop::main().removeAllWork();
    base::Clock::setShared(nullptr);
}

BENCHMARK(BM_ScrollTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
