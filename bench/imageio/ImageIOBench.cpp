// Decoding and encoding a large JPEG. The 24-megapixel image is made at start-up by
// upscaling a sample photo, so no large file needs to be kept anywhere.

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000; // 24 megapixels

struct LargeJpeg {
    gfx::Image pixels;
    std::vector<uint8_t> file;
};

const LargeJpeg& largeJpeg()
{
    static const LargeJpeg jpeg = [] {
        LargeJpeg made;
        const std::string photo = std::string(SOLVANE_TESTDATA_DIR) + "/photos/jolla.jpg";
        auto source = gfx::ImageSource::createWithFile(photo);
        std::string error;
        const gfx::Image small = source->createImage({}, &error);
        if (small.isEmpty()) {
            std::fprintf(stderr, "cannot read %s: %s\n", photo.c_str(), error.c_str());
            std::exit(1);
        }
        made.pixels = small.scaled(kWidth, kHeight, gfx::Interpolation::Low);
        auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
        destination->addImage(made.pixels, {});
        if (!destination->finalize()) {
            std::fprintf(stderr, "cannot encode: %s\n", destination->errorMessage().c_str());
            std::exit(1);
        }
        made.file = destination->data();
        return made;
    }();
    return jpeg;
}

void reportMegapixels(benchmark::State& state)
{
    state.counters["megapixels_per_second"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeJpeg24MP(benchmark::State& state)
{
    const std::vector<uint8_t>& file = largeJpeg().file;
    for (auto _ : state) {
        auto source = gfx::ImageSource::createWithData(file);
        gfx::Image image = source->createImage();
        benchmark::DoNotOptimize(image.bytes());
    }
    reportMegapixels(state);
}
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg24MP(benchmark::State& state)
{
    const gfx::Image& pixels = largeJpeg().pixels;
    gfx::ImageDestinationOptions options;
    options.quality = 0.9;
    for (auto _ : state) {
        auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
        destination->addImage(pixels, options);
        benchmark::DoNotOptimize(destination->finalize());
    }
    reportMegapixels(state);
}
BENCHMARK(BM_EncodeJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_ThumbnailJpeg24MP(benchmark::State& state)
{
    const std::vector<uint8_t>& file = largeJpeg().file;
    for (auto _ : state) {
        auto source = gfx::ImageSource::createWithData(file);
        gfx::Image image = source->createThumbnail(256);
        benchmark::DoNotOptimize(image.bytes());
    }
    reportMegapixels(state);
}
BENCHMARK(BM_ThumbnailJpeg24MP)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
