#include "ProcessorTestFixture.h"

#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXInpaint.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Pipeline/VXPixelBuffer.h"
#include "VXHistoryManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "FileManager.h"
#include "PropertyList.h"
#include "VXEffectParameterProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "../../Support/LibJpegWriter.h"
#include "../../Support/RowName.h"
#include "../../Support/TestPaths.h"

#include <array>
#include <cmath>
#include <random>

using namespace vxcore;

namespace {

bool writeJpeg(const gfx::Image& image, const std::string& path);
bool writeHalfColourJpeg(const gfx::Image& image, const std::string& path, int quality);
struct NoisyPicture;
// A part of a rendered photo (w and h above nought) and how far its exposure moves, in stops
// of linear light, as an underexposed frame's is.
struct PhotoPart {
    int left = 0, top = 0, w = 0, h = 0;
    double stops = 0;
};

class EngineToolTest : public ProcessorTest {
protected:
    // The picture saved as a JPEG, as a camera would, and opened again; null when either fails.
    std::shared_ptr<VXKavoProcessor> loadAsJpeg(const gfx::Image& image)
    {
        const std::string path = temp.file("noisy.jpg");
        return writeJpeg(image, path) ? load(path) : nullptr;
    }
    // The same with colour at half resolution whatever the quality, as phones and cameras
    // write it, in a file of that name.
    std::shared_ptr<VXKavoProcessor> loadAsHalfColourJpeg(const gfx::Image& image, const std::string& name, int quality)
    {
        const std::string path = temp.file(name);
        return writeHalfColourJpeg(image, path, quality) ? load(path) : nullptr;
    }
    // A noisy picture saved as a JPEG, rendered as it opens and through the noise reduction
    // at the denoise tool's strongest preset; empty pictures when a step fails.
    struct Denoised {
        gfx::Image input, out;
    };
    Denoised strongestDenoised(const gfx::Image& noisy);
    // The same for a noisy file already opened (as loadAsHalfColourJpeg opens it), w × h.
    Denoised strongestDenoised(const std::shared_ptr<VXKavoProcessor>& p, int w, int h);
    // A photo of the test data rendered at w × h (the clean picture) and the same with
    // noise, as noisyPictureOf adds it; empty pictures when the photo does not open. With a
    // `part`, only that part, its exposure moved.
    NoisyPicture noisyPhoto(const std::string& name, int w, int h, double sigma, unsigned seed, const PhotoPart& part = {});
};

gfx::Image flatImage(int w, int h, const std::function<gfx::Color(int x, int y)>& colour)
{
    gfx::Image image(w, h, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

EffectSettings settings(const std::string& id, std::map<std::string, double> values)
{
    EffectSettings s;
    s.identifier = id;
    s.values = std::move(values);
    return s;
}

} // namespace

TEST_F(EngineToolTest, RasterizedCopyRendersAsTheSource)
{
    auto p = loadSynthetic(90, 60);
    base::Value state = p->stateDictionary();
    state.set("Orientation", int64_t(6));
    ASSERT_TRUE(p->restoreState(state));
    auto filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
    filter->mask()->beginStroke();
    filter->mask()->updateAtRelativePoint({ 0.3, 0.6 }, 0.2, 100, 20);
    filter->mask()->endStroke();
    auto crop = std::make_shared<VXNCropDescription>();
    crop->setCropRect({ 10, 20, 40, 50 });
    p->setCropDescription(crop);

    std::shared_ptr<VXImageProcessorProtocol> raster;
    int calls = 0;
    p->obtainProcessorWithRasterizedImage([&](auto r) {
        ++calls;
        raster = r;
    });
    ASSERT_TRUE(enginetest::runUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    ASSERT_NE(raster, nullptr);
    auto r = std::static_pointer_cast<VXKavoProcessor>(raster);
    EXPECT_EQ(r->imageSize(), p->imageSize());
    EXPECT_EQ(r->layers().size(), 1u);
    EXPECT_TRUE(r->layers()[0]->subLayers().empty());
    const gfx::Image before = renderNow(*p, {}, p->imageSize());
    const gfx::Image after = renderNow(*r, {}, r->imageSize());
    EXPECT_LT(enginetest::meanDifference(before, after), 1.0);
}

TEST_F(EngineToolTest, WhiteBalancePickNeutralisesAWarmCast)
{
    // A grey card lit by warm (3200 K) light, as a camera without white balance records it.
    double light[3], day[3];
    kelvinToLinearRGB(3200, light);
    kelvinToLinearRGB(6500, day);
    float cast[3];
    for (int c = 0; c < 3; ++c)
        cast[c] = static_cast<float>(0.2 * (light[c] / day[c]) / (light[1] / day[1]));
    const gfx::Color tinted(color::linearToSrgb(cast[0]), color::linearToSrgb(cast[1]), color::linearToSrgb(cast[2]), 1);
    const std::string path = temp.file("warm.png");
    ASSERT_TRUE(flatImage(40, 30, [&](int x, int) { return x < 20 ? tinted : gfx::Color(0.1, 0.5, 0.2, 1); }).writePNG(path));
    auto p = load(path);
    float kelvin = 0, tint = 0;
    p->getTemperature(kelvin, tint, { 8, 15 });
    EXPECT_NEAR(kelvin, 3200, 250);
    auto wb = addFilter(*p, "KAVOWhiteBalanceEffect",
                        { { "Temperature", kelvinToTemperatureSlider(kelvin) }, { "Tint", double(tint) } });
    ASSERT_NE(wb, nullptr);
    const gfx::Color out = renderNow(*p, {}, { 40, 30 }).pixel(8, 15);
    EXPECT_NEAR(out.red(), out.green(), 3 / 255.0);
    EXPECT_NEAR(out.blue(), out.green(), 3 / 255.0);
}

TEST(EngineDenoise, SmoothsNoiseAndKeepsEdges)
{
    // A dark and a light half with noise on both, of about the same size in encoded values
    // (as a camera leaves it; faint noise is meant to be left mostly alone).
    PixelBuffer tile(64, 32);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.015f);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            float* p = tile.pixel(x, y);
            const float base = x < 32 ? 0.05f : 0.6f;
            for (int c = 0; c < 3; ++c)
                p[c] = std::max(0.0f, base + noise(rng) * (c == 1 ? 1.0f : 1.5f) * (x < 32 ? 1.0f : 3.0f));
            p[3] = 1;
        }
    auto spread = [&](const PixelBuffer& t, int x0, int x1) {
        double sum = 0, sum2 = 0;
        int n = 0;
        for (int y = 4; y < 28; ++y)
            for (int x = x0; x < x1; ++x) {
                const float v = t.pixel(x, y)[0];
                sum += v;
                sum2 += v * v;
                ++n;
            }
        return std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
    };
    const double noisyDark = spread(tile, 4, 28), noisyLight = spread(tile, 36, 60);
    TileGeometry g;
    g.scale = 1.0;
    kernelForEffect("KAVOQuietusEffect")->process(settings("KAVOQuietusEffect", { { "DullParameter", 100 } }), tile, g);
    EXPECT_LT(spread(tile, 4, 28), noisyDark * 0.6);
    EXPECT_LT(spread(tile, 36, 60), noisyLight * 0.6);
    // The edge stays a step: the pixels either side keep nearly all of the difference.
    double across = 0;
    for (int y = 4; y < 28; ++y)
        across += tile.pixel(32, y)[1] - tile.pixel(31, y)[1];
    EXPECT_GT(across / 24, 0.5);
    EXPECT_TRUE(kernelForEffect("KAVOQuietusEffect")->isNeutral(settings("KAVOQuietusEffect", { { "DullParameter", 0 } })));
}

// Noise is measured per band of brightness, each from its quietest blocks. A band whose
// every block is texture (here the darker half, fine ripples well above the noise) must not
// take that texture for noise: the flat lighter half tells how noisy the picture is, and
// the textured half comes out hardly further from the clean picture than it went in.
TEST(EngineDenoise, KeepsTextureInABandWithoutFlatBlocks)
{
    constexpr int W = 192, H = 128;
    constexpr float kRipple = 0.05f;
    std::vector<float> clean(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            clean[y * W + x] = x < W / 2 ? 0.62f
                                         : 0.35f + kRipple * (std::sin(1.1f * x + 0.4f * y) + std::sin(0.9f * y - 0.6f * x));
    PixelBuffer tile(W, H);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 5 / 255.0f);
    for (int i = 0; i < W * H; ++i) {
        float* p = tile.data.data() + i * 4;
        const float grey = std::clamp(clean[i] + noise(rng), 0.0f, 1.0f);
        p[0] = p[1] = p[2] = color::srgbToLinear(grey);
        p[3] = 1;
    }
    auto textureError = [&](const PixelBuffer& t) {
        double sum = 0;
        for (int y = 8; y < H - 8; ++y)
            for (int x = W / 2 + 8; x < W - 8; ++x) {
                const double d = color::linearToSrgb(t.pixel(x, y)[1]) - clean[y * W + x];
                sum += d * d;
            }
        return sum;
    };
    const double before = textureError(tile);
    EffectSettings s = settings("KAVOQuietusEffect", { { "DullParameter", 100 } });
    s.lists["DullParameter"] = { 60, 100 };
    TileGeometry g;
    g.scale = 1.0;
    kernelForEffect("KAVOQuietusEffect")->process(s, tile, g);
    // Taken for noise, the ripples are flattened and the error more than doubles.
    EXPECT_LT(textureError(tile), 1.1 * before);
}

// A tile may hold any float: an effect before the noise reduction can overflow to infinity
// or leave NaN. Samples of ±infinity, NaN and near the largest float, alone and in a
// block, render at every preset, with the picture's measure taken on the same tile and
// without, and come out finite.
TEST(EngineDenoise, AnyFloatInATileRendersFinite)
{
    constexpr int W = 96, H = 80;
    PixelBuffer noisy(W, H);
    std::mt19937 rng(13);
    std::normal_distribution<float> noise(0.0f, 8 / 255.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float* p = noisy.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = color::srgbToLinear(std::clamp(0.4f + 0.1f * std::sin(0.7f * x) + noise(rng), 0.0f, 1.0f));
            p[3] = 1;
        }
    const float odd[] = { INFINITY, -INFINITY, NAN, 3e38f, -3e38f, 1e30f };
    for (int i = 0; i < 40; ++i)
        noisy.pixel((i * 37) % W, (i * 23) % H)[i % 3] = odd[i % 6];
    for (int y = 30; y < 40; ++y)
        for (int x = 40; x < 52; ++x)
            for (int c = 0; c < 3; ++c)
                noisy.pixel(x, y)[c] = odd[(x + y + c) % 6];
    const EffectKernel* kernel = kernelForEffect("KAVOQuietusEffect");
    for (const auto& [strength, luminance, colour] : { std::array<double, 3> { 20, 40, 50 }, std::array<double, 3> { 60, 42, 70 },
                                                        std::array<double, 3> { 100, 60, 100 } })
        for (bool measured : { false, true })
            for (bool wide : { false, true }) {
                EffectSettings s = settings("KAVOQuietusEffect", { { "DullParameter", strength } });
                s.lists["DullParameter"] = { luminance, colour };
                TileGeometry g;
                g.scale = 1.0;
                g.du = g.sdu = 1.0 / W;
                g.dv = g.sdv = 1.0 / H;
                if (measured)
                    kernel->measure(s, &noisy, &g, 1);
                setNoiseReductionWideUnitsForTesting(wide);
                PixelBuffer tile = noisy;
                kernel->process(s, tile, g);
                setNoiseReductionWideUnitsForTesting(std::nullopt);
                int notFinite = 0;
                for (float v : tile.data)
                    notFinite += std::isfinite(v) ? 0 : 1;
                EXPECT_EQ(notFinite, 0) << "strength " << strength << (measured ? ", measured" : "") << (wide ? ", wide" : "");
            }
}

// The noise reduction built for AVX2 and fused multiply-add gives the plain build's picture,
// but for rounding: a photo looks the same on every processor.
TEST(EngineDenoise, WideUnitsGiveThePlainPicture)
{
    if (!noiseReductionUsesWideUnits())
        GTEST_SKIP() << "this processor runs the plain build only";
    constexpr int W = 160, H = 96;
    PixelBuffer noisy(W, H);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 8 / 255.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A flat dark area, a step, and fine ripples: each path of the kernel has work.
            const float clean = x < 50 ? 0.1f : x < 100 ? 0.7f : 0.4f + 0.08f * std::sin(1.3f * x + 0.7f * y);
            float* p = noisy.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = color::srgbToLinear(std::clamp(clean + noise(rng) * (c == 1 ? 1.0f : 1.4f), 0.0f, 1.0f));
            p[3] = 1;
        }
    TileGeometry g;
    g.scale = 1.0;
    const EffectSettings s = settings("KAVOQuietusEffect", { { "DullParameter", 100 } });
    PixelBuffer plain = noisy, wide = noisy;
    setNoiseReductionWideUnitsForTesting(false);
    kernelForEffect("KAVOQuietusEffect")->process(s, plain, g);
    setNoiseReductionWideUnitsForTesting(true);
    kernelForEffect("KAVOQuietusEffect")->process(s, wide, g);
    setNoiseReductionWideUnitsForTesting(std::nullopt);
    double largest = 0, changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, double(std::abs(color::linearToSrgb(plain.pixel(x, y)[c])
                                                            - color::linearToSrgb(wide.pixel(x, y)[c]))));
                changed = std::max(changed, double(std::abs(plain.pixel(x, y)[c] - noisy.pixel(x, y)[c])));
            }
    EXPECT_GT(changed, 4 / 255.0) << "the noise was left as it was";
    EXPECT_LT(largest, 0.5 / 255) << "largest difference, in levels of 255: " << largest * 255;
}

// The render fills a tile's margin beyond the picture by repeating its edge, where no
// noise shows: the tiles along the picture's edges are measured and smoothed like the rest.
TEST_F(EngineToolTest, DenoiseReachesThePictureEdges)
{
    constexpr int W = 512, H = 256;
    gfx::Image noisy(W, H, gfx::PixelFormat::RGBA8);
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = noisy.mutableRow(y) + x * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(std::lround(120 + noise(rng)), 0L, 255L));
            p[3] = 255;
        }
    const std::string path = temp.file("noisy.png");
    ASSERT_TRUE(noisy.writePNG(path));
    auto p = load(path);
    ASSERT_NE(addFilter(*p, "QuietusEffectAdjustmentLayer", { { "DullParameter", 100 } }), nullptr);
    const gfx::Image out = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
    ASSERT_EQ(out.pixelWidth(), W);
    // What noise is left in a band of rows, against the flat grey.
    auto left = [&](int y0, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W * 4; ++x)
                if (x % 4 != 3)
                    sum += (out.row(y)[x] - 120.0) * (out.row(y)[x] - 120.0);
        return std::sqrt(sum / ((y1 - y0) * W * 3.0));
    };
    const double middle = left(96, 160);
    EXPECT_LT(middle, 10.0 * 0.6);
    EXPECT_LT(left(0, 32), middle * 1.2) << "top";
    EXPECT_LT(left(H - 32, H), middle * 1.2) << "bottom";
}

namespace {

// A clean picture, 8 bits a channel, of value(x, y, channel) in 8-bit steps (rounded), and
// the same with Gaussian noise of `sigma` steps added before the rounding, as a camera's
// noise lies in the encoded values.
struct NoisyPicture {
    gfx::Image clean, noisy;
};
NoisyPicture noisyPictureOf(int w, int h, double sigma, unsigned seed, const std::function<double(int x, int y, int c)>& value)
{
    NoisyPicture out { gfx::Image(w, h, gfx::PixelFormat::RGBA8), gfx::Image(w, h, gfx::PixelFormat::RGBA8) };
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = value(x, y, c);
                out.clean.mutableRow(y)[x * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
                out.noisy.mutableRow(y)[x * 4 + c] = static_cast<uint8_t>(std::clamp(std::lround(v + noise(rng)), 0L, 255L));
            }
            out.clean.mutableRow(y)[x * 4 + 3] = out.noisy.mutableRow(y)[x * 4 + 3] = 255;
        }
    return out;
}

NoisyPicture EngineToolTest::noisyPhoto(const std::string& name, int w, int h, double sigma, unsigned seed, const PhotoPart& part)
{
    auto photo = load(name.starts_with('/') ? name : testpaths::testdata(name));
    EXPECT_TRUE(photo) << name;
    if (!photo)
        return {};
    const gfx::Image clean = renderNow(*photo, {}, { double(w), double(h) }).converted(gfx::PixelFormat::RGBA8);
    if (clean.pixelWidth() != w || clean.pixelHeight() != h)
        return {};
    if (part.w <= 0 || part.h <= 0)
        return noisyPictureOf(w, h, sigma, seed, [&](int x, int y, int c) { return double(clean.row(y)[x * 4 + c]); });
    if (part.left < 0 || part.top < 0 || part.left + part.w > w || part.top + part.h > h)
        return {};
    const double gain = std::pow(2.0, part.stops);
    return noisyPictureOf(part.w, part.h, sigma, seed, [&](int x, int y, int c) {
        const float encoded = clean.row(part.top + y)[(part.left + x) * 4 + c] / 255.0f;
        return 255.0 * color::linearToSrgb(static_cast<float>(gain * color::srgbToLinear(encoded)));
    });
}

// A noisy picture with texture, edges, a flat part and a colour patch, as a JPEG leaves it
// (noise in the encoded values, saved with 4:2:0 colour), and the clean picture.
NoisyPicture noisyPicture(int w, int h, double sigma)
{
    return noisyPictureOf(w, h, sigma, 21, [&](int x, int y, int c) {
        const double texture = x > w / 2 ? 25 * std::sin(x * 0.7) * std::sin(y * 0.45) : 0.0;
        const double base[3] = { x < w / 4 ? 200.0 : 90.0 + 0.2 * x, y < h / 2 ? 140.0 : 70.0, 110.0 + 0.1 * y };
        return std::clamp(base[c] + texture, 0.0, 255.0);
    });
}

bool writeJpeg(const gfx::Image& image, const std::string& path)
{
    auto dest = gfx::ImageDestination::createWithFile(path, gfx::ImageType::JPEG);
    gfx::ImageDestinationOptions options;
    options.quality = 0.85; // 4:2:0 colour
    dest->addImage(image, options);
    return dest->finalize();
}

// The picture as a JPEG with colour at half resolution both ways whatever the quality, as
// phones and cameras write even their finest JPEGs (our own encoder keeps colour whole from
// 0.9 up).
bool writeHalfColourJpeg(const gfx::Image& image, const std::string& path, int quality)
{
    const gfx::Image rgba = image.converted(gfx::PixelFormat::RGBA8);
    return base::FileManager::writeAtomically(
        path, solvane_test::libJpegOf(rgba.pixelWidth(), rgba.pixelHeight(), 4, [&](int y) { return rgba.row(y); }, { quality, 2, 2 }));
}

// The denoise tool's presets, weakest first.
std::vector<std::pair<double, base::Value>> denoisePresets()
{
    std::vector<std::pair<double, base::Value>> presets;
    auto list = base::PropertyList::fromFile(testpaths::source("Resources/BundleDenoisePresetInfo.plist"));
    if (list && list->isArray())
        for (const auto& row : list->asArray())
            presets.emplace_back(double(row["discreteValue"].asInt()), row["Effects"]);
    return presets;
}

void setPreset(VXImageLayerProtocol& filter, const std::pair<double, base::Value>& preset)
{
    auto strength = filter.effects().front()->parameterWithIdentifier("DullParameter");
    strength->setValue(preset.first);
    strength->setOptionalData(preset.second, kVXParameterOptionalDataDenoise);
}

EngineToolTest::Denoised EngineToolTest::strongestDenoised(const gfx::Image& noisy)
{
    return strongestDenoised(loadAsJpeg(noisy), noisy.pixelWidth(), noisy.pixelHeight());
}

EngineToolTest::Denoised EngineToolTest::strongestDenoised(const std::shared_ptr<VXKavoProcessor>& p, int w, int h)
{
    const gfx::Size size { double(w), double(h) };
    EXPECT_TRUE(p);
    if (!p)
        return {};
    Denoised d;
    d.input = renderNow(*p, {}, size).converted(gfx::PixelFormat::RGBA8);
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    const auto presets = denoisePresets();
    EXPECT_TRUE(filter && !presets.empty());
    if (!filter || presets.empty())
        return {};
    setPreset(*filter, presets.back());
    d.out = renderNow(*p, {}, size).converted(gfx::PixelFormat::RGBA8);
    return d;
}

double meanSquare(const gfx::Image& a, const gfx::Image& b)
{
    double sum = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth() * 4; ++x)
            if (x % 4 != 3)
                sum += (double(a.row(y)[x]) - b.row(y)[x]) * (double(a.row(y)[x]) - b.row(y)[x]);
    return sum / (3.0 * a.pixelWidth() * a.pixelHeight());
}

// RMS of the BT.601 luminance (Y) and colour differences (Cb, Cr) of a picture against the
// clean one, in 8-bit steps, each difference taken as the mean over blocks of `block` ×
// `block` pixels (1: pixel by pixel; larger: only blotches that size and coarser count).
struct PictureErrors {
    double luma = 0, colour = 0;
};
PictureErrors pictureErrors(const gfx::Image& image, const gfx::Image& clean, int block = 1)
{
    const int across = image.pixelWidth() / block, down = image.pixelHeight() / block;
    double sumY = 0, sumC = 0;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            double dY = 0, cb = 0, cr = 0;
            for (int y = by * block; y < (by + 1) * block; ++y)
                for (int x = bx * block; x < (bx + 1) * block; ++x) {
                    const uint8_t* a = image.row(y) + x * 4;
                    const uint8_t* b = clean.row(y) + x * 4;
                    const double dr = double(a[0]) - b[0], dg = double(a[1]) - b[1], db = double(a[2]) - b[2];
                    dY += 0.299 * dr + 0.587 * dg + 0.114 * db;
                    cb += -0.168736 * dr - 0.331264 * dg + 0.5 * db;
                    cr += 0.5 * dr - 0.418688 * dg - 0.081312 * db;
                }
            const double n = double(block) * block;
            sumY += (dY / n) * (dY / n);
            sumC += 0.5 * ((cb / n) * (cb / n) + (cr / n) * (cr / n));
        }
    const double blocks = double(across) * down;
    return { std::sqrt(sumY / blocks), std::sqrt(sumC / blocks) };
}

} // namespace

// The noise is measured on the whole picture and the coarse levels lie on the picture's own
// grid: a region rendered on its own, whose tiles fall elsewhere, has the pixels the whole
// render has there.
TEST_F(EngineToolTest, DenoiseGivesTheSamePixelsWhateverTheTileGrid)
{
    constexpr int W = 600, H = 300;
    const NoisyPicture picture = noisyPicture(W, H, 12);
    auto p = loadAsJpeg(picture.noisy);
    ASSERT_TRUE(p);
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_FALSE(presets.empty());
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.first);
        setPreset(*filter, preset);
        const gfx::Image whole = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
        ASSERT_EQ(whole.pixelWidth(), W);
        // Regions in frame coordinates (y up), at odd offsets from the whole render's tiles.
        for (const gfx::Rect region : { gfx::Rect(101, 37, 300, 150), gfx::Rect(7, 131, 451, 97) }) {
            const int w = static_cast<int>(region.width()), h = static_cast<int>(region.height());
            const gfx::Image part = renderNow(*p, region, { double(w), double(h) }).converted(gfx::PixelFormat::RGBA8);
            ASSERT_EQ(part.pixelWidth(), w);
            const int left = static_cast<int>(region.x()), top = H - static_cast<int>(region.y()) - h;
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * 4; ++x)
                    worst = std::max(worst, std::abs(int(part.row(y)[x]) - whole.row(top + y)[left * 4 + x]));
            EXPECT_LE(worst, 1) << "region at " << left << ", " << top;
        }
    }
}

// Each stronger preset takes away more and brings the picture closer to the clean one;
// on light noise, where the weakest may find nothing to take, none takes less than the one
// before or leaves the picture further from the clean one than the noisy input was.
TEST_F(EngineToolTest, DenoisePresetsAreOrderedAndNeverWorsenLightNoise)
{
    constexpr int W = 320, H = 192;
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    for (double sigma : { 4.0, 12.0 }) {
        const NoisyPicture picture = noisyPicture(W, H, sigma);
        auto p = loadAsJpeg(picture.noisy);
        ASSERT_TRUE(p);
        const gfx::Image input = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
        auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
        ASSERT_NE(filter, nullptr);
        double lastRemoved = 0;
        for (size_t i = 0; i < presets.size(); ++i) {
            setPreset(*filter, presets[i]);
            const gfx::Image out = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
            const double removed = meanSquare(out, input);
            const double before = meanSquare(input, picture.clean), after = meanSquare(out, picture.clean);
            if (sigma > 5) {
                EXPECT_GT(removed, lastRemoved) << "sigma " << sigma << ", preset " << i;
                EXPECT_LT(after, before) << "sigma " << sigma << ", preset " << i;
            } else {
                EXPECT_GE(removed, lastRemoved) << "sigma " << sigma << ", preset " << i;
                EXPECT_LE(after, before) << "sigma " << sigma << ", preset " << i;
            }
            lastRemoved = removed;
        }
    }
}

// Colour as a JPEG keeps it (half resolution, blurred across edges) with strong noise: the
// strongest preset cuts the colour-difference error against the clean picture by close to
// half, and keeps more than half of the fine texture's swing (a 9-pixel pattern).
TEST_F(EngineToolTest, DenoiseStrongestPresetCutsColourErrorAndKeepsTexture)
{
    constexpr int W = 320, H = 192;
    const NoisyPicture picture = noisyPicture(W, H, 20);
    const auto [input, out] = strongestDenoised(picture.noisy);
    ASSERT_EQ(out.pixelWidth(), W);
    EXPECT_LT(pictureErrors(out, picture.clean).colour, 0.55 * pictureErrors(input, picture.clean).colour)
        << "input " << pictureErrors(input, picture.clean).colour;
    // The texture (right half) against the clean picture's: how much of its swing stays.
    double kept = 0, clean = 0;
    for (int y = 8; y < H - 8; ++y)
        for (int x = W / 2 + 8; x < W - 8; ++x) {
            const double t = std::sin(x * 0.7) * std::sin(y * 0.45);
            kept += t * out.row(y)[x * 4 + 1];
            clean += t * picture.clean.row(y)[x * 4 + 1];
        }
    EXPECT_GT(kept, 0.53 * clean) << "share kept " << kept / clean;
}

// A plain sky (a blue that lightens towards the horizon) with strong noise, as a JPEG keeps
// it: its colour noise lies in blotches of a block of colour samples and more, and part of
// its luminance noise is coarser than a pixel too. The strongest preset leaves little of
// either: against the clean sky, the colour error over blocks of 8 × 8 pixels falls under
// 40 % of the noisy JPEG's, the luminance error over blocks of 4 × 4 under 35 %.
namespace {
// A plain sky (a soft gradient) with Gaussian noise of `sigma` in its encoded values.
NoisyPicture noisySky(int W, int H, double sigma, unsigned seed)
{
    return noisyPictureOf(W, H, sigma, seed, [&](int, int y, int c) {
        const double t = double(y) / H;
        const double blue[3] = { 70 + 90 * t, 120 + 70 * t, 200 + 30 * t };
        return blue[c];
    });
}
} // namespace

TEST_F(EngineToolTest, DenoiseLeavesAPlainSkyWithoutColourBlotches)
{
    constexpr int W = 384, H = 256;
    const auto [clean, noisy] = noisySky(W, H, 20.0, 17);
    const auto [input, out] = strongestDenoised(noisy);
    ASSERT_EQ(out.pixelWidth(), W);
    const double colourBefore = pictureErrors(input, clean, 8).colour, colourAfter = pictureErrors(out, clean, 8).colour;
    EXPECT_LT(colourAfter, 0.4 * colourBefore) << "noisy JPEG " << colourBefore;
    const double lumaBefore = pictureErrors(input, clean, 4).luma, lumaAfter = pictureErrors(out, clean, 4).luma;
    EXPECT_LT(lumaAfter, 0.35 * lumaBefore) << "noisy JPEG " << lumaBefore;
}

// Foliage as a fine JPEG keeps it: small patches of greens and browns of every brightness
// (colour texture that moves both colour planes along one hue), with light noise, saved at
// quality 95 with colour at half resolution. The colour texture is no noise to take away:
// the strongest preset leaves the colour no further from the clean picture than the noisy
// JPEG was (a measure that read the texture as colour noise flattened it and did worse).
TEST_F(EngineToolTest, DenoiseKeepsTheColourTextureOfFoliage)
{
    constexpr int W = 384, H = 256;
    std::vector<std::array<double, 3>> leaves(static_cast<size_t>(W) * H, { 0.0, 0.0, 0.0 });
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2500; ++i) {
        const int cx = int(unit(rng) * W), cy = int(unit(rng) * H), r = 1 + int(unit(rng) * 2);
        const double hue = unit(rng), brightness = 0.4 + 0.6 * unit(rng);
        const double green[3] = { 70, 120, 40 }, brown[3] = { 140, 100, 50 };
        for (int y = std::max(0, cy - r); y < std::min(H, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(W, cx + r); ++x)
                for (int c = 0; c < 3; ++c)
                    leaves[static_cast<size_t>(y) * W + x][c] = (green[c] * (1 - hue) + brown[c] * hue) * brightness;
    }
    const auto [clean, noisy] =
        noisyPictureOf(W, H, 5.0, 29, [&](int x, int y, int c) { return leaves[static_cast<size_t>(y) * W + x][c]; });
    const auto [input, out] = strongestDenoised(loadAsHalfColourJpeg(noisy, "foliage.jpg", 95), W, H);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_LE(pictureErrors(out, clean).colour, pictureErrors(input, clean).colour)
        << "noisy JPEG " << pictureErrors(input, clean).colour;
}

// Fine luminance grain on a plain sky: under strong noise the strongest preset leaves,
// pixel by pixel, a luminance error against the clean sky of an eighth of the noisy JPEG's
// at most (a filter that reaches only a few pixels leaves about a seventh).
TEST_F(EngineToolTest, DenoiseLeavesAPlainSkyWithoutFineGrain)
{
    constexpr int W = 384, H = 256;
    const auto [clean, noisy] = noisySky(W, H, 20.0, 23);
    const auto [input, out] = strongestDenoised(noisy);
    ASSERT_EQ(out.pixelWidth(), W);
    const double before = pictureErrors(input, clean).luma, after = pictureErrors(out, clean).luma;
    EXPECT_LT(after, 0.125 * before) << "noisy JPEG " << before;
}

// No strength of the noise reduction may make any channel worse: a small picture with a
// saturated orange patch (where a scheme that mixes luminance noise into colour raises the
// blue channel's noise), a smooth gradient and a hard step, with Gaussian noise added to
// its encoded values, must come out at least as close to the clean picture in R, G and B.
// Grey noise (the same in R, G and B) is what a JPEG leaves of noise: its encoder rounds
// the colour noise away and keeps the luminance noise, which must still be taken away.
struct DenoiseCase {
    const char* name;
    double strength, luminance, colour;
    double sigma; // of 255, in encoded values
    bool grey = false;
};

class DenoiseNeverAddsNoise : public ::testing::TestWithParam<DenoiseCase> { };

TEST_P(DenoiseNeverAddsNoise, NoChannelGetsFurtherFromTheCleanPicture)
{
    const DenoiseCase& c = GetParam();
    constexpr int W = 96, H = 64;
    std::vector<std::array<float, 3>> clean(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            auto& e = clean[y * W + x];
            if (x < 40)
                e = { 230 / 255.0f, 120 / 255.0f, 20 / 255.0f };
            else if (y < 32)
                e = { 0.2f + 0.6f * (x - 40) / 56.0f, 0.5f, 0.8f - 0.5f * y / 32.0f };
            else
                e = x < 68 ? std::array<float, 3> { 0.15f, 0.2f, 0.25f } : std::array<float, 3> { 0.85f, 0.8f, 0.7f };
        }
    PixelBuffer tile(W, H);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(c.sigma / 255.0));
    for (int i = 0; i < W * H; ++i) {
        float* p = tile.data.data() + i * 4;
        const float shared = c.grey ? noise(rng) : 0.0f;
        for (int k = 0; k < 3; ++k)
            p[k] = color::srgbToLinear(std::clamp(clean[i][k] + (c.grey ? shared : noise(rng)), 0.0f, 1.0f));
        p[3] = 1;
    }
    auto errors = [&](const PixelBuffer& t) {
        std::array<double, 3> sum {};
        for (int i = 0; i < W * H; ++i)
            for (int k = 0; k < 3; ++k) {
                const double d = color::linearToSrgb(t.data[i * 4 + k]) - clean[i][k];
                sum[k] += d * d;
            }
        return sum;
    };
    const auto before = errors(tile);
    EffectSettings s = settings("KAVOQuietusEffect", { { "DullParameter", c.strength } });
    s.lists["DullParameter"] = { c.luminance, c.colour };
    TileGeometry g;
    g.scale = 1.0;
    kernelForEffect("KAVOQuietusEffect")->process(s, tile, g);
    const auto after = errors(tile);
    for (int k = 0; k < 3; ++k)
        EXPECT_LT(after[k], before[k]) << "channel " << k;
    // Strong noise is cut by more than half (a gain of 3 dB) in every channel.
    if (c.sigma >= 20 && c.strength >= 50) {
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(after[k], before[k] * 0.5) << "channel " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, DenoiseNeverAddsNoise,
    ::testing::Values(DenoiseCase { "Weakest", 5, 40, 50, 5 }, DenoiseCase { "WeakOnStrongNoise", 30, 40, 50, 20 },
                      DenoiseCase { "DefaultsOnLightNoise", 50, 50, 70, 5 }, DenoiseCase { "DefaultsOnStrongNoise", 50, 50, 70, 20 },
                      DenoiseCase { "FullOnLightNoise", 100, 100, 100, 5 }, DenoiseCase { "FullOnStrongNoise", 100, 100, 100, 20 },
                      DenoiseCase { "ColourOnly", 100, 0, 100, 10 }, DenoiseCase { "LuminanceOnly", 100, 100, 0, 10 },
                      DenoiseCase { "WeakOnGreyNoise", 30, 40, 50, 10, true },
                      DenoiseCase { "DefaultsOnGreyNoise", 50, 50, 70, 20, true },
                      DenoiseCase { "FullOnGreyNoise", 100, 100, 100, 20, true }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The remaining effects on a small pixel table: each row names the effect, its settings,
// where the pixel sits and what must hold of the result.
struct PositionedCase {
    const char* name;
    EffectSettings settings;
    float in[3];
    double u, v;
    std::function<bool(const float* before, const float* after)> holds;
};

class RemainingEffects : public ::testing::TestWithParam<PositionedCase> { };

TEST_P(RemainingEffects, OnASmallPixelTable)
{
    const PositionedCase& c = GetParam();
    PixelBuffer tile(1, 1);
    float* p = tile.pixel(0, 0);
    std::copy(c.in, c.in + 3, p);
    p[3] = 1;
    TileGeometry g;
    g.u0 = c.u;
    g.v0 = c.v;
    g.aspect = 1.5;
    const EffectKernel* k = kernelForEffect(c.settings.identifier);
    ASSERT_NE(k, nullptr);
    k->process(c.settings, tile, g);
    EXPECT_TRUE(c.holds(c.in, tile.pixel(0, 0))) << tile.pixel(0, 0)[0] << " " << tile.pixel(0, 0)[1] << " " << tile.pixel(0, 0)[2];
    EXPECT_EQ(tile.pixel(0, 0)[3], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, RemainingEffects,
    ::testing::Values(
        PositionedCase { "SplitToningWarmsHighlights",
                         settings("KAVOSplitToningEffect", { { "HighlightsHue", 40 }, { "HighlightsSaturation", 80 }, { "ShadowsHue", 220 }, { "ShadowsSaturation", 0 } }),
                         { 0.7f, 0.7f, 0.7f }, 0.5, 0.5, [](const float*, const float* o) { return o[0] > o[2] + 0.05f; } },
        PositionedCase { "SplitToningCoolsShadows",
                         settings("KAVOSplitToningEffect", { { "HighlightsSaturation", 0 }, { "ShadowsHue", 220 }, { "ShadowsSaturation", 80 } }),
                         { 0.02f, 0.02f, 0.02f }, 0.5, 0.5, [](const float*, const float* o) { return o[2] > o[0]; } },
        PositionedCase { "TwoColourTopGetsTheTopColour",
                         settings("KAVOBiColorEffect", { { "Amount", 100 }, { "HueTop", 0 }, { "SaturationTop", 100 }, { "HueBottom", 240 }, { "SaturationBottom", 100 } }),
                         { 0.3f, 0.3f, 0.3f }, 0.5, 0.05, [](const float*, const float* o) { return o[0] > 2 * o[2]; } },
        PositionedCase { "TwoColourBottomGetsTheBottomColour",
                         settings("KAVOBiColorEffect", { { "Amount", 100 }, { "HueTop", 0 }, { "SaturationTop", 100 }, { "HueBottom", 240 }, { "SaturationBottom", 100 } }),
                         { 0.3f, 0.3f, 0.3f }, 0.5, 0.95, [](const float*, const float* o) { return o[2] > 2 * o[0]; } },
        PositionedCase { "TwoColourTopSwitchedOff",
                         settings("KAVOBiColorEffect", { { "Amount", 100 }, { "HueTop", 0 }, { "SaturationTop", 100 }, { "TopColorEnabled", 0 } }),
                         { 0.3f, 0.3f, 0.3f }, 0.5, 0.05, [](const float* i, const float* o) { return std::abs(o[0] - i[0]) < 0.01f && std::abs(o[2] - i[2]) < 0.01f; } },
        PositionedCase { "ContrastKeepsBlack", settings("KAVOContrastEffect", { { "Contrast", 100 } }),
                         { 0, 0, 0 }, 0.5, 0.5, [](const float*, const float* o) { return o[0] == 0 && o[1] == 0 && o[2] == 0; } }),
    [](const ::testing::TestParamInfo<PositionedCase>& info) { return std::string(info.param.name); });

TEST_F(EngineToolTest, TextureOverlayFollowsFlipAndZoom)
{
    // A texture black on its left half and white on its right.
    const std::string path = temp.file("halves.png");
    ASSERT_TRUE(flatImage(64, 64, [](int x, int) { return x < 32 ? gfx::Color(0, 0, 0, 1) : gfx::Color(1, 1, 1, 1); }).writePNG(path));
    auto run = [&](std::map<std::string, double> values, double u) {
        EffectSettings s = settings("KAVOTextureOverlayEffect", std::move(values));
        s.strings["Texture"] = path;
        PixelBuffer tile(1, 1);
        float* p = tile.pixel(0, 0);
        p[0] = p[1] = p[2] = 0.2f;
        p[3] = 1;
        TileGeometry g;
        g.u0 = u;
        g.v0 = 0.5;
        g.aspect = 1.0;
        kernelForEffect("KAVOTextureOverlayEffect")->process(s, tile, g);
        return p[0];
    };
    const std::map<std::string, double> plain { { "Amount", 100 } };
    EXPECT_LT(run(plain, 0.25), 0.2f); // over black: darker
    EXPECT_GT(run(plain, 0.75), 0.2f); // over white: lighter
    EXPECT_GT(run({ { "Amount", 100 }, { "FlipH", 10 } }, 0.25), 0.2f);
    // Zoomed to 400 %, the frame shows only the middle quarter: left of centre is black.
    EXPECT_LT(run({ { "Amount", 100 }, { "Zoom", 400 } }, 0.05), 0.2f);
    EXPECT_NEAR(run({ { "Amount", 0 } }, 0.25), 0.2f, 1e-6f);
}

TEST_F(EngineToolTest, CloneStrokeCopiesTheSourcePixelsAndEraseBringsThemBack)
{
    auto p = loadSynthetic(80, 40);
    std::shared_ptr<VXKavoProcessor> clone;
    int calls = 0;
    p->obtainCloneAndStampProcessor([&](auto c) {
        ++calls;
        clone = std::static_pointer_cast<VXKavoProcessor>(c);
    });
    ASSERT_TRUE(enginetest::runUntil([&] { return calls > 0; }));
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->enoughChangesForApply());
    const gfx::Image before = renderNow(*clone, {}, { 80, 40 });
    // Source at (15, 20), target at (55, 20), cropped-picture pixels (y up).
    clone->setClonePoint({ 15, 20 });
    clone->setStampPoint({ 55, 20 });
    ASSERT_TRUE(clone->beginStroke());
    const double radius = 6.0 / 40; // six pixels of the shorter side
    ASSERT_TRUE(clone->updateAtRelativePoint({ 55.0 / 80, 20.0 / 40 }, radius, 100, 0));
    ASSERT_TRUE(clone->updateAtRelativePoint({ 60.0 / 80, 20.0 / 40 }, radius, 100, 0));
    ASSERT_TRUE(clone->endStroke());
    EXPECT_TRUE(clone->enoughChangesForApply());
    const gfx::Image after = renderNow(*clone, {}, { 80, 40 });
    // Inside the hard dabs: exactly the pixels 40 to the left; far away: unchanged.
    for (int dx = -4; dx <= 6; dx += 2)
        for (int dy = -3; dy <= 3; dy += 3) {
            const gfx::Color got = after.pixel(55 + dx, 20 + dy), want = before.pixel(15 + dx, 20 + dy);
            EXPECT_NEAR(got.red(), want.red(), 1.5 / 255) << dx << "," << dy;
            EXPECT_NEAR(got.blue(), want.blue(), 1.5 / 255) << dx << "," << dy;
        }
    EXPECT_EQ(after.pixel(30, 5), before.pixel(30, 5));
    EXPECT_EQ(p->layers().size(), 1u); // the source processor is untouched
    EXPECT_LT(enginetest::meanDifference(renderNow(*p, {}, { 80, 40 }), before), 0.5);

    // Erasing brings the starting pixels back under the brush.
    clone->setEraseMode(true);
    clone->beginStroke();
    clone->updateAtRelativePoint({ 57.0 / 80, 20.0 / 40 }, 10.0 / 40, 100, 0);
    clone->endStroke();
    const gfx::Image erased = renderNow(*clone, {}, { 80, 40 });
    EXPECT_LT(enginetest::meanDifference(erased, before), 0.5);

    gfx::Size resultSize;
    bool delivered = false;
    clone->getFullResultWithCompletionHandler([&](auto image, auto, auto size) {
        delivered = image != nullptr;
        resultSize = size;
    }, false);
    ASSERT_TRUE(enginetest::runUntil([&] { return delivered; }));
    EXPECT_EQ(resultSize, gfx::Size(80, 40));
    EXPECT_FALSE(p->beginStroke()); // only clone processors take strokes
}

// With the crop turned, a stroke lands under the pointer and copies from the source as the
// user sees them, and the parts redrawn while painting cover the whole dab.
TEST_F(EngineToolTest, CloneOnATurnedCropLandsUnderThePointerAndRedrawsTheDab)
{
    auto p = loadSynthetic(240, 160);
    auto crop = std::make_shared<VXNCropDescription>();
    crop->setCropRect({ 60, 40, 120, 80 });
    crop->setRotation(0.3);
    p->setCropDescription(crop);
    std::shared_ptr<VXKavoProcessor> clone;
    p->obtainCloneAndStampProcessor([&](auto c) { clone = std::static_pointer_cast<VXKavoProcessor>(c); });
    ASSERT_TRUE(enginetest::runUntil([&] { return clone != nullptr; }));
    const gfx::Image before = renderNow(*clone, {}, { 120, 80 });
    std::vector<gfx::Rect> parts;
    bool whole = false;
    clone->setResultCallback([&](auto, gfx::Size, gfx::Rect, gfx::Rect changed) {
        if (changed == gfx::Rect())
            whole = true;
        else
            parts.push_back(changed);
    });
    clone->setRoi({ 0, 0, 120, 80 });
    clone->setSize({ 120, 80 });
    ASSERT_TRUE(enginetest::runUntil([&] { return whole; }));

    // Source at (30, 50), target at (90, 30): cropped-picture pixels, y up.
    clone->setClonePoint({ 30, 50 });
    clone->setStampPoint({ 90, 30 });
    ASSERT_TRUE(clone->beginStroke());
    ASSERT_TRUE(clone->updateAtRelativePoint({ 90.0 / 240, 30.0 / 160 }, 8.0 / 160, 100, 0));
    ASSERT_TRUE(clone->endStroke());
    ASSERT_TRUE(enginetest::runUntil([&] { return !parts.empty() && !clone->isProcessing(); }));
    const gfx::Image after = renderNow(*clone, {}, { 120, 80 });
    // Rows run downwards in the renders: the target's row is 50, the source's 30.
    for (int dx = -4; dx <= 4; dx += 2)
        for (int dy = -4; dy <= 4; dy += 4) {
            const gfx::Color got = after.pixel(90 + dx, 50 + dy), want = before.pixel(30 + dx, 30 + dy);
            EXPECT_NEAR(got.red(), want.red(), 4.0 / 255) << dx << "," << dy;
            EXPECT_NEAR(got.green(), want.green(), 4.0 / 255) << dx << "," << dy;
        }
    EXPECT_EQ(after.pixel(20, 70), before.pixel(20, 70)) << "away from the dab";
    // The redrawn parts (region pixels, y up) hold the whole dab around (90, 30).
    gfx::Rect redrawn = parts.front();
    for (const auto& part : parts)
        redrawn = redrawn.unionWith(part);
    EXPECT_TRUE(redrawn.contains(gfx::Rect(82, 22, 16, 16))) << redrawn.x() << "," << redrawn.y() << " "
                                                             << redrawn.width() << "x" << redrawn.height();
}

// The full result of any processor is the whole upright picture, whatever its crop, so a
// layer made of it lies over the picture one to one.
TEST_F(EngineToolTest, FullResultIsTheWholeUncroppedPicture)
{
    auto p = loadSynthetic(240, 160);
    auto crop = std::make_shared<VXNCropDescription>();
    crop->setCropRect({ 60, 40, 120, 80 });
    crop->setRotation(-0.3);
    p->setCropDescription(crop);
    gfx::Image result;
    gfx::Size size;
    bool delivered = false;
    p->getFullResultWithCompletionHandler([&](auto image, auto, auto s) {
        delivered = true;
        size = s;
        if (image)
            result = image->CGImage();
    }, false);
    ASSERT_TRUE(enginetest::runUntil([&] { return delivered; }));
    EXPECT_EQ(size, gfx::Size(240, 160));
    ASSERT_EQ(result.pixelWidth(), 240);
    EXPECT_LT(enginetest::meanDifference(result, enginetest::syntheticImage(240, 160)), 1.0);
}

TEST_F(EngineToolTest, EraseFillsABlotFromItsSurroundingsAndReportsOnce)
{
    // A flat colour with a dark blot in the middle.
    const gfx::Color flat(0.55, 0.35, 0.2, 1);
    const std::string path = temp.file("blot.png");
    ASSERT_TRUE(flatImage(60, 40, [&](int x, int y) {
                    return std::hypot(x + 0.5 - 30, y + 0.5 - 20) < 5 ? gfx::Color(0.05, 0.05, 0.1, 1) : flat;
                }).writePNG(path));
    auto p = load(path);
    int finished = 0;
    std::string error;
    // Nothing marked yet: refused at once, and the completion still runs once.
    auto layer = p->makeNewEraseLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->hasMask());
    EXPECT_FALSE(p->applyEraseCompletion([&] { ++finished; }, &error));
    EXPECT_FALSE(error.empty());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(finished, 1);

    auto mask = layer->mask();
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.5, 0.5 }, 8.0 / 40, 100, 0);
    mask->endStroke();
    error.clear();
    finished = 0;
    bool onMain = false;
    ASSERT_TRUE(p->applyEraseCompletion([&] {
        ++finished;
        onMain = base::RunLoop::main().isMainThread();
    }, &error));
    ASSERT_TRUE(enginetest::runUntil([&] { return finished > 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(onMain);
    const gfx::Image out = renderNow(*p, {}, { 60, 40 });
    for (int y = 15; y <= 25; y += 2)
        for (int x = 25; x <= 35; x += 2) {
            const gfx::Color c = out.pixel(x, y);
            EXPECT_NEAR(c.red(), flat.red(), 4 / 255.0) << x << "," << y;
            EXPECT_NEAR(c.green(), flat.green(), 4 / 255.0) << x << "," << y;
            EXPECT_NEAR(c.blue(), flat.blue(), 4 / 255.0) << x << "," << y;
        }
    EXPECT_TRUE(layer->mask()->buffer() == nullptr || layer->mask()->buffer()->isAllZero()); // ready for the next
}

TEST_F(EngineToolTest, PixelReadsComeFromTheOriginalAsStored)
{
    const std::string path = temp.file("corners.png");
    // Top-left red, everything else grey (rows from the top in the file).
    ASSERT_TRUE(flatImage(20, 10, [](int x, int y) { return x < 5 && y < 5 ? gfx::Color(1, 0, 0, 1) : gfx::Color(0.5, 0.5, 0.5, 1); })
                    .writePNG(path));
    auto p = load(path);
    int r = -1, g = -1, b = -1;
    ASSERT_TRUE(p->getPixelFromOriginalImageX(2, 8, r, g, b)); // y up: near the top
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    ASSERT_TRUE(p->getPixelFromOriginalImageX(2, 1, r, g, b));
    EXPECT_NEAR(r, 128, 1);
    EXPECT_FALSE(p->getPixelFromOriginalImageX(20, 0, r, g, b));
    EXPECT_FALSE(p->getPixelFromOriginalImageX(-1, 0, r, g, b));
    // A layer answers its processor's crop for the transform overlay.
    auto crop = std::make_shared<VXNCropDescription>();
    crop->setCropRect({ 2, 2, 10, 6 });
    p->setCropDescription(crop);
    ASSERT_NE(p->activeLayer()->cropDescription(), nullptr);
    EXPECT_TRUE(p->activeLayer()->cropDescription()->isEqual(*p->cropDescription()));
}

TEST(EngineInpaint, FillCarriesTheSurroundingTextureIntoTheHole)
{
    // Vertical stripes, 4 pixels dark and 4 light, with a square hole: a smooth fill
    // alone would leave it grey; the patches bring the stripes back, in step.
    auto stripe = [](int x) { return (x / 4) % 2 ? 0.9 : 0.1; };
    gfx::Image picture = flatImage(96, 64, [&](int x, int) { return gfx::Color(stripe(x), 0.5, 0.5, 1); });
    picture = picture.converted(gfx::PixelFormat::RGBA16);
    MaskBuffer hole(96, 64);
    for (int y = 24; y < 40; ++y)
        for (int x = 40; x < 56; ++x)
            hole.set(x, y, 1.0f);
    const gfx::Image out = inpaint(picture, hole);
    ASSERT_EQ(out.pixelWidth(), 96);
    double error = 0;
    int n = 0;
    for (int y = 24; y < 40; ++y)
        for (int x = 40; x < 56; ++x, ++n)
            error += std::abs(out.pixel(x, y).red() - picture.pixel(x, y).red());
    EXPECT_LT(error / n, 0.1) << "a smooth fill is about 0.4 off";
    EXPECT_TRUE(out.cropped({ 0, 0, 96, 20 }).hasSamePixels(picture.cropped({ 0, 0, 96, 20 })));
}

namespace {

struct ToolSessionCase {
    const char* name;
    // Changes the working processor's pixels (one or more history steps).
    std::function<void(VXKavoProcessor&)> edit;
};

class ToolSessionUndo : public EngineToolTest, public ::testing::WithParamInterface<ToolSessionCase> { };

} // namespace

TEST_P(ToolSessionUndo, UndoAndRedoBringTheToolsPixelsBack)
{
    // A working processor with its own tool history, as the clone and erase tools use.
    auto p = loadSynthetic(80, 40);
    std::shared_ptr<VXKavoProcessor> working;
    p->obtainCloneAndStampProcessor([&](auto c) { working = std::static_pointer_cast<VXKavoProcessor>(c); });
    ASSERT_TRUE(enginetest::runUntil([&] { return working != nullptr; }));
    auto history = std::make_shared<VXHistoryManager>();
    working->setHistoryManager(history);
    history->restoreHistory();
    const gfx::Image start = renderNow(*working, {}, { 80, 40 });

    GetParam().edit(*working);
    const gfx::Image edited = renderNow(*working, {}, { 80, 40 });
    ASSERT_GT(enginetest::meanDifference(edited, start), 0.5);
    while (history->canUndo())
        ASSERT_TRUE(history->undo());
    EXPECT_EQ(enginetest::meanDifference(renderNow(*working, {}, { 80, 40 }), start), 0.0);
    EXPECT_FALSE(working->enoughChangesForApply());
    while (history->canRedo())
        ASSERT_TRUE(history->redo());
    EXPECT_EQ(enginetest::meanDifference(renderNow(*working, {}, { 80, 40 }), edited), 0.0);
    EXPECT_TRUE(working->enoughChangesForApply());
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolSessionUndo,
    ::testing::Values(
        ToolSessionCase { "CloneStrokes", [](VXKavoProcessor& w) {
                             w.setClonePoint({ 15, 20 });
                             w.setStampPoint({ 55, 20 });
                             for (double x : { 50.0, 60.0 }) {
                                 w.beginStroke();
                                 w.updateAtRelativePoint({ x / 80, 0.5 }, 6.0 / 40, 100, 0);
                                 w.endStroke();
                             }
                         } },
        ToolSessionCase { "Erase", [](VXKavoProcessor& w) {
                             auto layer = w.makeNewEraseLayer();
                             auto mask = layer->mask();
                             mask->beginStroke();
                             mask->updateAtRelativePoint({ 0.5, 0.5 }, 8.0 / 40, 100, 0);
                             mask->endStroke();
                             bool done = false;
                             ASSERT_TRUE(w.applyEraseCompletion([&] { done = true; }, nullptr));
                             ASSERT_TRUE(enginetest::runUntil([&] { return done; }));
                         } }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// Colour texture that luminance does not show: squares of two colours of one brightness
// (a red and a teal), eight, six or four pixels (four, three or two of a JPEG's colour
// samples) a side, clean or with noise, as a JPEG keeps them. The noise measure takes such
// texture for colour noise; the strongest preset must still bring noisy squares' colour
// closer to the clean squares than the JPEG has it, and leave clean squares' colour as the
// JPEG has it (within rounding), not flatten the squares towards their mean colour.
struct ColourSquaresCase {
    const char* name;
    double sigma;
    int square = 8;
};
class DenoiseColourSquares : public EngineToolTest, public ::testing::WithParamInterface<ColourSquaresCase> { };

TEST_P(DenoiseColourSquares, KeepsColourThatLuminanceDoesNotShow)
{
    constexpr int W = 256, H = 160;
    const int square = GetParam().square;
    // The same R + G + B and the same BT.601 luminance.
    static constexpr double red[3] = { 180, 110, 110 }, teal[3] = { 100, 141, 159 };
    const auto [clean, noisy] = noisyPictureOf(W, H, GetParam().sigma, 31, [&](int x, int y, int k) {
        return ((x / square + y / square) % 2 ? red : teal)[k];
    });
    const auto [input, out] = strongestDenoised(noisy);
    ASSERT_EQ(out.pixelWidth(), W);
    const double before = pictureErrors(input, clean).colour, after = pictureErrors(out, clean).colour;
    if (GetParam().sigma > 0)
        EXPECT_LT(after, before) << "JPEG " << before;
    else
        EXPECT_LE(after, before * 1.01) << "JPEG " << before;
}

INSTANTIATE_TEST_SUITE_P(Kernels, DenoiseColourSquares,
                         ::testing::Values(ColourSquaresCase { "Clean", 0 }, ColourSquaresCase { "Noisy", 10 },
                                           ColourSquaresCase { "SixPixelsClean", 0, 6 }, ColourSquaresCase { "SixPixelsSigma5", 5, 6 },
                                           ColourSquaresCase { "SixPixelsSigma10", 10, 6 }, ColourSquaresCase { "FourPixelsClean", 0, 4 },
                                           ColourSquaresCase { "FourPixelsSigma5", 5, 4 }, ColourSquaresCase { "FourPixelsSigma10", 10, 4 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// A real photo (trees in autumn colours, whose colour has fine detail of its own) with light
// noise, saved as a JPEG: no preset leaves its colour further from the clean photo than the
// noisy JPEG was (a strong setting that blurs colour the encoder left nearly clean does).
TEST_F(EngineToolTest, DenoiseNoPresetWorsensColourOnLightNoise)
{
    constexpr int W = 640, H = 480;
    const auto [clean, noisy] = noisyPhoto("photos/olympus-c960.jpg", W, H, 5.0, 31);
    ASSERT_EQ(clean.pixelWidth(), W);
    auto p = loadAsJpeg(noisy);
    ASSERT_TRUE(p);
    const gfx::Image input = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
    const double before = pictureErrors(input, clean).colour;
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    for (size_t i = 0; i < presets.size(); ++i) {
        setPreset(*filter, presets[i]);
        const gfx::Image out = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
        EXPECT_LT(pictureErrors(out, clean).colour, before) << "preset " << i;
    }
}

// A real photo (a harbour under a plain sky) with moderate noise, saved as a JPEG of high
// quality with colour at half resolution, as phones save their photos: the encoder keeps
// most of the fine noise and the fine texture alike, and the strongest preset leaves the
// photo no further from the clean one than the middle preset does (working to that noise as
// hard as to an encoder's rounded noise took 0.6 dB of texture with it).
TEST_F(EngineToolTest, DenoiseStrongestPresetKeepsTextureOfAFineJpeg)
{
    constexpr int W = 768, H = 576;
    const auto [clean, noisy] = noisyPhoto("photos/HMD_Nokia_8.3_5G.jpg", W, H, 10.0, 37);
    ASSERT_EQ(clean.pixelWidth(), W);
    auto p = loadAsHalfColourJpeg(noisy, "fine.jpg", 95);
    ASSERT_TRUE(p);
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    setPreset(*filter, presets[1]);
    const double middle = meanSquare(renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8), clean);
    setPreset(*filter, presets.back());
    const double strongest = meanSquare(renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8), clean);
    // Within 0.1 dB.
    EXPECT_LT(strongest, 1.023 * middle) << "PSNR " << 10 * std::log10(255.0 * 255.0 / strongest) << " against "
                                         << 10 * std::log10(255.0 * 255.0 / middle);
}

// Fine luminance grain on a plain sky under light and moderate noise, of which the
// encoder rounds part away, so that the quietest blocks measure the noise short of what
// the sky keeps: the strongest preset still takes the grain away, leaving pixel by pixel
// at most the given share of the noisy JPEG's luminance error against the clean sky (a
// filter that takes a plain area's mean only where the grain stays under the measured
// noise leaves about 0.4 at σ 5 and 0.22 at σ 10; the risk estimate, which keeps what it
// cannot show to be noise, about 0.25 at σ 10).
namespace {
struct LightSkyCase {
    const char* name;
    double sigma; // of 255, in encoded values
    double share;
};
class DenoiseSkyUnderLightNoise : public EngineToolTest, public ::testing::WithParamInterface<LightSkyCase> { };
} // namespace

TEST_P(DenoiseSkyUnderLightNoise, LeavesNoFineGrain)
{
    constexpr int W = 384, H = 256;
    const auto [clean, noisy] = noisySky(W, H, GetParam().sigma, 29);
    const auto [input, out] = strongestDenoised(noisy);
    ASSERT_EQ(out.pixelWidth(), W);
    const double before = pictureErrors(input, clean).luma, after = pictureErrors(out, clean).luma;
    EXPECT_LT(after, GetParam().share * before) << "noisy JPEG " << before;
}

INSTANTIATE_TEST_SUITE_P(Kernels, DenoiseSkyUnderLightNoise,
                         ::testing::Values(LightSkyCase { "LightNoise", 5, 0.34 }, LightSkyCase { "ModerateNoise", 10, 0.3 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// A finely textured photo (a forest in shade: trunks, needles and snow; a dark field of
// grass; a field of flowers among their leaves, stored without loss) with light noise, saved
// as a JPEG with colour at half resolution: its quietest blocks are texture, not noise, and
// the noise a measure takes from them would flatten that texture. No preset may leave the
// photo further from the clean one than the noisy JPEG was, at a middling and at a high
// quality. The clean photos carry hardly any noise of their own, so that what a preset takes
// away from them counts as texture lost.
namespace {
// Flowers among their leaves, stored without loss (libjxl's test data, which tools/bootstrap
// installs).
const char* const kFlowerField = "/usr/share/libjxl-testdata/jxl/flower/flower.png";
struct DarkTextureCase {
    const char* name;
    const char* photo; // under the test data's photos, or a whole path
    int width, height; // the photo's
    int left, top, w, h; // the part used
    double stops; // its exposure moved by, in linear light
    int quality;
};
class DenoiseDarkTextureUnderLightNoise : public EngineToolTest, public ::testing::WithParamInterface<DarkTextureCase> { };
} // namespace

TEST_P(DenoiseDarkTextureUnderLightNoise, NoPresetMakesItWorse)
{
    const DarkTextureCase& c = GetParam();
    const std::string photo = c.photo[0] == '/' ? c.photo : std::string("photos/") + c.photo;
    const auto [clean, noisy] = noisyPhoto(photo, c.width, c.height, 5.0, 43, { c.left, c.top, c.w, c.h, c.stops });
    ASSERT_EQ(clean.pixelWidth(), c.w);
    auto p = loadAsHalfColourJpeg(noisy, "dark.jpg", c.quality);
    ASSERT_TRUE(p);
    const double before = meanSquare(renderNow(*p, {}, { double(c.w), double(c.h) }).converted(gfx::PixelFormat::RGBA8), clean);
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    for (size_t i = 0; i < presets.size(); ++i) {
        setPreset(*filter, presets[i]);
        const double after = meanSquare(renderNow(*p, {}, { double(c.w), double(c.h) }).converted(gfx::PixelFormat::RGBA8), clean);
        EXPECT_LE(after, before) << "preset " << i << ": PSNR " << 10 * std::log10(255.0 * 255.0 / after) << " against the noisy JPEG's "
                                 << 10 * std::log10(255.0 * 255.0 / before);
    }
}

INSTANTIATE_TEST_SUITE_P(Qualities, DenoiseDarkTextureUnderLightNoise,
                         ::testing::Values(DarkTextureCase { "forest85", "Reconyx_HC500_Hyperfire.jpg", 2048, 1536, 300, 60, 768, 512, -1.5, 85 },
                                           DarkTextureCase { "forest95", "Reconyx_HC500_Hyperfire.jpg", 2048, 1536, 300, 60, 768, 512, -1.5, 95 },
                                           DarkTextureCase { "grassField85", "exiv2-bug1199.webp", 1200, 800, 0, 450, 768, 350, -2.0, 85 },
                                           DarkTextureCase { "grassField95", "exiv2-bug1199.webp", 1200, 800, 0, 450, 768, 350, -2.0, 95 },
                                           DarkTextureCase { "flowerField85", kFlowerField, 1134, 756, 300, 100, 768, 512, 0.0, 85 },
                                           DarkTextureCase { "flowerField95", kFlowerField, 1134, 756, 300, 100, 768, 512, 0.0, 95 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A field of grass two stops under, with moderate noise kept whole by a high-quality JPEG:
// its blades are as strong as the noise, and a stronger preset that reaches across them
// flattens the field. High ends nearer the clean picture than the noisy JPEG, and Maximum
// at least a tenth of a dB nearer than High.
TEST_F(EngineToolTest, DenoiseMaximumKeepsUpWithHighOnAGrassField)
{
    constexpr int W = 768, H = 350;
    const auto [clean, noisy] = noisyPhoto("photos/exiv2-bug1199.webp", 1200, 800, 10.0, 11, { 0, 450, W, H, -2.0 });
    ASSERT_EQ(clean.pixelWidth(), W);
    auto p = loadAsHalfColourJpeg(noisy, "grass.jpg", 95);
    ASSERT_TRUE(p);
    auto psnrOf = [&](const gfx::Image& image) {
        return 10 * std::log10(255.0 * 255.0 / meanSquare(image.converted(gfx::PixelFormat::RGBA8), clean));
    };
    const double input = psnrOf(renderNow(*p, {}, { W, H }));
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    setPreset(*filter, presets[2]);
    const double high = psnrOf(renderNow(*p, {}, { W, H }));
    setPreset(*filter, presets[3]);
    const double maximum = psnrOf(renderNow(*p, {}, { W, H }));
    EXPECT_GT(high, input);
    EXPECT_GE(maximum, high + 0.1) << "noisy JPEG " << input << " dB";
}

// A park's foliage, halved, whose fine texture reads as noise even in the clean picture,
// with light noise through a JPEG of middling quality with colour at half resolution: the
// measure across scales confirms little of its detail as noise in any band of brightness,
// and the strongest preset, which used to flatten the foliage a dB below the noisy JPEG,
// keeps it.
TEST_F(EngineToolTest, DenoiseMaximumKeepsFoliageThatLooksLikeNoise)
{
    constexpr int W = 320, H = 240;
    const auto [clean, noisy] = noisyPhoto("photos/DSCN0010.jpg", W, H, 5.0, 11);
    ASSERT_EQ(clean.pixelWidth(), W);
    const auto [input, out] = strongestDenoised(loadAsHalfColourJpeg(noisy, "park.jpg", 85), W, H);
    ASSERT_FALSE(out.isEmpty());
    const double before = meanSquare(input, clean), maximum = meanSquare(out, clean);
    EXPECT_LE(maximum, before) << "PSNR " << 10 * std::log10(255.0 * 255.0 / maximum) << " against the noisy JPEG's "
                               << 10 * std::log10(255.0 * 255.0 / before);
}

namespace {
// A field of tulips among their leaves, stored without loss (Debian's libjxl test data,
// which tools/bootstrap installs): fine texture whose clean picture carries no noise.
const char* const kTulipField = "/usr/share/libjxl-testdata/external/wesaturate/500px/tmshre_riaphotographs_srgb8.png";

// The block grid a result leaves: over its error against the clean picture (luminance),
// the mean step between neighbouring columns (rows) across the lines every 4 pixels, where
// blocks of 8 stepping by 4 meet, against the mean step elsewhere; about 1 with no grid.
double blockGrid(const gfx::Image& image, const gfx::Image& clean)
{
    auto error = [&](int x, int y) {
        const uint8_t* a = image.row(y) + x * 4;
        const uint8_t* b = clean.row(y) + x * 4;
        return (double(a[0]) + a[1] + a[2] - b[0] - b[1] - b[2]) / 3.0;
    };
    double on = 0, off = 0;
    size_t onCount = 0, offCount = 0;
    for (int y = 1; y < image.pixelHeight(); ++y)
        for (int x = 1; x < image.pixelWidth(); ++x) {
            const double e = error(x, y), across = std::abs(e - error(x - 1, y)), down = std::abs(e - error(x, y - 1));
            (x % 4 == 0 ? on : off) += across;
            ++(x % 4 == 0 ? onCount : offCount);
            (y % 4 == 0 ? on : off) += down;
            ++(y % 4 == 0 ? onCount : offCount);
        }
    return (on / onCount) / (off / offCount);
}
} // namespace

// A finely textured field with light noise, saved as a JPEG of a middling and a high
// quality: no preset leaves it further from the clean picture than the noisy JPEG was, in
// PSNR and in SSIM's stead the pixel error, and Maximum ends no lower than High.
class DenoiseLosslessField : public EngineToolTest, public ::testing::WithParamInterface<int> { };

TEST_P(DenoiseLosslessField, NoPresetMakesItWorse)
{
    auto field = load(kTulipField);
    ASSERT_TRUE(field) << kTulipField << " (tools/bootstrap installs libjxl-testdata)";
    constexpr int W = 500, H = 500;
    const gfx::Image cleanPicture = renderNow(*field, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
    const auto [clean, noisy] = noisyPictureOf(W, H, 5.0, 47, [&](int x, int y, int c) { return double(cleanPicture.row(y)[x * 4 + c]); });
    auto p = loadAsHalfColourJpeg(noisy, "field.jpg", GetParam());
    ASSERT_TRUE(p);
    const double before = meanSquare(renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8), clean);
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    std::vector<double> after;
    for (size_t i = 0; i < presets.size(); ++i) {
        setPreset(*filter, presets[i]);
        after.push_back(meanSquare(renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8), clean));
        EXPECT_LE(after.back(), before) << "preset " << i << ": PSNR " << 10 * std::log10(255.0 * 255.0 / after.back())
                                        << " against the noisy JPEG's " << 10 * std::log10(255.0 * 255.0 / before);
    }
    EXPECT_LE(after[3], after[2]) << "Maximum against High";
}

INSTANTIATE_TEST_SUITE_P(Qualities, DenoiseLosslessField, ::testing::Values(85, 95),
                         [](const auto& info) { return "quality" + std::to_string(info.param); });

// A finely textured field stored without loss, darkened a stop and a half, with light
// noise through a JPEG of middling quality with colour at half resolution: the encoder
// rounds most of the finest noise away, and what stays of the field's detail looks like
// noise. The noise the measure reads at full resolution is no more than the robust
// standard reading of the same file's finest band (the median magnitude of its 2 × 2
// diagonal detail over 0.6745), which texture only raises; and the weakest preset, working
// to that level, ends within a dB and a half of the noisy JPEG.
TEST_F(EngineToolTest, DenoiseReadsNoMoreNoiseThanTheFinestBandShowsOnADarkField)
{
    auto field = load(kTulipField);
    ASSERT_TRUE(field) << kTulipField << " (tools/bootstrap installs libjxl-testdata)";
    constexpr int W = 500, H = 500;
    const gfx::Image fieldPicture = renderNow(*field, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
    const double gain = std::pow(2.0, -1.5);
    const auto [clean, noisy] = noisyPictureOf(W, H, 5.0, 61, [&](int x, int y, int c) {
        return 255.0 * color::linearToSrgb(static_cast<float>(gain * color::srgbToLinear(fieldPicture.row(y)[x * 4 + c] / 255.0f)));
    });
    auto p = loadAsHalfColourJpeg(noisy, "dark-field.jpg", 85);
    ASSERT_TRUE(p);
    const gfx::Image input = renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);

    // The finest band's reading of the file, on luminance (R' + G' + B') / √3.
    std::vector<double> diagonal;
    auto luma = [&](int x, int y) {
        const uint8_t* q = input.row(y) + x * 4;
        return (double(q[0]) + q[1] + q[2]) / (255.0 * std::sqrt(3.0));
    };
    for (int y = 0; y + 1 < H; y += 2)
        for (int x = 0; x + 1 < W; x += 2)
            diagonal.push_back(0.5 * std::abs(luma(x, y) - luma(x + 1, y) - luma(x, y + 1) + luma(x + 1, y + 1)));
    std::nth_element(diagonal.begin(), diagonal.begin() + diagonal.size() / 2, diagonal.end());
    const double finest = diagonal[diagonal.size() / 2] / 0.6745;

    PixelBuffer buffer(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float* q = buffer.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                q[c] = color::srgbToLinear(input.row(y)[x * 4 + c] / 255.0f);
            q[3] = 1;
        }
    TileGeometry g;
    g.scale = 1.0;
    g.du = g.sdu = 1.0 / W;
    g.dv = g.sdv = 1.0 / H;
    g.u0 = g.su0 = 0.5 / W;
    g.v0 = g.sv0 = 0.5 / H;
    EffectSettings s = settings("KAVOQuietusEffect", { { "DullParameter", 20 } });
    kernelForEffect("KAVOQuietusEffect")->measure(s, &buffer, &g, 1);
    const float measured = noiseReductionMeasuredFineNoise(s);
    ASSERT_GT(measured, 0.0f);
    // (The reading is a float, the test's a double.)
    EXPECT_LE(measured, finest * (1 + 1e-5)) << "of 255: measured " << measured * 255 << ", finest band " << finest * 255;

    auto psnrOf = [&](const gfx::Image& image) { return 10 * std::log10(255.0 * 255.0 / meanSquare(image, clean)); };
    auto filter = addFilter(*p, "QuietusEffectAdjustmentLayer");
    ASSERT_NE(filter, nullptr);
    const auto presets = denoisePresets();
    ASSERT_EQ(presets.size(), 4u);
    setPreset(*filter, presets[0]);
    const double low = psnrOf(renderNow(*p, {}, { W, H }).converted(gfx::PixelFormat::RGBA8));
    EXPECT_GE(low, psnrOf(input) - 1.5) << "Low against the noisy JPEG";
}

// Maximum's frequency pass works on blocks of 8 pixels stepping by 4: on fine texture (the
// tulip field) and on a plain sky, its error shows no steps along the blocks' edges beyond
// what the error shows elsewhere (the noisy JPEG's own is about 1).
TEST_F(EngineToolTest, DenoiseMaximumLeavesNoBlockGrid)
{
    auto field = load(kTulipField);
    ASSERT_TRUE(field) << kTulipField << " (tools/bootstrap installs libjxl-testdata)";
    constexpr int W = 500, H = 500;
    const gfx::Image fieldPicture = renderNow(*field, {}, { W, H }).converted(gfx::PixelFormat::RGBA8);
    const NoisyPicture cases[] = { noisyPictureOf(W, H, 10.0, 53, [&](int x, int y, int c) { return double(fieldPicture.row(y)[x * 4 + c]); }),
                                   noisySky(W, H, 10.0, 59) };
    for (const auto& [clean, noisy] : cases) {
        const auto [input, out] = strongestDenoised(noisy);
        ASSERT_EQ(out.pixelWidth(), W);
        EXPECT_LT(blockGrid(out, clean), 1.05) << (&clean == &cases[0].clean ? "tulip field" : "plain sky") << ", noisy JPEG "
                                               << blockGrid(input, clean);
    }
}

// Dark coloured patches above mid-grey ones, with noise as a sensor leaves it (even in linear
// light: shot noise and a read-noise floor, so the shadows are the noisiest part once encoded)
// or as noise in the encoded values, saved as a fine JPEG with colour at half resolution.
// Encoded, a sensor's noise moves the mean of each dark channel by an amount of its own, and
// the dark patches' colour with it; averaging keeps that shift. The strongest preset takes
// it out: the dark patches' mean colour ends at under half the noisy JPEG's shift from the
// clean one. Noise in the encoded values moves no mean, and there the patches' colour ends
// no further off than the JPEG has it.
struct ShadowColourCase {
    const char* name;
    bool sensor;
};
class DenoiseShadowColour : public EngineToolTest, public ::testing::WithParamInterface<ShadowColourCase> { };

TEST_P(DenoiseShadowColour, TakesOutTheShiftASensorsNoiseLeaves)
{
    constexpr int W = 384, H = 256, patch = 64;
    // Dark patches (the top half) and mid-grey ones of a colour each.
    static constexpr double dark[6][3] = { { 60, 30, 20 }, { 20, 45, 70 }, { 35, 55, 25 },
                                           { 70, 60, 30 }, { 50, 25, 60 }, { 25, 25, 40 } };
    static constexpr double mid[6][3] = { { 120, 95, 80 }, { 90, 110, 130 }, { 100, 120, 90 },
                                          { 130, 120, 100 }, { 110, 90, 120 }, { 95, 100, 110 } };
    gfx::Image clean(W, H, gfx::PixelFormat::RGBA8), noisy(W, H, gfx::PixelFormat::RGBA8);
    std::mt19937 rng(41);
    std::normal_distribution<double> unit(0.0, 1.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double* colour = (y < H / 2 ? dark : mid)[x / patch];
            for (int c = 0; c < 3; ++c) {
                double v = colour[c];
                if (GetParam().sensor) {
                    const double linear = color::srgbToLinear(static_cast<float>(v / 255.0));
                    const double noise = std::sqrt(linear / 400.0 + 0.015 * 0.015) * unit(rng);
                    v = 255.0 * color::linearToSrgb(static_cast<float>(std::clamp(linear + noise, 0.0, 1.0)));
                } else
                    v += 12.0 * unit(rng);
                clean.mutableRow(y)[x * 4 + c] = static_cast<uint8_t>(colour[c]);
                noisy.mutableRow(y)[x * 4 + c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
            clean.mutableRow(y)[x * 4 + 3] = noisy.mutableRow(y)[x * 4 + 3] = 255;
        }
    const auto [input, out] = strongestDenoised(loadAsHalfColourJpeg(noisy, "shadows.jpg", 95), W, H);
    ASSERT_FALSE(out.isEmpty());
    // The RMS over the dark patches of their mean Cb and Cr against the clean patch's, away
    // from the patches' edges.
    auto shift = [&](const gfx::Image& image) {
        double sum = 0;
        for (int i = 0; i < W / patch; ++i) {
            double cb = 0, cr = 0;
            int n = 0;
            for (int y = 8; y < H / 2 - 8; ++y)
                for (int x = i * patch + 8; x < (i + 1) * patch - 8; ++x) {
                    const uint8_t* a = image.row(y) + x * 4;
                    const double dr = double(a[0]) - dark[i][0], dg = double(a[1]) - dark[i][1], db = double(a[2]) - dark[i][2];
                    cb += -0.168736 * dr - 0.331264 * dg + 0.5 * db;
                    cr += 0.5 * dr - 0.418688 * dg - 0.081312 * db;
                    ++n;
                }
            sum += 0.5 * ((cb / n) * (cb / n) + (cr / n) * (cr / n));
        }
        return std::sqrt(sum / (W / patch));
    };
    const double before = shift(input), after = shift(out);
    if (GetParam().sensor)
        EXPECT_LT(after, 0.5 * before) << "noisy JPEG " << before;
    else
        EXPECT_LE(after, before + 0.1) << "noisy JPEG " << before;
}

INSTANTIATE_TEST_SUITE_P(Noises, DenoiseShadowColour,
                         ::testing::Values(ShadowColourCase { "SensorNoise", true }, ShadowColourCase { "EncodedNoise", false }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });
