// Runs the noise reduction the way the denoise tool does on files: each photo opened by the
// engine, the noise-reduction filter added at a strength preset of the denoise tool (or
// none: "Input"), rendered at full size and written as an 8-bit PNG. Prints per file the
// full-size render's wall time and the CPU seconds it took (all threads) and, at the end, the process's peak resident memory from the
// first file on: up to the end of the last render (what the peers' figures cover: reading
// and denoising, no output file), then with the PNG writes.
// bench/denoise/denoise_peers.py runs it beside the peer denoisers.
//
//   denoise_apply preset input output [input output ...]
//   (preset: a name of the denoise tool's presets, "Input", or "STRENGTH,LUMINANCE,COLOUR")

#include "../BenchMemory.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: denoise_apply preset input output [input output ...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    auto list = base::PropertyList::fromFile(std::string(SOLVANE_RESOURCES_DIR) + "/BundleDenoisePresetInfo.plist");
    const base::Value* preset = nullptr;
    if (list && list->isArray())
        for (const auto& row : list->asArray())
            if (row["Name"].asString() == wanted)
                preset = &row;
    // "STRENGTH,LUMINANCE,COLOUR": a preset's three values given directly, to try one while
    // tuning.
    base::Value given;
    int strength = 0, luminance = 0, colour = 0;
    char end = 0;
    if (!preset && std::sscanf(wanted.c_str(), "%d,%d,%d%c", &strength, &luminance, &colour, &end) == 3) {
        base::Value::Dictionary row;
        row["discreteValue"] = strength;
        row["Effects"] = base::Value::Array { luminance, colour };
        given = base::Value(std::move(row));
        preset = &given;
    }
    if (!preset && wanted != "Input") {
        std::fprintf(stderr, "denoise_apply: no preset named %s\n", wanted.c_str());
        return 2;
    }
    benchmemory::resetPeakMemory();
    double renderPeak = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        auto p = VXKavoProcessor::create();
        bool loaded = false, done = false;
        p->loadImageFromURL(argv[i], [&](auto original, auto) {
            loaded = original != nullptr;
            done = true;
        });
        while (!done)
            base::RunLoop::main().runFor(0.001);
        if (!loaded) {
            std::fprintf(stderr, "denoise_apply: cannot open %s\n", argv[i]);
            return 1;
        }
        if (preset) {
            auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer", false);
            p->activeLayer()->addLayer(filter);
            auto strength = filter->effects()[0]->parameterWithIdentifier("DullParameter");
            strength->setValue(double((*preset)["discreteValue"].asInt()));
            strength->setOptionalData((*preset)["Effects"], kVXParameterOptionalDataDenoise);
        }
        gfx::Image out;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = benchmemory::cpuSeconds();
        p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                              [&](auto image, auto, auto) { out = image ? image->CGImage() : gfx::Image(); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = benchmemory::cpuSeconds() - cpuStart;
        if (out.pixelWidth() <= 0) {
            std::fprintf(stderr, "denoise_apply: the render of %s failed\n", argv[i]);
            return 1;
        }
        renderPeak = benchmemory::residentMB("VmHWM:");
        auto dest = gfx::ImageDestination::createWithFile(argv[i + 1], gfx::ImageType::PNG);
        dest->addImage(out.converted(gfx::PixelFormat::RGBA8), {});
        if (!dest->finalize()) {
            std::fprintf(stderr, "denoise_apply: cannot write %s\n", argv[i + 1]);
            return 1;
        }
        std::printf("%s %.3f s cpu %.3f s\n", argv[i], seconds, cpu);
    }
    std::printf("peak resident through the renders %.0f MB, with the writes %.0f MB\n", renderPeak,
                benchmemory::residentMB("VmHWM:"));
    return 0;
}
