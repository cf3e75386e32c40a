// The engine on a 24-megapixel photograph with six filters: load to the first fitted
// preview, a display-size preview after one parameter change, and a full-size render.
// Peak memory (maximum resident set) is reported as a counter. Also: a 200-dab brush stroke
// on a 24-megapixel mask, undo/redo of a ten-filter state, a full-size noise reduction, the
// rasterized working copy and erasing a 300 x 300 area.

#include "../BenchPhoto.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "RunLoop.h"
#include "VXHistoryManager.h"
#include "VXLayerMaskProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXKavoProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/resource.h>

namespace {

using benchphoto::kHeight;
using benchphoto::kWidth;
const gfx::Size kPreviewSize { 1600, 1067 };

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double peakMemoryMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A photograph-like test picture: smooth light, texture and noise, written as JPEG once.
const std::string& testPhotoPath()
{
    static benchphoto::Folder folder("vxcore-bench-");
    static const std::string path = benchphoto::writePhoto(folder.path);
    return path;
}

std::shared_ptr<VXKavoProcessor> loadProcessor()
{
    auto p = VXKavoProcessor::create();
    bool done = false;
    p->loadImageFromURL(testPhotoPath(), [&](auto, auto) { done = true; });
    while (!done)
        base::RunLoop::main().runFor(0.001);
    return p;
}

void addSixFilters(VXKavoProcessor& p)
{
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    auto add = [&](const std::string& id, std::map<std::string, double> values) {
        auto filter = provider->makeAdjustmentLayerWithIdentifier(id, false);
        p.activeLayer()->addLayer(filter);
        for (auto& [key, value] : values)
            filter->effects()[0]->parameterWithIdentifier(key)->setValue(value);
        return filter;
    };
    add("KAVOExposureEffect", { { "Exposure", 0.3 } });
    add("KAVOContrastEffect", { { "Contrast", 25 } });
    auto curves = add("KAVOCurveEffect", {});
    curves->effects()[0]->parameters()[0]->setOptionalData(
        base::Value::Array { 0.5, 0.0, 0.0, 0.25, 0.2, 0.75, 0.82, 1.0, 1.0 }, kVXParameterOptionalDataCurve);
    add("KAVOWhiteBalanceEffect", { { "Temperature", 15 }, { "Tint", 5 } });
    add("KAVOVignetteEffect", { { "Amount", 40 } });
    add("KAVOSharpenEffect", { { "Amount", 60 }, { "Radius", 40 } });
}

gfx::Image renderPreview(VXKavoProcessor& p)
{
    gfx::Image out;
    p.processImageRect({}, kPreviewSize, false, [&](auto image, auto, auto, auto, auto) { out = image->CGImage(); });
    return out;
}

void BM_LoadToFirstPreview(benchmark::State& state)
{
    testPhotoPath();
    double cpu = processCpuMs();
    for (auto _ : state) {
        auto p = loadProcessor();
        addSixFilters(*p);
        benchmark::DoNotOptimize(renderPreview(*p));
        base::RunLoop::main().runUntilIdle();
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu) / state.iterations();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_LoadToFirstPreview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PreviewAfterParameterChange(benchmark::State& state)
{
    auto p = loadProcessor();
    addSixFilters(*p);
    auto exposure = p->activeLayer()->subLayers()[0]->effects()[0]->parameters()[0];
    renderPreview(*p);
    double value = 0;
    double cpu = processCpuMs();
    for (auto _ : state) {
        value = value > 1 ? 0 : value + 0.1;
        exposure->setValue(value);
        benchmark::DoNotOptimize(renderPreview(*p));
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu) / state.iterations();
    base::RunLoop::main().runUntilIdle();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_PreviewAfterParameterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullSizeRender(benchmark::State& state)
{
    auto p = loadProcessor();
    addSixFilters(*p);
    double cpu = processCpuMs();
    for (auto _ : state) {
        gfx::Image out;
        p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                              [&](auto image, auto, auto) { out = image->CGImage(); });
        benchmark::DoNotOptimize(out);
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu) / state.iterations();
    base::RunLoop::main().runUntilIdle();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_FullSizeRender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A 200-dab brush stroke (radius 200 pixels) on the mask of a filter over the 24-megapixel
// picture (24 megapixels of float coverage), recorded as one history step.
void BM_BrushStroke200Dabs(benchmark::State& state)
{
    auto p = loadProcessor();
    addSixFilters(*p);
    p->setHistoryManager(std::make_shared<VXHistoryManager>());
    auto mask = p->activeLayer()->subLayers()[0]->mask();
    // The mask already holds pixels (a gradient), kept by a history step: each stroke
    // copies it once before its first dab.
    mask->generateGradientWithBlend(0.3, { 0.5, 0.5 }, 0.3, false, false);
    mask->applyGradient();
    const double radius = 0.05;                           // of the shorter side: 200 pixels
    const double step = radius * 0.25 * kHeight / kWidth; // one dab spacing, relative to the width
    double cpu = processCpuMs();
    for (auto _ : state) {
        mask->beginStroke();
        for (int i = 0; i < 200; ++i) {
            // Back and forth across the picture, one dab per point.
            const int lap = i / 60, pos = i % 60;
            const double x = 0.1 + (lap % 2 ? 59 - pos : pos) * step;
            mask->updateAtRelativePoint({ x, 0.2 + 0.2 * lap }, radius, 80, 50);
        }
        mask->endStroke();
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu) / state.iterations();
    state.counters["dabs_per_s"] = benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate);
    base::RunLoop::main().runUntilIdle();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_BrushStroke200Dabs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-size render of the 24-megapixel picture through the denoise tool's filter (the
// edge-preserving noise reduction at its full radius).
void BM_FullSizeDenoise(benchmark::State& state)
{
    auto p = loadProcessor();
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer", false);
    p->activeLayer()->addLayer(filter);
    filter->effects()[0]->parameterWithIdentifier("DullParameter")->setValue(60);
    double cpu = processCpuMs();
    for (auto _ : state) {
        gfx::Image out;
        p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                              [&](auto image, auto, auto) { out = image->CGImage(); });
        benchmark::DoNotOptimize(out);
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu) / state.iterations();
    base::RunLoop::main().runUntilIdle();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_FullSizeDenoise)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The rasterized working copy the erase and denoise tools start from, of the picture with
// six filters.
void BM_RasterizedCopy(benchmark::State& state)
{
    auto p = loadProcessor();
    addSixFilters(*p);
    for (auto _ : state) {
        std::shared_ptr<VXImageProcessorProtocol> copy;
        p->obtainProcessorWithRasterizedImage([&](auto c) { copy = c; });
        while (!copy)
            base::RunLoop::main().runFor(0.001);
        benchmark::DoNotOptimize(copy);
    }
    base::RunLoop::main().runUntilIdle();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_RasterizedCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Erasing a 300 x 300 area of the 24-megapixel picture: the area filled from its
// surroundings, from the apply call to its completion.
void BM_Erase300x300(benchmark::State& state)
{
    auto p = loadProcessor();
    double cpu = processCpuMs();
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = p->makeNewEraseLayer();
        auto mask = layer->mask();
        // Hard dabs along rows fill a 300 x 300 square (radius 10 px, rows 15 px apart).
        const double radius = 10.0 / kHeight;
        mask->beginStroke();
        for (int row = 0; row < 20; ++row) {
            const double y = 0.5 + (row * 15 - 142.5) / kHeight;
            mask->updateAtRelativePoint({ 0.5 - 145.0 / kWidth, y }, radius, 100, 0);
            mask->updateAtRelativePoint({ 0.5 + 145.0 / kWidth, y }, radius, 100, 0);
        }
        mask->endStroke();
        state.ResumeTiming();
        bool done = false;
        std::string error;
        if (!p->applyEraseCompletion([&] { done = true; }, &error))
            std::abort();
        while (!done)
            base::RunLoop::main().runFor(0.001);
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu) / state.iterations();
    base::RunLoop::main().runUntilIdle();
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_Erase300x300)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Undo and redo between two states of a layer with ten filters: whole states restored.
void BM_UndoRedoTenFilterState(benchmark::State& state)
{
    auto p = loadProcessor();
    auto history = std::make_shared<VXHistoryManager>();
    p->setHistoryManager(history);
    addSixFilters(*p);
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    for (const char* id : { "KAVOSaturationEffect", "KAVOVibranceEffect", "KAVOHighlightsEffect", "KAVOShadowsEffect" })
        p->activeLayer()->addLayer(provider->makeAdjustmentLayerWithIdentifier(id, false));
    p->activeLayer()->subLayers()[0]->effects()[0]->parameters()[0]->setValue(0.8);
    if (p->activeLayer()->subLayers().size() != 10 || !history->canUndo())
        std::abort();
    for (auto _ : state) {
        history->undo();
        history->redo();
    }
    state.counters["levels"] = history->levelsOfHistory();
    base::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_UndoRedoTenFilterState)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
