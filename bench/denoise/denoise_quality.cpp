// Quality of the noise reduction: every test photograph (up to six megapixels) with
// Gaussian noise of sigma 5, 10 and 20 (of 255) added in its encoded values, rendered by the
// engine as it is and through the noise-reduction filter at each strength preset of the
// denoise tool. Prints, per photo, noise level and preset, the PSNR of R, G and B against
// the clean picture rendered the same way, and the lowest gain over the noisy input seen for
// each preset. Exits with 1 when any preset lowers any channel's PSNR.
//
//   denoise_quality [photo ...]     (default: the test data's photos)

#include "../BenchPhoto.h"
#include "ImageIO/ImageSource.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "VXIPEffectsProvider.h"
#include "VXKavoProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct Preset {
    std::string name;
    double strength = 0;
    base::Value effects;
};

std::vector<Preset> loadPresets()
{
    std::vector<Preset> presets;
    auto list = base::PropertyList::fromFile(std::string(SOLVANE_RESOURCES_DIR) + "/BundleDenoisePresetInfo.plist");
    if (!list || !list->isArray())
        return presets;
    for (const auto& row : list->asArray())
        presets.push_back({ row["Name"].asString(), double(row["discreteValue"].asInt()), row["Effects"] });
    return presets;
}

// The picture with opaque 8-bit pixels, written as PNG so that it reads back exactly.
std::string writePng(const gfx::Image& image, const std::string& file)
{
    auto dest = gfx::ImageDestination::createWithFile(file, gfx::ImageType::PNG);
    dest->addImage(image, {});
    if (!dest->finalize())
        std::abort();
    return file;
}

gfx::Image render(const std::string& file, const Preset* preset)
{
    auto p = VXKavoProcessor::create();
    bool done = false;
    p->loadImageFromURL(file, [&](auto, auto) { done = true; });
    while (!done)
        base::RunLoop::main().runFor(0.001);
    if (preset) {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer", false);
        p->activeLayer()->addLayer(filter);
        auto strength = filter->effects()[0]->parameterWithIdentifier("DullParameter");
        strength->setValue(preset->strength);
        strength->setOptionalData(preset->effects, kVXParameterOptionalDataDenoise);
    }
    gfx::Image out;
    p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                          [&](auto image, auto, auto) { out = image->CGImage(); });
    return out.converted(gfx::PixelFormat::RGBA8);
}

std::array<double, 3> psnr(const gfx::Image& a, const gfx::Image& b)
{
    std::array<double, 3> sum {};
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const uint8_t* p = a.row(y);
        const uint8_t* q = b.row(y);
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(p[x * 4 + c]) - q[x * 4 + c];
                sum[c] += d * d;
            }
    }
    std::array<double, 3> out {};
    const double n = double(a.pixelWidth()) * a.pixelHeight();
    for (int c = 0; c < 3; ++c)
        out[c] = sum[c] == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum[c] / n));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const auto presets = loadPresets();
    if (presets.empty()) {
        std::fprintf(stderr, "denoise_quality: no presets\n");
        return 2;
    }
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i)
        photos.push_back(argv[i]);
    if (photos.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SOLVANE_TESTDATA_DIR) + "/photos"))
            photos.push_back(entry.path().string());
        std::sort(photos.begin(), photos.end());
    }
    benchphoto::Folder folder("denoise-quality-");
    std::vector<double> worstGain(presets.size(), 1e9);
    std::printf("| photo | sigma | input R/G/B |");
    for (const auto& preset : presets)
        std::printf(" %s R/G/B |", preset.name.c_str());
    std::printf("\n|---|---|---|");
    for (size_t i = 0; i < presets.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const auto& photo : photos) {
        auto source = gfx::ImageSource::createWithFile(photo);
        gfx::Image decoded = source ? source->createImage() : gfx::Image();
        if (decoded.pixelWidth() <= 0 || double(decoded.pixelWidth()) * decoded.pixelHeight() > 6e6)
            continue;
        gfx::Image clean = decoded.converted(gfx::PixelFormat::RGBA8);
        for (int y = 0; y < clean.pixelHeight(); ++y) {
            uint8_t* row = clean.mutableRow(y);
            for (int x = 0; x < clean.pixelWidth(); ++x)
                row[x * 4 + 3] = 255;
        }
        const std::string cleanFile = writePng(clean, folder.path + "/clean.png");
        const gfx::Image reference = render(cleanFile, nullptr);
        const std::string name = std::filesystem::path(photo).filename().string();
        for (double sigma : { 5.0, 10.0, 20.0 }) {
            gfx::Image noisy = clean;
            std::mt19937 rng(11);
            std::normal_distribution<double> noise(0.0, sigma);
            for (int y = 0; y < noisy.pixelHeight(); ++y) {
                uint8_t* row = noisy.mutableRow(y);
                for (int x = 0; x < noisy.pixelWidth(); ++x)
                    for (int c = 0; c < 3; ++c)
                        row[x * 4 + c] = static_cast<uint8_t>(std::clamp(std::lround(row[x * 4 + c] + noise(rng)), 0L, 255L));
            }
            const std::string noisyFile = writePng(noisy, folder.path + "/noisy.png");
            const auto input = psnr(render(noisyFile, nullptr), reference);
            std::printf("| %s | %g | %.1f/%.1f/%.1f |", name.c_str(), sigma, input[0], input[1], input[2]);
            for (size_t i = 0; i < presets.size(); ++i) {
                const auto out = psnr(render(noisyFile, &presets[i]), reference);
                std::printf(" %.1f/%.1f/%.1f |", out[0], out[1], out[2]);
                for (int c = 0; c < 3; ++c)
                    worstGain[i] = std::min(worstGain[i], out[c] - input[c]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    bool lowered = false;
    std::printf("\nlowest gain over the noisy input (dB):");
    for (size_t i = 0; i < presets.size(); ++i) {
        std::printf(" %s %+.2f", presets[i].name.c_str(), worstGain[i]);
        lowered = lowered || worstGain[i] < 0;
    }
    std::printf("\n");
    return lowered ? 1 : 0;
}
