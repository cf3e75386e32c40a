#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/PngCodec.h"
#include "ImageIO/TiffCodec.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>

using namespace gfx;

namespace {

// PNG layouts written with libpng and read back: palette with transparency, low-bit grey,
// 16-bit grey with alpha, interlaced colour.
struct PngLayout {
    const char* name;
    int colorType;
    int bits;
    bool interlaced;
};

constexpr int kWidth = 23, kHeight = 17;

uint32_t sampleAt(const PngLayout& l, int x, int y, int s) { return uint32_t(x * 3 + y * 5 + s * 7) % (1u << l.bits); }

int samplesPerPixel(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
    }
}

// Palette entry i; entry 1 is fully transparent.
void paletteColour(int i, uint8_t rgba[4])
{
    rgba[0] = uint8_t(i * 17);
    rgba[1] = uint8_t(255 - i * 13);
    rgba[2] = uint8_t(i * 29);
    rgba[3] = i == 1 ? 0 : 255;
}

std::vector<uint8_t> writePng(const PngLayout& l)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, l.bits, l.colorType, l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (l.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(size_t(1) << l.bits);
        std::vector<png_byte> alpha(palette.size());
        for (size_t i = 0; i < palette.size(); ++i) {
            uint8_t rgba[4];
            paletteColour(int(i), rgba);
            palette[i] = {rgba[0], rgba[1], rgba[2]};
            alpha[i] = rgba[3];
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
    }
    png_write_info(png, info);
    const int spp = samplesPerPixel(l.colorType);
    std::vector<std::vector<uint8_t>> rows(kHeight, std::vector<uint8_t>((size_t(kWidth) * spp * l.bits + 7) / 8));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int s = 0; s < spp; ++s) {
                const uint32_t v = sampleAt(l, x, y, s);
                const size_t index = size_t(x) * spp + s;
                if (l.bits == 16) {
                    rows[y][index * 2] = uint8_t(v >> 8);
                    rows[y][index * 2 + 1] = uint8_t(v);
                } else if (l.bits == 8) {
                    rows[y][index] = uint8_t(v);
                } else {
                    const size_t bit = index * l.bits;
                    rows[y][bit / 8] |= uint8_t(v << (8 - l.bits - bit % 8));
                }
            }
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

class PngLayouts : public testing::TestWithParam<PngLayout> { };

TEST_P(PngLayouts, DecodeToTheWrittenColours)
{
    const PngLayout& l = GetParam();
    auto source = ImageSource::createWithData(writePng(l));
    ASSERT_EQ(source->status(), ImageSourceStatus::Complete) << source->errorMessage();
    EXPECT_EQ(source->properties().hasAlpha, l.colorType == PNG_COLOR_TYPE_PALETTE || (l.colorType & PNG_COLOR_MASK_ALPHA));
    std::string error;
    const Image image = source->createImage({}, &error);
    ASSERT_FALSE(image.isEmpty()) << error;
    ASSERT_EQ(image.format(), l.bits == 16 ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    const uint32_t max = (1u << l.bits) - 1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t expected[4];
            if (l.colorType == PNG_COLOR_TYPE_PALETTE) {
                uint8_t rgba[4];
                paletteColour(int(sampleAt(l, x, y, 0)), rgba);
                for (int c = 0; c < 4; ++c) expected[c] = rgba[c];
            } else {
                const bool colour = l.colorType & PNG_COLOR_MASK_COLOR;
                const bool alpha = l.colorType & PNG_COLOR_MASK_ALPHA;
                const uint32_t outMax = l.bits == 16 ? 65535 : 255;
                for (int c = 0; c < 3; ++c) expected[c] = sampleAt(l, x, y, colour ? c : 0) * outMax / max;
                expected[3] = alpha ? sampleAt(l, x, y, colour ? 3 : 1) * outMax / max : outMax;
            }
            for (int c = 0; c < 4; ++c) {
                const uint32_t actual = l.bits == 16 ? image.row16(y)[x * 4 + c] : image.row(y)[x * 4 + c];
                ASSERT_EQ(actual, expected[c]) << "at " << x << "," << y << " channel " << c;
            }
        }
    }
}

const PngLayout kPngLayouts[] = {
    {"Palette4BitTransparent", PNG_COLOR_TYPE_PALETTE, 4, false},
    {"Grey2Bit", PNG_COLOR_TYPE_GRAY, 2, false},
    {"GreyAlpha16Bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"RGB8Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
    {"RGBA16Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PngLayouts, testing::ValuesIn(kPngLayouts),
                         [](const testing::TestParamInfo<PngLayout>& info) { return std::string(info.param.name); });

} // namespace

// ---- Reduced decodes: a thumbnail reads rows (PNG) or strips (TIFF) into a smaller image,
// never the whole picture.

namespace {

struct ReducedCase {
    const char* name;
    const char* type; // PNG or TIFF
    int width, height, bits;
    int minimumLongSide;
    int factor; // the block of pixels each reduced pixel averages
};

class ReducedDecode : public testing::TestWithParam<ReducedCase> { };

// Gradients with a transparent band whose colour must not bleed into its neighbours.
Image testPicture(const ReducedCase& c)
{
    Image image(c.width, c.height, PixelFormat::RGBA16);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint16_t* p = image.mutableRow16(y) + x * 4;
            const bool clear = x % 17 < 3;
            p[0] = clear ? 65535 : uint16_t(x * 65535 / c.width);
            p[1] = clear ? 65535 : uint16_t(y * 65535 / c.height);
            p[2] = uint16_t((x * 7 + y * 3) % 256 * 257);
            p[3] = clear ? 0 : 65535;
        }
    return image;
}

} // namespace

codec::DecodeResult decodeAs(const std::string& type, const std::vector<uint8_t>& bytes, const codec::DecodeRequest& request)
{
    return type == ImageType::PNG ? codec::PngCodec::decode(bytes, request) : codec::TiffCodec::decode(bytes, request);
}

TEST_P(ReducedDecode, AveragesBlocksOfTheFullDecode)
{
    const ReducedCase& c = GetParam();
    const std::string type = std::string(c.type) == "PNG" ? ImageType::PNG : ImageType::TIFF;
    auto destination = ImageDestination::createWithData(type);
    ImageDestinationOptions options;
    options.bitsPerSample = c.bits;
    destination->addImage(testPicture(c), options);
    ASSERT_TRUE(destination->finalize());
    const std::vector<uint8_t> file = destination->data();

    codec::DecodeRequest full;
    const Image whole = decodeAs(type, file, full).image.converted(PixelFormat::RGBAFloat32);
    codec::DecodeRequest small;
    small.minimumLongSide = c.minimumLongSide;
    const codec::DecodeResult reduced = decodeAs(type, file, small);
    ASSERT_TRUE(reduced.error.empty()) << reduced.error;
    const int w = (c.width + c.factor - 1) / c.factor, h = (c.height + c.factor - 1) / c.factor;
    ASSERT_EQ(reduced.image.pixelWidth(), w);
    ASSERT_EQ(reduced.image.pixelHeight(), h);
    EXPECT_GE(std::max(w, h), c.minimumLongSide);
    EXPECT_EQ(reduced.image.format(), c.bits == 16 ? PixelFormat::RGBA16 : PixelFormat::RGBA8);

    const Image got = reduced.image.converted(PixelFormat::RGBAFloat32);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sums[4] = {}, count = 0;
            for (int yy = y * c.factor; yy < std::min(c.height, (y + 1) * c.factor); ++yy)
                for (int xx = x * c.factor; xx < std::min(c.width, (x + 1) * c.factor); ++xx) {
                    const float* p = whole.rowFloat(yy) + xx * 4;
                    for (int k = 0; k < 3; ++k) sums[k] += p[k] * p[3];
                    sums[3] += p[3];
                    ++count;
                }
            const float* q = got.rowFloat(y) + x * 4;
            worst = std::max(worst, std::fabs(q[3] - sums[3] / count));
            if (sums[3] > 0)
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(q[k] - sums[k] / sums[3]));
        }
    EXPECT_LT(worst * 255, 1.01) << "largest difference, in 8-bit steps";

    // The thumbnail is made from the reduced decode, at the size asked.
    auto source = ImageSource::createWithData(file);
    const Image thumb = source->createThumbnail(c.minimumLongSide);
    EXPECT_EQ(std::max(thumb.pixelWidth(), thumb.pixelHeight()), c.minimumLongSide);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReducedDecode,
                         testing::Values(ReducedCase{"pngEightBitExactBlocks", "PNG", 300, 200, 8, 60, 5},
                                         ReducedCase{"pngSixteenBitPartialBlocks", "PNG", 301, 199, 16, 60, 5},
                                         ReducedCase{"pngTallNearlyNoReduction", "PNG", 90, 250, 8, 120, 2},
                                         ReducedCase{"tiffEightBitStrips", "TIFF", 300, 200, 8, 60, 5},
                                         ReducedCase{"tiffSixteenBitPartialBlocks", "TIFF", 301, 199, 16, 60, 5}),
                         [](const auto& info) { return std::string(info.param.name); });
