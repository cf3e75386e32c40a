// Whole-process jobs on one picture, for timing against other programs from the outside:
//
//   export_job export  IN OUT   decode, six filters at full size, JPEG quality 90
//   export_job copy    IN OUT   decode and encode only
//   export_job preview IN OUT   open to the first 1600-pixel preview with the six filters,
//                               written as JPEG quality 90
//
// --optimize-huffman fits the JPEG Huffman tables to the picture. Prints the wall time and
// the peak resident memory.

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Pipeline/VXStreamedExport.h"
#include "RunLoop.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

// The six filters of the engine benchmark, as the pipeline sees them.
vxcore::RenderRecipe sixFilters()
{
    using vxcore::EffectSettings;
    vxcore::RenderRecipe recipe;
    vxcore::LayerRecipe layer;
    auto add = [&](const char* id, std::map<std::string, double> values, std::map<std::string, std::vector<double>> lists = {}) {
        vxcore::FilterRecipe filter;
        EffectSettings s;
        s.identifier = id;
        s.values = std::move(values);
        s.lists = std::move(lists);
        filter.effects.push_back(std::move(s));
        layer.filters.push_back(std::move(filter));
    };
    add("KAVOExposureEffect", { { "Exposure", 0.3 } });
    add("KAVOContrastEffect", { { "Contrast", 25 } });
    add("KAVOCurveEffect", {}, { { "RGBCurve", { 0.5, 0.0, 0.0, 0.25, 0.2, 0.75, 0.82, 1.0, 1.0 } } });
    add("KAVOWhiteBalanceEffect", { { "Temperature", 15 }, { "Tint", 5 } });
    add("KAVOVignetteEffect", { { "Amount", 40 } });
    add("KAVOSharpenEffect", { { "Amount", 60 }, { "Radius", 40 } });
    recipe.layers.push_back(std::move(layer));
    return recipe;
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
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    auto add = [&](const std::string& id, std::map<std::string, double> values) {
        auto filter = provider->makeAdjustmentLayerWithIdentifier(id, false);
        p->activeLayer()->addLayer(filter);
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
    if (args.size() != 3 || (args[0] != "export" && args[0] != "copy" && args[0] != "preview")) {
        std::fprintf(stderr, "usage: export_job [--optimize-huffman] export|copy|preview IN OUT\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    bool ok;
    if (args[0] == "preview") {
        ok = preview(args[1], args[2], error);
    } else {
        vxcore::JpegExportOptions options;
        options.optimizeHuffmanTables = optimize;
        const vxcore::RenderRecipe recipe = sixFilters();
        ok = vxcore::exportPictureAsJPEG(args[1], args[0] == "export" ? &recipe : nullptr, args[2], options, error);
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
