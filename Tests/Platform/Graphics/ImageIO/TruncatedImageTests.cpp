#include "ImageIO/ImageSource.h"

#include "ImageIOTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

using namespace gfx;

namespace {

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ---- Files cut short report Incomplete; those read by rows give the rows that are there.

struct CutFile {
    std::string name;
    std::string file;
    bool givesRows; // decoding gives the top rows that are there
};

class TruncatedFile : public testing::TestWithParam<CutFile> { };

TEST_P(TruncatedFile, IsIncompleteAndGivesOnlyWhatIsThere)
{
    const std::vector<uint8_t> whole = readBytes(testpaths::testdata("photos/" + GetParam().file));
    ASSERT_FALSE(whole.empty());
    auto complete = ImageSource::createWithData(whole);
    ASSERT_EQ(complete->status(), ImageSourceStatus::Complete) << complete->errorMessage();

    std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
    auto source = ImageSource::createWithData(cut);
    EXPECT_EQ(source->status(), ImageSourceStatus::Incomplete) << source->errorMessage();
    EXPECT_EQ(source->properties().pixelWidth, complete->properties().pixelWidth);
    if (!GetParam().givesRows) return;

    std::string error;
    const Image full = complete->createImage({}, &error);
    ASSERT_FALSE(full.isEmpty()) << error;
    const Image partial = source->createImage({}, &error);
    ASSERT_FALSE(partial.isEmpty()) << error;
    EXPECT_EQ(partial.pixelWidth(), full.pixelWidth());
    EXPECT_GT(partial.pixelHeight(), 0);
    EXPECT_LT(partial.pixelHeight(), full.pixelHeight()); // the missing rows are not made up
    ASSERT_EQ(partial.format(), full.format());
    for (int y = 0; y < partial.pixelHeight(); ++y)
        ASSERT_EQ(std::memcmp(partial.row(y), full.row(y), full.bytesPerRow()), 0) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Formats, TruncatedFile,
                         testing::Values(CutFile{"PNG", "ReaganSmallPng.png", true},
                                         CutFile{"WebP", "exiv2-bug1199.webp", true},
                                         CutFile{"JPEG2000", "Reagan.jp2", false},
                                         CutFile{"UncompressedTIFF", "Reagan.tiff", true},
                                         CutFile{"LZWTIFF", "test.tiff", true}),
                         [](const auto& info) { return info.param.name; });

// ---- A JPEG cut short or with damaged data still decodes, and says what is wrong.

// The offset of the first byte of entropy-coded data (after the first SOS segment).
size_t scanStart(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 2; i + 3 < jpeg.size();) {
        if (jpeg[i] != 0xFF) return 0;
        const uint8_t marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xDA) return i + 2 + length;
        i += 2 + length;
    }
    return 0;
}

struct JpegDamage {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> damage; // none: the file stays whole
    bool damaged;
};

class JpegDamageTest : public testing::TestWithParam<JpegDamage> { };

TEST_P(JpegDamageTest, DamageIsToldWithThePicture)
{
    std::vector<uint8_t> bytes = readBytes(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_GT(scanStart(bytes), 0u);
    if (GetParam().damage) GetParam().damage(bytes);
    auto source = ImageSource::createWithData(bytes);
    std::string error, damage = "not set";
    const Image image = source->createImage({}, &error, &damage);
    ASSERT_FALSE(image.isEmpty()) << error;
    EXPECT_EQ(image.pixelWidth(), source->properties().pixelWidth);
    if (GetParam().damaged)
        EXPECT_FALSE(damage.empty() || damage == "not set") << damage;
    else
        EXPECT_EQ(damage, "not set");
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegDamageTest,
    testing::Values(JpegDamage{"whole", nullptr, false},
                    JpegDamage{"cut_short",
                               [](std::vector<uint8_t>& b) {
                                   const size_t start = scanStart(b);
                                   b.resize(start + (b.size() - start) / 2);
                               },
                               true},
                    // A restart marker where none belongs, the end marker kept.
                    JpegDamage{"corrupt_data",
                               [](std::vector<uint8_t>& b) {
                                   const size_t start = scanStart(b);
                                   const size_t at = start + (b.size() - start) / 2;
                                   const uint8_t junk[] = {0xFF, 0xD5, 0x12, 0x34, 0xFF, 0xD3};
                                   b.insert(b.begin() + std::ptrdiff_t(at), std::begin(junk), std::end(junk));
                               },
                               true}),
    [](const auto& info) { return info.param.name; });

// ---- Headers that claim more than the data holds.

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& payload)
{
    const uint32_t length = uint32_t(payload.size());
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(length >> (8 * i)));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), payload.begin(), payload.end());
    const uint32_t crc = crc32(png.data() + start, png.size() - start);
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
}

TEST(ImageSourceHostile, TinyPNGClaimingAHugeImageCostsNothing)
{
    // 69 bytes claiming 14000 x 14000 RGBA (784 MB of pixels), with a few bytes of image data.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", {0, 0, 0x36, 0xB0, 0, 0, 0x36, 0xB0, 8, 6, 0, 0, 0});
    appendChunk(png, "IDAT", {0x78, 0xDA, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01});
    appendChunk(png, "IEND", {});
    ASSERT_EQ(png.size(), 69u);

    auto source = ImageSource::createWithData(png);
    EXPECT_EQ(source->status(), ImageSourceStatus::Incomplete);
    EXPECT_EQ(source->properties().pixelWidth, 14000);
    std::string error;
    const Image image = source->createImage({}, &error);
    // At most the rows the data could hold.
    EXPECT_LE(image.pixelHeight(), 2) << error;
    EXPECT_TRUE(Image::fromPNGData(png).isEmpty());
}

// ---- Ancillary chunks that claim far more than the file holds.

struct LongChunkCase {
    const char* name;
    const char* type;
    uint32_t claimedLength;
    bool beforeImageData; // libpng reads chunks before IDAT whole, those after it never
};

class PngLongChunk : public testing::TestWithParam<LongChunkCase> { };

// A 1 x 1 red PNG of about 80 bytes with a chunk whose length field claims claimedLength.
std::vector<uint8_t> pngWithLongChunk(const LongChunkCase& c)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    auto hostile = [&] {
        for (int i = 3; i >= 0; --i) png.push_back(uint8_t(c.claimedLength >> (8 * i)));
        png.insert(png.end(), c.type, c.type + 4);
        const char payload[] = "Comment\0\x78\x9C";
        png.insert(png.end(), payload, payload + sizeof payload - 1);
    };
    if (c.beforeImageData) hostile();
    appendChunk(png, "IDAT", {0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF});
    if (!c.beforeImageData) hostile();
    appendChunk(png, "IEND", {});
    return png;
}

TEST_P(PngLongChunk, IsRefusedOrSkippedWithoutReadingTheClaim)
{
    const LongChunkCase& c = GetParam();
    const std::vector<uint8_t> png = pngWithLongChunk(c);
    ASSERT_LT(png.size(), 100u);
    auto source = ImageSource::createWithData(png);
    std::string error;
    const Image image = source->createImage({}, &error);
    if (c.beforeImageData) {
        // The chunk would swallow the picture: refused, and the error names the chunk.
        EXPECT_EQ(source->status(), ImageSourceStatus::Invalid);
        EXPECT_NE(source->errorMessage().find(std::string(c.type) + " chunk is longer than the rest of the file"),
                  std::string::npos)
            << source->errorMessage();
        EXPECT_TRUE(image.isEmpty());
        EXPECT_TRUE(Image::fromPNGData(png).isEmpty());
    } else {
        // The picture is all there; only the end of the file is missing.
        EXPECT_EQ(source->status(), ImageSourceStatus::Incomplete);
        ASSERT_EQ(image.pixelWidth(), 1) << error;
        EXPECT_EQ(image.row(0)[0], 255);
        EXPECT_EQ(image.row(0)[1], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, PngLongChunk,
                         testing::Values(LongChunkCase{"zTXt2GB", "zTXt", 0x7FFFFFF0u, true},
                                         LongChunkCase{"tEXt512MB", "tEXt", 512u << 20, true},
                                         LongChunkCase{"iTXt512MB", "iTXt", 512u << 20, true},
                                         LongChunkCase{"sPLT512MB", "sPLT", 512u << 20, true},
                                         LongChunkCase{"iCCP1MB", "iCCP", 1u << 20, true},
                                         LongChunkCase{"zTXtAfterImageData", "zTXt", 0x7FFFFFF0u, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A little-endian, uncompressed, 8-bit grey TIFF of 4 x height pixels in strips of 4 rows,
// of which only the first is listed, holding stripBytes of the pixel values 1, 2, 3...
std::vector<uint8_t> greyTiff(uint32_t height, uint32_t stripBytes)
{
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint16_t v) { tiff.push_back(uint8_t(v)); tiff.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        type == 3 ? (u16(uint16_t(value)), u16(0)) : u32(value);
    };
    const uint32_t pixels = 8 + 2 + 9 * 12 + 4;
    u16(9);
    entry(256, 3, 4);          // width
    entry(257, 3, height);     // height
    entry(258, 3, 8);          // bits per sample
    entry(259, 3, 1);          // no compression
    entry(262, 3, 1);          // grey, black is zero
    entry(273, 4, pixels);     // one strip offset
    entry(277, 3, 1);          // samples per pixel
    entry(278, 3, 4);          // rows per strip
    entry(279, 4, stripBytes); // strip bytes
    u32(0);
    for (uint32_t v = 1; v <= stripBytes; ++v) tiff.push_back(uint8_t(v)); // the file ends with the strip
    return tiff;
}

TEST(ImageSourceHostile, TiffClaimingMoreRowsThanItsStripsHoldGivesOnlyTheRealRows)
{
    struct Case {
        const char* name;
        uint32_t height;
        uint32_t stripBytes;
        int rows;
    };
    for (const Case& c : {Case{"height past the only strip", 8, 16, 4}, Case{"file ends inside the strip", 4, 8, 2}}) {
        auto source = ImageSource::createWithData(greyTiff(c.height, c.stripBytes));
        EXPECT_EQ(source->status(), ImageSourceStatus::Incomplete) << c.name;
        std::string error;
        const Image image = source->createImage({}, &error);
        ASSERT_EQ(image.pixelHeight(), c.rows) << c.name << ": " << error;
        EXPECT_NEAR(image.pixel(3, c.rows - 1).red(), (4 * c.rows) / 255.0, 1e-6) << c.name;
    }
    auto whole = ImageSource::createWithData(greyTiff(4, 16));
    EXPECT_EQ(whole->status(), ImageSourceStatus::Complete);
    EXPECT_EQ(whole->createImage().pixelHeight(), 4);
}

} // namespace
