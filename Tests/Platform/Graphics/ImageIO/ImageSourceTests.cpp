#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"

#include "ImageIOTestSupport.h"
#include "ResolutionJPEG.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

using namespace gfx;
using imageiotest::filesIn;

namespace {

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string extensionOf(const std::string& name)
{
    std::string ext = name.substr(name.find_last_of('.') + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string paramName(const testing::TestParamInfo<std::string>& info) { return imageiotest::nameForFile(info.param); }

// ---- Every sample photo reads: type, properties and pixels.

class PhotoReading : public testing::TestWithParam<std::string> { };

TEST_P(PhotoReading, ReadsPropertiesAndPixels)
{
    const std::map<std::string, std::string> typeForExtension = {
        {"jpg", ImageType::JPEG}, {"tif", ImageType::TIFF}, {"tiff", ImageType::TIFF}, {"png", ImageType::PNG},
        {"jp2", ImageType::JPEG2000}, {"webp", ImageType::WebP}};
    auto source = ImageSource::createWithFile(testpaths::testdata("photos/" + GetParam()));
    ASSERT_EQ(source->status(), ImageSourceStatus::Complete) << source->errorMessage();
    EXPECT_EQ(source->type(), typeForExtension.at(extensionOf(GetParam())));
    const ImageProperties& p = source->properties();
    EXPECT_GT(p.pixelWidth, 0);
    EXPECT_GT(p.pixelHeight, 0);
    EXPECT_GE(p.orientation, 1);
    EXPECT_LE(p.orientation, 8);
    EXPECT_GT(p.dpiWidth, 0);
    EXPECT_NE(p.colorModel, ColorModel::Unknown);

    std::string error;
    const Image image = source->createImage({}, &error);
    ASSERT_FALSE(image.isEmpty()) << error;
    EXPECT_EQ(image.pixelWidth(), p.pixelWidth);
    EXPECT_EQ(image.pixelHeight(), p.pixelHeight);
    EXPECT_EQ(image.format() == PixelFormat::RGBA16, p.depth == 16);
    EXPECT_GT(imageiotest::greenSpread(image), 0.002) << "decoded pixels look blank"; // some scans are very dark

    const Image thumbnail = source->createThumbnail(128, {}, &error);
    ASSERT_FALSE(thumbnail.isEmpty()) << error;
    EXPECT_EQ(std::max(thumbnail.pixelWidth(), thumbnail.pixelHeight()), std::min(128, std::max(p.pixelWidth, p.pixelHeight)));
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoReading, testing::ValuesIn(filesIn("photos")), paramName);

// ---- Only the headers: the same properties and profile as the whole file, no pixels.

void expectSameDescription(const std::shared_ptr<ImageSource>& headers, const std::shared_ptr<ImageSource>& whole)
{
    EXPECT_EQ(headers->type(), whole->type());
    EXPECT_EQ(headers->status(), whole->status());
    const ImageProperties& a = headers->properties();
    const ImageProperties& b = whole->properties();
    EXPECT_EQ(a.pixelWidth, b.pixelWidth);
    EXPECT_EQ(a.pixelHeight, b.pixelHeight);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.dpiWidth, b.dpiWidth);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.colorModel, b.colorModel);
    EXPECT_EQ(a.profileName, b.profileName);
    EXPECT_TRUE(a.exif == b.exif);
    EXPECT_TRUE(a.tiff == b.tiff);
    EXPECT_TRUE(a.gps == b.gps);
    EXPECT_TRUE(headers->iccProfile() == whole->iccProfile());
}

TEST_P(PhotoReading, HeadersAloneDescribeThePictureAsTheWholeFileDoes)
{
    const std::string path = testpaths::testdata("photos/" + GetParam());
    auto headers = ImageSource::createWithFileHeaders(path);
    auto whole = ImageSource::createWithFile(path);
    expectSameDescription(headers, whole);
    // A small file (or one that is mostly headers) is read whole anyway; a source of the
    // headers alone decodes nothing.
    EXPECT_LE(headers->data().size(), whole->data().size() + 2);
    if (headers->data().size() < whole->data().size()) {
        std::string error;
        EXPECT_TRUE(headers->createImage({}, &error).isEmpty());
        EXPECT_FALSE(error.empty());
    }
}

// Headers longer than the first read (many large segments before the scan) are read on
// until the scan; a path that is no file is as invalid as ever.
TEST(ImageSourceHeaders, LongHeadersAreReadWholeAndBadPathsFail)
{
    const std::vector<uint8_t> photo = readBytes(testpaths::testdata("photos/HMD_Nokia_8.3_5G.jpg"));
    std::vector<uint8_t> padded(photo.begin(), photo.begin() + 2);
    for (int i = 0; i < 8; ++i) { // 8 comment segments of 64 KiB in front of the rest
        padded.insert(padded.end(), { 0xFF, 0xFE, 0xFF, 0xFF });
        padded.insert(padded.end(), 0xFFFF - 2, uint8_t('a' + i));
    }
    padded.insert(padded.end(), photo.begin() + 2, photo.end());
    const std::string path = testing::TempDir() + "long-headers.jpg";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(padded.data()), std::streamsize(padded.size()));
    }
    auto headers = ImageSource::createWithFileHeaders(path);
    auto whole = ImageSource::createWithFile(path);
    ASSERT_EQ(whole->status(), ImageSourceStatus::Complete);
    expectSameDescription(headers, whole);
    EXPECT_LT(headers->data().size(), whole->data().size() / 2);
    std::remove(path.c_str());

    EXPECT_EQ(ImageSource::createWithFileHeaders(testing::TempDir() + "no-such-file.jpg")->status(), ImageSourceStatus::Invalid);
    EXPECT_EQ(ImageSource::createWithFileHeaders(testing::TempDir())->status(), ImageSourceStatus::Invalid);
}

// ---- Particular properties of particular files.

TEST(ImageSourceProperties, CameraMetadataAndLayout)
{
    auto canon = ImageSource::createWithFile(testpaths::testdata("photos/Canon_40D.jpg"));
    EXPECT_EQ(canon->properties().tiff["Make"].asString(), "Canon");
    EXPECT_EQ(canon->properties().tiff["Model"].asString(), "Canon EOS 40D");
    EXPECT_TRUE(canon->properties().exif["ExposureTime"].isNumber());
    EXPECT_TRUE(canon->properties().exif["DateTimeOriginal"].isString());

    auto gps = ImageSource::createWithFile(testpaths::testdata("photos/DSCN0010.jpg"));
    EXPECT_TRUE(gps->properties().gps["GPSLatitude"].isArray());
    EXPECT_EQ(gps->properties().gps["GPSLatitude"].count(), 3u);
}

TEST(ImageSourceProperties, DepthColourModelAndAlphaFromTheHeader)
{
    struct Case {
        const char* file;
        int depth;
        ColorModel model;
        bool alpha;
        const char* profile;
    };
    const Case cases[] = {
        {"photos/exiv2-bug1044.tif", 16, ColorModel::Gray, false, ""},
        {"photos/BSG1.tiff", 8, ColorModel::RGB, true, "Color LCD"},
        {"photos/Reagan.jp2", 8, ColorModel::RGB, false, ""},
        {"photos/ReaganLargeJpg.jpg", 8, ColorModel::RGB, false, "MOAB Anasazi Canvas IPF5000.icc"},
        {"photos/exiv2-bug1199.webp", 8, ColorModel::RGB, false, "Adobe RGB (1998)"},
    };
    for (const Case& c : cases) {
        auto source = ImageSource::createWithFile(testpaths::testdata(c.file));
        EXPECT_EQ(source->properties().depth, c.depth) << c.file;
        EXPECT_EQ(source->properties().colorModel, c.model) << c.file;
        EXPECT_EQ(source->properties().hasAlpha, c.alpha) << c.file;
        EXPECT_EQ(source->properties().profileName, c.profile) << c.file;
    }
    auto rotated = ImageSource::createWithFile(testpaths::testdata("photos/canon_hdr_YES.jpg"));
    EXPECT_EQ(rotated->properties().orientation, 6);
    EXPECT_EQ(rotated->properties().dpiWidth, 180);
}

// ---- Resolution: what the file states, and a file that states only an aspect ratio.

struct ResolutionCase {
    const char* name;
    solvane_test::JPEGResolution stated;
    double dpi;            // in the properties
    double tiffResolution; // the TIFF dictionary's resolution, in its unit
    int tiffUnit = 2;      // 2 inches, 3 centimetres
};

class ImageSourceResolution : public testing::TestWithParam<ResolutionCase> { };

TEST_P(ImageSourceResolution, IsWhatTheFileStatesInInches)
{
    const ResolutionCase& c = GetParam();
    const std::vector<uint8_t> jpeg = solvane_test::jpegWithResolution(c.stated);
    ASSERT_FALSE(jpeg.empty());
    for (const bool headersOnly : {false, true}) {
        SCOPED_TRACE(headersOnly ? "headers" : "whole file");
        std::shared_ptr<ImageSource> source;
        if (headersOnly) {
            const std::string path = testing::TempDir() + "/resolution-" + c.name + ".jpg";
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            source = ImageSource::createWithFileHeaders(path);
        } else {
            source = ImageSource::createWithData(jpeg);
        }
        ASSERT_EQ(source->status(), ImageSourceStatus::Complete) << source->errorMessage();
        const ImageProperties& p = source->properties();
        EXPECT_DOUBLE_EQ(p.dpiWidth, c.dpi);
        EXPECT_DOUBLE_EQ(p.dpiHeight, c.dpi);
        EXPECT_DOUBLE_EQ(p.tiff["XResolution"].asDouble(), c.tiffResolution);
        EXPECT_DOUBLE_EQ(p.tiff["YResolution"].asDouble(), c.tiffResolution);
        EXPECT_EQ(p.tiff["ResolutionUnit"].asInt(), c.tiffUnit);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stated, ImageSourceResolution,
    testing::Values(
        // JFIF density unit 0 gives only an aspect ratio: no resolution, so the default.
        ResolutionCase {"jfif_aspect_ratio_only", {0, 1, 1, std::nullopt, std::nullopt}, 72, 72},
        // ... and an EXIF resolution without unit that repeats those numbers is no more.
        ResolutionCase {"jfif_aspect_ratio_restated_in_exif", {0, 1, 1, 1.0, std::nullopt}, 72, 72},
        // EXIF unit 1 is "no absolute unit".
        ResolutionCase {"exif_without_absolute_unit", {0, 1, 1, 5.0, 1}, 72, 72},
        ResolutionCase {"exif_without_absolute_unit_jfif_dpi", {1, 300, 300, 1.0, 1}, 300, 300},
        // An EXIF resolution without unit is in inches, the unit's default.
        ResolutionCase {"exif_without_unit", {0, 1, 1, 300.0, std::nullopt}, 300, 300},
        // ... and so is one whose unit EXIF does not know (0, and 1 with no header to agree).
        ResolutionCase {"exif_unit_0", {0, 1, 1, 300.0, 0}, 300, 300},
        // ... also when the aspect ratio's numbers are the same: the aspect holds no density.
        ResolutionCase {"exif_unit_0_beside_jfif_aspect_of_the_same_numbers", {0, 300, 300, 300.0, 0}, 300, 300},
        ResolutionCase {"camera_exif_unit_0", {0, 1, 1, 300.0, 0, false}, 300, 300},
        ResolutionCase {"camera_exif_unit_1", {0, 1, 1, 300.0, 1, false}, 300, 300},
        ResolutionCase {"camera_exif_unit_9", {0, 1, 1, 300.0, 9, false}, 300, 300},
        ResolutionCase {"jfif_and_exif_inches", {1, 240, 240, 240.0, 2}, 240, 240},
        // A JFIF density alone is stated in the TIFF entries too, in its own unit.
        ResolutionCase {"jfif_inches", {1, 300, 300, std::nullopt, std::nullopt}, 300, 300},
        ResolutionCase {"jfif_centimetres", {2, 118, 118, std::nullopt, std::nullopt}, 118 * 2.54, 118, 3}),
    [](const testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.name); });

// ---- Type by content.

TEST(ImageSourceType, JudgedByContentNotByName)
{
    const std::vector<uint8_t> jpeg = readBytes(testpaths::testdata("photos/Canon_40D.jpg"));
    EXPECT_EQ(ImageType::detect(jpeg, "picture.png"), ImageType::JPEG);
    EXPECT_EQ(ImageSource::createWithData(jpeg)->type(), ImageType::JPEG);
    const std::vector<uint8_t> tiff = readBytes(testpaths::testdata("photos/Reagan.tiff"));
    EXPECT_EQ(ImageType::detect(tiff, "picture.jpg"), ImageType::TIFF);

    const std::vector<uint8_t> dng = readBytes(testpaths::testdata("raw/IMG_1361.dng"));
    EXPECT_EQ(ImageType::detect(dng, "whatever.tif"), ImageType::DNG);
    EXPECT_EQ(ImageType::detect(readBytes(testpaths::testdata("raw/Canon-R6-pruned.CR3"))), ImageType::CR3);
    EXPECT_EQ(ImageType::detect(readBytes(testpaths::testdata("raw/exiv2-canon-powershot-s40.crw"))), ImageType::CRW);
    for (const std::string& raw : {ImageType::DNG, ImageType::CR2, ImageType::CR3, ImageType::CRW, ImageType::NEF,
                                   ImageType::ARW, ImageType::RAF, ImageType::RW2, ImageType::ORF, ImageType::CameraRaw})
        EXPECT_TRUE(ImageType::isCameraRaw(raw)) << raw;
    EXPECT_FALSE(ImageType::isCameraRaw(ImageType::TIFF));

    auto text = ImageSource::createWithData({'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(text->status(), ImageSourceStatus::UnknownType);
    EXPECT_FALSE(text->errorMessage().empty());
    auto missing = ImageSource::createWithFile("/nonexistent/folder/picture.jpg");
    EXPECT_EQ(missing->status(), ImageSourceStatus::Invalid);
    EXPECT_FALSE(missing->errorMessage().empty());
}

// ---- Truncated data reads as incomplete, and still decodes what is there.

TEST(ImageSourceStatusTest, TruncatedJpegIsIncomplete)
{
    std::vector<uint8_t> jpeg = readBytes(testpaths::testdata("photos/DSCN0010.jpg"));
    jpeg.resize(jpeg.size() * 2 / 3);
    auto source = ImageSource::createWithData(jpeg);
    EXPECT_EQ(source->status(), ImageSourceStatus::Incomplete);
    std::string error;
    const Image image = source->createImage({}, &error);
    EXPECT_EQ(image.pixelWidth(), source->properties().pixelWidth) << error;
}

// ---- Depths on request.

TEST(ImageSourceDecode, GivesTheRequestedDepth)
{
    auto sixteen = ImageSource::createWithFile(testpaths::testdata("photos/exiv2-bug1044.tif"));
    const Image native = sixteen->createImage();
    ASSERT_EQ(native.format(), PixelFormat::RGBA16);
    ImageDecodeOptions options;
    options.depth = ImageDepth::Eight;
    const Image eight = sixteen->createImage(options);
    ASSERT_EQ(eight.format(), PixelFormat::RGBA8);
    options.depth = ImageDepth::Float;
    const Image floats = sixteen->createImage(options);
    ASSERT_EQ(floats.format(), PixelFormat::RGBAFloat32);
    EXPECT_LT(imageiotest::difference(native, eight).max, 0.51);
    EXPECT_LT(imageiotest::difference(native, floats).max, 0.01);
    // The 16-bit decode keeps more than 8 bits of the samples.
    bool fineValues = false;
    for (int y = 0; y < native.pixelHeight() && !fineValues; ++y)
        for (int x = 0; x < native.pixelWidth() * 4 && !fineValues; ++x) fineValues = native.row16(y)[x] % 257 != 0;
    EXPECT_TRUE(fineValues);
}

// ---- One source, several threads.

TEST(ImageSourceDecode, SameSourceDecodesOnSeveralThreadsAlike)
{
    for (const char* file : {"photos/DSCN0010.jpg", "photos/Rudless.tiff", "photos/Reagan.jp2", "photos/imagemagick.png"}) {
        auto source = ImageSource::createWithFile(testpaths::testdata(file));
        const Image expected = source->createImage();
        std::vector<Image> results(4);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([&, i] { results[i] = source->createImage(); });
        for (auto& thread : threads) thread.join();
        for (const Image& image : results) EXPECT_TRUE(image.hasSamePixels(expected)) << file;
    }
}

// ---- Size limits are checked before pixels are allocated.

TEST(ImageSourceLimits, RefusesImagesOverTheCap)
{
    ImageDecodeOptions small;
    small.limits.maxPixels = 20'000;
    for (const char* file : {"photos/jolla.jpg", "photos/imagemagick.png", "photos/test.tiff", "photos/Reagan.jp2",
                             "photos/exiv2-bug1199.webp"}) {
        auto source = ImageSource::createWithFile(testpaths::testdata(file));
        ASSERT_GT(uint64_t(source->properties().pixelWidth) * source->properties().pixelHeight, small.limits.maxPixels) << file;
        std::string error;
        EXPECT_TRUE(source->createImage(small, &error).isEmpty()) << file;
        EXPECT_NE(error.find("too large"), std::string::npos) << file << ": " << error;
    }
}

TEST(ImageSourceLimits, HugeDeclaredSizeFailsBeforeAllocating)
{
    // A TIFF that claims 100000 x 100000 RGB pixels in 60 bytes.
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint16_t v) { tiff.push_back(uint8_t(v)); tiff.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) { u16(tag); u16(type); u32(1); type == 3 ? (u16(uint16_t(value)), u16(0)) : u32(value); };
    u16(8);
    entry(256, 4, 100000);     // width
    entry(257, 4, 100000);     // height
    entry(258, 3, 8);          // bits per sample
    entry(262, 3, 1);          // grey
    entry(273, 4, 200);        // strip offset
    entry(277, 3, 1);          // samples per pixel
    entry(278, 4, 100000);     // rows per strip
    entry(279, 4, 1000);       // strip bytes
    u32(0);
    auto source = ImageSource::createWithData(tiff);
    ASSERT_NE(source->status(), ImageSourceStatus::UnknownType);
    EXPECT_EQ(source->properties().pixelWidth, 100000);
    std::string error;
    EXPECT_TRUE(source->createImage({}, &error).isEmpty());
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

} // namespace
