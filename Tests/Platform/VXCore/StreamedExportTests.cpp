// Streamed renders and the overlapped JPEG export: the strips must add up to exactly the
// picture render() makes, in order, however many strips pass through the ring of buffers;
// an export must come out upright and like the render; bad input must fail cleanly.

#include "EngineTestSupport.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/JpegCodec.h"
#include "Pipeline/VXPictureDecoder.h"
#include "Pipeline/VXStreamedExport.h"
#include "Pipeline/VXSourceImage.h"
#include "RowName.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>

using namespace vxcore;

namespace {

RenderRecipe exposureAndSharpen()
{
    return enginetest::filterRecipe({ { "KAVOExposureEffect", "Exposure", 0.4 }, { "KAVOSharpenEffect", "Amount", 80.0 } });
}

// A picture stored on its side (turned upright on output), tall enough for more strips than
// the ring holds, with filters that read neighbouring pixels, and its whole render.
class RenderStrips : public ::testing::Test {
protected:
    RenderStrips() { frame.orientation = 6; }

    std::shared_ptr<SourceImage> source = SourceImage::create(enginetest::syntheticImage(2100, 300));
    FrameGeometry frame;
    const RenderRecipe recipe = exposureAndSharpen();
    const OutputOptions output { gfx::PixelFormat::RGBA8, 0 };
    gfx::Image whole() const { return render(*source, frame, &recipe, {}, 300, 2100, output); }
};

TEST_F(RenderStrips, AddUpToTheWholeRenderInOrder)
{
    const gfx::Image whole = this->whole();

    gfx::Image assembled(300, 2100, gfx::PixelFormat::RGBA8);
    int nextRow = 0;
    bool inOrder = true;
    std::mutex gateMutex;
    int highestRowAsked = 0;
    const bool ok = renderStrips(
        *source, frame, &recipe, {}, 300, 2100, output,
        [&](const gfx::Image& strip, int y, int rows) {
            inOrder = inOrder && y == nextRow && rows > 0;
            for (int j = 0; j < rows; ++j)
                std::memcpy(assembled.mutableRow(y + j), strip.row(j), assembled.bytesPerRow());
            nextRow = y + rows;
            return true;
        },
        false,
        [&](int row) {
            std::lock_guard lock(gateMutex);
            highestRowAsked = std::max(highestRowAsked, row);
        });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(nextRow, 2100);
    EXPECT_TRUE(assembled.hasSamePixels(whole));
    // Turned a quarter, the output's first column reads the stored picture's last row.
    EXPECT_EQ(highestRowAsked, 300);
}

// Rendered straight into a whole picture, the strips still reach the sink in order, each
// in its place in that picture, and add up to the whole render; a picture of another size
// or format is refused before anything is rendered.
TEST_F(RenderStrips, WrittenStraightIntoAWholePictureAddUpToTheWholeRender)
{
    const gfx::Image whole = this->whole();

    gfx::Image into = gfx::Image::uninitialized(300, 2100, gfx::PixelFormat::RGBA8);
    int nextRow = 0;
    bool inOrderInPlace = true;
    const bool ok = renderStrips(
        *source, frame, &recipe, {}, 300, 2100, output,
        [&](const gfx::Image& strip, int y, int rows) {
            inOrderInPlace = inOrderInPlace && y == nextRow && rows > 0 && &strip == &into;
            nextRow = y + rows;
            return true;
        },
        false, {}, {}, &into);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(inOrderInPlace);
    EXPECT_EQ(nextRow, 2100);
    EXPECT_TRUE(into.hasSamePixels(whole));

    struct Wrong {
        const char* name;
        gfx::Image image;
    };
    for (const Wrong& wrong : { Wrong { "too short", gfx::Image(300, 2099, gfx::PixelFormat::RGBA8) },
                                Wrong { "too wide", gfx::Image(301, 2100, gfx::PixelFormat::RGBA8) },
                                Wrong { "16-bit", gfx::Image(300, 2100, gfx::PixelFormat::RGBA16) } }) {
        SCOPED_TRACE(wrong.name);
        gfx::Image target = wrong.image;
        int calls = 0;
        EXPECT_FALSE(renderStrips(
            *source, frame, &recipe, {}, 300, 2100, output, [&](const gfx::Image&, int, int) { return ++calls > 0; }, false, {},
            {}, &target));
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(RenderStrips, StopsWhenTheSinkRefuses)
{
    auto narrow = SourceImage::create(enginetest::syntheticImage(64, 1500));
    int calls = 0;
    const bool ok = renderStrips(*narrow, {}, nullptr, {}, 64, 1500, { gfx::PixelFormat::RGBA8, 0 },
                                 [&](const gfx::Image&, int, int) { return ++calls < 3; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, 3);
}

struct ExportCase {
    const char* file;
    bool withFilters;
};

class StreamedExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(StreamedExport, WritesTheUprightRender)
{
    const std::string input = testpaths::testdata(GetParam().file);
    enginetest::TempDir dir;
    const std::string output = dir.file("out.jpg");
    const RenderRecipe recipe = exposureAndSharpen();
    const RenderRecipe* used = GetParam().withFilters ? &recipe : nullptr;
    std::string error;
    ASSERT_TRUE(exportPictureAsJPEG(input, used, output, {}, error)) << error;

    DecodedPicture original = decodePicture(input);
    ASSERT_TRUE(original.error.empty());
    auto source = SourceImage::create(original.image, 96, original.linear);
    FrameGeometry frame;
    frame.orientation = original.orientation;
    const gfx::Size size = canvasSizeFor(source->width(), source->height(), original.orientation);
    const gfx::Image expected = render(*source, frame, used, {}, int(size.width), int(size.height), { gfx::PixelFormat::RGBA8, 0 });

    // The streamed encoder writes what the whole-picture encoder makes of the render.
    gfx::codec::EncodeOptions options;
    options.quality = 0.9;
    options.dpi = 72;
    std::vector<uint8_t> encoded;
    std::string encodeError;
    ASSERT_TRUE(gfx::codec::JpegCodec::encode(expected, options, encoded, encodeError)) << encodeError;
    const auto written = base::FileManager::readFile(output);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(*written == encoded) << "written " << written->size() << " bytes, expected " << encoded.size();
}

INSTANTIATE_TEST_SUITE_P(Pictures, StreamedExport,
                         ::testing::Values(ExportCase { "orientation/landscape_1.jpg", true },
                                           ExportCase { "orientation/landscape_1.jpg", false },
                                           ExportCase { "photos/HMD_Nokia_8.3_5G.jpg", false },
                                           ExportCase { "orientation/portrait_6.jpg", true },
                                           ExportCase { "orientation/landscape_8.jpg", false },
                                           ExportCase { "photos/HMD_Nokia_8.3_5G.jpg", true }),
                         [](const ::testing::TestParamInfo<ExportCase>& info) {
                             return solvane_test::rowName(info.param.file, info.param.withFilters ? "filters" : "plain");
                         });

TEST(StreamedExport, BadInputFailsAndWritesNothing)
{
    enginetest::TempDir dir;
    for (const char* file : { "bad/corrupted.jpg", "bad/invalid-image00971.jpg", "bad/issue_1815_poc.jpg" }) {
        const std::string output = dir.file("out.jpg");
        std::string error;
        const bool ok = exportPictureAsJPEG(testpaths::testdata(file), nullptr, output, {}, error);
        if (ok) {
            // A damaged file the decoder reads through (grey where data is missing) is fine,
            // as long as what it wrote is a whole JPEG.
            EXPECT_EQ(gfx::ImageSource::createWithFile(output)->status(), gfx::ImageSourceStatus::Complete) << file;
            std::filesystem::remove(output);
            continue;
        }
        EXPECT_FALSE(error.empty()) << file;
        EXPECT_FALSE(std::filesystem::exists(output)) << file;
    }
}

} // namespace
