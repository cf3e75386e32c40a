// The canvas of a real document window (1600 x 1000) on a 24-megapixel photograph, shown on
// the screen: every frame is measured until it is handed to the X server (the screen
// backend copies the window's changed part to its native window and the server has it).
// Needs a display; without one, run it under a virtual one large enough for the window:
//
//   xvfb-run -s "-screen 0 1920x1200x24" build/bench/canvas/canvas_bench
//
// BM_CanvasPan: a trackpad scroll event sent to the window, handled, and the window's frame
// composited and put on the screen; the engine's render of the new region waits for the scroll to pause, so it is
// not part of a frame. Reports frames per second and the frame time.
//
// BM_SliderDrag: one step of an Exposure slider drag (the control writes the value into the
// engine's parameter) until the canvas shows a render of the new value and the window's
// frame is on the screen. Reports the median and the slowest step.
//
// BM_FastInput: input faster than any render, as a slider dragged with undo and redo held
// down gives it: a change of the Exposure value every 0.7 ms (about 1400 a second, every
// tenth change an undo or a redo) for two seconds, the main loop running between them.
// Reports the most renders on their way at once, the most pixel memory in use during the
// burst and after it, the resident memory at the end, and how long after the last change the
// canvas showed the newest state with no render left (goal: about 2 s at most, memory
// bounded, a handful of renders).
//
// All report the machine's load average (1 minute) at the end of the run.

#include "../BenchMemory.h"
#include "../BenchPhoto.h"
#include "Application/Document/VXDocument.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "Application.h"
#include "Document/DocumentController.h"
#include "Event.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Modal/Alert.h"
#include "PixelMemory.h"
#include "SDLBackend.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "VXSFileManager.h"
#include "VXSPluginModeManager.h"
#include "Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

using benchphoto::kHeight;
using benchphoto::kWidth;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// A private folder for the picture, settings and history, removed at exit.
benchphoto::Folder& folder()
{
    static benchphoto::Folder f("canvas-bench-");
    return f;
}

std::string writePhoto() { return benchphoto::writePhoto(folder().path); }

void runFor(double seconds) { base::RunLoop::main().runFor(seconds); }

// The screen the window is shown on, opened before the window; null without a display.
display::SDLBackend* screen()
{
    static std::unique_ptr<display::SDLBackend> backend = [] {
        std::string reason;
        auto opened = display::SDLBackend::open({}, &reason);
        if (!opened)
            std::fprintf(stderr, "canvas_bench: no display (%s); run it under xvfb-run\n", reason.c_str());
        return opened;
    }();
    return backend.get();
}

// Puts what changed in the window on the screen now: the frame is handed to the X server
// when this returns (the run loop may have done it already before it last waited).
void presentFrame() { screen()->synchronize(); }

bool runUntil(const std::function<bool()>& done, double limitSeconds = 60)
{
    auto start = Clock::now();
    while (!done()) {
        if (ms(start, Clock::now()) > limitSeconds * 1000)
            return false;
        runFor(0.0005);
    }
    return true;
}

// The application's document window on the photograph, as a user opens it.
struct Editor {
    std::shared_ptr<ui::DocumentController> controller;
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VXPreviewViewController> canvas;
    std::shared_ptr<VXEffectParameterProtocol> exposure;
    int shownRenders = 0;
};

// Made once and left for the process's end to reclaim: the document window's objects are
// not torn down after main returns.
Editor& editor()
{
    static Editor& e = *new Editor([] {
        Editor made;
        if (!screen())
            std::exit(1);
        const std::string root = folder().path;
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        VXSFileManager::configureWithContainerIdentifier("group.solvane.canvasbench." + std::to_string(::getpid()));
        base::UserDefaults::setStandardPath(root + "/defaults.plist");
        base::FileManager::createDirectory(root + "/history", true);
        VXHistoryManager::setHistoryRootDirectory(root + "/history");
        VXProgress::resetState();
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(std::vector<std::string> {}));
        VXDocument::setPluginInstallationCheck([](const ui::WindowPtr&) {});
        ui::Alert::setTestResponder([](const ui::Alert&) { return 0; });
        made.controller = std::make_shared<ui::DocumentController>();
        ui::DocumentController::setShared(made.controller);

        made.doc = std::make_shared<VXDocument>();
        made.controller->addDocument(made.doc);
        made.doc->setURL(writePhoto());
        made.doc->makeWindowControllers();
        made.doc->showWindows();
        auto doc = made.doc;
        if (!runUntil([&] { return doc->isClosed() || (doc->imageProcessor() && !doc->isLoading()
                                                      && doc->appState()->currentMode() == kVXModeMain); }))
            std::abort();
        if (doc->isClosed() || doc->windowControllers().empty())
            std::abort();
        auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        made.window = wc->window();
        made.window->setFrame(ui::Rect(0, 0, 1600, 1000), true);
        auto mainView = std::dynamic_pointer_cast<VXMainViewController>(wc->contentViewController());
        made.canvas = std::dynamic_pointer_cast<VXPreviewViewController>(mainView->previewHandler());
        if (!made.canvas)
            std::abort();

        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        made.exposure = filter->effects().front()->parameterWithIdentifier("Exposure");
        runFor(1.5);
        auto canvas = made.canvas;
        runUntil([&] { return canvas->imageView()->previewImage() && !doc->imageProcessor()->isProcessing(); });
        presentFrame();
        return made;
    }());
    return e;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_CanvasPan(benchmark::State& state)
{
    Editor& e = editor();
    auto view = e.canvas->imageView();
    view->zoomToPercentage(100);
    runFor(0.5);
    presentFrame();
    std::vector<double> frames;
    const uint64_t presentedBefore = screen()->framesPresented();
    int i = 0;
    for (auto _ : state) {
        // Back and forth so the picture never reaches its edge and stops.
        double dx = (i++ / 10) % 2 ? -60 : 60;
        auto start = Clock::now();
        e.window->sendEvent(*ui::Event::scrollWheel({ 700, 450 }, dx, 25, true, ui::EventPhase::Changed, ui::EventPhase::None,
                                                    e.window));
        base::RunLoop::main().runUntilIdle();
        presentFrame();
        frames.push_back(ms(start, Clock::now()));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frame_median_ms"] = median(frames);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    // Frames put on the screen: one per scroll event when every event showed.
    state.counters["on_screen"] = double(screen()->framesPresented() - presentedBefore);
    state.counters["load1"] = loadAverage();
    // Let the postponed render of the last region run before the next benchmark.
    runFor(0.5);
}
BENCHMARK(BM_CanvasPan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_SliderDrag(benchmark::State& state)
{
    Editor& e = editor();
    auto view = e.canvas->imageView();
    view->fitToScreenAnimated(false);
    runFor(0.5);
    int shown = 0;
    view->previewLayer()->onDidChange = [&shown](ui::Layer& layer, const std::string& key) {
        if (key == "contents" && !layer.contents().isEmpty())
            ++shown;
    };
    std::vector<double> steps;
    int i = 0;
    for (auto _ : state) {
        // Up and down between 0.05 and 0.45, never the value already set.
        double value = 0.05 + 0.02 * (i % 40 < 20 ? i % 20 : 20 - i % 20);
        ++i;
        int before = shown;
        auto start = Clock::now();
        e.exposure->setValue(value);
        if (!runUntil([&] { return shown > before; }, 10)) {
            state.SkipWithError("the canvas never showed the new value");
            break;
        }
        presentFrame();
        steps.push_back(ms(start, Clock::now()));
    }
    view->previewLayer()->onDidChange = nullptr;
    state.counters["median_ms"] = median(steps);
    state.counters["max_ms"] = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    state.counters["load1"] = loadAverage();
    runFor(0.5);
}
BENCHMARK(BM_SliderDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

void BM_FastInput(benchmark::State& state)
{
    Editor& e = editor();
    e.canvas->imageView()->fitToScreenAnimated(false);
    runFor(0.5);
    auto history = e.doc->imageProcessor()->historyManager();
    auto processor = e.doc->imageProcessor();
    constexpr double kInterval = 0.0007;
    constexpr double kBurstSeconds = 2.0;
    for (auto _ : state) {
        VXKavoProcessor::resetPeakRendersInFlight();
        const double startMemory = double(gfx::livePixelMemoryBytes()) / (1 << 20);
        double peakMemory = startMemory;
        int changes = 0;
        auto start = Clock::now();
        while (ms(start, Clock::now()) < kBurstSeconds * 1000) {
            if (changes % 10 == 9 && history) {
                if (changes % 20 == 19)
                    history->redo();
                else
                    history->undo();
            } else {
                e.exposure->setValue(0.05 + 0.4 * ((changes * 37) % 100) / 100.0);
            }
            ++changes;
            auto next = Clock::now() + std::chrono::microseconds(int(kInterval * 1e6));
            base::RunLoop::main().runUntilIdle();
            while (Clock::now() < next)
                runFor(0.0001);
            peakMemory = std::max(peakMemory, double(gfx::livePixelMemoryBytes()) / (1 << 20));
        }
        // The newest state, set once more so the last change is a value.
        e.exposure->setValue(0.25);
        const uint64_t version = std::static_pointer_cast<VXKavoProcessor>(processor)->stateVersion();
        auto inputEnd = Clock::now();
        double peakAfter = 0;
        // Settled: nothing rendered or waiting for a longer stretch than the canvas's
        // delayed renders (full render, backgrounds) wait; the time is that of the last work.
        auto lastBusy = inputEnd;
        const bool settled = runUntil(
            [&] {
                peakAfter = std::max(peakAfter, double(gfx::livePixelMemoryBytes()) / (1 << 20));
                const bool busy = processor->isProcessing() || VXKavoProcessor::rendersInFlight() > 0
                    || e.canvas->pendingBackgroundRenders() > 0 || e.canvas->regionRenderPending();
                if (busy)
                    lastBusy = Clock::now();
                return !busy && ms(lastBusy, Clock::now()) > 1500;
            },
            120);
        const double settle = ms(inputEnd, lastBusy);
        if (!settled || std::static_pointer_cast<VXKavoProcessor>(processor)->stateVersion() != version) {
            state.SkipWithError("the canvas did not settle on the newest state");
            break;
        }
        state.counters["changes"] = changes;
        state.counters["peak_renders_in_flight"] = VXKavoProcessor::peakRendersInFlight();
        state.counters["pixel_mb_start"] = startMemory;
        state.counters["pixel_mb_peak_burst"] = peakMemory;
        state.counters["pixel_mb_peak_after"] = peakAfter;
        state.counters["rss_mb_end"] = benchmemory::residentMB("VmRSS:");
        state.counters["settle_ms"] = settle;
    }
    state.counters["load1"] = loadAverage();
    runFor(0.5);
}
BENCHMARK(BM_FastInput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
