// Speed and memory of the noise reduction at full size: a 24-megapixel photograph-like
// picture opened by the engine, the noise-reduction filter added at a strength preset of the
// denoise tool (default: the strongest), and the full-size render timed, the way an export
// or the tool's apply renders it. Prints the wall time of the full-size render, the CPU
// seconds it took (all threads), and the process's
// peak resident memory from opening the picture to the end (the writing of the test
// picture before it is not counted). Run it alone, in a process of its own: the peak is
// the whole process's.
//
//   denoise_speed [runs] [preset name]      (default: 3 runs)

#include "../BenchMemory.h"
#include "../BenchPhoto.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string wanted = argc > 2 ? argv[2] : "";
    auto list = base::PropertyList::fromFile(std::string(SOLVANE_RESOURCES_DIR) + "/BundleDenoisePresetInfo.plist");
    if (!list || !list->isArray() || list->asArray().empty()) {
        std::fprintf(stderr, "denoise_speed: no presets\n");
        return 2;
    }
    const base::Value* preset = &list->asArray().back();
    for (const auto& row : list->asArray())
        if (row["Name"].asString() == wanted)
            preset = &row;
    if (!wanted.empty() && (*preset)["Name"].asString() != wanted) {
        std::fprintf(stderr, "denoise_speed: no preset named %s\n", wanted.c_str());
        return 2;
    }

    benchphoto::Folder folder("denoise-speed-");
    const std::string photo = benchphoto::writePhoto(folder.path);
    // The test picture's pixels, freed, are kept for reuse and still resident: they go back
    // here too, so that the work below finds no memory it did not ask for.
    benchmemory::resetPeakMemory();

    auto p = VXKavoProcessor::create();
    bool loaded = false, done = false;
    p->loadImageFromURL(photo, [&](auto original, auto) {
        loaded = original != nullptr;
        done = true;
    });
    while (!done)
        base::RunLoop::main().runFor(0.001);
    if (!loaded) {
        std::fprintf(stderr, "denoise_speed: cannot open the test picture\n");
        return 1;
    }
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer", false);
    p->activeLayer()->addLayer(filter);
    auto strength = filter->effects()[0]->parameterWithIdentifier("DullParameter");
    strength->setValue(double((*preset)["discreteValue"].asInt()));
    strength->setOptionalData((*preset)["Effects"], kVXParameterOptionalDataDenoise);

    const double opened = benchmemory::residentMB("VmRSS:");
    std::vector<double> seconds, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = benchmemory::cpuSeconds();
        int width = 0;
        p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                              [&](auto image, auto, auto) { width = image ? image->CGImage().pixelWidth() : 0; });
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(benchmemory::cpuSeconds() - cpuStart);
        if (width != benchphoto::kWidth) {
            std::fprintf(stderr, "denoise_speed: the full-size render failed\n");
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("denoise %s at %dx%d, full-size render: median %.3f s wall, %.2f CPU seconds (fastest %.3f s, %d runs);"
                " peak resident %.0f MB (%.0f MB once the picture was open)\n",
                (*preset)["Name"].asString().c_str(), benchphoto::kWidth, benchphoto::kHeight, seconds[seconds.size() / 2],
                cpu[cpu.size() / 2], seconds.front(), runs, benchmemory::residentMB("VmHWM:"), opened);
    return 0;
}
