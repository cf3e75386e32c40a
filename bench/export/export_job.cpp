// Whole-process jobs on one picture, for timing against other programs from the outside:
//
//   export_job export  IN OUT   decode, six filters at full size, JPEG quality 90, through
//                               the engine's overlapped decode, render and encode
//   export_job app     IN OUT   the same edit exported the way the application does it: the
//                               document opens the picture, the export service renders the
//                               edit and writes its rows with the original's metadata
//   export_job copy    IN OUT   decode and encode only
//   export_job preview IN OUT   open to the first 1600-pixel preview with the six filters,
//                               written as JPEG quality 90
//
// The six filters are made from the effects catalogue as the application makes them, so
// every parameter the user does not touch (the sharpening's threshold, the vignette's
// shape) has the application's default, and every job renders the application's edit.
// --optimize-huffman fits the JPEG Huffman tables to the picture. Prints the wall time and
// the peak resident memory.

#include "Application/Document/VXDocument.h"
#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Pipeline/VXStreamedExport.h"
#include "RunLoop.h"
#include "Service/Services/VXExportService.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

// The six filters of the engine benchmark, added to the processor's active layer as the
// application adds filters: made from the catalogue, then the values a user would set.
void addSixFilters(VXImageProcessorProtocol& p)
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

// The recipe the application renders for the six filters: a processor on a tiny picture
// of its own gets the filters, and its recipe is taken.
bool sixFilters(const std::string& scratchFolder, vxcore::RenderRecipe& recipe, std::string& error)
{
    const std::string tiny = scratchFolder + "/export_job-recipe.png";
    gfx::Image image(8, 8, gfx::PixelFormat::RGBA8);
    if (!image.writePNG(tiny)) {
        error = "cannot write " + tiny;
        return false;
    }
    auto p = VXKavoProcessor::initWithURL(tiny);
    std::remove(tiny.c_str());
    if (!p) {
        error = "cannot make the recipe";
        return false;
    }
    addSixFilters(*p);
    recipe = *p->makeRecipe();
    return true;
}

// The application's export: the document opens the picture, the filters are added, and
// the export service writes the export options' default choices (full size, JPEG quality
// 90, the picture's own colour space, 8 bits, no export sharpening).
bool appExport(const std::string& in, const std::string& out, std::string& error)
{
    auto doc = std::make_shared<VXDocument>();
    doc->setURL(in);
    bool loaded = false;
    doc->load([&] { loaded = true; });
    while (!loaded)
        base::RunLoop::main().runFor(0.001);
    auto processor = doc->imageProcessor();
    if (!processor) {
        error = "cannot read " + in;
        return false;
    }
    addSixFilters(*processor);
    const gfx::Size size = processor->imageSize();
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(doc->imageProperties(), std::nullopt, 16,
                                                                   static_cast<int>(size.width),
                                                                   static_cast<int>(size.height));
    bool done = false, written = false;
    doc->exportService()->writeImageForExport(
        out, view->type(), doc->destinationOptions(view->imageProperties()), view->newSize(),
        VXExportService::colorSpaceCodeForIndex(view->colorSpaceIndex()), view->depth(), view->sharpenLevel(),
        [&](bool ok, const std::string& message) {
            written = ok;
            error = message;
            done = true;
        },
        true);
    while (!done)
        base::RunLoop::main().runFor(0.001);
    return written;
}

bool preview(const std::string& in, const std::string& out, std::string& error)
{
    auto p = VXKavoProcessor::create();
    bool done = false, loaded = false;
    p->loadImageFromURL(in, [&](auto original, auto) {
        loaded = original != nullptr;
        done = true;
    });
    while (!done)
        base::RunLoop::main().runFor(0.001);
    if (!loaded) {
        error = "cannot read " + in;
        return false;
    }
    addSixFilters(*p);
    const gfx::Size whole = p->imageSize();
    const double k = 1600.0 / std::max(whole.width, whole.height);
    gfx::Image image;
    const gfx::Size fit { std::round(whole.width * k), std::round(whole.height * k) };
    p->processImageRect(gfx::Rect(), fit, false,
                        [&](auto rendered, auto, auto, auto, auto) { image = rendered->CGImage(); });
    auto dest = gfx::ImageDestination::createWithFile(out, gfx::ImageType::JPEG);
    dest->addImage(image.converted(gfx::PixelFormat::RGBA8), {});
    if (!dest->finalize()) {
        error = dest->errorMessage();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool optimize = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--optimize-huffman") == 0)
            optimize = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.size() != 3 || (args[0] != "export" && args[0] != "app" && args[0] != "copy" && args[0] != "preview")) {
        std::fprintf(stderr, "usage: export_job [--optimize-huffman] export|app|copy|preview IN OUT\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    bool ok;
    if (args[0] == "preview") {
        ok = preview(args[1], args[2], error);
    } else if (args[0] == "app") {
        ok = appExport(args[1], args[2], error);
    } else {
        vxcore::JpegExportOptions options;
        options.optimizeHuffmanTables = optimize;
        vxcore::RenderRecipe recipe;
        const std::string outFolder = std::filesystem::path(args[2]).parent_path().string();
        ok = args[0] == "copy" || sixFilters(outFolder.empty() ? "." : outFolder, recipe, error);
        ok = ok && vxcore::exportPictureAsJPEG(args[1], args[0] == "export" ? &recipe : nullptr, args[2], options, error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "export_job: %s\n", error.c_str());
        return 1;
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: %.3f s, peak %.1f MB\n", args[0].c_str(), seconds, usage.ru_maxrss / 1024.0);
    return 0;
}
