#include "ProcessorTestFixture.h"

#include "NotificationCenter.h"
#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXMaskBuffer.h"
#include "PropertyList.h"
#include "QRRect.h"
#include "VXCoreInjectorService.h"
#include "VXCoreStorage.h"
#include "VXFolderOpener.h"
#include "VXPresetService.h"
#include "VXWorkspaceService.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXLayerMask.h"

#include <atomic>
#include <filesystem>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

class EngineContractTest : public ProcessorTest {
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

    static gfx::Image fullSize(VXKavoProcessor& p, bool disableShowMask)
    {
        gfx::Image out;
        p.processFullSizeImageWithColorspace(0, {}, 8, disableShowMask, true, true, true, false,
                                             [&](auto image, auto, auto) {
                                                 if (image)
                                                     out = image->CGImage();
                                             });
        return out;
    }

    static std::shared_ptr<VXNCropDescription> crop(double x, double y, double w, double h, double rotation = 0)
    {
        auto c = std::make_shared<VXNCropDescription>();
        c->setCropRect({ x, y, w, h });
        c->setRotation(rotation);
        return c;
    }
};

} // namespace

TEST_F(EngineContractTest, FullSizeRenderLeavesTheShownMaskOutWhenAsked)
{
    auto p = loadSynthetic(60, 40);
    auto filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
    filter->mask()->fillMask();
    p->setEditedLayer(filter);
    const gfx::Image plain = fullSize(*p, true);
    p->setShowMask(true);
    const gfx::Image exported = fullSize(*p, true);
    const gfx::Image tinted = fullSize(*p, false);
    ASSERT_FALSE(exported.isEmpty());
    EXPECT_LT(enginetest::meanDifference(exported, plain), 0.01);
    EXPECT_GT(enginetest::meanDifference(tinted, plain), 5.0);
}

TEST_F(EngineContractTest, MaskReadsOffTheMainThreadAreSafeWhilePainting)
{
    auto p = loadSynthetic(300, 200);
    auto filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
    auto mask = filter->mask();
    mask->setFeather(200); // reads then blur, so they take long enough to overlap edits
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    // What the layers list does on its background queue, plus the other reads callers make.
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto image = filter->mask()->getMaskImageWithBackgroundColor({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, { 32, 20 });
                (void)filter->hasMask();
                if (auto b = filter->mask()->buffer())
                    (void)b->at(b->width() - 1, b->height() - 1);
                (void)filter->mask()->getMask();
                reads.fetch_add(1);
            }
        });
    for (int round = 0; round < 60; ++round) {
        mask->beginStroke();
        for (int i = 0; i < 20; ++i)
            mask->updateAtRelativePoint({ 0.05 * i, 0.5 + 0.01 * (round % 7) }, 0.05, 100, 30);
        mask->endStroke();
        if (round % 10 == 3) {
            mask->generateGradientWithBlend(0.1, { 0.5, 0.5 }, 0.3, true, false);
            mask->applyGradient();
        }
        if (round % 10 == 7)
            mask->clearMask();
        if (round % 10 == 9)
            mask->invertMask();
        base::RunLoop::main().runUntilIdle();
    }
    // Let the readers make their rounds against the last state too.
    while (reads.load() < 30)
        std::this_thread::yield();
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_GE(reads.load(), 30);
}

TEST_F(EngineContractTest, CropsAreKeptOnThePictureWhereverTheyEnter)
{
    auto p = loadSynthetic(60, 40);
    // The setter.
    p->setCropDescription(crop(10, 10, 200000, 200000));
    EXPECT_EQ(p->imageSize(), gfx::Size(50, 30));
    const gfx::Image clamped = fullSize(*p, true);
    EXPECT_EQ(clamped.pixelWidth(), 50);
    EXPECT_EQ(clamped.pixelHeight(), 30);
    p->setCropDescription(crop(0, 0, 20, 20, std::nan("")));
    EXPECT_EQ(p->imageSize(), gfx::Size(50, 30)); // refused: the previous crop holds
    p->setCropDescription(crop(500, 500, 20, 20));
    EXPECT_EQ(p->imageSize(), gfx::Size(50, 30));

    // A history step, as a damaged or crafted file would bring it.
    base::Value state = p->stateDictionary();
    base::Value huge = state["Crop"];
    huge.set("Rect", base::Value::Array { 0.0, 0.0, 200000.0, 200000.0 });
    state.set("Crop", huge);
    ASSERT_TRUE(p->restoreState(state));
    EXPECT_EQ(p->imageSize(), gfx::Size(60, 40));
    huge.set("Rotation", std::numeric_limits<double>::infinity());
    state.set("Crop", huge);
    std::string error;
    EXPECT_FALSE(p->restoreState(state, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(p->imageSize(), gfx::Size(60, 40));
    // A crop restored with a quarter turn is checked against the turned canvas.
    huge.set("Rotation", 0.0);
    huge.set("Rect", base::Value::Array { 0.0, 0.0, 40.0, 60.0 });
    state.set("Crop", huge);
    state.set("Orientation", int64_t(6));
    ASSERT_TRUE(p->restoreState(state));
    EXPECT_EQ(p->imageSize(), gfx::Size(40, 60));
}

TEST_F(EngineContractTest, RestoreRefusesNestingAndFilterCountsPastTheLimits)
{
    auto p = loadSynthetic(60, 40);
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
    const base::Value good = p->stateDictionary();
    struct Case {
        const char* name;
        std::function<base::Value()> make;
    };
    const std::vector<Case> cases = {
        { "filters nested a thousand deep", [&] {
             base::Value inner = good["Layers"].at(0)["AdjustmentLayers"].at(0);
             for (int i = 0; i < 1000; ++i) {
                 base::Value outer = good["Layers"].at(0)["AdjustmentLayers"].at(0);
                 base::Value list = base::Value::Array();
                 list.append(std::move(inner));
                 outer.set("AdjustmentLayers", std::move(list));
                 inner = std::move(outer);
             }
             base::Value layer = good["Layers"].at(0);
             base::Value list = base::Value::Array();
             list.append(std::move(inner));
             layer.set("AdjustmentLayers", std::move(list));
             base::Value state = good;
             state.set("Layers", base::Value::Array { layer });
             return state;
         } },
        { "a layer with 33 filters", [&] {
             base::Value layer = good["Layers"].at(0);
             base::Value list = base::Value::Array();
             for (int i = 0; i < 33; ++i)
                 list.append(good["Layers"].at(0)["AdjustmentLayers"].at(0));
             layer.set("AdjustmentLayers", std::move(list));
             base::Value state = good;
             state.set("Layers", base::Value::Array { layer });
             return state;
         } },
        { "eleven layers", [&] {
             base::Value layers = base::Value::Array();
             for (int i = 0; i < 11; ++i)
                 layers.append(good["Layers"].at(0));
             base::Value state = good;
             state.set("Layers", std::move(layers));
             return state;
         } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(p->restoreState(c.make(), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(p->layers()[0]->subLayers().size(), 1u); // nothing changed
    }
    EXPECT_TRUE(p->restoreState(good));
}

TEST_F(EngineContractTest, DuplicateLayerHasItsOwnIdentityAndHistorySteps)
{
    auto p = loadSynthetic(60, 40);
    p->setHistoryManager(std::make_shared<VXHistoryManager>());
    p->historyManager()->restoreHistory();
    auto layer = p->createLayer();
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    layer->addLayer(filter);
    auto copy = p->duplicateLayer(layer);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->uuid(), layer->uuid());
    EXPECT_NE(copy->subLayers().at(0)->uuid(), filter->uuid());
    const int before = p->historyManager()->levelsOfHistory();
    filter->effects()[0]->parameterWithIdentifier("Exposure")->setValue(0.5);
    copy->subLayers().at(0)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(0.7);
    EXPECT_EQ(p->historyManager()->levelsOfHistory(), before + 2);
}

// --- Where strokes and gradients land, over orientations and crops

namespace {

struct PlacementCase {
    int orientation;
    bool cropped;
};

std::string placementName(const ::testing::TestParamInfo<PlacementCase>& info)
{
    return "Orientation" + std::to_string(info.param.orientation) + (info.param.cropped ? "Cropped" : "Whole");
}

// Forward turn of a point and an angle into the stored picture's orientation, as the gradient
// controls send them.
void orient(int orientation, double& a, double& x, double& y)
{
    const double pi = std::numbers::pi;
    const double ox = x, oy = y;
    switch (orientation) {
    case 3: a += pi; x = 1 - ox; y = 1 - oy; break;
    case 6: a += 3 * pi / 2; x = 1 - oy; y = ox; break;
    case 8: a += pi / 2; x = oy; y = 1 - ox; break;
    default: break;
    }
}

class MaskPlacement : public EngineContractTest, public ::testing::WithParamInterface<PlacementCase> {
protected:
    // A picture stored turned so that it shows upright under the orientation, optionally cropped.
    std::shared_ptr<VXKavoProcessor> prepared()
    {
        auto p = loadSynthetic(80, 60);
        base::Value state = p->stateDictionary();
        state.set("Orientation", int64_t(GetParam().orientation));
        EXPECT_TRUE(p->restoreState(state));
        if (GetParam().cropped) {
            const gfx::Size canvas = p->canvasSize();
            p->setCropDescription(crop(canvas.width * 0.25, canvas.height * 0.1, canvas.width * 0.5, canvas.height * 0.6));
        }
        filter = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
        p->setEditedLayer(filter);
        return p;
    }
    // Coverage shown at an upright fraction of the cropped picture (y up).
    double coverageAt(VXKavoProcessor& p, double x, double y)
    {
        const gfx::Size size = p.imageSize();
        std::shared_ptr<VXImageProtocol> preview;
        p.obtainMaskPreviewAtRoi({}, size, [&](auto image) { preview = image; });
        base::RunLoop::main().runUntilIdle();
        if (!preview)
            return -1;
        const gfx::Image image = preview->CGImage();
        const int px = std::clamp(static_cast<int>(x * size.width), 0, image.pixelWidth() - 1);
        const int py = std::clamp(static_cast<int>((1 - y) * size.height), 0, image.pixelHeight() - 1);
        return image.pixel(px, py).red();
    }
    // The final values of a linear or radial control for a point of the cropped picture.
    void finalValues(VXKavoProcessor& p, double ox, double oy, double& x, double& y)
    {
        auto c = p.cropDescription();
        if (!c || c->isIdentity()) {
            double a = 0;
            x = ox;
            y = oy;
            orient(GetParam().orientation, a, x, y);
            return;
        }
        const gfx::Rect r = c->cropRect();
        const double w = p.originalImage()->imageWidth(), h = p.originalImage()->imageHeight();
        x = (ox * r.width() + r.x()) / w;
        y = (oy * r.height() + r.y()) / h;
    }
    std::shared_ptr<VXImageLayerProtocol> filter;
};

} // namespace

TEST_P(MaskPlacement, StrokeLandsWhereTheUserPaints)
{
    auto p = prepared();
    auto mask = filter->mask();
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.85, 0.25 }, 0.04, 100, 0);
    mask->endStroke();
    EXPECT_GT(coverageAt(*p, 0.85, 0.25), 0.9);
    EXPECT_LT(coverageAt(*p, 0.15, 0.75), 0.1);
    EXPECT_LT(coverageAt(*p, 0.85, 0.75), 0.1);
    EXPECT_LT(coverageAt(*p, 0.15, 0.25), 0.1);
}

TEST_P(MaskPlacement, LinearGradientCoversBelowItsLineInPreviewAndFinal)
{
    auto p = prepared();
    auto mask = filter->mask();
    for (bool preview : { true, false }) {
        SCOPED_TRACE(preview ? "preview" : "final");
        mask->clearMask();
        double a = 0, x = 0.5, y = 0.4;
        orient(GetParam().orientation, a, x, y);
        if (!preview)
            finalValues(*p, 0.5, 0.4, x, y);
        auto c = p->cropDescription();
        const double size = !preview && c && !c->isIdentity() ? 0.05 * c->cropRect().height() / p->originalImage()->imageHeight() : 0.05;
        mask->generateGradientWithBlend(size, { x, y }, a, preview, false);
        mask->applyGradient();
        EXPECT_GT(coverageAt(*p, 0.3, 0.2), 0.9);
        EXPECT_GT(coverageAt(*p, 0.7, 0.3), 0.9);
        EXPECT_LT(coverageAt(*p, 0.3, 0.5), 0.1);
        EXPECT_LT(coverageAt(*p, 0.7, 0.8), 0.1);
    }
}

TEST_P(MaskPlacement, RadialGradientIsCentredOnItsPoint)
{
    auto p = prepared();
    auto mask = filter->mask();
    for (bool preview : { true, false }) {
        SCOPED_TRACE(preview ? "preview" : "final");
        mask->clearMask();
        double a = 0, x = 0.75, y = 0.7;
        orient(GetParam().orientation, a, x, y);
        if (!preview)
            finalValues(*p, 0.75, 0.7, x, y);
        mask->generateRadialGradientWithPoint({ x, y }, a, 0.05, 0.1, 1.0, false, preview);
        mask->applyGradient();
        EXPECT_GT(coverageAt(*p, 0.75, 0.7), 0.9);
        EXPECT_LT(coverageAt(*p, 0.25, 0.3), 0.1);
        EXPECT_LT(coverageAt(*p, 0.25, 0.7), 0.1);
        EXPECT_LT(coverageAt(*p, 0.75, 0.3), 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(OrientationsAndCrops, MaskPlacement,
                         ::testing::Values(PlacementCase { 1, false }, PlacementCase { 3, false },
                                           PlacementCase { 6, false }, PlacementCase { 8, false },
                                           PlacementCase { 1, true }, PlacementCase { 3, true },
                                           PlacementCase { 6, true }, PlacementCase { 8, true }),
                         placementName);

// --- The catalogue as panels and tools look it up

namespace vxcore {
const std::string& effectsCatalogueText();
}

TEST(EngineCatalogue, EveryEffectHasAKernelAndTheIdentifiersPanelsUse)
{
    auto root = base::PropertyList::fromString(vxcore::effectsCatalogueText());
    ASSERT_TRUE(root);
    ASSERT_GT((*root)["Effects"].count(), 0u);
    for (const auto& [identifier, definition] : (*root)["Effects"].asDictionary())
        EXPECT_NE(vxcore::kernelForEffect(identifier), nullptr) << identifier << " has no kernel";

    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    const std::map<std::string, std::vector<std::string>> used = {
        { "KAVOSplitToningEffect", { "Amount", "HighlightsHue", "HighlightsSaturation", "ShadowsHue", "ShadowsSaturation", "Balance" } },
        { "KAVOBiColorEffect", { "Amount", "Blend", "Preset", "HueTop", "SaturationTop", "LightnessTop", "HueBottom",
                                 "SaturationBottom", "LightnessBottom", "TopColorEnabled", "BottomColorEnabled",
                                 "Rotation", "HorizontalShift", "VerticalShift" } },
        { "KAVOTextureOverlayEffect", { "Amount", "Zoom", "KeepAspectRatio", "FlipH", "FlipV", "Texture" } },
        { "KAVOQuietusEffect", { "DullParameter" } },
    };
    for (const auto& [effect, parameters] : used) {
        auto e = provider->effectWithIdentifier(effect);
        ASSERT_NE(e, nullptr) << effect;
        for (const auto& parameter : parameters)
            EXPECT_NE(e->parameterWithIdentifier(parameter), nullptr) << effect << " lacks " << parameter;
    }
    EXPECT_EQ(kVXParameterOptionalDataTexture, 4);
    EXPECT_EQ(kVXParameterOptionalDataDenoise, 3);
    // The denoise tool's filter, kept out of the groups the filter panel lists.
    auto denoise = provider->makeAdjustmentLayerWithIdentifier("QuietusEffectAdjustmentLayer");
    ASSERT_NE(denoise, nullptr);
    ASSERT_EQ(denoise->effects().size(), 1u);
    EXPECT_EQ(denoise->effects()[0]->identifier(), "KAVOQuietusEffect");
    for (const auto& group : provider->effectsInfo().asArray())
        for (const auto& entry : group["AdjustmentLayers"].asArray())
            EXPECT_NE(entry["Identifier"].asString(), "QuietusEffectAdjustmentLayer");
}

TEST_F(EngineContractTest, RestoreAndPresetNoticesCarryWhatTheirObserversRead)
{
    auto p = loadSynthetic(60, 40);
    p->setHistoryManager(std::make_shared<VXHistoryManager>());
    p->historyManager()->restoreHistory();
    auto& center = base::NotificationCenter::defaultCenter();
    std::vector<base::Notification> restored, reset;
    std::vector<std::string> sheet;
    auto t1 = center.addObserver(VXHistoryStateDidRestoreNotification, nullptr,
                                 [&](const base::Notification& n) { restored.push_back(n); });
    auto t2 = center.addObserver(VXLayerPresetDidReset, nullptr, [&](const base::Notification& n) { reset.push_back(n); });
    auto t3 = center.addObserver({}, p, [&](const base::Notification& n) {
        if (n.name == kVXImageProcessorHardStateStartChangeNotification || n.name == kVXImageProcessorWillRestoreFromCropState
            || n.name == kVXImageProcessorHardStateFinishChangeNotification)
            sheet.push_back(n.name);
    });

    auto layer = p->activeLayer();
    layer->setPresetUUID("preset-1");
    layer->setAmount(0.4);
    p->setCropDescription(crop(5, 5, 30, 20));
    ASSERT_TRUE(p->historyManager()->undo());
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].object, p);
    const base::Value& state = restored[0].userInfo[kVXHistoryStateKey];
    EXPECT_EQ(state["presetUUID"].asString(), "preset-1");
    EXPECT_NEAR(state["amount"].asDouble(), 0.4, 1e-9);
    // Undoing the crop: the sheet opens once, for the crop, and closes once.
    EXPECT_EQ(sheet, (std::vector<std::string> { kVXImageProcessorWillRestoreFromCropState,
                                                 kVXImageProcessorHardStateFinishChangeNotification }));

    p->activeLayer()->resetAdjustmentLayers();
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].object, p->activeLayer());
    EXPECT_TRUE(p->activeLayer()->presetUUID().empty());
    center.removeObserver(t1);
    center.removeObserver(t2);
    center.removeObserver(t3);
}

// --- Calls the panels and tools make of images, the processor and the services

TEST(EngineImages, WrapTurnCutAndPatch)
{
    // A 4 x 2 picture: left half red, right half blue.
    gfx::Image bitmap(4, 2, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap.setPixel(x, y, x < 2 ? gfx::Color(1, 0, 0, 1) : gfx::Color(0, 0, 1, 1));
    base::Value params = base::Value::Dictionary();
    params.set("NSImageKey", base::Value(std::static_pointer_cast<base::Object>(VXBitmapObject::create(bitmap))));
    auto image = std::dynamic_pointer_cast<VXImageProtocol>(VXCoreInjectorService::makeInstanceByProtocol("VXImageProtocol", params));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), gfx::Size(4, 2));
    params.set("NSImageKey", base::Value(bitmap.pngData()));
    EXPECT_NE(VXCoreInjectorService::makeInstanceByProtocol("VXImageProtocol", params), nullptr);
    EXPECT_EQ(VXCoreInjectorService::makeInstanceByProtocol("VXImageProtocol", base::Value::Dictionary()), nullptr);

    // Orientation 6: turned a quarter clockwise, so the left (red) half ends on top.
    auto upright = image->imageByApplyingOrientation(6);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->size(), gfx::Size(2, 4));
    EXPECT_GT(upright->CGImage().pixel(1, 0).red(), 0.9);
    EXPECT_GT(upright->CGImage().pixel(1, 3).blue(), 0.9);
    EXPECT_EQ(image->imageByApplyingOrientation(1)->size(), gfx::Size(4, 2));

    auto tile = image->tileForRect({ 2, 0, 2, 2 }, { 4, 4 });
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), gfx::Size(4, 4));
    EXPECT_GT(tile->CGImage().pixel(0, 0).blue(), 0.9);
    EXPECT_EQ(image->tileForRect({}, { 4, 4 }), nullptr);

    gfx::Image green(1, 1, gfx::PixelFormat::RGBA8);
    green.setPixel(0, 0, gfx::Color(0, 1, 0, 1));
    auto patched = image->updatedImageWithImage(VXImage::create(green), { 0, 1, 1, 1 }); // top-left pixel (y up)
    ASSERT_NE(patched, nullptr);
    EXPECT_GT(patched->CGImage().pixel(0, 0).green(), 0.9);
    EXPECT_GT(patched->CGImage().pixel(0, 1).red(), 0.9);
    EXPECT_GT(image->CGImage().pixel(0, 0).red(), 0.9); // the original is untouched
}

TEST(EngineCrop, DictionaryRoundTripTransformAndRatios)
{
    VXNCropDescription crop;
    crop.setCropRect({ 10, 20, 30, 40 });
    crop.setRotation(0.25);
    crop.setAspectRatio(VXAspectRatio3x2);
    crop.setGuidesType(1);
    crop.setImageSize({ 100, 80 });
    auto back = VXNCropDescription::initWithDictionary(crop.cropDescriptionDictionary());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(crop));
    base::Value bad = crop.cropDescriptionDictionary();
    bad.set("Rotation", std::nan(""));
    EXPECT_EQ(VXNCropDescription::initWithDictionary(bad), nullptr);
    bad.set("Rotation", "a string");
    EXPECT_EQ(VXNCropDescription::initWithDictionary(bad), nullptr);

    // The crop's centre goes to the frame's centre and its turn is undone.
    const gfx::AffineTransform t = crop.appropriateAffineTransform();
    const gfx::Point centre = t.apply(gfx::Point { 25, 40 });
    EXPECT_NEAR(centre.x, 15, 1e-9);
    EXPECT_NEAR(centre.y, 20, 1e-9);
    const gfx::Point along = t.apply(gfx::Point { 25 + std::cos(0.25), 40 + std::sin(0.25) });
    EXPECT_NEAR(along.x, 16, 1e-9);
    EXPECT_NEAR(along.y, 20, 1e-9);
    EXPECT_TRUE(VXNCropDescription::descriptionForImageSize({ 100, 80 })->appropriateAffineTransform().isIdentity());

    EXPECT_TRUE(VXNCropDescription::cropRatioIsEqualToRatio(VXAspectRatio8x11, { 17, 22 }, true));
    EXPECT_FALSE(VXNCropDescription::cropRatioIsEqualToRatio(VXAspectRatio16x9, VXAspectRatio9x16, true));
    EXPECT_TRUE(VXNCropDescription::cropRatioIsEqualToRatio(VXAspectRatio16x9, VXAspectRatio9x16, false));
    EXPECT_FALSE(VXNCropDescription::cropRatioIsEqualToRatio(VXAspectRatioFacebookCover, VXAspectRatioFacebookFeed, false));
}

TEST_F(EngineContractTest, ProcessorHistoryAndServiceCalls)
{
    auto p = loadSynthetic(60, 40);
    // History names for the Undo and Redo menu items.
    p->setHistoryManager(std::make_shared<VXHistoryManager>());
    auto history = p->historyManager();
    history->restoreHistory();
    EXPECT_EQ(history->undoActionName(), "");
    history->registerHistoryWithActionName("Exposure: Drag");
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
    history->endCoalescing();
    const std::string last = history->actionNameOfLevel(history->currentLevelOfHistory());
    EXPECT_FALSE(last.empty());
    EXPECT_EQ(history->undoActionName(), last);
    EXPECT_EQ(history->redoActionName(), "");
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(history->redoActionName(), last);
    while (history->undo()) { }
    EXPECT_EQ(history->undoActionName(), "");
    EXPECT_EQ(history->redoActionName(), "Exposure: Drag");

    p->startCheckingNeedUpdateStatus();
    EXPECT_TRUE(p->isCheckingNeedUpdateStatus());
    p->stopCheckingNeedUpdateStatus();
    EXPECT_FALSE(p->isCheckingNeedUpdateStatus());

    // clearMemory lets decoded textures go.
    const std::string texture = temp.file("texture.png");
    ASSERT_TRUE(enginetest::syntheticImage(64, 64).writePNG(texture));
    auto overlay = addFilter(*p, "KAVOTextureOverlayEffect", { { "Amount", 80 } });
    overlay->effects()[0]->parameterWithIdentifier("Texture")->setOptionalData(base::Value(texture), kVXParameterOptionalDataTexture);
    renderNow(*p, {}, { 30, 20 });
    EXPECT_GT(vxcore::textureCacheSize(), 0u);
    p->clearMemory();
    EXPECT_EQ(vxcore::textureCacheSize(), 0u);

    // The services show their folders through the desktop's file manager.
    VXCoreStorage::setContainerDirectory(temp.file("Container"));
    std::vector<std::string> shown;
    VXFolderOpener::setOpenerForTesting([&](const std::string& folder) {
        shown.push_back(folder);
        return true;
    });
    EXPECT_TRUE(VXPresetService::showFolder());
    EXPECT_TRUE(VXWorkspaceService::showFolder());
    VXFolderOpener::setOpenerForTesting({});
    VXCoreStorage::setContainerDirectory({});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(shown[0]));
    EXPECT_NE(shown[0], shown[1]);
}

TEST_F(EngineContractTest, LuminosityMaskComesFromTheCopyItIsAskedOn)
{
    auto p = loadSynthetic(60, 40);
    auto upper = p->createLayer();
    auto darken = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    upper->addLayer(darken);
    darken->effects()[0]->parameterWithIdentifier("Exposure")->setValue(-3);
    auto maskOf = [](VXImageProcessorProtocol& processor) {
        std::shared_ptr<VXLayerMaskProtocol> mask;
        processor.obtainLuminosityMask([&](auto m) { mask = m; });
        base::RunLoop::main().runUntilIdle();
        return mask;
    };
    auto withUpper = maskOf(*p);
    std::shared_ptr<VXImageProcessorProtocol> copy;
    p->obtainCopyAndDisableShowMask(true, true, false, true, [&](auto c) { copy = c; });
    ASSERT_NE(copy, nullptr);
    copy->layers()[1]->setEnabled(false);
    auto withoutUpper = maskOf(*copy);
    ASSERT_NE(withUpper, nullptr);
    ASSERT_NE(withoutUpper, nullptr);
    // Darkened by the upper layer in the source; as the picture is in the copy.
    EXPECT_LT(withUpper->buffer()->at(50, 30) + 0.2f, withoutUpper->buffer()->at(50, 30));
    EXPECT_TRUE(p->layers()[1]->isEnabled());
}
