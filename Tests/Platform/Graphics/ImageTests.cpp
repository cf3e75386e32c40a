#include "Image.h"
#include "ImagePNGFast.h"

#include "Log.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace gfx;

namespace {

// A 3×2 picture with a distinct colour per pixel; row 0 is the top.
Image sample(PixelFormat format)
{
    Image image(3, 2, format);
    const int values[2][3][4] = { { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 } },
                                  { { 255, 255, 0, 255 }, { 0, 255, 255, 128 }, { 255, 0, 255, 0 } } };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int* v = values[y][x];
            image.setPixel(x, y, gfx::Color::from255(v[0], v[1], v[2], v[3]));
        }
    return image;
}

std::string tag(const gfx::Color& c) { return c.hexString(); }

class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "gfx-image-XXXXXX").string();
        m_path = mkdtemp(templ.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace

TEST(Image, SizesAndScale)
{
    Image image(200, 100, PixelFormat::RGBAFloat32, 2.0);
    EXPECT_EQ(image.size(), (Size { 100, 50 }));
    EXPECT_EQ(image.bytesPerRow(), 200u * 16);
    EXPECT_EQ(image.pixel(0, 0), gfx::Color()); // zero-filled
    EXPECT_TRUE(Image(0, 10, PixelFormat::RGBA8).isEmpty());
    EXPECT_TRUE(Image().isEmpty());
    EXPECT_EQ(Image().bytes(), nullptr);
}

TEST(Image, RowsAreStoredTopDownInRGBAOrder)
{
    const Image image = sample(PixelFormat::RGBA8Premultiplied);
    const uint8_t* top = image.row(0);
    EXPECT_EQ((std::vector<int> { top[0], top[1], top[2], top[3] }), (std::vector<int> { 255, 0, 0, 255 }));
    // (0, 255, 255) at alpha 128, premultiplied.
    const uint8_t* p = image.row(1) + 4;
    EXPECT_EQ((std::vector<int> { p[0], p[1], p[2], p[3] }), (std::vector<int> { 0, 128, 128, 128 }));
}

TEST(Image, ConvertsBetweenAllFormats)
{
    const PixelFormat formats[] = { PixelFormat::RGBA8Premultiplied, PixelFormat::RGBA8, PixelFormat::RGBA16,
                                    PixelFormat::RGBAFloat32 };
    const Image reference = sample(PixelFormat::RGBA8);
    for (PixelFormat from : formats)
        for (PixelFormat to : formats) {
            const Image converted = reference.converted(from).converted(to);
            ASSERT_EQ(converted.format(), to);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    const gfx::Color expected = reference.pixel(x, y), got = converted.pixel(x, y);
                    if (expected.alpha() == 0) {
                        EXPECT_EQ(got.alpha(), 0);
                        continue;
                    }
                    EXPECT_TRUE(got.isEqual(expected, 1.0 / 255))
                        << pixelFormatName(from) << "->" << pixelFormatName(to) << " at " << x << "," << y << ": "
                        << tag(got) << " vs " << tag(expected);
                }
        }
}

// Premultiplied 8-bit to straight 8-bit (a window snapshot on its way to PNG) gives, for
// every colour value at every alpha, what the conversion through float gives, including
// colour values above their alpha that a premultiplied pixel should not hold.
TEST(Image, UnpremultipliesEveryEightBitValueAsThroughFloat)
{
    Image premultiplied(256, 256, PixelFormat::RGBA8Premultiplied);
    for (int a = 0; a < 256; ++a) {
        uint8_t* row = premultiplied.mutableRow(a);
        for (int c = 0; c < 256; ++c) {
            uint8_t* p = row + c * 4;
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(255 - c);
            p[2] = static_cast<uint8_t>(c / 2);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    const Image direct = premultiplied.converted(PixelFormat::RGBA8);
    const Image viaFloat = premultiplied.converted(PixelFormat::RGBAFloat32).converted(PixelFormat::RGBA8);
    ASSERT_EQ(direct.format(), PixelFormat::RGBA8);
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(std::memcmp(direct.row(a), viaFloat.row(a), 256 * 4), 0) << "alpha " << a;
    const uint8_t* opaque = direct.row(255) + 200 * 4;
    EXPECT_EQ((std::vector<int> { opaque[0], opaque[1], opaque[2], opaque[3] }), (std::vector<int> { 200, 55, 100, 255 }));
}

TEST(Image, CopiesShareUntilWritten)
{
    Image a = sample(PixelFormat::RGBA8);
    Image b = a;
    EXPECT_EQ(a.bytes(), b.bytes());
    b.setPixel(0, 0, gfx::Color::black());
    EXPECT_NE(a.bytes(), b.bytes());
    EXPECT_EQ(tag(a.pixel(0, 0)), "#FF0000FF");
    EXPECT_EQ(tag(b.pixel(0, 0)), "#000000FF");
}

TEST(Image, CropFlipAndRotate)
{
    const Image image = sample(PixelFormat::RGBA8);
    const Image crop = image.cropped({ 1, 0, 5, 1 }); // clipped to the image
    ASSERT_EQ(crop.pixelWidth(), 2);
    ASSERT_EQ(crop.pixelHeight(), 1);
    EXPECT_EQ(tag(crop.pixel(0, 0)), "#00FF00FF");
    EXPECT_EQ(tag(crop.pixel(1, 0)), "#0000FFFF");
    EXPECT_TRUE(image.cropped({ 5, 5, 2, 2 }).isEmpty());

    EXPECT_EQ(tag(image.flippedHorizontally().pixel(0, 0)), "#0000FFFF");
    EXPECT_EQ(tag(image.flippedVertically().pixel(0, 0)), "#FFFF00FF");

    // Clockwise: the bottom-left pixel comes to the top-left.
    const Image cw = image.rotated90(1);
    ASSERT_EQ(cw.pixelWidth(), 2);
    ASSERT_EQ(cw.pixelHeight(), 3);
    EXPECT_EQ(tag(cw.pixel(0, 0)), "#FFFF00FF");
    EXPECT_EQ(tag(cw.pixel(1, 0)), "#FF0000FF");
    EXPECT_EQ(tag(cw.pixel(1, 2)), "#0000FFFF");
    const Image ccw = image.rotated90(-1);
    EXPECT_EQ(tag(ccw.pixel(0, 0)), "#0000FFFF");
    EXPECT_TRUE(image.rotated90(2).hasSamePixels(image.flippedHorizontally().flippedVertically()));
    EXPECT_TRUE(image.rotated90(1).rotated90(3).hasSamePixels(image));
}

TEST(Image, ScaleQualities)
{
    // A 2×2 checker of black and white.
    Image checker(2, 2, PixelFormat::RGBA8);
    checker.setPixel(0, 0, gfx::Color::whiteColor());
    checker.setPixel(1, 1, gfx::Color::whiteColor());
    checker.setPixel(1, 0, gfx::Color::black());
    checker.setPixel(0, 1, gfx::Color::black());

    const Image averaged = checker.scaled(1, 1, Interpolation::High);
    EXPECT_NEAR(averaged.pixel(0, 0).red(), 0.5, 1.0 / 255);

    const Image nearest = checker.scaled(4, 4, Interpolation::None);
    EXPECT_EQ(tag(nearest.pixel(1, 1)), "#FFFFFFFF");
    EXPECT_EQ(tag(nearest.pixel(2, 1)), "#000000FF");

    const Image bilinear = checker.scaled(4, 4, Interpolation::Low);
    EXPECT_EQ(tag(bilinear.pixel(0, 0)), "#FFFFFFFF"); // edges clamp
    EXPECT_NEAR(bilinear.pixel(1, 1).red(), 0.5 + 0.25 * 0.5 - 0.25 * 0.5, 0.2);

    // Transparent pixels do not darken their neighbours.
    Image edge(2, 1, PixelFormat::RGBA8);
    edge.setPixel(0, 0, gfx::Color(1, 0, 0, 1));
    const Image halved = edge.scaled(1, 1, Interpolation::High);
    EXPECT_TRUE(halved.pixel(0, 0).isEqual(gfx::Color(1, 0, 0, 0.5), 1.0 / 255)) << tag(halved.pixel(0, 0));
}

TEST(Image, PNGRoundTrips)
{
    TempDir dir;
    const Image eight = sample(PixelFormat::RGBA8);
    ASSERT_TRUE(eight.writePNG(dir.path("eight.png")));
    const Image readEight = Image::readPNG(dir.path("eight.png"));
    ASSERT_EQ(readEight.format(), PixelFormat::RGBA8Premultiplied);
    EXPECT_TRUE(readEight.hasSamePixels(eight.converted(PixelFormat::RGBA8Premultiplied)));

    Image sixteen(2, 1, PixelFormat::RGBA16);
    uint16_t* row = sixteen.mutableRow16(0);
    const uint16_t values[8] = { 1, 2, 65535, 65535, 40000, 300, 7, 1234 };
    std::copy(values, values + 8, row);
    const Image readSixteen = Image::fromPNGData(sixteen.pngData());
    ASSERT_EQ(readSixteen.format(), PixelFormat::RGBA16);
    EXPECT_TRUE(readSixteen.hasSamePixels(sixteen));

    // The fast compression changes the file, never the pixels.
    ASSERT_TRUE(writePNGFast(eight, dir.path("fast-eight.png")));
    EXPECT_TRUE(Image::readPNG(dir.path("fast-eight.png")).hasSamePixels(eight.converted(PixelFormat::RGBA8Premultiplied)));
    ASSERT_TRUE(writePNGFast(sixteen, dir.path("fast-sixteen.png")));
    EXPECT_TRUE(Image::readPNG(dir.path("fast-sixteen.png")).hasSamePixels(sixteen));
}

TEST(Image, BadPNGGivesEmptyImage)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(Image::fromPNGData(std::vector<uint8_t> { 1, 2, 3 }).isEmpty());
    std::vector<uint8_t> truncated = sample(PixelFormat::RGBA8).pngData();
    truncated.resize(truncated.size() / 2);
    EXPECT_TRUE(Image::fromPNGData(truncated).isEmpty());
    EXPECT_TRUE(Image::readPNG("/nonexistent/file.png").isEmpty());
    TempDir dir;
    EXPECT_FALSE(Image().writePNG(dir.path("empty.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("empty.png")));
    base::Log::setSink({});
    EXPECT_FALSE(lines.empty());
}

TEST(Image, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.path("keep.png");
    ASSERT_TRUE(sample(PixelFormat::RGBA8).writePNG(path));
    const auto before = std::filesystem::file_size(path);
    base::Log::setSink([](base::LogLevel, const std::string&) { });
    EXPECT_FALSE(Image().writePNG(path));
    EXPECT_FALSE(sample(PixelFormat::RGBA8).writePNG(dir.path("missing-folder/x.png")));
    base::Log::setSink({});
    EXPECT_EQ(std::filesystem::file_size(path), before);
    EXPECT_FALSE(Image::readPNG(path).isEmpty());
}

TEST(Image, NamedImagesRenderAtSizeAndScale)
{
    Image::setNamedImageSearchPath(testpaths::source("Resources/Images"));
    const Image shape = Image::named("test-shape", Size { 16, 16 }, 2.0);
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_EQ(shape.pixelWidth(), 32);
    EXPECT_EQ(shape.pixelHeight(), 32);
    EXPECT_EQ(shape.size(), (Size { 16, 16 }));
    EXPECT_EQ(shape.pixel(0, 0).alpha(), 0);       // outside the circle
    EXPECT_EQ(shape.pixel(16, 24).alpha(), 1);     // inside
    EXPECT_EQ(Image::named("test-shape", Size { 16, 16 }, 2.0).bytes(), shape.bytes()); // cached
    EXPECT_EQ(Image::named("test-shape").pixelWidth(), 32); // the size the file declares

    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel level, const std::string& line) {
        if (level == base::LogLevel::Error) lines.push_back(line);
    });
    EXPECT_TRUE(Image::named("no-such-image", Size { 16, 16 }).isEmpty());
    EXPECT_TRUE(Image::named("../Images/test-shape", Size { 16, 16 }).isEmpty());
    EXPECT_TRUE(Image::named("", Size { 16, 16 }).isEmpty());
    base::Log::setSink({});
    EXPECT_EQ(lines.size(), 3u);
}

TEST(Image, NamedImagesComeFromTheBundleByDefault)
{
    Image::setNamedImageSearchPath({});
    EXPECT_TRUE(Image::namedImageSearchPath().ends_with("/Contents/Resources/Images"));
    EXPECT_FALSE(Image::named("test-shape", Size { 8, 8 }).isEmpty());
}
