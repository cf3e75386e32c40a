#include "Application/UserStories/Presets/VXThumbnailManager.h"
#include "Common/VXImageCache.h"

#include "FileManager.h"
#include "Image.h"
#include "RowName.h"
#include "TestPaths.h"
#include "UITestEnvironment.h"
#include "VXCoreStorage.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "VXNCropDescription.h"
#include "VXPresetModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace {

// The presets strip as the manager sees it: its answers can be steered, its calls counted.
struct StripDelegate : VXThumbnailManagerDelegate {
    bool visible = true;
    bool canReload = true;
    std::shared_ptr<VXImageProcessorProtocol> processor;
    int willBegin = 0;
    int didFinish = 0;
    std::vector<double> willBeginTimes;

    bool thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&) override { return visible; }
    bool thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) override { return canReload; }
    void thumbnailManagerWillBeginUpdate(VXThumbnailManager&) override
    {
        ++willBegin;
        willBeginTimes.push_back(base::Clock::shared()->now());
    }
    std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&) override
    {
        return processor;
    }
    void thumbnailManagerDidFinishUpdate(VXThumbnailManager&) override { ++didFinish; }
};

base::Value exposurePreset(double exposure)
{
    base::Value value = base::Value::Dictionary();
    value.set("Value", exposure);
    base::Value parameters = base::Value::Dictionary();
    parameters.set("Exposure", value);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", parameters);
    base::Value entry = base::Value::Dictionary();
    entry.set("Identifier", "KAVOExposureEffect");
    entry.set("Effects", base::Value::Array { effect });
    base::Value info = base::Value::Dictionary();
    info.set("AdjustmentLayers", base::Value::Array { entry });
    return info;
}

class ThumbnailManagerTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-thumbnails-");
        VXCoreStorage::setContainerDirectory(root + "/Container");
        VXHistoryManager::setHistoryRootDirectory(root + "/History");
        cache = std::make_shared<VXImageCache>(root + "/Cache");
        delegate = std::make_shared<StripDelegate>();
        manager = std::make_shared<VXThumbnailManager>(delegate, cache);
    }

    void TearDown() override
    {
        manager.reset();
        delegate.reset();
        cache.reset();
        VXCoreStorage::setContainerDirectory({});
        VXHistoryManager::setHistoryRootDirectory({});
        base::FileManager::removeItem(root);
        UITestEnvironment::TearDown();
    }

    void openDocument(const std::string& photo = "photos/Canon_40D.jpg")
    {
        delegate->processor = VXKavoProcessor::initWithURL(testpaths::testdata(photo));
        ASSERT_TRUE(delegate->processor);
        delegate->processor->setActiveLayer(delegate->processor->createLayer());
    }

    // Engine work runs on worker threads and reaches the loop through posted closures.
    static bool waitFor(const std::function<bool()>& done)
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            base::RunLoop::main().runUntilIdle();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
                return false;
            std::this_thread::yield();
        }
    }

    void refreshNow(bool clear = false)
    {
        const int before = delegate->didFinish;
        manager->updateThumbnails(clear);
        ASSERT_TRUE(waitFor([&] { return manager->isAboutToUpdate(); }));
        base::RunLoop::main().advance(VXThumbnailManager::kRefreshDelay);
        ASSERT_TRUE(waitFor([&] { return delegate->didFinish > before; }));
    }

    std::string root;
    std::shared_ptr<VXImageCache> cache;
    std::shared_ptr<StripDelegate> delegate;
    std::shared_ptr<VXThumbnailManager> manager;
};

TEST_F(ThumbnailManagerTest, RequestsInsideTheQuietPeriodCauseOneRefreshAfterTheLast)
{
    openDocument();
    const double start = clock->now();
    for (int i = 0; i < 10; ++i) {
        manager->updateThumbnails(false);
        base::RunLoop::main().advance(0.1);
    }
    base::RunLoop::main().advance(0.05);
    EXPECT_EQ(delegate->willBegin, 0);
    EXPECT_TRUE(manager->isAboutToUpdate());
    base::RunLoop::main().advance(0.1);
    ASSERT_EQ(delegate->willBegin, 1);
    EXPECT_NEAR(delegate->willBeginTimes[0], start + 0.9 + 0.2, 1e-6);
    EXPECT_FALSE(manager->isAboutToUpdate());
    ASSERT_TRUE(waitFor([&] { return delegate->didFinish == 1; }));

    // The copy renders the preset's filters alone: no mask, full amount.
    auto copy = manager->presetProcessor();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, delegate->processor);
    EXPECT_FALSE(copy->activeLayer()->maskEnabled());
    EXPECT_DOUBLE_EQ(copy->activeLayer()->amount(), 1.0);
}

TEST_F(ThumbnailManagerTest, AHiddenStripOrAnAnimationStartsNoCountdownAndAReloadBanStopsTheRefresh)
{
    openDocument();
    delegate->visible = false;
    manager->updateThumbnails(false);
    base::RunLoop::main().advance(1.0);
    EXPECT_FALSE(manager->isAboutToUpdate());
    EXPECT_EQ(delegate->willBegin, 0);

    delegate->visible = true;
    delegate->canReload = false;
    manager->updateThumbnails(false);
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(delegate->willBegin, 1);
    EXPECT_EQ(delegate->didFinish, 0);
    EXPECT_FALSE(manager->presetProcessor());

    // A cancelled countdown never ends.
    delegate->canReload = true;
    manager->updateThumbnails(false);
    base::RunLoop::main().runUntilIdle();
    manager->cancelThumbnails();
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(delegate->willBegin, 1);
}

TEST_F(ThumbnailManagerTest, RendersOnceThenDeliversFromTheCacheAtOnce)
{
    openDocument();
    refreshNow();
    auto preset = std::make_shared<VXPresetModel>("uuid-bright", "Bright", "Pack", exposurePreset(1.0), 1.0f, "", false);
    auto dark = std::make_shared<VXPresetModel>("uuid-dark", "Dark", "Pack", exposurePreset(-2.0), 1.0f, "", false);

    std::vector<gfx::Image> delivered;
    manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image& image) { delivered.push_back(image); });
    manager->thumbnailForPreset(dark, delegate->processor, [&](const gfx::Image& image) { delivered.push_back(image); });
    EXPECT_TRUE(delivered.empty());
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 2; }));
    EXPECT_EQ(manager->renderCount(), 2);
    for (const auto& image : delivered) {
        EXPECT_EQ(image.pixelWidth(), 450);
        EXPECT_EQ(image.pixelHeight(), 300);
    }
    // Different presets give different pictures.
    EXPECT_GT(delivered[0].pixel(225, 150).red(), delivered[1].pixel(225, 150).red() + 0.05);
    // The render left the copy's layer as it found it.
    EXPECT_TRUE(manager->presetProcessor()->activeLayer()->subLayers().empty());

    cache->waitUntilIdle();
    bool synchronous = false;
    manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image& image) {
        synchronous = true;
        EXPECT_EQ(image.pixelWidth(), 450);
    });
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(manager->renderCount(), 2);
}

TEST_F(ThumbnailManagerTest, AClearingUpdateDropsRendersInFlightAndTheCache)
{
    openDocument();
    refreshNow();
    auto preset = std::make_shared<VXPresetModel>("uuid-bright", "Bright", "Pack", exposurePreset(1.0), 1.0f, "", false);
    const std::string key = VXThumbnailManager::cacheKeyForPreset(preset, delegate->processor);
    cache->setString(std::string("stale"), "other-entry");

    int calls = 0;
    manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image&) { ++calls; });
    manager->updateThumbnails(true);
    EXPECT_FALSE(manager->presetProcessor());
    ASSERT_TRUE(waitFor([&] { return manager->isAboutToUpdate(); }));
    cache->waitUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(cache->hasCacheForKey(key));
    EXPECT_FALSE(cache->hasCacheForKey("other-entry"));

    base::RunLoop::main().advance(VXThumbnailManager::kRefreshDelay);
    ASSERT_TRUE(waitFor([&] { return delegate->didFinish == 2; }));
    manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image&) { ++calls; });
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
}

TEST_F(ThumbnailManagerTest, ACropRendersItsOwnShapeWithTheShortSideAtHalfTheFit)
{
    openDocument();
    const gfx::Size canvas = delegate->processor->canvasSize();
    auto crop = VXNCropDescription::descriptionForImageSize(canvas);
    // A 3:1 strip across the middle of the picture.
    const double width = std::floor(canvas.width * 0.9);
    crop->setCropRect({ 10, 20, width, std::floor(width / 3) });
    delegate->processor->setCropDescription(crop);
    refreshNow();
    auto preset = std::make_shared<VXPresetModel>("uuid-bright", "Bright", "Pack", exposurePreset(1.0), 1.0f, "", false);
    gfx::Image delivered;
    manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image& image) { delivered = image; });
    ASSERT_TRUE(waitFor([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered.pixelWidth(), 450);
    EXPECT_EQ(delivered.pixelHeight(), 300);
    // The cache keeps the render itself: the crop's shape, 225 pixels high.
    cache->waitUntilIdle();
    const gfx::Image cached = cache->imageForKey(VXThumbnailManager::cacheKeyForPreset(preset, delegate->processor));
    EXPECT_NEAR(cached.pixelHeight(), 225, 1);
    EXPECT_NEAR(cached.pixelWidth(), 675, 1);
}

TEST_F(ThumbnailManagerTest, TwoPicturesNeverShareAKeyOverManyOpens)
{
    // Documents opened and closed one after another: a freed picture's memory is soon
    // reused by the next one, yet the key must name the picture, not where it lived.
    auto preset = std::make_shared<VXPresetModel>("uuid-key", "Key", "Custom", base::Value::Dictionary(), 1.0f, "", true);
    const char* photos[] = { "photos/Canon_40D.jpg", "photos/ReaganSmallPng.png", "photos/BlueSquare.jpg",
                             "photos/no_exif.jpg" };
    std::map<std::string, std::string> pictureOfKey;
    for (int open = 0; open < 20; ++open) {
        const char* photo = photos[open % 4];
        openDocument(photo);
        const std::string key = VXThumbnailManager::cacheKeyForPreset(preset, delegate->processor);
        EXPECT_EQ(key, VXThumbnailManager::cacheKeyForPreset(preset, delegate->processor)) << "a key is stable";
        auto [it, added] = pictureOfKey.emplace(key, photo);
        EXPECT_TRUE(added) << "open " << open << " of " << photo << " reuses the key of " << it->second;
        delegate->processor.reset();
    }
}

TEST_F(ThumbnailManagerTest, WithoutAProcessorNothingRenders)
{
    manager->updateThumbnails(false);
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(delegate->willBegin, 1);
    EXPECT_FALSE(manager->presetProcessor());
}

class ThumbnailOrientationTest : public ThumbnailManagerTest, public ::testing::WithParamInterface<int> {
protected:
    gfx::Image thumbnailOf(const std::string& photo)
    {
        openDocument(photo);
        refreshNow();
        auto preset = std::make_shared<VXPresetModel>("uuid-bright", "Bright", "Pack", exposurePreset(0.5), 1.0f, "", false);
        gfx::Image delivered;
        manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image& image) { delivered = image; });
        EXPECT_TRUE(waitFor([&] { return !delivered.isEmpty(); }));
        cache->waitUntilIdle();
        // Delivered again from the cache, where the render is kept as the picture is stored.
        gfx::Image cached;
        manager->thumbnailForPreset(preset, delegate->processor, [&](const gfx::Image& image) { cached = image; });
        EXPECT_FALSE(cached.isEmpty());
        EXPECT_LT(meanDifference(delivered, cached), 0.02);
        return delivered;
    }

    static double meanDifference(const gfx::Image& a, const gfx::Image& b)
    {
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
            return 1.0;
        double sum = 0;
        int samples = 0;
        for (int y = 5; y < a.pixelHeight(); y += 10)
            for (int x = 5; x < a.pixelWidth(); x += 10) {
                const gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
                samples += 3;
            }
        return sum / samples;
    }
};

// The same scene stored with every orientation shows upright, first render and cached alike.
TEST_P(ThumbnailOrientationTest, ShowsTheSceneUpright)
{
    const gfx::Image upright = thumbnailOf("orientation/landscape_1.jpg");
    delegate->processor.reset();
    const gfx::Image turned = thumbnailOf("orientation/landscape_" + std::to_string(GetParam()) + ".jpg");
    EXPECT_EQ(turned.pixelWidth(), 450);
    EXPECT_EQ(turned.pixelHeight(), 300);
    EXPECT_LT(meanDifference(upright, turned), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Exif, ThumbnailOrientationTest, ::testing::Range(2, 9),
                         [](const auto& info) { return solvane_test::rowName("orientation", info.param); });

struct FitCase {
    const char* name;
    int width;
    int height;
    int orientation;
};

class ThumbnailFitTest : public ::testing::TestWithParam<FitCase> { };

// The orientation is applied first, then the largest centred 3:2 part fills 450 × 300.
TEST_P(ThumbnailFitTest, DeliversExactlyTheFitSize)
{
    const FitCase c = GetParam();
    gfx::Image image(c.width, c.height, gfx::PixelFormat::RGBA8);
    image.fill(gfx::Color(1, 0, 0, 1));
    const gfx::Image out = VXThumbnailManager::imageByRotatingImage(image, c.orientation, { 450, 300 });
    EXPECT_EQ(out.pixelWidth(), 450);
    EXPECT_EQ(out.pixelHeight(), 300);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThumbnailFitTest,
                         ::testing::Values(FitCase { "wide", 600, 200, 1 }, FitCase { "tall", 200, 600, 1 },
                                           FitCase { "tallTurned", 200, 600, 6 }, FitCase { "squareTurned", 300, 300, 8 },
                                           FitCase { "small", 30, 20, 3 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace
