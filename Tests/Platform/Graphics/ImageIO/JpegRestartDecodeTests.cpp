#include "ImageIO/CodecSupport.h"
#include "ImageIO/JpegCodec.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <jpeglib.h>

namespace {

// A JPEG written by libjpeg itself with the given sampling (h, v of the first component)
// and restart interval in MCUs (0: none).
std::vector<uint8_t> writeJpeg(int w, int h, int hSample, int vSample, unsigned restart)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const int n = int(rng() % 40);
            p[0] = uint8_t(std::min(255, (x * 3 + n) % 256));
            p[1] = uint8_t(std::min(255, (y * 2 + n) % 256));
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    cinfo.comp_info[0].h_samp_factor = hSample;
    cinfo.comp_info[0].v_samp_factor = vSample;
    cinfo.restart_interval = restart;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[size_t(cinfo.next_scanline) * w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

gfx::Image decodeWhole(const std::vector<uint8_t>& file)
{
    gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, {});
    EXPECT_TRUE(result.error.empty()) << result.error;
    return result.image.converted(gfx::PixelFormat::RGBA8);
}

gfx::Image decodeIntoBuffer(const std::vector<uint8_t>& file, int w, int h)
{
    gfx::Image image(w, h, gfx::PixelFormat::RGBA8);
    std::string error;
    int reported = 0;
    EXPECT_TRUE(gfx::codec::JpegCodec::decodeInto({ file.data(), file.size() }, image.mutableBytes(), image.bytesPerRow(), w,
                                                  h, [&](int rows) { reported = std::max(reported, rows); }, error))
        << error;
    EXPECT_EQ(reported, h);
    return image;
}

// The rows decodeInBands hands over, gathered into one picture.
gfx::Image decodeBands(const std::vector<uint8_t>& file, int w, int h)
{
    gfx::Image image(w, h, gfx::PixelFormat::RGBA8);
    std::string error;
    int y = 0;
    EXPECT_TRUE(gfx::codec::JpegCodec::decodeInBands(
        { file.data(), file.size() }, w, h,
        [&](const uint8_t* first, size_t stride, int rows) {
            for (int i = 0; i < rows && y < h; ++i, ++y)
                std::memcpy(image.mutableBytes() + size_t(y) * image.bytesPerRow(), first + size_t(i) * stride, size_t(w) * 4);
            return true;
        },
        error))
        << error;
    EXPECT_EQ(y, h);
    return image;
}

bool samePixels(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t(a.pixelWidth()) * 4) != 0) {
            ADD_FAILURE() << "first different row " << y;
            return false;
        }
    return true;
}

struct RestartCase {
    const char* name;
    int width, height;
    int h, v;         // the first component's sampling
    unsigned restart; // MCUs an interval
};

class JpegRestartDecode : public ::testing::TestWithParam<RestartCase> { };

// A file with restart intervals (read in strips at once) gives the pixels of the same
// file written without them (read in one go), by both readers, whether the intervals end
// at the end of an MCU row or within one, and with colour upsampled across rows.
TEST_P(JpegRestartDecode, GivesThePixelsOfTheFileWithoutRestarts)
{
    const RestartCase& c = GetParam();
    const auto plain = writeJpeg(c.width, c.height, c.h, c.v, 0);
    const auto restarts = writeJpeg(c.width, c.height, c.h, c.v, c.restart);
    ASSERT_NE(plain, restarts);
    const gfx::Image expected = decodeWhole(plain);
    EXPECT_TRUE(samePixels(decodeWhole(restarts), expected));
    EXPECT_TRUE(samePixels(decodeIntoBuffer(restarts, c.width, c.height), expected));
    // Band by band, with and without restarts.
    EXPECT_TRUE(samePixels(decodeBands(plain, c.width, c.height), expected));
    EXPECT_TRUE(samePixels(decodeBands(restarts, c.width, c.height), expected));
}

// A sink that says no ends the band decode, which then fails; so does a size that is not
// the file's.
TEST(JpegBandDecode, StopsWhenTheSinkRefusesAndChecksTheSize)
{
    for (unsigned restart : { 0u, 38u }) {
        const auto file = writeJpeg(300, 700, 1, 1, restart);
        std::string error;
        int bands = 0;
        EXPECT_FALSE(gfx::codec::JpegCodec::decodeInBands({ file.data(), file.size() }, 300, 700,
                                                          [&](const uint8_t*, size_t, int) { return ++bands < 3; }, error));
        EXPECT_EQ(bands, 3) << restart;
        EXPECT_FALSE(gfx::codec::JpegCodec::decodeInBands({ file.data(), file.size() }, 301, 700,
                                                          [](const uint8_t*, size_t, int) { return true; }, error));
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegRestartDecode,
    ::testing::Values(RestartCase { "rows_444", 300, 700, 1, 1, 38 }, RestartCase { "two_rows_420", 300, 700, 2, 2, 38 },
                      RestartCase { "within_rows_420", 333, 1031, 2, 2, 5 },
                      RestartCase { "within_rows_422", 333, 1031, 2, 1, 7 },
                      RestartCase { "one_mcu_444", 129, 800, 1, 1, 1 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// A damaged file with restart intervals reads as it did before: what the decoder makes of
// it in one go, not a strip's guess.
TEST(JpegRestartDecode, DamagedIntervalsReadAsInOneGo)
{
    auto file = writeJpeg(300, 700, 2, 2, 19);
    // Spoil coded bytes in the middle of the picture.
    for (size_t i = file.size() / 2; i < file.size() / 2 + 40; ++i)
        if (file[i] != 0xFF && file[i - 1] != 0xFF)
            file[i] ^= 0x5A;
    gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, {});
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.image.pixelHeight(), 700);
}

} // namespace
