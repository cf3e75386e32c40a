#include "ExportTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchProcessingController.h"
#include "Common/VXExportHelper.h"

#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Controls/KeyInput.h"
#include "Controls/PopUpButton.h"
#include "Modal/PanelButton.h"
#include "RowName.h"
#include "Task.h"
#include "VXBatchOptions.h"
#include "VXCoreNotifications.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

const std::string kPhoto = "photos/DSCN0010.jpg"; // 640 x 480, EXIF from a Nikon E950

int folderEntries(const std::string& folder)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

// --- The cache

TEST_F(ExportTest, RepeatRenderIsCachedUntilSharpenLevelOrEditChanges)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    auto service = doc->exportService();
    const gfx::Size size = doc->imageProcessor()->imageSize();
    auto renderNow = [&](unsigned sharpen) {
        gfx::Image result;
        bool answered = false;
        service->generateImageForExport([&](const gfx::Image& image) { result = image; answered = true; }, size, 1,
                                        8, sharpen);
        EXPECT_TRUE(waitFor([&] { return answered; }));
        return result;
    };

    gfx::Image first = renderNow(0);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(service->renderCount(), 1);
    EXPECT_FALSE(service->exportProcessor()); // the copy is released after the render
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));

    gfx::Image second = renderNow(0);
    EXPECT_EQ(service->renderCount(), 1);
    EXPECT_TRUE(second.hasSamePixels(first));

    renderNow(2);
    EXPECT_EQ(service->renderCount(), 2);

    // An edit drops the cache.
    renderNow(2);
    EXPECT_EQ(service->renderCount(), 2);
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                  false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(service->exportImage().isEmpty());
    renderNow(2);
    EXPECT_EQ(service->renderCount(), 3);

    // So do a new size, depth or colour space.
    service->setDepth(16);
    EXPECT_TRUE(service->exportImage().isEmpty());
}

TEST_F(ExportTest, EditDuringRenderIsNotKeptAsTheCache)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    auto service = doc->exportService();
    bool answered = false;
    service->generateImageForExport([&](const gfx::Image&) { answered = true; },
                                    doc->imageProcessor()->imageSize(), 1, 8, 0, true);
    // The edit lands while the render is on its way.
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                  false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_TRUE(service->exportImage().isEmpty());
}

TEST_F(ExportTest, LargerSizeRendersAtOwnSizeAndScalesUpSmallerRendersDirectly)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    auto service = doc->exportService();
    auto processor = doc->imageProcessor();
    const gfx::Size own = processor->imageSize();

    gfx::Image up;
    service->generateImageForExportSilent([&](const gfx::Image& image) { up = image; }, { own.width * 2, own.height * 2 },
                                          1, 8, true);
    ASSERT_TRUE(waitFor([&] { return !up.isEmpty(); }));
    EXPECT_EQ(up.pixelWidth(), own.width * 2);
    EXPECT_EQ(up.pixelHeight(), own.height * 2);
    gfx::Image expectedUp = directRender(*processor, own, 1, 8).scaled(own.width * 2, own.height * 2);
    double mean = 0;
    maxDifference(up, expectedUp, &mean);
    EXPECT_LT(mean, 1.0 / 255);

    gfx::Image down;
    const gfx::Size half { own.width / 2, own.height / 2 };
    service->generateImageForExportSilent([&](const gfx::Image& image) { down = image; }, half, 1, 8, true);
    ASSERT_TRUE(waitFor([&] { return !down.isEmpty(); }));
    EXPECT_LE(maxDifference(down, directRender(*processor, half, 1, 8)), 1.0 / 255);
}

// --- Writing through the export panel

struct TypeCase {
    const char* name;
    std::string type;
    int depthIndex;
    int expectedDepth;
    bool lossless;
    bool carriesExif;
};

class ExportTypeTest : public ExportTest, public ::testing::WithParamInterface<TypeCase> { };

TEST_P(ExportTypeTest, WritesTypeDepthSizeMetadataAndTheRender)
{
    const TypeCase& c = GetParam();
    auto doc = openImage(testpaths::testdata(kPhoto));
    auto processor = doc->imageProcessor();
    const std::string path = outFolder + "/export." + gfx::ImageType::preferredExtension(c.type);
    ASSERT_TRUE(exportThroughPanel(*doc, path, [&](VXExportOptionsView& view) {
        view.setType(c.type);
        view.setDepthIndex(c.depthIndex);
    }));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(panelName, "DSCN0010");

    auto source = gfx::ImageSource::createWithFile(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), c.type);
    const auto& props = source->properties();
    EXPECT_EQ(props.pixelWidth, 640);
    EXPECT_EQ(props.pixelHeight, 480);
    EXPECT_EQ(props.depth, c.expectedDepth);
    EXPECT_EQ(props.orientation, 1);
    // The original carried no profile: its own colour space is sRGB, embedded.
    EXPECT_NE(props.profileName.find("sRGB"), std::string::npos) << props.profileName;
    if (c.carriesExif) {
        EXPECT_EQ(props.tiff["Model"].asString(), doc->imageProperties()["{TIFF}"]["Model"].asString());
        EXPECT_FALSE(props.tiff["Model"].asString().empty());
    }

    gfx::Image written = readUpright(path);
    gfx::Image expected = directRender(*processor, processor->imageSize(), 1, c.expectedDepth);
    double mean = 0;
    double worst = maxDifference(written, expected, &mean);
    if (c.lossless)
        EXPECT_LE(worst, 1.0 / 255 + 1e-6);
    else
        EXPECT_LT(mean, 4.0 / 255);
    EXPECT_EQ(vxController->lastSavedFileDirectoryURL(), outFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ExportTypeTest,
    ::testing::Values(TypeCase { "jpeg", gfx::ImageType::JPEG, 0, 8, false, true },
                      TypeCase { "png8", gfx::ImageType::PNG, 0, 8, true, true },
                      TypeCase { "png_item1_is_8", gfx::ImageType::PNG, 1, 8, true, true },
                      TypeCase { "tiff8", gfx::ImageType::TIFF, 0, 8, true, true },
                      TypeCase { "tiff16", gfx::ImageType::TIFF, 1, 16, true, true },
                      TypeCase { "jpeg2000", gfx::ImageType::JPEG2000, 0, 16, false, false },
                      TypeCase { "webp", gfx::ImageType::WebP, 0, 8, false, false }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The name typed in the export panel and the file the export writes for it: another picture
// format's extension gives way to the chosen format's, as in any save panel; the chosen
// format's own stays, and a name without a picture extension gets it added.
struct NameCase {
    const char* name;
    std::string type;
    std::string typed;
    std::string written;
};

class ExportNameTest : public ExportTest, public ::testing::WithParamInterface<NameCase> { };

TEST_P(ExportNameTest, WritesTheTypedNameWithTheChosenFormatsExtension)
{
    const NameCase& c = GetParam();
    auto doc = openImage(testpaths::testdata(kPhoto));
    const std::string written = outFolder + "/" + c.written;
    ASSERT_TRUE(exportThroughPanel(
        *doc, outFolder + "/" + c.typed, [&](VXExportOptionsView& view) { view.setType(c.type); }, written));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    auto source = gfx::ImageSource::createWithFile(written);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), c.type);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(outFolder))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string> { c.written });
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExportNameTest,
    ::testing::Values(NameCase { "jpgTypedPngChosen", gfx::ImageType::PNG, "rocket.jpg", "rocket.png" },
                      NameCase { "pngTypedJpegChosen", gfx::ImageType::JPEG, "rocket.PNG", "rocket.jpg" },
                      NameCase { "tifTypedWebpChosen", gfx::ImageType::WebP, "rocket.tif", "rocket.webp" },
                      NameCase { "noExtension", gfx::ImageType::PNG, "rocket", "rocket.png" },
                      NameCase { "chosenFormatsOther", gfx::ImageType::JPEG, "rocket.jpeg", "rocket.jpeg" },
                      NameCase { "chosenFormatsUpperCase", gfx::ImageType::TIFF, "rocket.TIF", "rocket.TIF" },
                      NameCase { "dotInName", gfx::ImageType::PNG, "launch.day", "launch.day.png" }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The panel opens where the last export went; each export streams its rows to the file and
// keeps no full-size render behind.
TEST_F(ExportTest, PanelOpensInTheLastFolderAndEachExportStreams)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    const std::string first = outFolder + "/first.jpg", second = outFolder + "/second.jpg";
    ASSERT_TRUE(exportThroughPanel(*doc, first, {}));
    ASSERT_TRUE(exportThroughPanel(*doc, second, {}));
    EXPECT_EQ(panelFolder, outFolder);
    EXPECT_EQ(doc->exportService()->streamedWriteCount(), 2);
    EXPECT_TRUE(doc->exportService()->exportImage().isEmpty());
}

// --- Orientation: the file holds the picture upright and records orientation 1

struct OrientationCase {
    const char* file;
    int orientation;
    bool crop; // a 4:5 crop off the middle of the upright picture
};

class ExportOrientationTest : public ExportTest, public ::testing::WithParamInterface<OrientationCase> {
protected:
    // What a batch run with the options' defaults writes for `photo` as `type`, as stored.
    gfx::Image batchOutput(const std::string& photo, const std::string& type, int* orientation)
    {
        const std::string folder = root + "/batch-" + gfx::ImageType::preferredExtension(type);
        base::FileManager::createDirectory(folder, true);
        auto options = VXBatchOptions::create();
        options->setChooseFolder(true);
        options->setOutputFolderPath(folder);
        options->setSaveType(type);
        options->setDepth(8);
        auto engine = VXSolvaneBatchProcessingController::create();
        engine->setImageUrls({ photo });
        engine->setBatchOptions(options);
        bool done = false;
        engine->processImagesWithImageStartProcessBlock(
            {}, [](const std::string&, int64_t, bool, const std::optional<VXBatchError>&, bool*) {},
            [&](bool) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        const auto written = base::FileManager::contentsOfDirectory(folder, false);
        if (written.size() != 1)
            return {};
        auto source = gfx::ImageSource::createWithFile(folder + "/" + written.front());
        if (!source)
            return {};
        *orientation = source->properties().orientation;
        return source->createImage();
    }
};

// File > Export of a photo stored turned (EXIF orientation) writes the picture as the
// canvas shows it, upright in its pixels, with orientation 1, in every format: programs
// that ignore the entry (most do for PNG and TIFF) show it the right way up too. The batch
// output of the same photo is the same file.
TEST_P(ExportOrientationTest, FileHoldsThePictureUprightAsTheCanvasAndBatchDo)
{
    const OrientationCase& c = GetParam();
    const std::string photo = testpaths::testdata(std::string("orientation/") + c.file);
    auto doc = openImage(photo);
    auto processor = doc->imageProcessor();
    ASSERT_EQ(processor->orientation(), c.orientation);
    EXPECT_FALSE(doc->imageProperties().contains("Orientation"));
    EXPECT_FALSE(doc->imageProperties()["{TIFF}"].contains("Orientation"));
    if (c.crop) {
        const gfx::Size canvas = processor->canvasSize();
        const double side = std::floor(std::min(canvas.width * 0.8 / 4, canvas.height * 0.8 / 5));
        auto crop = VXNCropDescription::descriptionForImageSize(canvas);
        crop->setCropRect({ std::floor(canvas.width * 0.15), std::floor(canvas.height * 0.05), 4 * side, 5 * side });
        processor->setCropDescription(crop);
        base::RunLoop::main().runUntilIdle();
    }
    const gfx::Size shown = processor->imageSize();
    if (c.crop) {
        EXPECT_NEAR(shown.width / shown.height, 0.8, 0.01);
    }
    // The canvas's picture: the processor's upright render.
    const gfx::Image canvas = directRender(*processor, shown, 1, 8);

    for (const std::string& type : { gfx::ImageType::JPEG, gfx::ImageType::PNG, gfx::ImageType::TIFF }) {
        SCOPED_TRACE(type);
        const std::string path = outFolder + "/upright." + gfx::ImageType::preferredExtension(type);
        ASSERT_TRUE(exportThroughPanel(*doc, path, [&](VXExportOptionsView& v) {
            v.setType(type);
            v.setDepthIndex(0);
            v.setColorSpaceIndex(0); // sRGB: most of these files carry a gamma 1.8 profile of their own
        }));
        ASSERT_TRUE(alerts.empty()) << alerts[0].message;
        auto source = gfx::ImageSource::createWithFile(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->properties().orientation, 1);
        EXPECT_EQ(source->properties().tiff["Orientation"].asInt(1), 1);
        // Each file as stored, not turned by any entry, is the canvas's picture.
        auto expectCanvas = [&](const gfx::Image& stored, const char* what) {
            ASSERT_EQ(stored.pixelWidth(), static_cast<int>(shown.width)) << what;
            ASSERT_EQ(stored.pixelHeight(), static_cast<int>(shown.height)) << what;
            double mean = 0;
            const double worst = maxDifference(stored, canvas, &mean);
            if (type == gfx::ImageType::JPEG)
                EXPECT_LT(mean, 8.0 / 255) << what; // a detailed photograph at the default quality
            else
                EXPECT_LE(worst, 1.0 / 255 + 1e-6) << what;
        };
        expectCanvas(source->createImage(), "export");
        if (c.crop)
            continue;
        int batchOrientation = 0;
        expectCanvas(batchOutput(photo, type, &batchOrientation), "batch");
        EXPECT_EQ(batchOrientation, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, ExportOrientationTest,
                         ::testing::Values(OrientationCase { "landscape_1.jpg", 1, false },
                                           OrientationCase { "landscape_6.jpg", 6, false },
                                           OrientationCase { "landscape_6.jpg", 6, true },
                                           OrientationCase { "portrait_8.jpg", 8, false },
                                           OrientationCase { "portrait_8.jpg", 8, true },
                                           OrientationCase { "landscape_3.jpg", 3, false },
                                           OrientationCase { "landscape_3.jpg", 3, true },
                                           OrientationCase { "portrait_5.jpg", 5, false }),
                         [](const auto& info) {
                             return solvane_test::rowName(std::string(info.param.file) + (info.param.crop ? "_cropped" : ""));
                         });

// --- Sharpening

class ExportSharpenTest : public ExportTest, public ::testing::WithParamInterface<unsigned> { };

// The export equals a render with a sharpening filter of the level's values above the
// active layer; the filter is gone afterwards and nobody heard of it.
TEST_P(ExportSharpenTest, LevelAddsItsSharpeningForTheExportOnly)
{
    const unsigned level = GetParam();
    auto doc = openImage(testpaths::testdata(kPhoto));
    auto processor = doc->imageProcessor();
    const size_t layers = processor->layers().size();
    const int historyLevel = doc->historyManager()->currentLevelOfHistory();
    int changes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorLayersListDidChange, nullptr, [&](const base::Notification&) { ++changes; });
    auto stateToken = base::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorStateDidChange, nullptr, [&](const base::Notification&) { ++changes; });

    const std::string path = outFolder + "/sharp.png";
    ASSERT_TRUE(exportThroughPanel(*doc, path, [&](VXExportOptionsView& v) {
        v.setType(gfx::ImageType::PNG);
        v.setSharpenLevel(level);
    }));
    EXPECT_EQ(processor->layers().size(), layers);
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), historyLevel);
    EXPECT_FALSE(doc->historyManager()->disableHistoryRegistration());
    EXPECT_TRUE(processor->notify());
    EXPECT_EQ(changes, 0);

    // The reference: the same filter added by hand, rendered directly.
    const gfx::Image plain = directRender(*processor, processor->imageSize(), 1, 8);
    processor->setNotify(false);
    doc->historyManager()->setDisableHistoryRegistration(true);
    auto layer = processor->createLayerAtIndex(processor->layers().size());
    auto effect = VXIPEffectsProvider::sharedEffectsProvider()->effectWithIdentifier("KAVOSharpenEffect");
    const std::vector<std::vector<double>> table = { {}, { 64, 38, 33 }, { 79, 49, 30 }, { 100, 54, 37 } };
    if (level >= 1 && level <= 3)
        for (size_t i = 0; i < 3; ++i)
            effect->parameters()[i]->setValue(table[level][i]);
    layer->addEffect(effect);
    const gfx::Image sharpened = directRender(*processor, processor->imageSize(), 1, 8);
    processor->removeLayer(layer);
    doc->historyManager()->setDisableHistoryRegistration(false);
    processor->setNotify(true);

    gfx::Image written = readUpright(path);
    EXPECT_LE(maxDifference(written, sharpened), 1.0 / 255 + 1e-6);
    EXPECT_GT(maxDifference(written, plain), 4.0 / 255);
}

INSTANTIATE_TEST_SUITE_P(Levels, ExportSharpenTest, ::testing::Values(1u, 2u, 3u),
                         [](const auto& info) { return solvane_test::rowName("level", info.param); });

// --- Colour spaces

// A ProPhoto TIFF (16 bits, profile embedded) made from a photograph.
std::string writeProPhotoTiff(const std::string& folder)
{
    auto source = gfx::ImageSource::createWithFile(testpaths::testdata(kPhoto));
    gfx::Image srgb = source->createImage();
    auto prophoto = gfx::ColorSpace::named(gfx::ColorSpace::Name::ProPhotoRGB);
    gfx::Image converted = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB)->convert(srgb, *prophoto);
    gfx::ImageDestinationOptions options;
    options.bitsPerSample = 16;
    options.iccProfile = prophoto->iccProfileData();
    const std::string path = folder + "/prophoto.tif";
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
    destination->addImage(converted.converted(gfx::PixelFormat::RGBA16), options);
    EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
    return path;
}

struct ColorCase {
    const char* name;
    int colorSpaceIndex;
    const char* profileWord; // in the written profile's description
};

class ExportColorTest : public ExportTest, public ::testing::WithParamInterface<ColorCase> { };

TEST_P(ExportColorTest, WritesTheChosenProfileAndPixelsInIt)
{
    const ColorCase& c = GetParam();
    const std::string original = writeProPhotoTiff(root);
    auto doc = openImage(original);
    const std::string path = outFolder + "/colour.tif";
    ASSERT_TRUE(exportThroughPanel(*doc, path, [&](VXExportOptionsView& v) {
        v.setType(gfx::ImageType::TIFF);
        v.setColorSpaceIndex(c.colorSpaceIndex);
    }));
    auto written = gfx::ImageSource::createWithFile(path);
    const std::string description = gfx::ColorSpace::profileDescription(written->iccProfile());
    EXPECT_NE(description.find(c.profileWord), std::string::npos) << description;

    // The reference: the original's pixels converted by lcms2 into the written profile.
    auto originalSource = gfx::ImageSource::createWithFile(original);
    auto from = gfx::ColorSpace::createWithICCProfile(originalSource->iccProfile());
    auto to = gfx::ColorSpace::createWithICCProfile(written->iccProfile());
    ASSERT_TRUE(from && to);
    gfx::Image reference = from->convert(originalSource->createImage(), *to).converted(gfx::PixelFormat::RGBA8);
    EXPECT_LE(maxDifference(written->createImage(), reference), 1.0 / 255 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Spaces, ExportColorTest,
                         ::testing::Values(ColorCase { "own_prophoto", VXExportOptionsView::kOriginalColorSpaceIndex,
                                                       "ProPhoto" },
                                           ColorCase { "srgb", 0, "sRGB" }, ColorCase { "adobe", 1, "Adobe" }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// --- Row by row against the whole render

struct StreamCase {
    const char* name;
    std::string type;
    int depthIndex = 0;
    int colorSpaceIndex = VXExportOptionsView::kOriginalColorSpaceIndex;
    unsigned sharpenLevel = 0;
    bool halfSize = false;
    bool ownProPhoto = false; // a ProPhoto original exported in its own profile
};

class ExportStreamTest : public ExportTest, public ::testing::WithParamInterface<StreamCase> { };

// An export whose rows go to the encoder as they are rendered writes the very file the
// whole render written at once gives: same pixels, profile and metadata, byte for byte.
TEST_P(ExportStreamTest, WritesTheFileTheWholeRenderWrites)
{
    const StreamCase& c = GetParam();
    auto doc = openImage(c.ownProPhoto ? writeProPhotoTiff(root) : testpaths::testdata(kPhoto));
    auto choose = [&](VXExportOptionsView& v) {
        v.setType(c.type);
        v.setDepthIndex(c.depthIndex);
        v.setColorSpaceIndex(c.ownProPhoto ? VXExportOptionsView::kOriginalColorSpaceIndex : c.colorSpaceIndex);
        v.setSharpenLevel(c.sharpenLevel);
        if (c.halfSize) {
            v.setResizeMode(VXExportOptionsView::LongSide);
            v.heightTextField()->setStringValue("320");
        }
    };
    const std::string extension = gfx::ImageType::preferredExtension(c.type);
    const std::string streamed = outFolder + "/streamed." + extension, whole = outFolder + "/whole." + extension;
    auto service = doc->exportService();
    ASSERT_TRUE(exportThroughPanel(*doc, streamed, choose));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(service->streamedWriteCount(), 1);
    service->setStreamsRows(false);
    ASSERT_TRUE(exportThroughPanel(*doc, whole, choose));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(service->streamedWriteCount(), 1);
    EXPECT_EQ(service->renderCount(), 2);

    auto a = base::FileManager::readFile(streamed), b = base::FileManager::readFile(whole);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), b->size());
    EXPECT_TRUE(*a == *b) << "the files differ";
    if (c.type == gfx::ImageType::Photoshop)
        return; // written only; the reader has no Photoshop decoder
    auto source = gfx::ImageSource::createWithFile(streamed);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), c.type);
    if (c.halfSize) {
        EXPECT_EQ(source->properties().pixelWidth, 320);
    }
    if (!c.ownProPhoto && c.type != gfx::ImageType::WebP
        && c.type != gfx::ImageType::JPEG2000) {
        EXPECT_EQ(source->properties().tiff["Model"].asString(), doc->imageProperties()["{TIFF}"]["Model"].asString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ExportStreamTest,
    ::testing::Values(StreamCase { "jpeg", gfx::ImageType::JPEG },
                      StreamCase { "jpeg_sharpened_half", gfx::ImageType::JPEG, 0, 3, 2, true },
                      StreamCase { "jpeg_adobe", gfx::ImageType::JPEG, 0, 1 },
                      StreamCase { "jpeg_own_prophoto", gfx::ImageType::JPEG, 0, 3, 0, false, true },
                      StreamCase { "png8", gfx::ImageType::PNG },
                      StreamCase { "png16_sharpened", gfx::ImageType::PNG, 1, 3, 3 },
                      StreamCase { "tiff16_own_prophoto", gfx::ImageType::TIFF, 1, 3, 0, false, true },
                      StreamCase { "tiff8_half_srgb", gfx::ImageType::TIFF, 0, 0, 0, true },
                      StreamCase { "jpeg2000", gfx::ImageType::JPEG2000 },
                      StreamCase { "webp", gfx::ImageType::WebP },
                      StreamCase { "photoshop16", gfx::ImageType::Photoshop, 1 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// --- Failures

TEST_F(ExportTest, NothingToWriteOrNoWriterAnswersFalseWithTheAlert)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    EXPECT_FALSE(doc->saveImage({}, outFolder + "/none.jpg", gfx::ImageType::JPEG, base::Value::Dictionary()));
    gfx::Image image(60, 60, gfx::PixelFormat::RGBA8);
    EXPECT_FALSE(doc->saveImage(image, outFolder + "/image.xyz", "com.example.no-writer", base::Value::Dictionary()));
    ASSERT_EQ(alerts.size(), 2u);
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.message, "Image cannot be saved");
        EXPECT_EQ(alert.buttons, std::vector<std::string> { "OK" });
    }
    EXPECT_EQ(folderEntries(outFolder), 0);
}

TEST_F(ExportTest, FailedWriteKeepsWhatWasThereAndLeavesNothingBehind)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    // Where the file should go stands a folder with a file in it: the new file cannot
    // take its place.
    const std::string blocked = outFolder + "/blocked.jpg";
    ASSERT_TRUE(base::FileManager::createDirectory(blocked, false));
    ASSERT_TRUE(base::FileManager::writeAtomically(blocked + "/keep.txt", std::string_view("old")));
    ASSERT_TRUE(exportThroughPanel(*doc, blocked, {}));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Image cannot be saved");
    EXPECT_NE(alerts[0].informative.find("Is a directory"), std::string::npos) << alerts[0].informative;
    EXPECT_TRUE(base::FileManager::isDirectory(blocked));
    EXPECT_TRUE(base::FileManager::fileExists(blocked + "/keep.txt"));
    EXPECT_EQ(folderEntries(outFolder), 1);
    // The temporary sharpening and notifications are back to normal all the same.
    EXPECT_TRUE(doc->imageProcessor()->notify());
}

// Permissions do not bind the superuser, so there the folder is made read-only by a mount:
// the test runs again in a mount namespace of its own (the machine's mounts stay as they
// are), where the folder is bound over itself read-only.
constexpr const char* kReadOnlyMountVariable = "SOLVANE_TEST_READ_ONLY_MOUNT";

TEST_F(ExportTest, ReadOnlyFolderAnswersFalseAndLeavesNothing)
{
    const bool superuser = ::geteuid() == 0;
    if (superuser && !std::getenv(kReadOnlyMountVariable)) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        base::Task child({ "unshare", "--mount", "--propagation", "private", self,
                           "--gtest_filter=ExportTest.ReadOnlyFolderAnswersFalseAndLeavesNothing" });
        auto environment = base::Task::currentEnvironment();
        environment[kReadOnlyMountVariable] = "1";
        child.setEnvironment(environment);
        const auto result = child.runAndCapture({}, 240.0);
        ASSERT_TRUE(result.launched) << result.error;
        if (result.standardError.find("unshare failed") != std::string::npos)
            GTEST_SKIP() << "no mount namespace can be made here: " << result.standardError;
        EXPECT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
        EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << result.standardOutput;
        return;
    }
    auto doc = openImage(testpaths::testdata(kPhoto));
    const std::string locked = root + "/locked";
    ASSERT_TRUE(base::FileManager::createDirectory(locked, false));
    if (superuser) {
        ASSERT_EQ(::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    } else {
        ::chmod(locked.c_str(), 0555);
    }
    const bool exported = exportThroughPanel(*doc, locked + "/photo.jpg", {});
    if (superuser)
        ::umount2(locked.c_str(), MNT_DETACH);
    else
        ::chmod(locked.c_str(), 0755);
    ASSERT_TRUE(exported);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Image cannot be saved");
    // A folder without write permission, or (for the superuser) a read-only mount.
    EXPECT_EQ(alerts[0].informative,
              superuser ? "The disk is read-only." : "The folder is read-only: you may not write in it.");
    EXPECT_EQ(folderEntries(locked), 0);
}


} // namespace

namespace {

// An independent reader (ImageMagick) sees the size, depth and profile the export wrote.
TEST_F(ExportTest, SixteenBitTiffReadsBackElsewhereWithSizeDepthAndProfile)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    const std::string path = outFolder + "/deep.tif";
    ASSERT_TRUE(exportThroughPanel(*doc, path, [](VXExportOptionsView& v) {
        v.setType(gfx::ImageType::TIFF);
        v.setDepthIndex(1);
        v.setColorSpaceIndex(1); // Adobe RGB
    }));
    auto result = base::Task::capture({ "identify", "-verbose", path });
    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    const std::string& out = result.standardOutput;
    EXPECT_NE(out.find("Geometry: 640x480"), std::string::npos);
    EXPECT_NE(out.find("Depth: 16-bit"), std::string::npos);
    EXPECT_NE(out.find("Profile-icc"), std::string::npos);
    EXPECT_NE(out.find("Adobe"), std::string::npos);
}

} // namespace

namespace {

struct PsdCase {
    const char* name;
    int depthIndex;
    const char* depthText;
};

class ExportPsdTest : public ExportTest, public ::testing::WithParamInterface<PsdCase> { };

// A flat Photoshop document read back by ImageMagick; without the profile helper beside
// the application the export still succeeds.
TEST_P(ExportPsdTest, FlatDocumentReadsBackWithSizeDepthAndProfile)
{
    auto doc = openImage(testpaths::testdata(kPhoto));
    const std::string path = outFolder + "/flat.psd";
    ASSERT_TRUE(exportThroughPanel(*doc, path, [&](VXExportOptionsView& v) {
        v.setType(gfx::ImageType::Photoshop);
        v.setDepthIndex(GetParam().depthIndex);
        v.setColorSpaceIndex(2); // ProPhoto RGB
    }));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    auto result = base::Task::capture({ "identify", "-verbose", path });
    ASSERT_TRUE(result.succeeded()) << result.standardError;
    const std::string& out = result.standardOutput;
    EXPECT_NE(out.find("Geometry: 640x480"), std::string::npos);
    EXPECT_NE(out.find(std::string("Depth: ") + GetParam().depthText), std::string::npos);
    EXPECT_NE(out.find("Profile-icc"), std::string::npos);
    EXPECT_NE(out.find("ProPhoto"), std::string::npos);

    // The pixels: ImageMagick's 8-bit PNG of the document against the render.
    const std::string png = outFolder + "/flat.png";
    ASSERT_TRUE(base::Task::capture({ "convert", path + "[0]", "-depth", "8", "-strip", png }).succeeded());
    gfx::Image back = gfx::Image::readPNG(png);
    auto processor = doc->imageProcessor();
    EXPECT_LE(maxDifference(back, directRender(*processor, processor->imageSize(), 3, 8)), 1.0 / 255 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Depths, ExportPsdTest,
                         ::testing::Values(PsdCase { "eight", 0, "8-bit" }, PsdCase { "item1_is_8", 1, "8-bit" }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace

// The picture a document was opened from is never written over by its own export, by
// whatever name it is reached, even when the user answers Replace. All is done in the
// export panel's and the question's windows.
namespace {

enum class OwnPictureName { SameName, HardLinkElsewhere, ThroughALinkedFolder };

struct OwnPictureCase {
    const char* name;
    OwnPictureName how;
};

class ExportOwnPictureTest : public ExportTest, public ::testing::WithParamInterface<OwnPictureCase> { };

} // namespace

TEST_P(ExportOwnPictureTest, ExportRefusesToReplaceThePictureItWasOpenedFrom)
{
    const std::string folder = root + "/photos";
    ASSERT_TRUE(base::FileManager::createDirectory(folder, false));
    const std::string source = folder + "/photo.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata(kPhoto), source));
    const auto before = base::FileManager::readFile(source);
    ASSERT_TRUE(before);

    std::string exportFolder = folder;
    std::string typed = "photo"; // the export adds ".jpg"
    if (GetParam().how == OwnPictureName::HardLinkElsewhere) {
        ASSERT_EQ(::link(source.c_str(), (outFolder + "/copy.jpg").c_str()), 0) << std::strerror(errno);
        exportFolder = outFolder;
        typed = "copy";
    } else if (GetParam().how == OwnPictureName::ThroughALinkedFolder) {
        exportFolder = root + "/alias";
        ASSERT_EQ(::symlink(folder.c_str(), exportFolder.c_str()), 0) << std::strerror(errno);
    }
    const int entriesBefore = folderEntries(exportFolder);

    auto doc = openImage(source);
    ASSERT_TRUE(doc->imageProcessor());
    vxController->setLastSavedFileDirectoryURL(exportFolder);
    ui::Alert::setTestResponder(nullptr); // the replace question is answered in its window
    doc->exportDocument(nullptr);
    auto docWindow = doc->windowControllers().front()->window();
    auto panel = docWindow->attachedSheet();
    ASSERT_TRUE(panel);
    for (char c : typed)
        panel->sendEvent(*ui::Key::typing(std::string(1, c), panel));
    panel->sendEvent(*ui::Key::down(ui::Key::Return, 0, panel));

    auto question = panel->attachedSheet();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), "\u201c" + typed + ".jpg\u201d already exists. Do you want to replace it?");
    std::shared_ptr<ui::PanelButton> replace;
    for (auto& v : question->contentView()->subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::PanelButton>(v); b && b->title() == "Replace")
            replace = b;
    }
    ASSERT_TRUE(replace);
    // What follows the answer is told in a modal alert, which the recorder answers.
    ui::Alert::setTestResponder([this](const ui::Alert& alert) {
        alerts.push_back({ alert.messageText(), alert.informativeText(), {} });
        return 0;
    });
    const ui::Point at = replace->convertPointToView(replace->bounds().center(), nullptr);
    question->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, question, 0));
    question->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, question, 0));
    EXPECT_FALSE(docWindow->attachedSheet());

    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    waitFor([&] { return doc->imageProcessor()->notify() && !doc->exportService()->exportProcessor(); });
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The photo \u201cphoto.jpg\u201d cannot be replaced by its own export.");
    EXPECT_EQ(alerts[0].informative, "Choose another name or folder.");
    EXPECT_EQ(base::FileManager::readFile(source), before);
    EXPECT_EQ(folderEntries(exportFolder), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Export, ExportOwnPictureTest,
                         ::testing::Values(OwnPictureCase { "SameName", OwnPictureName::SameName },
                                           OwnPictureCase { "HardLinkElsewhere", OwnPictureName::HardLinkElsewhere },
                                           OwnPictureCase { "ThroughALinkedFolder", OwnPictureName::ThroughALinkedFolder }),
                         [](const auto& info) { return std::string(info.param.name); });
