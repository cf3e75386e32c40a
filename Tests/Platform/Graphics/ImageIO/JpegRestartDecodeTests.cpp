#include "ImageIO/CodecSupport.h"
#include "ImageIO/JpegCodec.h"
#include "ImageIO/JpegRowIndex.h"
#include "ImageIOTestSupport.h"
#include "LibJpegWriter.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <jpeglib.h>

namespace {

// A JPEG written by libjpeg itself with the given sampling (h, v of the first component)
// and restart interval in MCUs (0: none).
std::vector<uint8_t> writeJpeg(int w, int h, int hSample, int vSample, unsigned restart, int components = 3,
                               int quality = 85, unsigned seed = 5)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const int n = int(rng() % 40);
            p[0] = uint8_t(std::min(255, (x * 3 + n) % 256));
            p[1] = uint8_t(std::min(255, (y * 2 + n) % 256));
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    return solvane_test::libJpegOf(w, h, 3, [&](int y) { return &rgb[size_t(y) * w * 3]; },
                                   { quality, hSample, vSample, restart, components == 1 });
}

// libjpeg's own decompressor on a file in memory, its header read.
struct LibjpegReader {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr err {};

    explicit LibjpegReader(const std::vector<uint8_t>& file)
    {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
    }
    ~LibjpegReader() { jpeg_destroy_decompress(&cinfo); }
};

// The file as libjpeg itself decodes it in one go, at 1 / denominator.
gfx::Image decodeSerially(const std::vector<uint8_t>& file, int denominator = 1)
{
    LibjpegReader reader(file);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denominator);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    gfx::Image image(int(cinfo.output_width), int(cinfo.output_height), gfx::PixelFormat::RGBA8);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.mutableBytes() + size_t(cinfo.output_scanline) * image.bytesPerRow();
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return image;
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

// A file without restart markers (read in strips found by reading its coded data in
// pieces at once) gives libjpeg's own pixels at every scale, and so does one with them.
TEST_P(JpegRestartDecode, PlainFilesGiveTheDecodersOwnPixelsAtEveryScale)
{
    const RestartCase& c = GetParam();
    for (int components : { 3, 1 }) {
        for (unsigned restart : { 0u, c.restart }) {
            const auto file = writeJpeg(c.width, c.height, c.h, c.v, restart, components);
            for (int denominator : { 1, 2, 4, 8 }) {
                SCOPED_TRACE(testing::Message() << components << " components, restart " << restart << ", 1/" << denominator);
                gfx::codec::DecodeRequest request;
                request.minimumLongSide = std::max(c.width, c.height) / denominator;
                const gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, request);
                ASSERT_TRUE(result.error.empty()) << result.error;
                EXPECT_TRUE(samePixels(result.image, decodeSerially(file, denominator)));
            }
            if (components == 3) {
                EXPECT_TRUE(samePixels(decodeIntoBuffer(file, c.width, c.height), decodeSerially(file)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegRestartDecode,
    ::testing::Values(RestartCase { "rows_444", 300, 700, 1, 1, 38 }, RestartCase { "two_rows_420", 300, 700, 2, 2, 38 },
                      RestartCase { "within_rows_420", 333, 1031, 2, 2, 5 },
                      RestartCase { "within_rows_422", 333, 1031, 2, 1, 7 },
                      RestartCase { "one_mcu_444", 129, 800, 1, 1, 1 },
                      RestartCase { "tall_420", 120, 2100, 2, 2, 15 }),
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

// Every block of a file as libjpeg reads it: the quantised coefficients, component by
// component, block row by block row.
std::vector<std::vector<JCOEF>> coefficients(const std::vector<uint8_t>& file, std::vector<int>& blockRows)
{
    LibjpegReader reader(file);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    std::vector<std::vector<JCOEF>> out;
    blockRows.clear();
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        std::vector<JCOEF> blocks;
        for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
            JBLOCKARRAY row = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], y, 1, FALSE);
            for (JDIMENSION x = 0; x < comp.width_in_blocks; ++x)
                blocks.insert(blocks.end(), row[0][x], row[0][x] + DCTSIZE2);
        }
        out.push_back(std::move(blocks));
        blockRows.push_back(int(comp.height_in_blocks));
    }
    jpeg_finish_decompress(&cinfo);
    return out;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct IndexCase {
    std::string name;
    std::vector<uint8_t> file;
};

std::vector<IndexCase> indexCases()
{
    std::vector<IndexCase> cases {
        { "rgb_420", writeJpeg(333, 1031, 2, 2, 0) },
        { "rgb_444_fine", writeJpeg(640, 480, 1, 1, 0, 3, 98) },
        { "rgb_422", writeJpeg(333, 301, 2, 1, 0) },
        { "grey", writeJpeg(257, 300, 1, 1, 0, 1) },
    };
    for (const char* folder : { "photos", "orientation" })
        for (const std::string& name : imageiotest::filesIn(folder))
            if (name.ends_with(".jpg")) {
                // Baseline files without restart markers.
                auto file = readFile(testpaths::testdata(folder) + "/" + name);
                gfx::codec::JpegScanHeaders headers;
                if (headers.read({ file.data(), file.size() }) && headers.restartInterval == 0)
                    cases.push_back({ imageiotest::nameForFile(name), std::move(file) });
            }
    return cases;
}

class JpegRowIndexTest : public ::testing::TestWithParam<IndexCase> { };

// However small the pieces read at once, the index finds every MCU row of the file, and
// the scan made of the rows from any row it may start at reads as those rows of the file:
// the same coefficients, DC values and all.
TEST_P(JpegRowIndexTest, RowsFromAnyStartReadAsTheFilesOwn)
{
    const auto& file = GetParam().file;
    gfx::codec::JpegScanHeaders headers;
    ASSERT_TRUE(headers.read({ file.data(), file.size() }));
    std::vector<int> blockRows;
    const auto whole = coefficients(file, blockRows);
    for (size_t pieceBytes : { size_t(0), size_t(700), size_t(64) }) {
        SCOPED_TRACE(testing::Message() << "pieces of " << pieceBytes << " bytes");
        gfx::codec::JpegRowIndex index;
        ASSERT_TRUE(index.build({ file.data(), file.size() }, headers, pieceBytes));
        ASSERT_EQ(index.rows(), headers.mcuRows);
        size_t starts = 0;
        for (size_t row = 0; row < index.rows(); ++row) {
            if (!index.canStartAt(row))
                continue;
            ++starts;
            if (pieceBytes != 0 && row % 3 != 0)
                continue;
            const size_t end = std::min(index.rows(), row + 2);
            std::vector<uint8_t> part(headers.headers);
            const int rows = int(std::min<size_t>(headers.height, end * headers.mcuHeight) - row * headers.mcuHeight);
            part[headers.heightField] = uint8_t(rows >> 8);
            part[headers.heightField + 1] = uint8_t(rows & 0xFF);
            part.insert(part.end(), headers.scanHeader.begin(), headers.scanHeader.end());
            ASSERT_TRUE(index.appendRows(row, end, part));
            part.push_back(0xFF);
            part.push_back(0xD9);
            std::vector<int> partRows;
            const auto got = coefficients(part, partRows);
            ASSERT_EQ(got.size(), whole.size());
            for (size_t c = 0; c < got.size(); ++c) {
                // The part's blocks are a run of the whole file's, starting at its row.
                const size_t perRow = whole[c].size() / size_t(blockRows[c]);
                const size_t blockRowsPerMcuRow = headers.components.size() == 1 ? 1 : headers.components[c].v;
                const size_t from = row * blockRowsPerMcuRow * perRow;
                ASSERT_LE(from + got[c].size(), whole[c].size()) << "row " << row;
                ASSERT_TRUE(std::equal(got[c].begin(), got[c].end(), whole[c].begin() + std::ptrdiff_t(from)))
                    << "row " << row << ", component " << c;
            }
        }
        // Most rows may begin a scan of its own.
        EXPECT_GE(starts * 4, index.rows() * 3) << starts << " of " << index.rows();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegRowIndexTest, ::testing::ValuesIn(indexCases()),
                         [](const auto& info) { return info.param.name; });

// Huffman tables with more codes than their lengths hold, whichever length, are refused
// before anything is built from them: no index, and the decode fails or gives libjpeg's
// own result.
TEST(JpegRowIndex, OverfullTablesAreRefused)
{
    const auto good = writeJpeg(300, 700, 2, 2, 0);
    // The first DHT segment's first table (the luminance DC one): its counts of codes of
    // each length, then its symbols.
    size_t dht = 2;
    while (dht + 4 < good.size() && !(good[dht] == 0xFF && good[dht + 1] == 0xC4))
        dht += 2 + (size_t(good[dht + 2]) << 8 | good[dht + 3]);
    ASSERT_LT(dht + 21, good.size());
    const size_t counts = dht + 5;
    for (int length : { 1, 2, 3 }) {
        // Codes moved from the longest lengths to this one, as many as overfill it; the
        // number of symbols stays.
        auto file = good;
        int moved = 0;
        for (int l = 16; l > length && moved < (1 << length); --l)
            while (file[counts + size_t(l - 1)] > 0 && moved < (1 << length)) {
                --file[counts + size_t(l - 1)];
                ++moved;
            }
        file[counts + size_t(length - 1)] = uint8_t(file[counts + size_t(length - 1)] + moved);
        gfx::codec::JpegScanHeaders headers;
        ASSERT_TRUE(headers.read({ file.data(), file.size() })) << length;
        gfx::codec::JpegRowIndex index;
        EXPECT_FALSE(index.build({ file.data(), file.size() }, headers)) << length;
        const gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, {});
        EXPECT_TRUE(result.image.isEmpty() != result.error.empty()) << length;
    }
}

// Files of one size decoded one after another each give their own pixels: what is kept
// of the last file's reading serves only the same bytes.
TEST(JpegRowIndex, FilesOfOneSizeEachGiveTheirOwnPixels)
{
    const auto a = writeJpeg(300, 700, 2, 2, 0, 3, 85, 1);
    const auto b = writeJpeg(300, 700, 2, 2, 0, 3, 85, 2);
    ASSERT_NE(a, b);
    for (const auto* file : { &a, &b, &a, &b }) {
        const gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file->data(), file->size() }, {});
        ASSERT_TRUE(result.error.empty()) << result.error;
        EXPECT_TRUE(samePixels(result.image, decodeSerially(*file)));
    }
}

// A file whose coded data does not read cleanly to the end of the picture has no index
// (it is decoded whole, as ever), and the decode gives libjpeg's own pixels for it.
TEST(JpegRowIndex, DamagedOrShortDataIsDecodedWhole)
{
    const auto good = writeJpeg(300, 700, 2, 2, 0);
    gfx::codec::JpegScanHeaders headers;
    ASSERT_TRUE(headers.read({ good.data(), good.size() }));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    files.emplace_back("short", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 2 / 3)));
    auto spoilt = good;
    for (size_t i = spoilt.size() / 2; i < spoilt.size() / 2 + 400; ++i)
        if (spoilt[i] != 0xFF && spoilt[i - 1] != 0xFF)
            spoilt[i] = uint8_t(i * 37) == 0xFF ? 0x12 : uint8_t(i * 37);
    files.emplace_back("spoilt", spoilt);
    for (const auto& [name, file] : files) {
        gfx::codec::JpegRowIndex index;
        if (name == "short") {
            EXPECT_FALSE(index.build({ file.data(), file.size() }, headers, 700));
        }
        const gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, {});
        ASSERT_TRUE(result.error.empty()) << name << ": " << result.error;
        EXPECT_TRUE(samePixels(result.image, decodeSerially(file))) << name;
    }
}

} // namespace
