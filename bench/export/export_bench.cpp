// A full-size export of a 24-megapixel photograph with four filters to JPEG at quality 0.9,
// the way the document exports: the export service renders and writes the rows as they are
// finished (Streamed), and, for comparison, the whole render first and then the document's
// write of the file (WholeRender).

#include "../BenchPhoto.h"
#include "Application/Document/VXDocument.h"
#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "RunLoop.h"
#include "Service/Services/VXExportService.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using benchphoto::kHeight;
using benchphoto::kWidth;

benchphoto::Folder& folder()
{
    static benchphoto::Folder f("solvane-export-bench-");
    return f;
}

std::string writePhoto() { return benchphoto::writePhoto(folder().path); }

std::shared_ptr<VXDocument> openWithFourFilters()
{
    auto doc = std::make_shared<VXDocument>();
    doc->setURL(writePhoto());
    bool loaded = false;
    doc->load([&] { loaded = true; });
    while (!loaded)
        base::RunLoop::main().runFor(0.001);
    auto processor = doc->imageProcessor();
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    for (const char* id : { "KAVOExposureEffect", "KAVOContrastEffect", "KAVOWhiteBalanceEffect", "KAVOVignetteEffect" })
        processor->activeLayer()->addLayer(provider->makeAdjustmentLayerWithIdentifier(id, false));
    return doc;
}

void BM_ExportFullSizeJpeg90Streamed(benchmark::State& state)
{
    auto doc = openWithFourFilters();
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(doc->imageProperties(), std::nullopt, 16,
                                                                   kWidth, kHeight);
    const std::string out = folder().path + "/export-streamed.jpg";
    auto service = doc->exportService();
    for (auto _ : state) {
        bool done = false, written = false;
        service->writeImageForExport(out, view->type(), doc->destinationOptions(view->imageProperties()),
                                     view->newSize(), VXExportService::colorSpaceCodeForIndex(view->colorSpaceIndex()),
                                     view->depth(), 0, [&](bool ok, const std::string&) {
                                         written = ok;
                                         done = true;
                                     }, true);
        while (!done)
            base::RunLoop::main().runFor(0.001);
        if (!written)
            state.SkipWithError("the export could not be written");
    }
    state.counters["megapixels"] = kWidth * kHeight / 1e6;
    state.counters["file_MB"] = std::filesystem::file_size(out) / 1e6;
}
BENCHMARK(BM_ExportFullSizeJpeg90Streamed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportFullSizeJpeg90WholeRender(benchmark::State& state)
{
    auto doc = openWithFourFilters();
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(doc->imageProperties(), std::nullopt, 16,
                                                                   kWidth, kHeight);
    const std::string out = folder().path + "/export.jpg";
    auto service = doc->exportService();
    for (auto _ : state) {
        service->setExportImage({});
        gfx::Image render;
        service->generateImageForExport([&](const gfx::Image& image) { render = image; }, view->newSize(),
                                        VXExportService::colorSpaceCodeForIndex(view->colorSpaceIndex()),
                                        view->depth(), 0, true);
        while (render.isEmpty())
            base::RunLoop::main().runFor(0.001);
        if (!doc->saveImage(render, out, view->type(), view->imageProperties()))
            state.SkipWithError("the export could not be written");
    }
    state.counters["megapixels"] = kWidth * kHeight / 1e6;
    state.counters["file_MB"] = std::filesystem::file_size(out) / 1e6;
}
BENCHMARK(BM_ExportFullSizeJpeg90WholeRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
