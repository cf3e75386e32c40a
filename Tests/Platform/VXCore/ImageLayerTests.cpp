#include "ProcessorTestFixture.h"

#include "../../Support/RowName.h"
#include "FileManager.h"
#include "VXBlendMode.h"
#include "VXCoreSupport.h"
#include "VXHistoryManager.h"
#include "VXImageLayer.h"
#include "VXLayerMask.h"

#include <optional>

// Image layers: merges (with their undo and their history folder), textures from files
// with their placement, and the transform tool's preview processors.

namespace {

double maxDifference(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty())
        return 1e9;
    double worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                               std::abs(p.blue() - q.blue()) });
        }
    return worst * 255;
}

std::vector<std::string> uuids(const VXKavoProcessor& p)
{
    std::vector<std::string> ids;
    for (const auto& layer : p.layers())
        ids.push_back(layer->uuid());
    return ids;
}

class ImageLayerTest : public ProcessorTest {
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

    // Three layers that all change the picture: the bottom darkened, a masked contrast
    // layer and a desaturating layer multiplied in at 60 %; the top one active. (Pixel
    // layers hold no light beyond white, so the stack stays within it.)
    std::shared_ptr<VXKavoProcessor> loadStack()
    {
        auto p = loadSynthetic(60, 40);
        p->setHistoryManager(std::make_shared<VXHistoryManager>());
        auto history = p->historyManager();
        history->setDisableHistoryRegistration(true);
        addFilter(*p, "KAVOExposureEffect", { { "Exposure", -0.5 } });
        p->setActiveLayer(p->createLayer());
        addFilter(*p, "KAVOContrastEffect", { { "Contrast", 60 } });
        auto mask = p->activeLayer()->mask();
        mask->beginStroke();
        mask->updateAtRelativePoint({ 0.3, 0.5 }, 0.3, 100, 50);
        mask->endStroke();
        p->setActiveLayer(p->createLayer());
        addFilter(*p, "KAVOSaturationEffect");
        p->activeLayer()->subLayers()[0]->effects()[0]->parameters()[0]->setValue(-80);
        p->activeLayer()->setBlendMode(VXBlendMode::blendModeWithIdentifier("Multiply"));
        p->activeLayer()->setAmount(0.6);
        history->setDisableHistoryRegistration(false);
        history->restoreHistory();
        base::RunLoop::main().runUntilIdle();
        return p;
    }

    // Merges and waits for the completion; answers how often it ran.
    int merge(VXKavoProcessor& p, std::vector<size_t> indexes, bool leave)
    {
        int calls = 0;
        p.mergeLayersWithIndexes(indexes, leave, [&] {
            EXPECT_TRUE(vxcore::isMainThread());
            ++calls;
        });
        EXPECT_TRUE(enginetest::runUntil([&] { return calls > 0; }));
        return calls;
    }

    gfx::Image render(VXKavoProcessor& p) { return renderNow(p, {}, { 60, 40 }); }

    // A fresh processor restoring the manager's saved history folder.
    std::shared_ptr<VXKavoProcessor> reopen(VXHistoryManager& history)
    {
        EXPECT_TRUE(history.saveCurrentSatateIfNeaded());
        auto fresh = loadSynthetic(60, 40);
        auto restored = VXHistoryManager::initHistoryInfoDict(history.historyDictWithResourcesData(false, true));
        EXPECT_TRUE(base::FileManager::copyItem(history.historyPath(), restored->historyPath()));
        fresh->setHistoryManager(restored);
        EXPECT_TRUE(restored->restoreHistory());
        return fresh;
    }

    // Sets a texture and waits for the completion.
    std::pair<bool, int> setTexture(VXImageLayerProtocol& layer, const std::string& path, int* calls = nullptr)
    {
        std::pair<bool, int> result { false, -1 };
        int count = 0;
        layer.setTextureFromURL(path, [&](bool ok, int reason) {
            EXPECT_TRUE(vxcore::isMainThread());
            result = { ok, reason };
            ++count;
        });
        EXPECT_TRUE(enginetest::runUntil([&] { return count > 0; }));
        if (calls)
            *calls = count;
        return result;
    }

    // 100 x 50: the left half pure red, the right half pure blue.
    std::string twoColourTexture()
    {
        gfx::Image image(100, 50, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                image.setPixel(x, y, x < 50 ? gfx::Color(1, 0, 0, 1) : gfx::Color(0, 0, 1, 1));
        const std::string path = temp.file("texture.png");
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }
};

struct MergeCase {
    const char* name;
    std::vector<size_t> indexes;
    bool leave;
    bool hideMiddle;
    size_t layersAfter;
};

class MergeTest : public ImageLayerTest, public ::testing::WithParamInterface<MergeCase> { };

TEST_P(MergeTest, RendersAsBeforeIsOneStepAndUndoRedoAndReopenAreExact)
{
    const MergeCase& c = GetParam();
    auto p = loadStack();
    auto history = p->historyManager();
    if (c.hideMiddle) {
        p->layers()[1]->setEnabled(false);
        history->saveCurrentSatateIfNeaded();
    }
    const gfx::Image before = render(*p);
    const auto idsBefore = uuids(*p);
    const int levels = history->levelsOfHistory();

    EXPECT_EQ(merge(*p, c.indexes, c.leave), 1);
    ASSERT_EQ(p->layers().size(), c.layersAfter);
    auto merged = std::dynamic_pointer_cast<VXImageLayer>(p->activeLayer());
    ASSERT_TRUE(merged && merged->hasTexture());
    EXPECT_FALSE(merged->isAdjustmentLayer());
    EXPECT_LE(maxDifference(render(*p), before), 1.5);
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history->undoActionName(), c.leave ? "New Stamped Layer" : "Merge Layers");
    if (c.hideMiddle) {
        EXPECT_EQ(p->layers()[0]->uuid(), idsBefore[1]) << "the hidden layer stays, under the merged one";
    }
    const gfx::Image after = render(*p);
    const auto idsAfter = uuids(*p);

    ASSERT_TRUE(history->undo());
    EXPECT_EQ(uuids(*p), idsBefore);
    EXPECT_EQ(maxDifference(render(*p), before), 0.0);
    ASSERT_TRUE(history->redo());
    EXPECT_EQ(uuids(*p), idsAfter);
    EXPECT_EQ(maxDifference(render(*p), after), 0.0);

    // The merged pixels travel through the history's resources.
    auto fresh = reopen(*history);
    EXPECT_EQ(maxDifference(render(*fresh), after), 0.0);
    ASSERT_TRUE(fresh->historyManager()->undo());
    EXPECT_EQ(maxDifference(render(*fresh), before), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MergeTest,
    ::testing::Values(MergeCase { "All", { 0, 1, 2 }, false, false, 1 },
                      MergeCase { "BottomTwo", { 0, 1 }, false, false, 2 },
                      MergeCase { "TopTwo", { 1, 2 }, false, false, 2 },
                      MergeCase { "RasterizeOne", { 1 }, false, false, 3 },
                      MergeCase { "StampAll", { 2, 0, 1 }, true, false, 4 },
                      MergeCase { "HiddenLayerStays", { 0, 1, 2 }, false, true, 2 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

class MergedTurnTest : public ImageLayerTest, public ::testing::WithParamInterface<int> { };

TEST_P(MergedTurnTest, MergedPixelsTurnWithThePicture)
{
    auto p = loadStack();
    auto history = p->historyManager();
    EXPECT_EQ(merge(*p, { 0, 1 }, false), 1);
    p->rotateFlip(GetParam());
    const gfx::Size canvas = p->canvasSize();
    const gfx::Image merged = renderNow(*p, {}, canvas);
    ASSERT_TRUE(history->undo());
    ASSERT_TRUE(history->undo());
    p->rotateFlip(GetParam());
    EXPECT_LE(maxDifference(renderNow(*p, {}, canvas), merged), 1.5);
}

std::string operationName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = { "TurnLeft", "TurnRight", "FlipHorizontally", "FlipVertically" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Operations, MergedTurnTest, ::testing::Values(0, 1, 2, 3), operationName);

TEST_F(ImageLayerTest, MergeThatCannotBeDoneChangesNothingAndCompletesOnce)
{
    auto p = loadStack();
    auto history = p->historyManager();
    const auto ids = uuids(*p);
    const int levels = history->levelsOfHistory();
    EXPECT_EQ(merge(*p, { 1, 7 }, false), 1);
    EXPECT_EQ(merge(*p, {}, false), 1);
    p->layers()[1]->setEnabled(false);
    history->saveCurrentSatateIfNeaded();
    EXPECT_EQ(merge(*p, { 1 }, false), 1) << "a hidden layer alone";
    EXPECT_EQ(uuids(*p), ids);
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);

    // A change while the merge renders wins; the merge is dropped.
    int calls = 0;
    p->mergeLayersWithIndexes({ 0, 2 }, false, [&] { ++calls; });
    p->layers()[2]->setAmount(0.2);
    ASSERT_TRUE(enginetest::runUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(uuids(*p), ids);
}

struct PlacementCase {
    const char* name;
    int mode;                                   // 0: the explicit transform below
    gfx::AffineTransform expected;              // texture pixels to canvas pixels
    std::vector<std::pair<gfx::Point, char>> at; // canvas pixel (top-down) -> 'R', 'B' or 'P' (the picture)
};

class TexturePlacementTest : public ImageLayerTest, public ::testing::WithParamInterface<PlacementCase> { };

TEST_P(TexturePlacementTest, PlacesTheTextureOnTheCanvas)
{
    const PlacementCase& c = GetParam();
    auto p = loadSynthetic(60, 40);
    const gfx::Image picture = renderNow(*p, {}, { 60, 40 });
    auto layer = p->createLayer();
    ASSERT_EQ(setTexture(*layer, twoColourTexture()), std::make_pair(true, 0));
    EXPECT_EQ(layer->imageSize(), gfx::Size(100, 50));
    if (c.mode)
        layer->setTextureScaleMode(c.mode);
    else
        layer->setAffineTransform(c.expected);
    EXPECT_TRUE(layer->affineTransform().isEqual(c.expected)) << layer->affineTransform().a << " " << layer->affineTransform().tx;
    const gfx::Image out = renderNow(*p, {}, { 60, 40 });
    for (const auto& [point, kind] : c.at) {
        const gfx::Color got = out.pixel(int(point.x), int(point.y));
        const gfx::Color want = kind == 'R' ? gfx::Color(1, 0, 0, 1)
                              : kind == 'B' ? gfx::Color(0, 0, 1, 1)
                                            : picture.pixel(int(point.x), int(point.y));
        EXPECT_NEAR(got.red(), want.red(), 0.02) << point.x << "," << point.y;
        EXPECT_NEAR(got.blue(), want.blue(), 0.02) << point.x << "," << point.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TexturePlacementTest,
    ::testing::Values(
        // Cover the canvas, the overflow cut evenly: 80 x 40 from x = -10.
        PlacementCase { "Fill", 1, { 0.8, 0, 0, 0.8, -10, 0 }, { { { 2, 2 }, 'R' }, { { 27, 38 }, 'R' }, { { 33, 20 }, 'B' } } },
        PlacementCase { "ScaleToFit", 2, { 0.6, 0, 0, 0.8, 0, 0 }, { { { 2, 2 }, 'R' }, { { 28, 20 }, 'R' }, { { 32, 20 }, 'B' } } },
        // Inside the canvas: 60 x 30, the picture showing 5 pixels above and below.
        PlacementCase { "Fit", 3, { 0.6, 0, 0, 0.6, 0, 5 }, { { { 10, 2 }, 'P' }, { { 10, 20 }, 'R' }, { { 50, 37 }, 'P' }, { { 50, 20 }, 'B' } } },
        // Half size in the bottom-left corner (y up).
        PlacementCase { "Explicit", 0, { 0.3, 0, 0, 0.4, 0, 0 }, { { { 5, 5 }, 'P' }, { { 5, 30 }, 'R' }, { { 25, 30 }, 'B' }, { { 45, 30 }, 'P' } } }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST_F(ImageLayerTest, TextureIsOneStepUndoesAndComesBackFromTheHistoryFolder)
{
    auto p = loadStack();
    auto history = p->historyManager();
    const gfx::Image before = render(*p);
    const int levels = history->levelsOfHistory();
    auto layer = p->createLayerAtIndex(1);
    history->setDisableHistoryRegistration(true);
    ASSERT_EQ(setTexture(*layer, twoColourTexture()), std::make_pair(true, 0));
    layer->setTextureScaleMode(3);
    history->setDisableHistoryRegistration(false);
    history->saveCurrentSatateIfNeaded();
    EXPECT_EQ(history->levelsOfHistory(), levels + 2); // the new layer, then its texture
    EXPECT_FALSE(layer->historyTextureName().empty());
    EXPECT_EQ(p->getLastTextureLayer(), layer);
    const gfx::Image with = render(*p);
    EXPECT_GT(maxDifference(with, before), 50.0);

    auto fresh = reopen(*history);
    EXPECT_EQ(maxDifference(render(*fresh), with), 0.0);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(p->getLastTextureLayer(), nullptr);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(maxDifference(render(*p), before), 0.0);

    // Deleting the texture leaves a layer that adds nothing.
    ASSERT_TRUE(history->redo());
    ASSERT_TRUE(history->redo());
    p->layers()[1]->deleteTexture();
    EXPECT_EQ(p->getLastTextureLayer(), nullptr);
}

TEST_F(ImageLayerTest, UnusableTextureFilesFailOnceWithTheirReason)
{
    gfx::Image tiny(20, 20, gfx::PixelFormat::RGBA8);
    tiny.fill(gfx::Color(1, 1, 1, 1));
    ASSERT_TRUE(tiny.writePNG(temp.file("tiny.png")));
    const std::vector<std::pair<std::string, int>> files {
        { std::string(SOLVANE_TESTDATA_DIR) + "/bad/corrupted.jpg", 1 },
        { temp.file("missing.png"), 1 },
        { temp.file("tiny.png"), 2 },
    };
    auto p = loadStack();
    auto layer = p->createLayer();
    const int levels = p->historyManager()->levelsOfHistory();
    for (const auto& [path, reason] : files) {
        int calls = 0;
        EXPECT_EQ(setTexture(*layer, path, &calls), std::make_pair(false, reason)) << path;
        EXPECT_EQ(calls, 1) << path;
    }
    EXPECT_TRUE(layer->isAdjustmentLayer());
    EXPECT_EQ(p->getLastTextureLayer(), nullptr);
    EXPECT_EQ(p->historyManager()->levelsOfHistory(), levels);
}

TEST_F(ImageLayerTest, TransformPreviewShowsTheLayerAloneAndTheBackgroundTheRest)
{
    auto p = loadStack();
    const gfx::Image rest = render(*p);
    auto layer = p->createLayer();
    ASSERT_TRUE(setTexture(*layer, twoColourTexture()).first);
    layer->setTextureScaleMode(3);
    ASSERT_EQ(p->getLastTextureLayer(), layer);
    std::shared_ptr<VXImageProcessorProtocol> preview, background;
    int calls = 0;
    p->obtainImageLayerPreviewAndBackgroundProcessors([&](auto a, auto b) {
        preview = a;
        background = b;
        ++calls;
    }, layer);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(preview && background);
    EXPECT_EQ(preview->imageSize(), gfx::Size(100, 50));
    auto previewImage = renderNow(static_cast<VXKavoProcessor&>(*preview), {}, { 100, 50 });
    EXPECT_NEAR(previewImage.pixel(10, 10).red(), 1.0, 0.02);
    EXPECT_NEAR(previewImage.pixel(90, 10).blue(), 1.0, 0.02);
    EXPECT_EQ(background->layers().size(), p->layers().size() - 1);
    EXPECT_EQ(maxDifference(render(static_cast<VXKavoProcessor&>(*background)), rest), 0.0);

    // A layer without pixels has no preview.
    p->obtainImageLayerPreviewAndBackgroundProcessors([&](auto a, auto b) {
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
        ++calls;
    }, p->layers()[0]);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 2);
}

} // namespace

namespace {

// The transform tool's mask picture of a layer: the mask's coverage as the alpha of white,
// nothing for a layer without one unless a filled picture is asked for; delivered once.
TEST_F(ImageLayerTest, MaskPreviewGivesCoverageAsAlphaOrNothingWithoutAMask)
{
    auto p = loadSynthetic(60, 40);
    auto layer = p->createLayer();
    ASSERT_TRUE(setTexture(*layer, twoColourTexture()).first);
    auto ask = [&](bool filled) {
        std::shared_ptr<VXImageProtocol> got;
        int calls = 0;
        layer->obtainMaskPreviewAtRoi({ 0, 0, 60, 40 }, { 30, 20 }, [&](auto image) {
            got = image;
            ++calls;
        }, filled);
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(calls, 1);
        return got;
    };
    EXPECT_EQ(ask(false), nullptr);
    auto filled = ask(true);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->CGImage().pixelWidth(), 30);
    EXPECT_NEAR(filled->CGImage().pixel(15, 10).alpha(), 1.0, 1e-6);

    // The left half covered: opaque there, clear on the right.
    auto mask = layer->mask();
    mask->beginStroke();
    for (double y : { 0.1, 0.3, 0.5, 0.7, 0.9 })
        mask->updateAtRelativePoint({ 0.05, y }, 0.15, 100, 0);
    mask->endStroke();
    auto covered = ask(false);
    ASSERT_TRUE(covered);
    const gfx::Image image = covered->CGImage();
    EXPECT_GT(image.pixel(1, 10).alpha(), 0.9);
    EXPECT_LT(image.pixel(28, 10).alpha(), 0.1);
    EXPECT_NEAR(image.pixel(28, 10).red(), 1.0, 1e-6);
}

} // namespace
