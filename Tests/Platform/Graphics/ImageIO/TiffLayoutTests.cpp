#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <tiffio.h>
#include <unistd.h>

using namespace gfx;

namespace {

// TIFF layouts written with libtiff and read back: grey at 1, 4, 8 and 16 bits, RGB in
// strips and tiles, chunky and planar, with the usual compressions.
struct Layout {
    const char* name;
    int bits;
    int samples; // 1 grey, 3 RGB
    uint16_t compression;
    bool tiled;
    bool planar;
    int rowsPerStrip;
};

// The value of sample s at (x, y), at the layout's depth.
uint32_t expectedSample(const Layout& l, int x, int y, int s)
{
    const uint32_t max = (1u << l.bits) - 1;
    return uint32_t((x * 7 + y * 3 + s * 11) % (int(max) + 1));
}

std::vector<uint8_t> writeTiff(const Layout& l, int width, int height)
{
    char path[] = "/tmp/solvane-tiff-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(l.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(l.samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
    const int planes = l.planar ? l.samples : 1;
    const int perPixel = l.planar ? 1 : l.samples;
    auto pack = [&](std::vector<uint8_t>& row, int x0, int count, int y, int plane) {
        // One row of `count` pixels from x0, packed at the layout's depth.
        const size_t bytes = (size_t(count) * perPixel * l.bits + 7) / 8;
        row.assign(bytes, 0);
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < perPixel; ++k) {
                const int s = l.planar ? plane : k;
                const uint32_t v = (x0 + i < width) ? expectedSample(l, x0 + i, y, s) : 0;
                const size_t index = size_t(i) * perPixel + k;
                if (l.bits == 16) {
                    const uint16_t w = uint16_t(v);
                    std::memcpy(&row[index * 2], &w, 2);
                } else if (l.bits == 8) {
                    row[index] = uint8_t(v);
                } else {
                    const size_t bit = index * l.bits;
                    row[bit / 8] |= uint8_t(v << (8 - l.bits - bit % 8));
                }
            }
        }
    };
    std::vector<uint8_t> row;
    if (l.tiled) {
        const int tile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile));
        std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)));
        const size_t rowBytes = size_t(TIFFTileRowSize(tif));
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < height; ty += tile)
                for (int tx = 0; tx < width; tx += tile) {
                    std::fill(buffer.begin(), buffer.end(), 0);
                    for (int r = 0; r < tile && ty + r < height; ++r) {
                        pack(row, tx, tile, ty + r, plane);
                        std::memcpy(buffer.data() + size_t(r) * rowBytes, row.data(), std::min(row.size(), rowBytes));
                    }
                    TIFFWriteTile(tif, buffer.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(l.rowsPerStrip));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; ++y) {
                pack(row, 0, width, y, plane);
                TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane));
            }
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    unlink(path);
    return bytes;
}

class TiffLayouts : public testing::TestWithParam<Layout> { };

TEST_P(TiffLayouts, DecodeToTheWrittenSamples)
{
    const Layout& l = GetParam();
    const int width = 37, height = 29; // not a multiple of strips or tiles
    auto source = ImageSource::createWithData(writeTiff(l, width, height));
    ASSERT_EQ(source->type(), ImageType::TIFF);
    ASSERT_EQ(source->status(), ImageSourceStatus::Complete) << source->errorMessage();
    EXPECT_EQ(source->properties().depth, l.bits);
    EXPECT_EQ(source->properties().colorModel, l.samples == 1 ? ColorModel::Gray : ColorModel::RGB);
    std::string error;
    const Image image = source->createImage({}, &error);
    ASSERT_FALSE(image.isEmpty()) << error;
    ASSERT_EQ(image.format(), l.bits == 16 ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    const int tolerance = l.compression == COMPRESSION_JPEG ? 12 : 0;
    const uint32_t max = (1u << l.bits) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint32_t sample = expectedSample(l, x, y, l.samples == 1 ? 0 : c);
                const int expected = int(l.bits == 16 ? sample : sample * 255 / max);
                const int actual = l.bits == 16 ? image.row16(y)[x * 4 + c] : image.row(y)[x * 4 + c];
                ASSERT_NEAR(actual, expected, tolerance) << "at " << x << "," << y << " channel " << c;
            }
        }
    }
}

const Layout kLayouts[] = {
    {"Grey1Bit", 1, 1, COMPRESSION_NONE, false, false, 8},
    {"Grey4BitLZW", 4, 1, COMPRESSION_LZW, false, false, 5},
    {"Grey8BitZipTiles", 8, 1, COMPRESSION_ADOBE_DEFLATE, true, false, 0},
    {"Grey16Bit", 16, 1, COMPRESSION_NONE, false, false, 3},
    {"RGB8LZWStrips", 8, 3, COMPRESSION_LZW, false, false, 4},
    {"RGB8PlanarZip", 8, 3, COMPRESSION_ADOBE_DEFLATE, false, true, 7},
    {"RGB16Tiles", 16, 3, COMPRESSION_LZW, true, false, 0},
    {"RGB16PlanarTiles", 16, 3, COMPRESSION_NONE, true, true, 0},
    {"Grey8JPEG", 8, 1, COMPRESSION_JPEG, false, false, 16},
};

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

} // namespace
