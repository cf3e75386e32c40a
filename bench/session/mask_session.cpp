// Memory and time of a long editing session with masks on a 24-megapixel photograph, and
// of a full-size export with 30 masked filters, through the document as the application
// uses it.
//
// The session: 300 steps of slider changes, filters added and removed, brush strokes on
// the filters' masks, undo and redo, each followed by a canvas-sized render. Every 50 steps
// it writes the history folder and prints the resident memory, the folder's size, the time
// of that write and the step times so far; then
// the package's save time and size, and the memory left after closing the document.
// The export: a second document with 30 filters, each with a brushed mask, exported at
// full size as JPEG; its peak memory above what the process held before.
//
//   mask_session [--steps N]
// Figures to hold: resident memory under 1.5 GB at every step, a package under 200 MB
// saved in under 2 s, an export peak under 2 GB. The program prints them; it does not fail.

#include "../BenchMemory.h"
#include "../BenchPhoto.h"
#include "Application/Document/VXDocument.h"
#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"
#include "RunLoop.h"
#include "Service/Services/VXExportService.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXEffectParameterProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double folderMB(const std::string& folder)
{
    std::error_code ec;
    uintmax_t bytes = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::end(it); it.increment(ec))
        if (it->is_regular_file(ec))
            bytes += it->file_size(ec);
    return bytes / 1e6;
}

template <typename Done>
void waitFor(Done done)
{
    while (!done())
        base::RunLoop::main().runFor(0.001);
}

std::shared_ptr<VXDocument> open(const std::string& photo)
{
    auto doc = std::make_shared<VXDocument>();
    doc->setURL(photo);
    bool loaded = false;
    doc->load([&] { loaded = true; });
    waitFor([&] { return loaded; });
    return doc;
}

// What the canvas does after each change: a render of the picture at about screen size.
void renderCanvas(VXImageProcessorProtocol& processor)
{
    bool done = false;
    processor.processImageRect({}, { 1500, 1000 }, false, [&](auto, auto, auto, auto, auto) { done = true; });
    waitFor([&] { return done; });
}

const char* const kFilters[] = { "KAVOExposureEffect", "KAVOContrastEffect", "KAVOWhiteBalanceEffect",
                                 "KAVOVignetteEffect", "KAVOSaturationEffect" };

std::shared_ptr<VXImageLayerProtocol> addFilter(VXImageProcessorProtocol& processor, const char* id)
{
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(id, false);
    if (filter)
        processor.activeLayer()->addLayer(filter);
    return filter;
}

// A brush stroke on the filter's mask: a line of the given length from (x, y), fractions
// of the picture, with a radius of the given fraction of its shorter side.
void brush(VXImageLayerProtocol& filter, double x, double y, double length, double radius)
{
    auto mask = filter.mask();
    if (!mask)
        return;
    mask->beginStroke();
    for (int i = 0; i <= 20; ++i)
        mask->updateAtRelativePoint({ std::min(1.0, x + length * i / 20), y }, radius, 100, 50);
    mask->endStroke();
}

// Moves the first continuous parameter of the filter's first effect.
void moveSlider(VXImageLayerProtocol& filter, double fraction)
{
    for (const auto& effect : filter.effects())
        for (const auto& parameter : effect->parameters()) {
            const VXEffectParameterDefinition& d = parameter->definition();
            if (d.kind != VXEffectParameterKind::Continuous || d.maxValue <= d.minValue)
                continue;
            parameter->setValue(d.minValue + (d.maxValue - d.minValue) * fraction);
            return;
        }
}

struct Percentiles {
    std::vector<double> values;
    double at(double p)
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5))];
    }
};

} // namespace

int main(int argc, char** argv)
{
    int steps = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--steps")
            steps = std::max(1, std::atoi(argv[i + 1]));
    benchphoto::Folder folder("solvane-mask-session-");
    VXHistoryManager::setHistoryRootDirectory(folder.path + "/history");
    const std::string photo = benchphoto::writePhoto(folder.path);
    std::printf("24 MP session, %d steps (resident MB every 50 steps)\n", steps);
    const double atStart = benchmemory::residentMB("VmRSS:");

    double sessionPeak = 0;
    {
        auto doc = open(photo);
        auto processor = doc->imageProcessor();
        auto history = doc->historyManager();
        std::vector<std::shared_ptr<VXImageLayerProtocol>> filters;
        for (int i = 0; i < 3; ++i)
            filters.push_back(addFilter(*processor, kFilters[i]));
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> unit(0, 1);
        Percentiles times;
        std::printf("%6s %8s %10s %12s %10s %10s %10s\n", "step", "levels", "resident", "history MB", "write s",
                    "median s", "max s");
        double slowest = 0;
        for (int step = 1; step <= steps; ++step) {
            const auto start = Clock::now();
            switch (step % 10) {
            case 0: case 1: case 2: case 3:
                moveSlider(*filters[static_cast<size_t>(rng() % filters.size())], unit(rng));
                break;
            case 4: case 5:
                brush(*filters[static_cast<size_t>(rng() % filters.size())], unit(rng) * 0.8, unit(rng), 0.2, 0.03);
                break;
            case 6:
                if (filters.size() < 12)
                    filters.push_back(addFilter(*processor, kFilters[rng() % std::size(kFilters)]));
                break;
            case 7:
                if (filters.size() > 3) {
                    const size_t at = rng() % filters.size();
                    processor->activeLayer()->removeLayer(filters[at]);
                    filters.erase(filters.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 8:
                history->undo();
                break;
            case 9:
                history->redo();
                break;
            }
            history->endCoalescing();
            renderCanvas(*processor);
            base::RunLoop::main().runUntilIdle();
            const double took = seconds(start);
            times.values.push_back(took);
            slowest = std::max(slowest, took);
            const double resident = benchmemory::residentMB("VmRSS:");
            sessionPeak = std::max(sessionPeak, resident);
            // Undo and redo leave the filters list behind the processor's; take it again.
            if (step % 10 == 9 || step % 10 == 8) {
                filters.clear();
                for (const auto& f : processor->activeLayer()->subLayers())
                    filters.push_back(f);
                if (filters.empty())
                    filters.push_back(addFilter(*processor, kFilters[0]));
            }
            if (step % 50 == 0 || step == steps) {
                // The history folder as the document keeps it on disk, written now.
                const auto write = Clock::now();
                history->saveCurrentSatateIfNeaded();
                const double wrote = seconds(write);
                std::printf("%6d %8d %10.0f %12.1f %10.2f %10.3f %10.3f\n", step, history->levelsOfHistory(), resident,
                            folderMB(history->historyPath()), wrote, times.at(0.5), slowest);
            }
        }
        std::printf("step times: median %.3f s, 90th %.3f s, slowest %.3f s; resident at most %.0f MB\n",
                    times.at(0.5), times.at(0.9), slowest, sessionPeak);

        const std::string package = folder.path + "/session.slvn";
        bool done = false, saved = false;
        std::string error;
        benchmemory::resetPeakMemory();
        const double beforeSave = benchmemory::residentMB("VmRSS:");
        const auto saveStart = Clock::now();
        doc->saveToURL(package, VXDocument::kPackageDocumentType, ui::SaveOperation::SaveAs, [&](bool ok, const std::string& why) {
            saved = ok;
            error = why;
            done = true;
        });
        waitFor([&] { return done; });
        const double saveTime = seconds(saveStart);
        std::printf("save: %s in %.2f s, package %.1f MB, peak %.0f MB (from %.0f MB)\n", saved ? "written" : error.c_str(),
                    saveTime, folderMB(package), benchmemory::residentMB("VmHWM:"), beforeSave);
        doc->close();
    }
    base::RunLoop::main().runUntilIdle();
    malloc_trim(0);
    std::printf("after closing: %.0f MB resident (%.0f MB at start)\n", benchmemory::residentMB("VmRSS:"), atStart);

    {
        auto doc = open(photo);
        auto processor = doc->imageProcessor();
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> unit(0, 1);
        std::shared_ptr<VXImageLayerProtocol> last;
        for (int i = 0; i < 30; ++i) {
            auto filter = addFilter(*processor, kFilters[static_cast<size_t>(i) % std::size(kFilters)]);
            if (!filter)
                continue;
            moveSlider(*filter, 0.6);
            brush(*filter, unit(rng) * 0.7, unit(rng), 0.3, 0.05);
            last = filter;
        }
        base::RunLoop::main().runUntilIdle();

        // A slider moved on one of them and the canvas render that follows, as the user
        // drags it: the first render after the strokes is left out.
        renderCanvas(*processor);
        Percentiles slider;
        for (int i = 0; last && i < 10; ++i) {
            const auto start = Clock::now();
            moveSlider(*last, 0.3 + 0.04 * i);
            renderCanvas(*processor);
            slider.values.push_back(seconds(start));
        }
        std::printf("slider -> canvas, 30 masked filters: median %.3f s, slowest %.3f s\n", slider.at(0.5), slider.at(1.0));
        auto view = VXExportOptionsView::exportOptionsViewWithMetadata(doc->imageProperties(), std::nullopt, 16,
                                                                       benchphoto::kWidth, benchphoto::kHeight);
        const std::string out = folder.path + "/export.jpg";
        benchmemory::resetPeakMemory();
        const double before = benchmemory::residentMB("VmRSS:");
        const auto start = Clock::now();
        bool done = false, written = false;
        doc->exportService()->writeImageForExport(out, view->type(), doc->destinationOptions(view->imageProperties()),
                                                  view->newSize(), VXExportService::colorSpaceCodeForIndex(view->colorSpaceIndex()),
                                                  view->depth(), 0, [&](bool ok, const std::string&) {
                                                      written = ok;
                                                      done = true;
                                                  }, true);
        waitFor([&] { return done; });
        std::printf("export, 30 masked filters: %s in %.1f s, peak %.0f MB (from %.0f MB)\n",
                    written ? "written" : "FAILED", seconds(start), benchmemory::residentMB("VmHWM:"), before);
        doc->close();
    }
    VXHistoryManager::setHistoryRootDirectory({});
    return 0;
}
