// A large JPEG opens from a reduced decode; its full size is decoded when something asks for
// it, and then every pixel the engine gives is what a whole decode gives.

#include "ProcessorTestFixture.h"

#include "Pipeline/VXPictureDecoder.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "Pipeline/VXStreamedExport.h"
#include "RowName.h"
#include "TestPaths.h"

#include <cstring>

namespace {

bool samePixels(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.format() != b.format())
        return false;
    const size_t rowBytes = static_cast<size_t>(a.pixelWidth()) * a.bytesPerPixel();
    for (int y = 0; y < a.pixelHeight(); ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0)
            return false;
    return true;
}

gfx::Image fullSizeRender(VXKavoProcessor& p, const gfx::Size& size, int depth)
{
    gfx::Image out;
    p.processFullSizeImageWithColorspace(0, size, depth, true, true, true, true, false, [&](auto image, auto, auto) {
        if (image)
            out = image->CGImage();
    });
    return out;
}

} // namespace

class DeferredDecode : public ProcessorTest, public ::testing::WithParamInterface<const char*> {};

// The picture's own pixels, the pyramid made of them, and renders at full and reduced
// size for export are exactly those of the same picture opened from a lossless copy of
// its whole decode.
TEST_P(DeferredDecode, GivesTheWholeDecodesPixelsOnDemand)
{
    const std::string path = testpaths::testdata(std::string("photos/") + GetParam());
    vxcore::DecodedPicture whole = vxcore::decodePicture(path);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    const std::string copy = temp.file("whole.png");
    ASSERT_TRUE(whole.image.writePNG(copy));

    auto p = load(path);
    ASSERT_NE(p->source(), nullptr);
    EXPECT_FALSE(p->source()->hasFullSize()) << "the first decode is the reduced one";
    ASSERT_NE(loadedImage, nullptr);
    EXPECT_EQ(loadedImage->imageWidth(), whole.image.pixelWidth());
    EXPECT_EQ(loadedImage->imageHeight(), whole.image.pixelHeight());
    // A render at the size a canvas shows needs no full decode.
    const gfx::Size shown = p->canvasSize();
    EXPECT_FALSE(renderNow(*p, {}, { std::round(shown.width / 8), std::round(shown.height / 8) }).isEmpty());
    EXPECT_FALSE(p->source()->hasFullSize());

    auto reference = load(copy);
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(reference->source()->hasFullSize());
    for (const gfx::Size& size : { gfx::Size {}, gfx::Size { std::round(shown.width / 8), std::round(shown.height / 8) } }) {
        for (int depth : { 8, 16 }) {
            auto fresh = load(path);
            EXPECT_TRUE(samePixels(fullSizeRender(*fresh, size, depth), fullSizeRender(*reference, size, depth)))
                << size.width << "x" << size.height << " at " << depth << " bits";
        }
    }

    EXPECT_TRUE(samePixels(p->originalImage()->CGImage(), whole.image));
    ASSERT_TRUE(p->source()->hasFullSize());
    const vxcore::SourceImage& exact = *p->source();
    const vxcore::SourceImage& made = *reference->source();
    ASSERT_EQ(exact.levelCount(), made.levelCount());
    for (int i = 1; i < exact.levelCount(); ++i) {
        const auto& a = exact.level(i);
        const auto& b = made.level(i);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        ASSERT_EQ(a.pixels.size(), b.pixels.size()) << "level " << i;
        EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(uint16_t)), 0) << "level " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, DeferredDecode, ::testing::Values("jolla.jpg", "HMD_Nokia_8.3_5G.jpg", "Reconyx_HC500_Hyperfire.jpg"),
                         [](const auto& info) { return solvane_test::rowName(info.param); });

// Small pictures, and pictures in another colour space, are decoded whole at once.
TEST(DeferredDecodeChoice, OnlyLargeSRGBJPEGsWait)
{
    struct Case {
        const char* file;
        bool waits;
    };
    for (const Case& c : { Case { "photos/jolla.jpg", true }, Case { "photos/DSC_3079.jpg", false },
                           Case { "photos/ReaganSmallPng.png", false }, Case { "photos/exiv2-bug1199.webp", false } }) {
        vxcore::ReducedPicture reduced = vxcore::decodePictureReduced(testpaths::testdata(c.file), 1024);
        ASSERT_TRUE(reduced.picture.error.empty()) << c.file;
        EXPECT_EQ(static_cast<bool>(reduced.decodeFull), c.waits) << c.file;
        if (!c.waits) {
            EXPECT_EQ(reduced.picture.image.pixelWidth(), reduced.width) << c.file;
            continue;
        }
        EXPECT_LT(reduced.picture.image.pixelWidth(), reduced.width) << c.file;
        EXPECT_GE(std::max(reduced.picture.image.pixelWidth(), reduced.picture.image.pixelHeight()), 1024) << c.file;
    }
}

// A picture large enough is decoded reduced to the preferred side, so that a preview of
// that size needs no full decode; a smaller one keeps the reduced size of the minimum side.
TEST(DeferredDecodeChoice, ThePreferredSideWhereThePictureIsLargeEnough)
{
    struct Case {
        const char* file;
        int longSide; // of the reduced decode with 1024 at least and 1600 preferred
    };
    for (const Case& c : { Case { "photos/HMD_Nokia_8.3_5G.jpg", 2304 }, Case { "photos/jolla.jpg", 1632 },
                           Case { "photos/Reconyx_HC500_Hyperfire.jpg", 1024 } }) {
        vxcore::ReducedPicture reduced = vxcore::decodePictureReduced(testpaths::testdata(c.file), 1024, 1600);
        ASSERT_TRUE(reduced.picture.error.empty()) << c.file;
        ASSERT_TRUE(reduced.decodeFull) << c.file;
        EXPECT_EQ(std::max(reduced.picture.image.pixelWidth(), reduced.picture.image.pixelHeight()), c.longSide) << c.file;
    }
}

// When the full decode fails after all, every level still has pixels of its size.
TEST(DeferredDecodeChoice, AFailedFullDecodeLeavesDrawableLevels)
{
    gfx::Image small = enginetest::syntheticImage(400, 300).converted(gfx::PixelFormat::RGBA8);
    auto source = vxcore::SourceImage::createDeferred(800, 600, small, [] { return gfx::Image(); });
    ASSERT_FALSE(source->hasFullSize());
    EXPECT_EQ(source->width(), 800);
    const auto& top = source->level(0);
    ASSERT_TRUE(top.isEncoded8());
    EXPECT_EQ(top.encoded8.pixelWidth(), 800);
    EXPECT_EQ(top.encoded8.pixelHeight(), 600);
    for (int i = 1; i < source->levelCount(); ++i)
        EXPECT_EQ(source->level(i).pixels.size(), static_cast<size_t>(source->level(i).width) * source->level(i).height * 4) << i;
}

// A full-size render of a picture whose full size waits decodes it alongside, row by row,
// and leaves the picture as it was; a decode that fails never lets the last strip through,
// so no file is finished from a picture that could not be read whole.
TEST(DeferredDecodeChoice, AFullSizeRenderDecodesAlongsideAndStopsWhenTheDecodeFails)
{
    gfx::Image whole = enginetest::syntheticImage(800, 600).converted(gfx::PixelFormat::RGBA8);
    gfx::Image small = whole.scaled(400, 300, gfx::Interpolation::High);
    for (bool fails : { false, true }) {
        auto source = vxcore::SourceImage::createDeferred(800, 600, small, [whole] { return whole; });
        source->setRowDecoder([whole, fails](uint8_t* pixels, size_t stride, const std::function<void(int)>& rowsDone,
                                             std::string& error) {
            const int rows = fails ? 300 : 600;
            for (int y = 0; y < rows; ++y) {
                std::memcpy(pixels + y * stride, whole.row(y), size_t(whole.pixelWidth()) * 4);
                rowsDone(y + 1);
            }
            if (fails)
                error = "cut short";
            return !fails;
        });
        ASSERT_TRUE(source->rowDecoder());
        vxcore::FrameGeometry frame;
        vxcore::OutputOptions output;
        output.format = gfx::PixelFormat::RGBA8;
        int lastRow = 0;
        gfx::Image out(800, 600, gfx::PixelFormat::RGBA8);
        auto result = vxcore::renderStripsDecodingAlongside(*source, frame, nullptr, 800, 600, output,
                                                            [&](const gfx::Image& strip, int y, int rows) {
                                                                for (int r = 0; r < rows; ++r)
                                                                    std::memcpy(out.mutableRow(y + r), strip.row(r), 800 * 4);
                                                                lastRow = y + rows;
                                                                return true;
                                                            });
        ASSERT_TRUE(result.has_value()) << fails;
        EXPECT_EQ(*result, !fails);
        EXPECT_FALSE(source->hasFullSize()) << "the picture stays as it was";
        if (fails) {
            EXPECT_LT(lastRow, 600) << "the last strip never reaches the sink";
            continue;
        }
        EXPECT_EQ(lastRow, 600);
        // The same as the render of the whole decode.
        auto exact = vxcore::SourceImage::create(whole);
        gfx::Image expected(800, 600, gfx::PixelFormat::RGBA8);
        ASSERT_TRUE(vxcore::renderStrips(*exact, frame, nullptr, {}, 800, 600, output,
                                         [&](const gfx::Image& strip, int y, int rows) {
                                             for (int r = 0; r < rows; ++r)
                                                 std::memcpy(expected.mutableRow(y + r), strip.row(r), 800 * 4);
                                             return true;
                                         }));
        for (int y = 0; y < 600; ++y)
            ASSERT_EQ(std::memcmp(out.row(y), expected.row(y), 800 * 4), 0) << "row " << y;
    }
    // A picture that has its full size renders the usual way.
    EXPECT_FALSE(vxcore::renderStripsDecodingAlongside(*vxcore::SourceImage::create(whole), {}, nullptr, 800, 600, {},
                                                       [](const gfx::Image&, int, int) { return true; }));
}

// While a full-size render decodes alongside, the decoded rows it has gone past are given
// back: whatever the frame (turned, cropped at an angle) and however far a filter reaches
// around each pixel, the render is still exactly that of the whole decode.
TEST(DeferredDecodeChoice, RowsGivenBackDuringTheRenderAreNeverReadAgain)
{
    // Tall enough that several megabytes of rows go back before the render ends.
    const int width = 640, height = 2400;
    gfx::Image whole = enginetest::syntheticImage(width, height).converted(gfx::PixelFormat::RGBA8);
    gfx::Image small = whole.scaled(width / 2, height / 2, gfx::Interpolation::High);
    vxcore::RenderRecipe recipe;
    vxcore::LayerRecipe layer;
    vxcore::FilterRecipe filter;
    vxcore::EffectSettings sharpen;
    sharpen.identifier = "KAVOSharpenEffect";
    sharpen.values = { { "Amount", 80 }, { "Radius", 100 } };
    filter.effects.push_back(sharpen);
    layer.filters.push_back(filter);
    recipe.layers.push_back(layer);
    struct Case {
        const char* name;
        vxcore::FrameGeometry frame;
    };
    vxcore::FrameGeometry cropped;
    cropped.cropRect = gfx::Rect(90, 300, 420, 1500);
    cropped.rotation = 0.2;
    vxcore::FrameGeometry upsideDown;
    upsideDown.orientation = 3;
    vxcore::FrameGeometry turned;
    turned.orientation = 6;
    for (const Case& c : { Case { "upright", {} }, Case { "cropped at an angle", cropped }, Case { "upside down", upsideDown },
                           Case { "turned", turned } }) {
        SCOPED_TRACE(c.name);
        auto source = vxcore::SourceImage::createDeferred(width, height, small, [whole] { return whole; });
        source->setRowDecoder([whole](uint8_t* pixels, size_t stride, const std::function<void(int)>& rowsDone, std::string&) {
            for (int y = 0; y < whole.pixelHeight(); ++y) {
                std::memcpy(pixels + y * stride, whole.row(y), size_t(whole.pixelWidth()) * 4);
                if (y % 16 == 15)
                    rowsDone(y + 1);
            }
            return true;
        });
        const gfx::Size size = vxcore::croppedSize(*source, c.frame);
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        vxcore::OutputOptions output;
        output.format = gfx::PixelFormat::RGBA8;
        gfx::Image out(w, h, gfx::PixelFormat::RGBA8);
        auto result = vxcore::renderStripsDecodingAlongside(*source, c.frame, &recipe, w, h, output,
                                                            [&](const gfx::Image& strip, int y, int rows) {
                                                                for (int r = 0; r < rows; ++r)
                                                                    std::memcpy(out.mutableRow(y + r), strip.row(r), size_t(w) * 4);
                                                                return true;
                                                            });
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(*result);
        const gfx::Image expected = vxcore::render(*vxcore::SourceImage::create(whole), c.frame, &recipe, {}, w, h, output);
        EXPECT_TRUE(samePixels(out, expected));
    }
}

// A turned photo (EXIF orientation 6) opened from its reduced decode renders upright at full
// size from exactly its whole decode.
TEST_F(ProcessorTest, AJustOpenedTurnedPhotoRendersUprightFromItsWholeDecode)
{
    const std::string path = testpaths::testdata("photos/canon_hdr_YES.jpg");
    vxcore::DecodedPicture whole = vxcore::decodePicture(path);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    ASSERT_EQ(whole.orientation, 6);

    auto p = load(path);
    ASSERT_NE(p->source(), nullptr);
    ASSERT_FALSE(p->source()->hasFullSize());
    const gfx::Image upright = fullSizeRender(*p, {}, 8);
    EXPECT_EQ(upright.pixelWidth(), whole.image.pixelHeight());
    EXPECT_EQ(upright.pixelHeight(), whole.image.pixelWidth());

    auto source = vxcore::SourceImage::create(whole.image);
    vxcore::FrameGeometry frame;
    frame.orientation = whole.orientation;
    const gfx::Image expected = vxcore::render(*source, frame, nullptr, {}, upright.pixelWidth(), upright.pixelHeight(),
                                               { gfx::PixelFormat::RGBA8, 0 });
    EXPECT_TRUE(samePixels(upright, expected));
}
