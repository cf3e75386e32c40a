// Quality of the noise reduction: every test photograph (up to six megapixels), camera
// JPEGs among them, with Gaussian noise of sigma 5, 10 and 20 (of 255) added in its encoded
// values and saved two ways: as PNG, which keeps the noise as it is, and as a JPEG of
// quality 85 with 4:2:0 colour, as cameras and phones write it (the encoder rounds part of
// the noise away, most of the colour noise with it, and leaves what stays coarser than one
// pixel). Each file is rendered by the engine as it is and through the noise-reduction
// filter at each strength preset of the denoise tool, and compared with the clean picture
// rendered the same way. Prints per photo the clean picture's typical fine detail and what
// the JPEG encoder alone costs it (PSNR of the clean picture saved the same way), then per
// noise level, file and preset the PSNR of R, G and B and over all three.
//
// Exits with 1 when any preset lowers any channel's PSNR; and on a JPEG, when a preset gains
// less than kLeastJpegGain over all channels, when a stronger preset gains no more than the
// weakest, or when a preset ends more than kJpegShortfall below where it ends on the PNG with
// the same noise (or below what the encoder alone left, where that is lower: the JPEG starts
// out closer to the clean picture, since its encoder took part of the noise away, so its
// gain is smaller by that head start). A JPEG keeps almost none of the colour noise, which
// on a PNG tells noise from texture, so the JPEG rows of a photo whose typical fine detail
// is half the added noise or more (small, dense camera pictures, grass) are printed but not
// judged: there no estimate taken from the picture can tell the noise from the detail; nor
// are those of a picture mostly near black or white, where clipping hides the noise.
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

// The JPEG rows' quality: below 0.9 the encoder halves the colour both ways (4:2:0).
constexpr double kJpegQuality = 0.85;
// What every preset must gain on a judged JPEG, in dB over all three channels: anything at
// all (the weakest preset takes little of faint noise).
constexpr double kLeastJpegGain = 0.01;
// How far below the PNG's result a preset may end on a judged JPEG, in dB over all channels.
constexpr double kJpegShortfall = 2.5;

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

// The picture with opaque 8-bit pixels: PNG reads back exactly, JPEG as its encoder left it.
std::string write(const gfx::Image& image, const std::string& file, const std::string& type)
{
    auto dest = gfx::ImageDestination::createWithFile(file, type);
    gfx::ImageDestinationOptions options;
    options.quality = kJpegQuality;
    dest->addImage(image, options);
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

// PSNR of R, G, B and of the three together.
using Psnr = std::array<double, 4>;
Psnr psnr(const gfx::Image& a, const gfx::Image& b)
{
    std::array<double, 4> sum {};
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const uint8_t* p = a.row(y);
        const uint8_t* q = b.row(y);
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(p[x * 4 + c]) - q[x * 4 + c];
                sum[c] += d * d;
            }
    }
    sum[3] = (sum[0] + sum[1] + sum[2]) / 3;
    Psnr out {};
    const double n = double(a.pixelWidth()) * a.pixelHeight();
    for (int c = 0; c < 4; ++c)
        out[c] = sum[c] == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum[c] / n));
    return out;
}

// The picture's typical fine detail in 8-bit steps: over its 8 × 8 blocks, the median of
// the level of the finest diagonal detail in luminance (noise of sigma s shows as s).
// Negative for a picture mostly near black or white, where clipping hides noise.
double typicalDetail(const gfx::Image& image)
{
    const int w = image.pixelWidth(), h = image.pixelHeight();
    auto luma = [&](int x, int y) {
        const uint8_t* p = image.row(y) + x * 4;
        return (double(p[0]) + p[1] + p[2]) / std::sqrt(3.0);
    };
    std::vector<double> blocks;
    size_t all = 0;
    for (int by = 0; by + 8 <= h; by += 8)
        for (int bx = 0; bx + 8 <= w; bx += 8) {
            double sum = 0, level = 0;
            for (int y = by; y < by + 8; y += 2)
                for (int x = bx; x < bx + 8; x += 2) {
                    const double d = (luma(x, y) - luma(x + 1, y) - luma(x, y + 1) + luma(x + 1, y + 1)) / 2;
                    sum += d * d;
                    level += luma(x, y);
                }
            level /= 16 * 255 * std::sqrt(3.0);
            ++all;
            if (level > 0.03 && level < 0.97)
                blocks.push_back(std::sqrt(sum / 16));
        }
    if (blocks.empty() || blocks.size() < all / 2)
        return -1;
    auto at = blocks.begin() + blocks.size() / 2;
    std::nth_element(blocks.begin(), at, blocks.end());
    return *at;
}

void print(const Psnr& v) { std::printf(" %.1f/%.1f/%.1f %.2f |", v[0], v[1], v[2], v[3]); }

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
    const size_t count = presets.size();
    std::vector<double> worstGain(count, 1e9), worstJpegGain(count, 1e9), worstShortfall(count, -1e9);
    bool unordered = false;
    std::printf("| photo | sigma | file | input R/G/B all |");
    for (const auto& preset : presets)
        std::printf(" %s R/G/B all |", preset.name.c_str());
    std::printf("\n|---|---|---|---|");
    for (size_t i = 0; i < count; ++i)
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
        const std::string name = std::filesystem::path(photo).filename().string();
        const gfx::Image reference = render(write(clean, folder.path + "/clean.png", gfx::ImageType::PNG), nullptr);
        const Psnr encoderAlone = psnr(render(write(clean, folder.path + "/clean.jpg", gfx::ImageType::JPEG), nullptr), reference);
        const double detail = typicalDetail(clean);
        std::printf("| %s | 0 | JPEG of the clean picture; typical fine detail %.1f |", name.c_str(), detail);
        print(encoderAlone);
        std::printf("\n");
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
            std::vector<double> pngResult(count);
            for (const std::string* type : { &gfx::ImageType::PNG, &gfx::ImageType::JPEG }) {
                const bool jpeg = *type == gfx::ImageType::JPEG;
                const bool judged = !jpeg || (detail >= 0 && detail < sigma / 2);
                const std::string noisyFile = write(noisy, folder.path + (jpeg ? "/noisy.jpg" : "/noisy.png"), *type);
                const Psnr input = psnr(render(noisyFile, nullptr), reference);
                std::printf("| %s | %g | %s |", name.c_str(), sigma, jpeg ? (judged ? "JPEG 4:2:0" : "JPEG 4:2:0, not judged") : "PNG");
                print(input);
                double weakest = 0;
                for (size_t i = 0; i < count; ++i) {
                    const Psnr out = psnr(render(noisyFile, &presets[i]), reference);
                    print(out);
                    const double gain = out[3] - input[3];
                    if (!jpeg) {
                        pngResult[i] = out[3];
                    } else if (judged) {
                        worstJpegGain[i] = std::min(worstJpegGain[i], gain);
                        worstShortfall[i] = std::max(worstShortfall[i], std::min(pngResult[i], encoderAlone[3]) - out[3]);
                        unordered = unordered || (i > 0 && gain <= weakest);
                    }
                    if (i == 0)
                        weakest = gain;
                    if (judged)
                        for (int c = 0; c < 3; ++c)
                            worstGain[i] = std::min(worstGain[i], out[c] - input[c]);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    bool failed = unordered;
    auto line = [&](const char* what, const std::vector<double>& values, auto fails) {
        std::printf("%s:", what);
        for (size_t i = 0; i < count; ++i) {
            std::printf(" %s %+.2f", presets[i].name.c_str(), values[i]);
            failed = failed || fails(values[i]);
        }
        std::printf("\n");
    };
    std::printf("\n");
    line("lowest gain of any channel over the noisy input (dB)", worstGain, [](double v) { return v < 0; });
    line("lowest gain on a JPEG over all channels (dB)", worstJpegGain, [](double v) { return v < kLeastJpegGain; });
    line("largest shortfall on a JPEG behind the PNG with the same noise (dB)", worstShortfall,
         [](double v) { return v > kJpegShortfall; });
    if (unordered)
        std::printf("on a JPEG a stronger preset gains no more than the weakest\n");
    return failed ? 1 : 0;
}
