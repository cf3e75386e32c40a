// A picture is kept in its own colour space: its values come back from a full-size render
// as they are (none clipped to sRGB), other spaces are reached by converting them with
// lcms2 at the end, and previews are shown in the screen's space.

#include "ProcessorTestFixture.h"

#include "FileManager.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Pipeline/VXRenderer.h"
#include "RowName.h"
#include "VXBlendMode.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXImageLayer.h"
#include "VXLayerMaskProtocol.h"

namespace {

// Saturated colours (outside sRGB in a wide space), greys and the darkest tones, whose
// steps a 16-bit picture must keep.
gfx::Image patches(int depth)
{
    const double colours[][3] = { { 1, 0, 0 },    { 0, 1, 0 },       { 0, 0, 1 },        { 0.05, 0.92, 0.12 },
                                  { 0.9, 0.1, 0.8 }, { 0.002, 0.004, 0.001 }, { 0.03, 0.06, 0.01 }, { 0.5, 0.5, 0.5 } };
    gfx::Image image(64, 32, depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const double* c = colours[(y / 16) * 4 + x / 16];
            for (int k = 0; k < 4; ++k) {
                const double v = k == 3 ? 1.0 : c[k];
                if (depth == 16)
                    reinterpret_cast<uint16_t*>(image.mutableRow(y))[x * 4 + k] = uint16_t(std::lround(v * 65535));
                else
                    image.mutableRow(y)[x * 4 + k] = uint8_t(std::lround(v * 255));
            }
        }
    return image;
}

int worstStep(const gfx::Image& a, const gfx::Image& b, int depth)
{
    const auto format = depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8;
    const gfx::Image x = a.converted(format), y = b.converted(format);
    if (x.pixelWidth() != y.pixelWidth() || x.pixelHeight() != y.pixelHeight())
        return 1 << 20;
    int worst = 0;
    for (int j = 0; j < x.pixelHeight(); ++j)
        for (int i = 0; i < x.pixelWidth(); ++i)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, depth == 16 ? std::abs(int(x.row16(j)[i * 4 + k]) - int(y.row16(j)[i * 4 + k]))
                                                    : std::abs(int(x.row(j)[i * 4 + k]) - int(y.row(j)[i * 4 + k])));
    return worst;
}

struct SpaceCase {
    gfx::ColorSpace::Name space;
    int depth;
    const char* name;
};

class WorkingColorSpaceTest : public ProcessorTest, public ::testing::WithParamInterface<SpaceCase> {
protected:
    std::string writePicture(const gfx::Image& image, const std::vector<uint8_t>& profile)
    {
        const std::string path = temp.file("picture.tif");
        gfx::ImageDestinationOptions options;
        options.bitsPerSample = GetParam().depth;
        options.iccProfile = profile;
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
        destination->addImage(image, options);
        EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
        return path;
    }

    gfx::Image render(VXKavoProcessor& p, int colorSpace, int depth = 0)
    {
        gfx::Image result;
        p.processFullSizeImageWithColorspace(colorSpace, {}, depth ? depth : GetParam().depth, true, true, true, true, false,
                                             [&](auto image, auto, auto) {
                                                 if (image)
                                                     result = image->CGImage();
                                             });
        return result;
    }
};

TEST_P(WorkingColorSpaceTest, OwnSpaceGivesThePictureBackAndOtherSpacesAreConvertedAtTheEnd)
{
    const SpaceCase& c = GetParam();
    auto own = gfx::ColorSpace::named(c.space);
    const gfx::Image picture = patches(c.depth);
    auto p = VXKavoProcessor::initWithURL(writePicture(picture, own->iccProfileData()));
    ASSERT_TRUE(p);

    // The picture's own space: its values, every step of them.
    EXPECT_LE(worstStep(render(*p, 0), picture, c.depth), c.depth == 16 ? 2 : 1);
    const auto kept = p->workingColorProfile();
    if (c.space == gfx::ColorSpace::Name::SRGB) {
        EXPECT_TRUE(kept.empty()) << "an sRGB picture is kept as sRGB";
    } else {
        auto space = gfx::ColorSpace::createWithICCProfile(kept);
        ASSERT_TRUE(space);
        EXPECT_TRUE(space->isEquivalentTo(*own));
    }

    // sRGB: what lcms2 makes of the picture's values, clipped only there.
    auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
    gfx::Image reference = own->convert(picture, *srgb).converted(gfx::PixelFormat::RGBA8);
    EXPECT_LE(worstStep(render(*p, 1).converted(gfx::PixelFormat::RGBA8), reference, 8), 1);
    // ProPhoto holds every colour of the others: converted there (at 16 bits) and back,
    // nothing is clipped. A clipped colour is off by tens of steps; the few steps allowed
    // are the two tone curves' rounding in the darkest patch.
    if (c.space != gfx::ColorSpace::Name::SRGB) {
        auto prophoto = gfx::ColorSpace::named(gfx::ColorSpace::Name::ProPhotoRGB);
        gfx::Image wide = render(*p, 3, 16).converted(gfx::PixelFormat::RGBAFloat32);
        gfx::Image back = prophoto->convert(wide, *own).converted(gfx::PixelFormat::RGBA8);
        EXPECT_LE(worstStep(back, picture.converted(gfx::PixelFormat::RGBA8), 8), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, WorkingColorSpaceTest,
    ::testing::Values(SpaceCase { gfx::ColorSpace::Name::SRGB, 8, "srgb_8" },
                      SpaceCase { gfx::ColorSpace::Name::SRGB, 16, "srgb_16" },
                      SpaceCase { gfx::ColorSpace::Name::DisplayP3, 8, "display_p3_8" },
                      SpaceCase { gfx::ColorSpace::Name::AdobeRGB1998, 16, "adobe_rgb_16" },
                      SpaceCase { gfx::ColorSpace::Name::ProPhotoRGB, 8, "prophoto_8" },
                      SpaceCase { gfx::ColorSpace::Name::ProPhotoRGB, 16, "prophoto_16" }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// An edit works on the picture's light whatever its tone curve and depth: one stop more
// exposure doubles the light of an 8- or 16-bit picture's every colour, seen in the sRGB
// render.
TEST_F(ProcessorTest, AStopMoreExposureDoublesTheLightOfAPictureInItsOwnSpace)
{
    gfx::Image picture8(32, 16, gfx::PixelFormat::RGBA8);
    const uint8_t colours[][3] = { { 60, 60, 60 }, { 120, 90, 40 }, { 30, 80, 140 }, { 150, 150, 150 } };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* c = colours[(y / 8) * 2 + x / 16];
            uint8_t* d = picture8.mutableRow(y) + x * 4;
            d[0] = c[0], d[1] = c[1], d[2] = c[2], d[3] = 255;
        }
    auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
    auto linear = gfx::ColorSpace::workingSpace();
    for (int depth : { 8, 16 }) {
        for (auto name : { gfx::ColorSpace::Name::ProPhotoRGB, gfx::ColorSpace::Name::AdobeRGB1998,
                           gfx::ColorSpace::Name::DisplayP3 }) {
            auto own = gfx::ColorSpace::named(name);
            SCOPED_TRACE(own->name() + " at " + std::to_string(depth) + " bits");
            const gfx::Image picture = depth == 16 ? picture8.converted(gfx::PixelFormat::RGBA16) : picture8;
            const std::string path
                = temp.file("exposed-" + std::to_string(static_cast<int>(name)) + "-" + std::to_string(depth) + ".png");
            gfx::ImageDestinationOptions options;
            options.bitsPerSample = depth;
            options.iccProfile = own->iccProfileData();
            auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
            destination->addImage(picture, options);
            ASSERT_TRUE(destination->finalize());
            auto p = load(path);
            ASSERT_TRUE(p);
            addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });

            gfx::Image light = own->convert(picture, *linear);
            ASSERT_FALSE(light.isEmpty());
            for (int y = 0; y < light.pixelHeight(); ++y) {
                float* row = reinterpret_cast<float*>(light.mutableRow(y));
                for (int x = 0; x < light.pixelWidth(); ++x)
                    for (int c = 0; c < 3; ++c)
                        row[x * 4 + c] *= 2;
            }
            const gfx::Image expected = linear->convert(light, *srgb).converted(gfx::PixelFormat::RGBA8);
            gfx::Image rendered;
            p->processFullSizeImageWithColorspace(1, {}, 16, true, true, true, true, false, [&](auto image, auto, auto) {
                if (image)
                    rendered = image->CGImage();
            });
            EXPECT_LE(worstStep(rendered, expected, 8), 2);
        }
    }
}

// Previews are shown in the screen's colour space: a Display P3 picture's preview on an
// sRGB screen is its lcms2 conversion to sRGB, and on a Display P3 screen its own values.
TEST_F(ProcessorTest, PreviewsAreConvertedToTheScreensColourSpace)
{
    auto p3 = gfx::ColorSpace::named(gfx::ColorSpace::Name::DisplayP3);
    const gfx::Image picture = patches(8);
    const std::string path = temp.file("p3.png");
    {
        gfx::ImageDestinationOptions options;
        options.iccProfile = p3->iccProfileData();
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
        destination->addImage(picture, options);
        ASSERT_TRUE(destination->finalize());
    }
    auto p = load(path);
    ASSERT_TRUE(p);
    auto preview = [&] {
        gfx::Image shown;
        p->processImageRect({}, {}, false, false, [&](auto image, auto, auto, auto, auto) {
            if (image)
                shown = image->CGImage().converted(gfx::PixelFormat::RGBA8);
        });
        return shown;
    };
    auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
    EXPECT_LE(worstStep(preview(), p3->convert(picture, *srgb).converted(gfx::PixelFormat::RGBA8), 8), 1);
    vxcore::setDisplayColorSpace(p3);
    EXPECT_LE(worstStep(preview(), picture, 8), 1);
    vxcore::setDisplayColorSpace(nullptr);
}

// Image layers and tools' results laid over a picture in its own colour space: their
// pixels are in that space too, so an sRGB render shows their own colours.
class LayerColourSpaceTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
    }
    void TearDown() override
    {
        VXHistoryManager::setHistoryRootDirectory({});
        ProcessorTest::TearDown();
    }
    // 128 x 64, eight blocks of moderately saturated colours (inside every space here).
    static gfx::Image blocks(const uint8_t (*colours)[3])
    {
        gfx::Image image(128, 64, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint8_t* c = colours[(y / 32) * 4 + x / 32];
                uint8_t* d = image.mutableRow(y) + x * 4;
                d[0] = c[0], d[1] = c[1], d[2] = c[2], d[3] = 255;
            }
        return image;
    }
    static gfx::Image picture()
    {
        static const uint8_t c[8][3] = { { 200, 40, 30 }, { 40, 180, 60 }, { 30, 60, 190 }, { 120, 120, 120 },
                                         { 220, 200, 40 }, { 20, 40, 20 }, { 180, 60, 170 }, { 90, 150, 210 } };
        return blocks(c);
    }
    static gfx::Image layerPicture()
    {
        static const uint8_t c[8][3] = { { 60, 170, 200 }, { 210, 120, 40 }, { 150, 150, 40 }, { 30, 30, 30 },
                                         { 240, 240, 240 }, { 100, 40, 160 }, { 170, 90, 90 }, { 40, 140, 90 } };
        return blocks(c);
    }
    // Colours near the edge of a wide space, far outside sRGB in ProPhoto RGB.
    static gfx::Image saturatedLayerPicture()
    {
        static const uint8_t c[8][3] = { { 20, 230, 30 },  { 230, 20, 40 },   { 30, 40, 230 }, { 200, 30, 210 },
                                         { 240, 240, 240 }, { 120, 120, 120 }, { 10, 180, 170 }, { 230, 200, 10 } };
        return blocks(c);
    }
    // A PNG carrying `space`'s profile (none for null).
    std::string write(const gfx::Image& image, const std::shared_ptr<const gfx::ColorSpace>& space, const std::string& name)
    {
        const std::string path = temp.file(name);
        gfx::ImageDestinationOptions options;
        if (space)
            options.iccProfile = space->iccProfileData();
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
        destination->addImage(image, options);
        EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
        return path;
    }
    static gfx::Image srgbRender(VXImageProcessorProtocol& p)
    {
        gfx::Image result;
        p.processFullSizeImageWithColorspace(1, {}, 8, true, true, true, true, false, [&](auto image, auto, auto) {
            if (image)
                result = image->CGImage();
        });
        return result;
    }
    static gfx::Image proPhotoRender(VXImageProcessorProtocol& p)
    {
        gfx::Image result;
        p.processFullSizeImageWithColorspace(3, {}, 16, true, true, true, true, false, [&](auto image, auto, auto) {
            if (image)
                result = image->CGImage();
        });
        return result;
    }
    static gfx::Image inSRGB(const gfx::Image& image, const std::shared_ptr<const gfx::ColorSpace>& space)
    {
        auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
        return space ? space->convert(image, *srgb).converted(gfx::PixelFormat::RGBA8) : image;
    }
    std::shared_ptr<VXImageLayerProtocol> addLayer(VXKavoProcessor& p, const std::string& path)
    {
        auto layer = p.createLayer();
        bool done = false, ok = false;
        layer->setTextureFromURL(path, [&](bool success, int) {
            ok = success;
            done = true;
        });
        EXPECT_TRUE(enginetest::runUntil([&] { return done; }));
        EXPECT_TRUE(ok);
        return layer;
    }
};

struct LayerFileCase {
    gfx::ColorSpace::Name picture;
    bool taggedLayer;               // the layer's file carries a profile (else: sRGB by convention)
    gfx::ColorSpace::Name layer;
    const char* name;
    bool saturated = false;         // colours outside sRGB
};

class LayerFileColourTest : public LayerColourSpaceTest, public ::testing::WithParamInterface<LayerFileCase> { };

// A picture from another file laid over the whole picture shows the file's own colours, and
// so does the transform tool's preview of the layer alone and the document reopened from
// its history folder.
TEST_P(LayerFileColourTest, ALayerFromAnotherFileShowsItsOwnColours)
{
    const auto& c = GetParam();
    auto pictureSpace = gfx::ColorSpace::named(c.picture);
    auto layerSpace = c.taggedLayer ? gfx::ColorSpace::named(c.layer) : nullptr;
    const std::string picturePath = write(picture(), pictureSpace, "picture.png");
    auto p = load(picturePath);
    ASSERT_TRUE(p && p->source());
    p->setHistoryManager(std::make_shared<VXHistoryManager>());
    auto history = p->historyManager();
    history->restoreHistory();
    const gfx::Image layerImage = c.saturated ? saturatedLayerPicture() : layerPicture();
    auto layer = addLayer(*p, write(layerImage, layerSpace, "layer.png"));
    ASSERT_TRUE(layer);
    const gfx::Image expected = inSRGB(layerImage, layerSpace);
    EXPECT_LE(worstStep(srgbRender(*p), expected, 8), 2);
    // A ProPhoto render holds every colour of the layer's file, whatever the picture's
    // space: none is clipped on the way in.
    auto prophoto = gfx::ColorSpace::named(gfx::ColorSpace::Name::ProPhotoRGB);
    const gfx::Image wide = (layerSpace ? layerSpace : gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB))
                                ->convert(layerImage, *prophoto)
                                .converted(gfx::PixelFormat::RGBA8);
    EXPECT_LE(worstStep(proPhotoRender(*p), wide, 8), 2) << "in ProPhoto RGB";

    ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    auto reopened = load(picturePath);
    auto restored = VXHistoryManager::initHistoryInfoDict(history->historyDictWithResourcesData(false, true));
    ASSERT_TRUE(base::FileManager::copyItem(history->historyPath(), restored->historyPath()));
    reopened->setHistoryManager(restored);
    ASSERT_TRUE(restored->restoreHistory());
    base::RunLoop::main().runUntilIdle();
    EXPECT_LE(worstStep(srgbRender(*reopened), expected, 8), 2) << "reopened from the history folder";
    EXPECT_LE(worstStep(proPhotoRender(*reopened), wide, 8), 2) << "reopened, in ProPhoto RGB";

    std::shared_ptr<VXImageProcessorProtocol> preview;
    p->obtainImageLayerPreviewAndBackgroundProcessors([&](auto a, auto) { preview = a; }, layer);
    ASSERT_TRUE(enginetest::runUntil([&] { return preview != nullptr; }));
    EXPECT_LE(worstStep(srgbRender(*preview), expected, 8), 2) << "the transform preview";
    EXPECT_LE(worstStep(proPhotoRender(*preview), wide, 8), 2) << "the transform preview in ProPhoto RGB";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LayerFileColourTest,
    ::testing::Values(LayerFileCase { gfx::ColorSpace::Name::AdobeRGB1998, false, gfx::ColorSpace::Name::SRGB,
                                      "untagged_over_adobe_rgb" },
                      LayerFileCase { gfx::ColorSpace::Name::ProPhotoRGB, true, gfx::ColorSpace::Name::DisplayP3,
                                      "display_p3_over_prophoto" },
                      LayerFileCase { gfx::ColorSpace::Name::DisplayP3, true, gfx::ColorSpace::Name::DisplayP3,
                                      "same_space" },
                      LayerFileCase { gfx::ColorSpace::Name::SRGB, true, gfx::ColorSpace::Name::AdobeRGB1998,
                                      "adobe_rgb_over_srgb" },
                      LayerFileCase { gfx::ColorSpace::Name::SRGB, true, gfx::ColorSpace::Name::ProPhotoRGB,
                                      "saturated_prophoto_over_srgb", true },
                      LayerFileCase { gfx::ColorSpace::Name::SRGB, false, gfx::ColorSpace::Name::SRGB,
                                      "saturated_untagged_over_srgb", true }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The erase fill becomes the working copy's picture: outside what was erased its colours
// are the picture's, not its values taken for sRGB.
TEST_F(LayerColourSpaceTest, TheEraseFillKeepsThePicturesColours)
{
    auto adobe = gfx::ColorSpace::named(gfx::ColorSpace::Name::AdobeRGB1998);
    auto p = load(write(picture(), adobe, "picture.png"));
    ASSERT_TRUE(p);
    std::shared_ptr<VXKavoProcessor> copy;
    p->obtainProcessorWithRasterizedImage([&](auto c) { copy = std::static_pointer_cast<VXKavoProcessor>(c); });
    ASSERT_TRUE(enginetest::runUntil([&] { return copy != nullptr; }));
    const gfx::Image before = srgbRender(*copy);
    EXPECT_LE(worstStep(before, inSRGB(picture(), adobe), 8), 1);

    copy->makeNewEraseLayer();
    auto mask = copy->editedLayer()->mask();
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.9, 0.5 }, 4.0 / 64, 100, 0);
    mask->endStroke();
    bool done = false, ok = false;
    copy->applyErase(
        [&](auto) {
            ok = true;
            done = true;
        },
        [&](const std::string&, const std::string&) { done = true; });
    ASSERT_TRUE(enginetest::runUntil([&] { return done; }));
    ASSERT_TRUE(ok);
    // The left half is far from the stroke.
    const gfx::Image after = srgbRender(*copy);
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    EXPECT_LE(worstStep(after.cropped({ 0, 0, 64, 64 }), before.cropped({ 0, 0, 64, 64 }), 8), 1);
}

// A filter with a blend mode other than Normal whose mask covers only a corner: away from
// the mask the colours that raised exposure took beyond the picture's sRGB range stay as
// they were, so a ProPhoto render holds them, instead of being clipped at the blend.
TEST_F(LayerColourSpaceTest, ABlendModeKeepsColoursBeyondTheRangeWhereItsMaskIsEmpty)
{
    auto p = load(write(picture(), nullptr, "picture.png"));
    ASSERT_TRUE(p);
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.5 } });
    auto proPhotoRender = [](VXImageProcessorProtocol& processor) {
        gfx::Image result;
        processor.processFullSizeImageWithColorspace(3, {}, 16, true, true, true, true, false, [&](auto image, auto, auto) {
            if (image)
                result = image->CGImage();
        });
        return result;
    };
    const gfx::Image plain = proPhotoRender(*p);
    ASSERT_FALSE(plain.isEmpty());

    auto filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", -1.0 } });
    ASSERT_TRUE(filter);
    filter->setBlendMode(VXBlendMode::blendModeWithIdentifier("Multiply"));
    auto mask = filter->mask();
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.05, 0.05 }, 4.0 / 64, 100, 0);
    mask->endStroke();
    ASSERT_TRUE(filter->hasMask());
    const gfx::Image masked = proPhotoRender(*p);
    ASSERT_EQ(masked.pixelWidth(), plain.pixelWidth());
    // The right half is far from the stroke.
    const gfx::IntRect away { 64, 0, 64, 64 };
    EXPECT_LE(worstStep(masked.cropped(away), plain.cropped(away), 16), 2);
    EXPECT_GT(worstStep(masked, plain, 8), 20) << "the filter darkens under its mask";
}

} // namespace
