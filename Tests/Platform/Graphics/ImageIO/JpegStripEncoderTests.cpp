#include "FileManager.h"
#include "ImageIO/CodecSupport.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ImageIO/JpegCodec.h"
#include "ImageIO/JpegStripEncoder.h"
#include "RowName.h"
#include "Task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using gfx::codec::EncodeOptions;
using gfx::codec::JpegStreamEncoder;
using gfx::codec::JpegStripEncoder;

// Smooth gradients with noise over them, so every block has detail and DC values drift
// from one block to the next (a DC prediction carried across a strip shows).
gfx::Image testPicture(int w, int h)
{
    gfx::Image image = gfx::Image::uninitialized(w, h, gfx::PixelFormat::RGBA8);
    std::mt19937 rng(11);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 32);
            row[x * 4 + 0] = uint8_t(std::min(255, x * 255 / std::max(1, w - 1) * 7 / 8 + n));
            row[x * 4 + 1] = uint8_t(std::min(255, y * 255 / std::max(1, h - 1) * 7 / 8 + n));
            row[x * 4 + 2] = uint8_t(std::min(255, (x + y) % 200 + n));
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// The single-thread encoder's file: one scan, no restart markers.
std::vector<uint8_t> singleThreadFile(const gfx::Image& image, const EncodeOptions& options)
{
    JpegStreamEncoder encoder;
    std::vector<uint8_t> out;
    EXPECT_TRUE(encoder.begin(image.pixelWidth(), image.pixelHeight(), options)
                && encoder.writeRows(image.row(0), image.bytesPerRow(), image.pixelHeight()) && encoder.finish(out))
        << encoder.error();
    return out;
}

gfx::Image decoded(const std::vector<uint8_t>& file)
{
    gfx::codec::DecodeRequest request;
    gfx::codec::DecodeResult result = gfx::codec::JpegCodec::decode({ file.data(), file.size() }, request);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_FALSE(result.truncated);
    return result.image.converted(gfx::PixelFormat::RGBA8);
}

// Largest difference of the colour channels, 0..255.
int largestDifference(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth() * 4; ++x)
            if (x % 4 != 3)
                worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

size_t countOf(const std::vector<uint8_t>& file, uint8_t marker)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        n += file[i] == 0xFF && file[i + 1] == marker;
    return n;
}

struct StripCase {
    const char* name;
    int width;
    int height;
    double quality; // 0.9 and above keep full-resolution colour, below it is halved (4:2:0)
    int stripRows;  // 0: chosen from the width
};

class JpegStrips : public ::testing::TestWithParam<StripCase> { };

// Strips encoded apart and joined with restart markers decode to the very pixels the
// single-thread encoder's file gives, in this decoder and in ImageMagick's, and the file
// is the same whether the rows come at once or a few at a time.
TEST_P(JpegStrips, DecodeToTheSingleThreadEncodersPixels)
{
    const StripCase& c = GetParam();
    const gfx::Image picture = testPicture(c.width, c.height);
    EncodeOptions options;
    options.quality = c.quality;
    options.dpi = 300;

    std::vector<uint8_t> whole;
    std::string error;
    ASSERT_TRUE(JpegStripEncoder::encode(picture, options, whole, error, c.stripRows)) << error;

    JpegStripEncoder rowByRow(c.stripRows);
    ASSERT_TRUE(rowByRow.begin(c.width, c.height, options));
    for (int y = 0; y < c.height; y += 7)
        ASSERT_TRUE(rowByRow.writeRows(picture.row(y), picture.bytesPerRow(), std::min(7, c.height - y))) << rowByRow.error();
    std::vector<uint8_t> streamed;
    ASSERT_TRUE(rowByRow.finish(streamed)) << rowByRow.error();
    EXPECT_TRUE(streamed == whole) << "the rows given a few at a time make another file";

    // Sent out as it is made: the same file, its first piece every header through the
    // scan header, and no piece after the end.
    JpegStripEncoder sending(c.stripRows);
    ASSERT_TRUE(sending.begin(c.width, c.height, options));
    std::vector<uint8_t> sent;
    size_t firstPiece = 0;
    sending.streamTo([&](const uint8_t* bytes, size_t size) {
        if (sent.empty())
            firstPiece = size;
        sent.insert(sent.end(), bytes, bytes + size);
        return true;
    });
    for (int y = 0; y < c.height; y += 5)
        ASSERT_TRUE(sending.writeRows(picture.row(y), picture.bytesPerRow(), std::min(5, c.height - y))) << sending.error();
    ASSERT_TRUE(sending.finish()) << sending.error();
    EXPECT_TRUE(sent == whole) << "the file sent out as it is made differs";
    ASSERT_GE(firstPiece, 4u);
    size_t p = 2;
    while (p + 4 <= firstPiece && !(sent[p] == 0xFF && sent[p + 1] == 0xDA))
        p += 2 + (size_t(sent[p + 2]) << 8 | sent[p + 3]);
    ASSERT_LT(p + 4, firstPiece) << "no scan header in the first piece";
    EXPECT_EQ(p + 2 + (size_t(sent[p + 2]) << 8 | sent[p + 3]), firstPiece);

    const int stripRows = c.stripRows > 0 ? c.stripRows : JpegStripEncoder::stripRowsForWidth(c.width);
    const size_t strips = size_t((c.height + stripRows - 1) / stripRows);
    size_t restarts = 0;
    for (uint8_t m = 0xD0; m <= 0xD7; ++m)
        restarts += countOf(whole, m);
    EXPECT_EQ(restarts, strips - 1);
    EXPECT_EQ(countOf(whole, 0xDD), strips > 1 ? 1u : 0u); // the restart interval

    const gfx::Image expected = decoded(singleThreadFile(picture, options));
    const gfx::Image ours = decoded(whole);
    EXPECT_EQ(largestDifference(ours, expected), 0);

    const std::string folder = base::FileManager::makeTemporaryDirectory("solvane-jpegstrips-");
    const std::string jpeg = folder + "/strips.jpg", png = folder + "/back.png";
    ASSERT_TRUE(base::FileManager::writeAtomically(jpeg, whole, &error)) << error;
    auto magick = base::Task::capture({ "convert", jpeg, "-depth", "8", "-strip", "PNG24:" + png });
    ASSERT_TRUE(magick.succeeded()) << magick.standardError;
    EXPECT_EQ(magick.standardError.find("Corrupt"), std::string::npos) << magick.standardError;
    const gfx::Image theirs = gfx::Image::readPNG(png).converted(gfx::PixelFormat::RGBA8);
    EXPECT_LE(largestDifference(theirs, expected), 1);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegStrips,
    ::testing::Values(StripCase { "one_pixel", 1, 1, 0.9, 16 }, StripCase { "one_row", 301, 1, 0.9, 16 },
                      StripCase { "one_column", 1, 203, 0.9, 16 }, StripCase { "one_column_420", 1, 203, 0.75, 16 },
                      StripCase { "odd_444", 37, 45, 0.9, 16 }, StripCase { "odd_420", 37, 45, 0.75, 16 },
                      StripCase { "exact_mcus_444", 64, 64, 0.9, 16 }, StripCase { "exact_mcus_420", 64, 64, 0.75, 32 },
                      // More than eight strips: the restart markers' numbers wrap round.
                      StripCase { "many_strips_444", 203, 333, 0.95, 16 }, StripCase { "many_strips_420", 203, 333, 0.5, 16 },
                      StripCase { "one_strip_exactly", 90, 32, 0.9, 32 },
                      StripCase { "chosen_layout", 1500, 1100, 0.9, 0 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// A picture of one strip is the single-thread encoder's file itself; Huffman tables fitted
// to the picture need the whole picture, so they make one strip too.
TEST(JpegStrips, OneStripAndFittedTablesAreTheSingleThreadFile)
{
    const gfx::Image picture = testPicture(120, 200);
    for (bool optimize : { false, true }) {
        EncodeOptions options;
        options.optimizeHuffmanTables = optimize;
        std::vector<uint8_t> ours;
        std::string error;
        ASSERT_TRUE(JpegStripEncoder::encode(picture, options, ours, error, optimize ? 16 : 208)) << error;
        EXPECT_TRUE(ours == singleThreadFile(picture, options)) << (optimize ? "fitted tables" : "one strip");

        JpegStripEncoder sending(optimize ? 16 : 208);
        ASSERT_TRUE(sending.begin(120, 200, options));
        std::vector<uint8_t> sent;
        sending.streamTo([&](const uint8_t* bytes, size_t size) {
            sent.insert(sent.end(), bytes, bytes + size);
            return true;
        });
        ASSERT_TRUE(sending.writeRows(picture.row(0), picture.bytesPerRow(), 200));
        ASSERT_TRUE(sending.finish()) << sending.error();
        EXPECT_TRUE(sent == ours) << (optimize ? "fitted tables, sent out" : "one strip, sent out");
    }
}

// An output that fails stops the encoder: finish() then fails with a reason.
TEST(JpegStrips, AFailingOutputFailsTheFile)
{
    const gfx::Image picture = testPicture(203, 333);
    JpegStripEncoder sending(16);
    ASSERT_TRUE(sending.begin(203, 333, {}));
    int pieces = 0;
    sending.streamTo([&](const uint8_t*, size_t) { return ++pieces < 4; });
    bool wrote = true;
    for (int y = 0; y < 333 && wrote; y += 16)
        wrote = sending.writeRows(picture.row(y), picture.bytesPerRow(), std::min(16, 333 - y));
    EXPECT_FALSE(sending.finish());
    EXPECT_FALSE(sending.error().empty());
    EXPECT_EQ(pieces, 4);
}

// A file of several strips written through the destination carries the profile once
// (the first strip's headers are kept, the others' dropped), its resolution and the
// EXIF written into its headers afterwards, and decodes to the single-thread encoder's
// pixels.
TEST(JpegStrips, DestinationWritesProfileResolutionAndExifOnce)
{
    const gfx::Image picture = testPicture(2000, 300);
    ASSERT_GT(300, JpegStripEncoder::stripRowsForWidth(2000));
    gfx::ImageDestinationOptions options;
    options.dpi = 240;
    options.iccProfile = gfx::ColorSpace::named(gfx::ColorSpace::Name::AdobeRGB1998)->iccProfileData();
    options.tiff.set("Model", "Strip Camera");
    auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
    destination->addImage(picture, options);
    ASSERT_TRUE(destination->finalize()) << destination->errorMessage();
    const std::vector<uint8_t> file = destination->data();
    auto source = gfx::ImageSource::createWithData(file);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->iccProfile() == options.iccProfile);
    EXPECT_EQ(source->properties().dpiWidth, 240);
    EXPECT_EQ(source->properties().tiff["Model"].asString(), "Strip Camera");
    EXPECT_EQ(countOf(file, 0xE2), 1u);
    EncodeOptions encode;
    encode.dpi = 240;
    EXPECT_EQ(largestDifference(decoded(file), decoded(singleThreadFile(picture, encode))), 0);
}

// Rows past the height, too few rows, and sizes the format cannot hold fail with a reason;
// a failed encoder keeps failing.
TEST(JpegStrips, WrongRowsAndSizesFail)
{
    const gfx::Image picture = testPicture(40, 40);
    std::vector<uint8_t> out;
    {
        JpegStripEncoder encoder(16);
        ASSERT_TRUE(encoder.begin(40, 40, {}));
        EXPECT_FALSE(encoder.writeRows(picture.row(0), picture.bytesPerRow(), 41));
        EXPECT_FALSE(encoder.error().empty());
        EXPECT_FALSE(encoder.writeRows(picture.row(0), picture.bytesPerRow(), 1));
        EXPECT_FALSE(encoder.finish(out));
    }
    {
        JpegStripEncoder encoder(16);
        ASSERT_TRUE(encoder.begin(40, 40, {}));
        ASSERT_TRUE(encoder.writeRows(picture.row(0), picture.bytesPerRow(), 39));
        EXPECT_FALSE(encoder.finish(out));
        EXPECT_NE(encoder.error().find("missing"), std::string::npos);
    }
    for (auto [w, h] : { std::pair { 0, 10 }, std::pair { 10, -1 }, std::pair { 65501, 8 } }) {
        JpegStripEncoder encoder;
        EXPECT_FALSE(encoder.begin(w, h, {})) << w << "x" << h;
        EXPECT_FALSE(encoder.writeRows(picture.row(0), picture.bytesPerRow(), 1));
    }
    {
        // Given up half way: the strips already handed to the pool are dropped safely.
        JpegStripEncoder encoder(16);
        ASSERT_TRUE(encoder.begin(40, 40, {}));
        ASSERT_TRUE(encoder.writeRows(picture.row(0), picture.bytesPerRow(), 33));
    }
}

} // namespace
