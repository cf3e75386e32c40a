// A full-size export of a 24-megapixel photograph with four filters to JPEG at quality 0.9,
// the way the document exports: the export service renders and writes the rows as they are
// finished (Streamed), and, for comparison, the whole render first and then the document's
// write of the file (WholeRender).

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

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Folder {
    std::string path;
    Folder()
    {
        path = (std::filesystem::temp_directory_path() / "solvane-export-bench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

// A photograph-like picture: smooth light, texture and noise.
std::string writePhoto()
{
    std::string file = folder().path + "/photo24mp.jpg";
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
    auto dest = gfx::ImageDestination::createWithFile(file, gfx::ImageType::JPEG);
    dest->addImage(image, {});
    if (!dest->finalize())
        std::abort();
    return file;
}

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
