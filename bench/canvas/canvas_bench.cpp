// The canvas on a 24-megapixel photograph in a 1600 x 1000 window: pan and zoom steps sent
// as input events, each followed by the engine's render of the visible region and the
// window's composited frame. Reports frames per second and the time from the render request
// to the composited frame.

#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"

#include "Application.h"
#include "Clock.h"
#include "Event.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "RunLoop.h"
#include "VXKavoProcessor.h"
#include "Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
using Clock = std::chrono::steady_clock;

// A photograph-like picture written as JPEG once, in a folder removed at exit.
const std::string& testPhotoPath()
{
    static const std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "canvas-bench-XXXXXX").string();
        if (!mkdtemp(dir.data()))
            std::abort();
        static struct Cleanup {
            std::string folder;
            ~Cleanup()
            {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        } cleanup { dir };
        gfx::Image image(kWidth, kHeight, gfx::PixelFormat::RGBA8);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-6, 6);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = image.mutableRow(y);
            for (int x = 0; x < kWidth; ++x) {
                double u = double(x) / kWidth, v = double(y) / kHeight;
                double texture = 20 * std::sin(x * 0.05) * std::cos(y * 0.037);
                int n = noise(rng);
                row[x * 4 + 0] = static_cast<uint8_t>(std::clamp(60 + 150 * u + texture + n, 0.0, 255.0));
                row[x * 4 + 1] = static_cast<uint8_t>(std::clamp(40 + 170 * (1 - v) + texture + n, 0.0, 255.0));
                row[x * 4 + 2] = static_cast<uint8_t>(std::clamp(90 + 100 * std::sin(3 * u + 2 * v) + n, 0.0, 255.0));
                row[x * 4 + 3] = 255;
            }
        }
        std::string file = dir + "/photo24mp.jpg";
        auto dest = gfx::ImageDestination::createWithFile(file, gfx::ImageType::JPEG);
        dest->addImage(image, {});
        if (!dest->finalize())
            std::abort();
        return file;
    }();
    return path;
}

// Renders every region the canvas asks for with the engine, as the preview controller does,
// and times each request up to the composited frame.
class RenderingDelegate : public VXImageViewDelegate {
public:
    void imageViewDidUpdateRegion(VXImageView& view, ui::Rect region, double) override
    {
        ui::Size size = view.croppedImageSize();
        if (!processor || region.isEmpty() || size.isEmpty())
            return;
        requestStart = Clock::now();
        ImageRef rendered;
        processor->processImageRect(region, size, false, false,
                                    [&rendered](ImageRef image, ImageRef, ImageRef, gfx::Rect, gfx::Size) { rendered = image; });
        auto renderEnd = Clock::now();
        renderMs += std::chrono::duration<double, std::milli>(renderEnd - requestStart).count();
        if (rendered)
            view.setPreviewImage(rendered);
        showMs += std::chrono::duration<double, std::milli>(Clock::now() - renderEnd).count();
        pending = true;
    }
    ImageRef imageViewTileForRect(VXImageView&, ui::Rect rect, ui::Size size, bool) override
    {
        return processor ? processor->originalTileForRect(rect, size) : nullptr;
    }

    std::shared_ptr<VXKavoProcessor> processor;
    Clock::time_point requestStart;
    bool pending = false;
    double renderMs = 0; // inside the engine
    double showMs = 0;   // handing the render to the canvas
};

struct Canvas {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VXImageView> view;
    std::shared_ptr<RenderingDelegate> delegate;
    double compositeMs = 0;
};

Canvas& canvas()
{
    static Canvas c = [] {
        base::Clock::setShared(std::make_shared<base::ManualClock>(0.0));
        Canvas made;
        made.delegate = std::make_shared<RenderingDelegate>();
        made.delegate->processor = VXKavoProcessor::initWithURL(testPhotoPath());
        if (!made.delegate->processor)
            std::abort();
        made.window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1600, 1000));
        made.window->makeKeyAndOrderFront();
        made.view = VXImageView::create(ui::Rect(0, 0, 1600, 1000));
        made.view->setDelegate(made.delegate);
        made.window->contentView()->addSubview(made.view);
        auto& p = *made.delegate->processor;
        VXImageView::ImageRef lowRes;
        p.processLowResWithCompletionHandler([&](auto image, auto, auto, auto, auto) { lowRes = image; }, false);
        made.view->configureForImage(p.originalCroppedImage(), p.imageSize(), lowRes, nullptr, true, false);
        made.window->snapshot();
        return made;
    }();
    return c;
}

// One input event, the render it causes, and the composited frame.
void frame(benchmark::State& state, Canvas& c, const ui::EventPtr& event, double& latencyMs, int& frames)
{
    c.delegate->pending = false;
    c.window->sendEvent(*event);
    base::RunLoop::main().runUntilIdle();
    auto compositeStart = Clock::now();
    c.window->snapshot();
    c.compositeMs += std::chrono::duration<double, std::milli>(Clock::now() - compositeStart).count();
    if (c.delegate->pending) {
        latencyMs += std::chrono::duration<double, std::milli>(Clock::now() - c.delegate->requestStart).count();
        ++frames;
    }
    (void)state;
}

void report(benchmark::State& state, Canvas& c, double latencyMs, int frames)
{
    double n = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["request_to_frame_ms"] = frames ? latencyMs / frames : 0;
    state.counters["render_ms"] = frames ? c.delegate->renderMs / frames : 0;
    state.counters["show_ms"] = frames ? c.delegate->showMs / frames : 0;
    state.counters["composite_ms"] = n > 0 ? c.compositeMs / n : 0;
}

void resetTimes(Canvas& c)
{
    c.delegate->renderMs = c.delegate->showMs = c.compositeMs = 0;
}

void BM_CanvasPan(benchmark::State& state)
{
    Canvas& c = canvas();
    c.view->zoomToPercentage(100);
    resetTimes(c);
    double latency = 0;
    int frames = 0, i = 0;
    for (auto _ : state) {
        // Back and forth so the picture never reaches its edge and stops.
        double dx = (i++ / 10) % 2 ? -60 : 60;
        frame(state, c, ui::Event::scrollWheel({ 800, 500 }, dx, 25, true, ui::EventPhase::Changed, ui::EventPhase::None, c.window),
              latency, frames);
    }
    report(state, c, latency, frames);
}
BENCHMARK(BM_CanvasPan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasZoom(benchmark::State& state)
{
    Canvas& c = canvas();
    c.view->fitToScreenAnimated(false);
    resetTimes(c);
    double latency = 0;
    int frames = 0, i = 0;
    for (auto _ : state) {
        // Pinch in over twenty steps, then out again.
        double m = (i++ / 20) % 2 ? -0.1 : 0.1;
        frame(state, c, ui::Event::magnify({ 700, 450 }, m, ui::EventPhase::Changed, c.window), latency, frames);
    }
    report(state, c, latency, frames);
}
BENCHMARK(BM_CanvasZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
