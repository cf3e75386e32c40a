// Decoding and encoding a large JPEG, and thumbnails and first previews of it and of a
// 14000 x 14000 PNG, with the memory each takes at its peak. The 24-megapixel image is made
// at start-up by upscaling a sample photo and the PNG is written row by row, so no large
// file needs to be kept anywhere.

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/JpegCodec.h"
#include "ImageIO/JpegRowIndex.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000; // 24 megapixels

struct LargeJpeg {
    gfx::Image pixels;
    std::vector<uint8_t> file;  // written in strips: with restart markers
    std::vector<uint8_t> plain; // written row by row: without them, as cameras write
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
        gfx::codec::JpegStreamEncoder encoder;
        if (!encoder.begin(kWidth, kHeight, {}) || !encoder.writeRows(made.pixels.bytes(), made.pixels.bytesPerRow(), kHeight)
            || !encoder.finish(made.plain)) {
            std::fprintf(stderr, "cannot encode: %s\n", encoder.error().c_str());
            std::exit(1);
        }
        // tools/bench's photo, when given, in place of the smooth one.
        if (const char* photo = std::getenv("SOLVANE_BENCH_PHOTO")) {
            std::ifstream in(photo, std::ios::binary);
            made.plain.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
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

// A file without restart markers: its rows found by reading the coded data in pieces at
// once, then decoded in strips; the finding alone; and a reduced decode.
void BM_DecodePlainJpeg24MP(benchmark::State& state)
{
    const std::vector<uint8_t>& file = largeJpeg().plain;
    for (auto _ : state) {
        gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, {});
        benchmark::DoNotOptimize(result.image.bytes());
    }
    reportMegapixels(state);
}
BENCHMARK(BM_DecodePlainJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_IndexPlainJpeg24MP(benchmark::State& state)
{
    const std::vector<uint8_t>& file = largeJpeg().plain;
    gfx::codec::JpegScanHeaders headers;
    headers.read({ file.data(), file.size() });
    for (auto _ : state) {
        gfx::codec::JpegRowIndex index;
        if (!index.build({ file.data(), file.size() }, headers))
            state.SkipWithError("no index");
    }
}
BENCHMARK(BM_IndexPlainJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_QuarterDecodePlainJpeg24MP(benchmark::State& state)
{
    const std::vector<uint8_t>& file = largeJpeg().plain;
    gfx::codec::DecodeRequest request;
    request.minimumLongSide = kWidth / 4;
    for (auto _ : state) {
        gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, request);
        benchmark::DoNotOptimize(result.image.bytes());
    }
}
BENCHMARK(BM_QuarterDecodePlainJpeg24MP)->Unit(benchmark::kMillisecond);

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

// ---- Thumbnails and first previews of very large pictures, with their peak memory.

constexpr int kHugeSide = 14000;
constexpr int kThumbnailSide = 256;
constexpr int kPreviewSide = 2048; // a first preview fills a large window

// A valid 14000 x 14000 RGB PNG of smooth gradients: small on disk, 196 megapixels decoded.
const std::vector<uint8_t>& hugePng()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            std::fprintf(stderr, "cannot write the PNG\n");
            std::exit(1);
        }
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n) {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, kHugeSide, kHugeSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(kHugeSide) * 3);
        for (int y = 0; y < kHugeSide; ++y) {
            for (int x = 0; x < kHugeSide; ++x) {
                row[size_t(x) * 3] = uint8_t(x * 255 / kHugeSide);
                row[size_t(x) * 3 + 1] = uint8_t(y * 255 / kHugeSide);
                row[size_t(x) * 3 + 2] = uint8_t(((x / 700) + (y / 700)) % 2 ? 200 : 60);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
    return 0;
}

// The most memory the process held above what it held before, in megabytes: the kernel's
// high-water mark is reset first (writing 5 to clear_refs).
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = statusKilobytes("VmRSS:");
    }
    double megabytes() const { return double(statusKilobytes("VmHWM:") - m_start) / 1024.0; }

private:
    long m_start = 0;
};

void reducedDecode(benchmark::State& state, const std::vector<uint8_t>& file, int side)
{
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        auto source = gfx::ImageSource::createWithData(file);
        gfx::Image image = source->createThumbnail(side);
        if (image.isEmpty()) state.SkipWithError("no image");
        benchmark::DoNotOptimize(image.bytes());
        peak = std::max(peak, memory.megabytes());
    }
    state.counters["peak_MB"] = peak;
}

void BM_ThumbnailPng14000(benchmark::State& state) { reducedDecode(state, hugePng(), kThumbnailSide); }
BENCHMARK(BM_ThumbnailPng14000)->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_FirstPreviewPng14000(benchmark::State& state) { reducedDecode(state, hugePng(), kPreviewSide); }
BENCHMARK(BM_FirstPreviewPng14000)->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_ThumbnailJpeg24MPPeak(benchmark::State& state) { reducedDecode(state, largeJpeg().file, kThumbnailSide); }
BENCHMARK(BM_ThumbnailJpeg24MPPeak)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_FirstPreviewJpeg24MP(benchmark::State& state) { reducedDecode(state, largeJpeg().file, kPreviewSide); }
BENCHMARK(BM_FirstPreviewJpeg24MP)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
