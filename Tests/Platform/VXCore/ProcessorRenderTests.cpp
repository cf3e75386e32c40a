#include "ProcessorTestFixture.h"

#include "TestPaths.h"
#include "VXCoreNotifications.h"

#include <filesystem>
#include <fstream>
#include <thread>

TEST_F(ProcessorTest, LoadGivesPictureThumbnailAndBaseLayer)
{
    int calls = 0;
    std::string path = temp.file("picture.png");
    ASSERT_TRUE(enginetest::syntheticImage(300, 200).writePNG(path));
    auto p = load(path, &calls);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(loadedImage, nullptr);
    EXPECT_EQ(loadedImage->imageWidth(), 300);
    EXPECT_EQ(p->canvasSize(), (gfx::Size { 300, 200 }));
    EXPECT_EQ(p->imageSize(), (gfx::Size { 300, 200 }));
    ASSERT_EQ(p->layers().size(), 1u);
    EXPECT_EQ(p->activeLayer(), p->layers()[0]);
    ASSERT_NE(p->exifInfo(), nullptr);
    EXPECT_EQ(p->exifInfo()->extension, "png");
    EXPECT_FALSE(p->exifInfo()->isRaw);
}

TEST_F(ProcessorTest, EveryCompletionRunsOnceOnTheMainThread)
{
    auto p = loadSynthetic();
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 0.5 } });
    std::map<std::string, int> calls;
    std::map<std::string, bool> onMain;
    auto note = [&](const std::string& name) {
        ++calls[name];
        onMain[name] = base::RunLoop::main().isMainThread();
    };
    const gfx::Rect rect { 10, 20, 300, 200 };
    const gfx::Size size { 150, 100 };
    p->processImageRect(rect, size, true, true, [&](auto image, auto thumb, auto original, gfx::Rect r, gfx::Size s) {
        note("region");
        EXPECT_NE(image, nullptr);
        EXPECT_NE(thumb, nullptr);
        EXPECT_NE(original, nullptr);
        EXPECT_EQ(r, rect);
        EXPECT_EQ(s, size);
        EXPECT_EQ(image->imageWidth(), 150);
    });
    p->processImageRect(rect, size, true, [&](auto image, auto, auto original, auto, auto) {
        note("short");
        EXPECT_NE(image, nullptr);
        EXPECT_EQ(original, nullptr);
    });
    p->processLowResWithCompletionHandler([&](auto image, auto, auto, auto, auto) {
        note("lowres");
        EXPECT_NE(image, nullptr);
    });
    p->processLowResWithCompletionHandler([&](auto, auto, auto, auto, auto) { note("lowres-async"); }, true);
    p->processOriginalLowResWithCompletionHandler([&](auto image, auto, auto, auto, auto) {
        note("original");
        EXPECT_NE(image, nullptr);
    });
    p->processFullSizeImageWithColorspace(1, {}, 8, true, true, true, true, [&](auto image, gfx::Rect, gfx::Size s) {
        note("full");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->imageWidth(), 600);
        EXPECT_EQ(s, (gfx::Size { 600, 400 }));
    });
    p->processFullSizeImageWithColorspace(0, { 300, 200 }, 16, true, true, true, true, true, [&](auto image, auto, auto) {
        note("full-resized");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->CGImage().format(), gfx::PixelFormat::RGBA16);
        EXPECT_EQ(image->imageWidth(), 300);
    });
    p->processFullSizeImageWithColorspace(0, 16, [&](auto, auto, auto) { note("full-short"); });
    p->obtainSyncronizedCopy([&](auto copy) {
        note("copy");
        EXPECT_NE(copy, nullptr);
    });
    p->obtainSyncronizedCopy([&](auto) { note("copy-background"); }, true);
    p->obtainCopyAndDisableShowMask(true, [&](auto copy) {
        note("copy-nomask");
        EXPECT_FALSE(copy->showMask());
    });
    p->obtainCopyAndDisableShowMask(false, false, false, false, [&](auto) { note("copy-long"); });
    const size_t expected = 12;
    ASSERT_TRUE(enginetest::runUntil([&] { return calls.size() == expected && !p->isProcessing(); }));
    base::RunLoop::main().runFor(0.05); // a second delivery would show up here
    for (const auto& [name, count] : calls) {
        EXPECT_EQ(count, 1) << name;
        EXPECT_TRUE(onMain[name]) << name;
    }
}

TEST_F(ProcessorTest, AsyncOffRendersBeforeReturningOnTheCallingThread)
{
    auto p = loadSynthetic();
    std::thread worker([&] {
        int calls = 0;
        std::thread::id where;
        p->processImageRect({}, { 60, 40 }, false, [&](auto image, auto, auto, auto, auto) {
            ++calls;
            where = std::this_thread::get_id();
            EXPECT_NE(image, nullptr);
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(where, std::this_thread::get_id());
    });
    worker.join();
}

TEST_F(ProcessorTest, StaleCopyReportsInvalidAndNeverDisturbsItsSource)
{
    auto p = loadSynthetic(120, 80);
    auto filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1 } });
    std::shared_ptr<VXImageProcessorProtocol> copy;
    p->obtainSyncronizedCopy([&](auto c) { copy = c; });
    ASSERT_TRUE(enginetest::runUntil([&] { return copy != nullptr; }));
    EXPECT_FALSE(copy->isInvalid());
    EXPECT_FALSE(p->isInvalid());
    gfx::Image before = renderNow(*p, {}, { 60, 40 });
    // Changing the copy leaves the source as it was and the copy valid.
    copy->activeLayer()->subLayers()[0]->effects()[0]->parameters()[0]->setValue(-2);
    EXPECT_FALSE(copy->isInvalid());
    EXPECT_TRUE(renderNow(*p, {}, { 60, 40 }).hasSamePixels(before));
    EXPECT_DOUBLE_EQ(filter->effects()[0]->parameters()[0]->value(), 1);
    // Changing the source makes the copy stale.
    filter->effects()[0]->parameters()[0]->setValue(0.5);
    EXPECT_TRUE(copy->isInvalid());
    // Other kinds of change count too.
    std::shared_ptr<VXImageProcessorProtocol> second;
    p->obtainSyncronizedCopy([&](auto c) { second = c; });
    ASSERT_TRUE(enginetest::runUntil([&] { return second != nullptr; }));
    EXPECT_FALSE(second->isInvalid());
    p->rotateFlip(1);
    EXPECT_TRUE(second->isInvalid());
}

TEST_F(ProcessorTest, RegionRenderMatchesTheFullRenderCroppedAndScaled)
{
    auto p = loadSynthetic(600, 400);
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 0.7 } });
    addFilter(*p, "KAVOContrastEffect", { { "Contrast", 30 } });
    addFilter(*p, "KAVOVignetteEffect", { { "Amount", 70 }, { "Offset X", 20 } });
    auto wb = addFilter(*p, "KAVOWhiteBalanceEffect", { { "Temperature", 40 } });
    wb->setAmount(0.6);
    wb->setBlendMode(VXBlendMode::blendModeWithIdentifier("Multiply"));
    struct Case {
        std::shared_ptr<VXNCropDescription> crop;
        gfx::Rect region; // y up, in the cropped picture
    };
    auto crop = VXNCropDescription::descriptionForImageSize({ 600, 400 });
    crop->setCropRect({ 100, 60, 360, 240 });
    crop->setRotation(0.1);
    const Case cases[] = { { nullptr, { 100, 100, 240, 160 } }, { crop, { 60, 40, 180, 120 } } };
    for (const auto& c : cases) {
        p->setCropDescription(c.crop);
        gfx::Size whole = p->imageSize();
        gfx::Image full;
        p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false, [&](auto image, auto, auto) {
            full = image->CGImage();
        });
        ASSERT_EQ(full.pixelWidth(), int(whole.width));
        // The region in top-down pixels, then halved.
        gfx::IntRect pixelsRect { int(c.region.x()), int(whole.height - c.region.maxY()), int(c.region.width()),
                                  int(c.region.height()) };
        gfx::Image expected = full.cropped(pixelsRect).scaled(int(c.region.width() / 2), int(c.region.height() / 2));
        gfx::Image region = renderNow(*p, c.region, { c.region.width() / 2, c.region.height() / 2 });
        EXPECT_LT(enginetest::meanDifference(region, expected), 2.0);
    }
}

TEST_F(ProcessorTest, OriginalCroppedImageIsTheUneditedCropAsItWasWhenAskedFor)
{
    auto p = loadSynthetic(600, 400);
    auto crop = VXNCropDescription::descriptionForImageSize({ 600, 400 });
    crop->setCropRect({ 100, 60, 360, 240 });
    crop->setRotation(0.1);
    p->setCropDescription(crop);
    gfx::Image expected;
    p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false,
                                          [&](auto image, auto, auto) { expected = image->CGImage(); });
    auto cropped = p->originalCroppedImage();
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->size(), (gfx::Size { 360, 240 }));
    // Edits and a new crop after the question change nothing in the answer.
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
    p->setCropDescription(nullptr);
    gfx::Image pixels = cropped->CGImage();
    ASSERT_EQ(pixels.pixelWidth(), 360);
    ASSERT_EQ(pixels.pixelHeight(), 240);
    EXPECT_LT(enginetest::meanDifference(pixels, expected), 1.0);
    EXPECT_EQ(cropped->tileForRect({ 0, 0, 180, 120 }, { 90, 60 })->imageWidth(), 90);
}

TEST_F(ProcessorTest, OrientationsRenderUpright)
{
    for (std::string shape : { "landscape", "portrait" }) {
        gfx::Image reference;
        for (int o = 1; o <= 8; ++o) {
            auto p = load(testpaths::testdata("orientation/" + shape + "_" + std::to_string(o) + ".jpg"));
            ASSERT_TRUE(p->hasImage()) << shape << o;
            EXPECT_EQ(p->orientation(), o);
            gfx::Image render;
            p->processLowResWithCompletionHandler([&](auto image, auto, auto, auto, auto) { render = image->CGImage(); }, false);
            if (o == 1) {
                reference = render;
                continue;
            }
            // Re-encoded copies differ a little; a wrong turn or flip differs far more.
            double upright = enginetest::meanDifference(render, reference);
            double mirrored = std::min(enginetest::meanDifference(render.flippedHorizontally(), reference),
                                       enginetest::meanDifference(render.flippedVertically(), reference));
            EXPECT_LT(upright, 8.0) << shape << " orientation " << o;
            EXPECT_LT(upright * 3, mirrored) << shape << " orientation " << o;
        }
    }
}

TEST_F(ProcessorTest, UnreadableFilesCompleteWithNothing)
{
    std::vector<std::string> paths { temp.file("missing.jpg") };
    for (const auto& entry : std::filesystem::directory_iterator(testpaths::testdata("bad")))
        paths.push_back(entry.path().string());
    std::ofstream(temp.file("text.jpg")) << "not an image";
    paths.push_back(temp.file("text.jpg"));
    for (const auto& path : paths) {
        int calls = 0;
        auto p = load(path, &calls);
        EXPECT_EQ(calls, 1) << path;
        if (loadedImage) { // a few damaged files still give a partial picture
            EXPECT_GT(loadedImage->imageWidth(), 0) << path;
        } else {
            EXPECT_FALSE(p->hasImage()) << path;
        }
        // Renders of an empty processor complete with nothing.
        bool rendered = false;
        p->processImageRect({}, { 10, 10 }, false, [&](auto image, auto, auto, auto, auto) {
            rendered = true;
            if (!p->hasImage()) {
                EXPECT_EQ(image, nullptr);
            }
        });
        EXPECT_TRUE(rendered);
        loadedImage = nullptr;
    }
}

TEST_F(ProcessorTest, ExifRecordComesFromTheMetadata)
{
    auto p = load(testpaths::testdata("photos/Canon_40D.jpg"));
    auto exif = p->exifInfo();
    ASSERT_NE(exif, nullptr);
    EXPECT_GT(exif->isoSpeed, 0);
    EXPECT_GT(exif->shutterSpeed, 0);
    EXPECT_LT(exif->shutterSpeed, 10);
    EXPECT_GT(exif->fNumber, 0);
    EXPECT_GT(exif->focaleLen, 0);
    EXPECT_EQ(exif->extension, "jpg");
    EXPECT_FALSE(exif->isRaw);
    EXPECT_EQ(exif->cameraMake, "Canon");
}

TEST_F(ProcessorTest, CameraRawContainersCompleteOnce)
{
    // The shared raw files are partly pruned: whichever decode must be marked raw, the
    // others must fail cleanly.
    for (const auto& entry : std::filesystem::directory_iterator(testpaths::testdata("raw"))) {
        int calls = 0;
        auto p = load(entry.path().string(), &calls);
        EXPECT_EQ(calls, 1) << entry.path();
        if (loadedImage) {
            ASSERT_NE(p->exifInfo(), nullptr);
            EXPECT_TRUE(p->exifInfo()->isRaw) << entry.path();
        }
        loadedImage = nullptr;
    }
}
