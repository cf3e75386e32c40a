#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

#include "FileManager.h"
#include "ImageIOTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;

namespace {

// A smooth 16-bit picture whose samples use all 16 bits: gradients plus a ripple.
Image testPicture(int width = 96, int height = 64)
{
    Image image(width, height, PixelFormat::RGBA16);
    for (int y = 0; y < height; ++y) {
        uint16_t* row = image.mutableRow16(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / (width - 1), v = double(y) / (height - 1);
            row[x * 4 + 0] = uint16_t(std::lround(65535.0 * u));
            row[x * 4 + 1] = uint16_t(std::lround(65535.0 * v));
            row[x * 4 + 2] = uint16_t(std::lround(65535.0 * (0.5 + 0.4 * std::sin(6.0 * u + 4.0 * v))));
            row[x * 4 + 3] = 65535;
        }
    }
    return image;
}

Image readBack(const std::vector<uint8_t>& bytes, std::string* type = nullptr)
{
    auto source = ImageSource::createWithData(bytes);
    if (type) *type = source->type();
    std::string error;
    Image image = source->createImage({}, &error);
    EXPECT_FALSE(image.isEmpty()) << error;
    return image;
}

std::vector<uint8_t> encode(const Image& image, const std::string& type, const ImageDestinationOptions& options)
{
    auto destination = ImageDestination::createWithData(type);
    EXPECT_TRUE(destination);
    if (!destination) return {};
    destination->addImage(image, options);
    EXPECT_TRUE(destination->finalize()) << type << ": " << destination->errorMessage();
    return destination->data();
}

// ---- Round trips: write, read back, compare. Error is in 8-bit steps (0..255).

struct RoundTrip {
    const char* name;
    const std::string* type; // points at the ImageType constant (set before main runs)
    int bits;
    TiffCompression compression;
    double quality;
    double meanTolerance;
    double maxTolerance;
};

class ImageRoundTrip : public testing::TestWithParam<RoundTrip> { };

TEST_P(ImageRoundTrip, ReadsBackWithinTolerance)
{
    const RoundTrip& c = GetParam();
    const Image picture = testPicture();
    const Image written = c.bits == 16 ? picture : picture.converted(PixelFormat::RGBA8);
    ImageDestinationOptions options;
    options.bitsPerSample = c.bits;
    options.tiffCompression = c.compression;
    options.quality = c.quality;
    std::string type;
    const Image back = readBack(encode(written, *c.type, options), &type);
    EXPECT_EQ(type, *c.type);
    ASSERT_EQ(back.pixelWidth(), picture.pixelWidth());
    ASSERT_EQ(back.pixelHeight(), picture.pixelHeight());
    EXPECT_EQ(back.format(), c.bits == 16 ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    const imageiotest::Difference d = imageiotest::difference(back, written);
    EXPECT_LE(d.mean, c.meanTolerance);
    EXPECT_LE(d.max, c.maxTolerance);
    if (c.bits == 16 && c.maxTolerance == 0) {
        EXPECT_TRUE(back.hasSamePixels(picture));
    }
}

const RoundTrip kRoundTrips[] = {
    {"PNG8", &ImageType::PNG, 8, TiffCompression::None, 1, 0, 0},
    {"PNG16", &ImageType::PNG, 16, TiffCompression::None, 1, 0, 0},
    {"TIFF8", &ImageType::TIFF, 8, TiffCompression::None, 1, 0, 0},
    {"TIFF8LZW", &ImageType::TIFF, 8, TiffCompression::LZW, 1, 0, 0},
    {"TIFF16ZIP", &ImageType::TIFF, 16, TiffCompression::ZIP, 1, 0, 0},
    {"TIFF16LZW", &ImageType::TIFF, 16, TiffCompression::LZW, 1, 0, 0},
    {"JPEG2000Lossless8", &ImageType::JPEG2000, 8, TiffCompression::None, 1, 0, 0},
    {"JPEG2000Lossless16", &ImageType::JPEG2000, 16, TiffCompression::None, 1, 0, 0},
    {"JPEG2000Lossy8", &ImageType::JPEG2000, 8, TiffCompression::None, 0.8, 2.0, 24},
    {"JPEGHighQuality", &ImageType::JPEG, 8, TiffCompression::None, 0.95, 1.5, 12},
    {"WebPLossless", &ImageType::WebP, 8, TiffCompression::None, 1, 0, 0},
    {"WebPLossy", &ImageType::WebP, 8, TiffCompression::None, 0.9, 2.5, 30},
};

INSTANTIATE_TEST_SUITE_P(Types, ImageRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(ImageRoundTripAlpha, TransparencySurvivesWhereTheTypeHasIt)
{
    Image picture = testPicture(32, 32).converted(PixelFormat::RGBA8);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) picture.mutableRow(y)[x * 4 + 3] = uint8_t(x * 8);
    for (const std::string& type : {ImageType::PNG, ImageType::TIFF, ImageType::WebP, ImageType::JPEG2000}) {
        ImageDestinationOptions options;
        options.quality = 1.0;
        const Image back = readBack(encode(picture, type, options));
        ASSERT_FALSE(back.isEmpty()) << type;
        EXPECT_EQ(back.converted(PixelFormat::RGBA8).row(5)[17 * 4 + 3], 17 * 8) << type;
    }
}

// ---- Metadata carried over.

class MetadataCarriedOver : public testing::TestWithParam<std::string> { };

TEST_P(MetadataCarriedOver, CameraModelDpiOrientationAndProfileSurvive)
{
    auto original = ImageSource::createWithFile(testpaths::testdata("photos/Canon_40D.jpg"));
    ASSERT_EQ(original->status(), ImageSourceStatus::Complete);
    const ImageProperties& p = original->properties();
    ImageDestinationOptions options;
    options.exif = p.exif;
    options.tiff = p.tiff;
    options.gps = p.gps;
    options.dpi = 300;
    options.orientation = 6;
    options.iccProfile = ColorSpace::named(ColorSpace::Name::AdobeRGB1998)->iccProfileData();
    const std::vector<uint8_t> bytes = encode(original->createImage(), GetParam(), options);

    auto copy = ImageSource::createWithData(bytes);
    ASSERT_EQ(copy->status(), ImageSourceStatus::Complete) << copy->errorMessage();
    const ImageProperties& q = copy->properties();
    EXPECT_EQ(q.tiff["Model"].asString(), "Canon EOS 40D");
    EXPECT_EQ(q.tiff["Make"].asString(), "Canon");
    EXPECT_EQ(q.exif["DateTimeOriginal"].asString(), p.exif["DateTimeOriginal"].asString());
    EXPECT_NEAR(q.exif["ExposureTime"].asDouble(), p.exif["ExposureTime"].asDouble(), 1e-9);
    EXPECT_NEAR(q.exif["FNumber"].asDouble(), p.exif["FNumber"].asDouble(), 1e-6);
    EXPECT_NEAR(q.dpiWidth, 300, 0.01);
    EXPECT_EQ(q.orientation, 6);
    EXPECT_EQ(q.profileName, "Adobe RGB (1998)");
    EXPECT_FALSE(copy->createImage().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Types, MetadataCarriedOver,
                         testing::Values(ImageType::JPEG, ImageType::PNG, ImageType::TIFF, ImageType::WebP, ImageType::JPEG2000),
                         [](const testing::TestParamInfo<std::string>& info) { return imageiotest::nameForFile(info.param); });

// ---- Options that change the output.

TEST(ImageDestinationJpeg, HigherQualityGivesLargerFiles)
{
    auto photo = ImageSource::createWithFile(testpaths::testdata("photos/DSCN0010.jpg"))->createImage();
    size_t previous = 0;
    for (double quality : {0.2, 0.5, 0.8, 1.0}) {
        ImageDestinationOptions options;
        options.quality = quality;
        const size_t size = encode(photo, ImageType::JPEG, options).size();
        EXPECT_GT(size, previous) << "quality " << quality;
        previous = size;
    }
}

TEST(ImageDestinationJpeg, FittedHuffmanTablesShrinkTheFileNotThePixels)
{
    auto photo = ImageSource::createWithFile(testpaths::testdata("photos/DSCN0010.jpg"))->createImage();
    ImageDestinationOptions standard, fitted;
    fitted.optimizeJpegHuffmanTables = true;
    const auto plain = encode(photo, ImageType::JPEG, standard);
    const auto optimized = encode(photo, ImageType::JPEG, fitted);
    EXPECT_LT(optimized.size(), plain.size());
    EXPECT_TRUE(ImageSource::createWithData(plain)->createImage().hasSamePixels(ImageSource::createWithData(optimized)->createImage()));
}

TEST(ImageDestinationTypes, OnlyWritableTypesAreAccepted)
{
    EXPECT_EQ(ImageDestination::createWithData(ImageType::DNG), nullptr);
    EXPECT_EQ(ImageDestination::createWithData("public.nonsense"), nullptr);
    auto destination = ImageDestination::createWithData(ImageType::PNG);
    EXPECT_FALSE(destination->finalize()); // nothing added
    EXPECT_FALSE(destination->errorMessage().empty());
}

// ---- Files.

class ImageDestinationFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = base::FileManager::makeTemporaryDirectory("solvane-imageio-");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override { base::FileManager::removeItem(m_folder); }
    std::string m_folder;
};

TEST_F(ImageDestinationFile, WritesWholeFilesAndKeepsTheOldOneOnFailure)
{
    const std::string path = m_folder + "/picture.tif";
    auto destination = ImageDestination::createWithFile(path, ImageType::TIFF);
    destination->addImage(testPicture(), {});
    ASSERT_TRUE(destination->finalize()) << destination->errorMessage();
    EXPECT_EQ(base::FileManager::contentsOfDirectory(m_folder, true), std::vector<std::string> {"picture.tif"});
    auto source = ImageSource::createWithFile(path);
    EXPECT_EQ(source->type(), ImageType::TIFF);
    EXPECT_EQ(source->properties().pixelWidth, 96);

    // A failed encode leaves the file as it was.
    const auto before = base::FileManager::readFile(path);
    auto failing = ImageDestination::createWithFile(path, ImageType::PNG);
    EXPECT_FALSE(failing->finalize());
    EXPECT_EQ(base::FileManager::readFile(path), before);

    auto nowhere = ImageDestination::createWithFile(m_folder + "/missing/picture.png", ImageType::PNG);
    nowhere->addImage(testPicture(), {});
    EXPECT_FALSE(nowhere->finalize());
    EXPECT_FALSE(nowhere->errorMessage().empty());
}

} // namespace
