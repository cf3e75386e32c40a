#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

#include "ImageIOTestSupport.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <tiffio.h>
#include <unistd.h>

using namespace gfx;
using imageiotest::filesIn;

namespace {

std::string paramName(const testing::TestParamInfo<std::string>& info) { return imageiotest::nameForFile(info.param); }

// Reading a damaged file must end in a clear error text or, for the few files that are
// merely odd, in a properly sized image: never a crash, a hang or a huge allocation.
void expectCleanOutcome(const ImageSource& source, const Image& image, const std::string& error, const std::string& what)
{
    if (image.isEmpty()) {
        EXPECT_FALSE(error.empty()) << what << ": failed without saying why";
    } else {
        EXPECT_EQ(image.pixelWidth(), source.properties().pixelWidth) << what;
        EXPECT_EQ(image.pixelHeight(), source.properties().pixelHeight) << what;
    }
}

class BadInput : public testing::TestWithParam<std::string> { };

TEST_P(BadInput, GivesAClearErrorOrAValidImage)
{
    auto source = ImageSource::createWithFile(testpaths::testdata("bad/" + GetParam()));
    if (source->status() == ImageSourceStatus::Invalid || source->status() == ImageSourceStatus::UnknownType) {
        EXPECT_FALSE(source->errorMessage().empty());
    }
    std::string error;
    const Image image = source->createImage({}, &error);
    expectCleanOutcome(*source, image, error, "full image");

    error.clear();
    const Image thumbnail = source->createThumbnail(96, {}, &error);
    if (thumbnail.isEmpty()) {
        EXPECT_FALSE(error.empty()) << "thumbnail failed without saying why";
    } else {
        EXPECT_LE(std::max(thumbnail.pixelWidth(), thumbnail.pixelHeight()), 96);
    }
}

INSTANTIATE_TEST_SUITE_P(Bad, BadInput, testing::ValuesIn(filesIn("bad")), paramName);

// Cut-off copies of good files of every type fail cleanly at every length.
TEST(BadInputTruncated, EveryTypeAtManyLengths)
{
    for (const char* file : {"photos/Canon_40D.jpg", "photos/ReaganSmallPng.png", "photos/Rudless.tiff", "photos/Reagan.jp2",
                             "photos/exiv2-bug1199.webp", "raw/IMG_1361.dng"}) {
        std::ifstream in(testpaths::testdata(file), std::ios::binary);
        const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(whole.empty()) << file;
        for (size_t length : {size_t(0), size_t(3), size_t(16), size_t(100), whole.size() / 10, whole.size() / 2, whole.size() - 1}) {
            auto source = ImageSource::createWithData(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(length)));
            std::string error;
            const Image image = source->createThumbnail(64, {}, &error);
            if (image.isEmpty()) {
                EXPECT_FALSE(error.empty()) << file << " cut at " << length;
            }
        }
    }
}

// ---- Camera raw.

// The sample raw files keep their metadata but had their image data cut away: they must
// read their properties and then fail cleanly.
TEST(CameraRaw, PrunedFilesFailCleanly)
{
    for (const std::string& file : filesIn("raw")) {
        auto source = ImageSource::createWithFile(testpaths::testdata("raw/" + file));
        EXPECT_NE(source->type().find("raw"), std::string::npos) << file << ": " << source->type();
        std::string error;
        EXPECT_TRUE(source->createImage({}, &error).isEmpty()) << file;
        EXPECT_FALSE(error.empty()) << file;
    }
    auto dng = ImageSource::createWithFile(testpaths::testdata("raw/IMG_1361.dng"));
    EXPECT_EQ(dng->status(), ImageSourceStatus::Incomplete);
    EXPECT_EQ(dng->properties().tiff["Model"].asString(), "iPhone 12 Pro");
    EXPECT_EQ(dng->properties().pixelWidth, 4032);
}

// A whole raw file, made here: a small DNG of a grey scene as a sensor with a strong
// green channel sees it. Decoding with the camera's white balance gives 16-bit grey.
std::vector<uint8_t> makeGreyDNG(int width, int height)
{
    char path[] = "/tmp/solvane-dng-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif) return {};
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_MAKE, "Testmaker");
    TIFFSetField(tif, TIFFTAG_MODEL, "Grey One");
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Testmaker Grey One");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint32_t white[1] = {4095};
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, white);
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    const float neutral[3] = {0.5f, 1.0f, 0.75f};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int colour = (y % 2) * 2 + (x % 2); // R G / G B
            row[size_t(x)] = colour == 0 ? 600 : (colour == 3 ? 900 : 1200);
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    unlink(path);
    return bytes;
}

TEST(CameraRaw, WholeFileDecodesAt16BitsWithCameraWhiteBalance)
{
    auto source = ImageSource::createWithData(makeGreyDNG(64, 48));
    ASSERT_EQ(source->type(), ImageType::DNG);
    ASSERT_EQ(source->status(), ImageSourceStatus::Complete) << source->errorMessage();
    std::string error;
    const Image image = source->createImage({}, &error);
    ASSERT_FALSE(image.isEmpty()) << error;
    EXPECT_EQ(image.format(), PixelFormat::RGBA16);
    EXPECT_EQ(image.pixelWidth(), 64);
    EXPECT_EQ(image.pixelHeight(), 48);
    const uint16_t* p = image.row16(24) + 32 * 4;
    const double r = p[0], g = p[1], b = p[2];
    EXPECT_GT(g, 1000.0);
    EXPECT_NEAR(r / g, 1.0, 0.1) << r << " " << g << " " << b;
    EXPECT_NEAR(b / g, 1.0, 0.1) << r << " " << g << " " << b;
}

// ---- Orientation: the same scene stored in all eight orientations comes out the same.

class Orientation : public testing::TestWithParam<std::string> { };

// The files differ in tone (some carry their own colour profile) and each shows its
// own number in the middle, so the scenes are compared by the correlation of their
// luminance around the middle.
TEST_P(Orientation, AllEightComeOutUprightAndAlike)
{
    ImageDecodeOptions options;
    options.applyOrientation = true;
    auto reference = ImageSource::createWithFile(testpaths::testdata("orientation/" + GetParam() + "_1.jpg"));
    const Image upright = reference->createThumbnail(64, options);
    ASSERT_FALSE(upright.isEmpty());
    for (int n = 2; n <= 8; ++n) {
        auto source = ImageSource::createWithFile(testpaths::testdata("orientation/" + GetParam() + "_" + std::to_string(n) + ".jpg"));
        EXPECT_EQ(source->properties().orientation, n);
        const Image image = source->createThumbnail(64, options);
        ASSERT_EQ(image.pixelWidth(), upright.pixelWidth()) << n;
        ASSERT_EQ(image.pixelHeight(), upright.pixelHeight()) << n;
        EXPECT_GT(imageiotest::correlation(image, upright), 0.97) << GetParam() << "_" << n;
        // Without the orientation applied the stored pixels are turned or mirrored.
        const Image stored = source->createThumbnail(64);
        EXPECT_LT(imageiotest::correlation(stored, upright), 0.8) << GetParam() << "_" << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Orientation, testing::Values("landscape", "portrait"),
                         [](const auto& info) { return solvane_test::rowName(info.param); });

} // namespace
