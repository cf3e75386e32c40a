#include "ProcessorTestFixture.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "QRRect.h"
#include "VXCoreInjectorService.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageUtils.h"
#include "VXWorkspaceService.h"
#include "TestPaths.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Records notifications of some names, with their object and whether they came on the
// main thread.
struct Recorder {
    struct Entry {
        std::string name;
        base::ObjectPtr object;
        base::Value userInfo;
        bool onMain;
    };
    std::vector<Entry> entries;
    std::vector<base::ObservationToken> tokens;

    explicit Recorder(std::initializer_list<std::string> names)
    {
        for (const auto& name : names)
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const base::Notification& n) {
                entries.push_back({ n.name, n.object, n.userInfo, base::RunLoop::main().isMainThread() });
            }));
    }
    long count(const std::string& name) const
    {
        return std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }
};

} // namespace

TEST_F(ProcessorTest, ParameterChangeAnnouncesParameterEffectAndProcessor)
{
    auto p = loadSynthetic(60, 40);
    auto filter = addFilter(*p, "KAVOExposureEffect");
    auto effect = filter->effects()[0];
    auto param = effect->parameterWithIdentifier("Exposure");
    Recorder rec { VXEffectParamDidChangeNotification, kVXEffectParameterDidChange, kVXImageProcessorStateDidChange };
    param->setValue(1.25);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(rec.names(), (std::vector<std::string> { VXEffectParamDidChangeNotification, kVXEffectParameterDidChange,
                                                       kVXImageProcessorStateDidChange }));
    EXPECT_EQ(rec.entries[0].object, param);
    EXPECT_EQ(rec.entries[1].object, effect);
    EXPECT_EQ(rec.entries[1].userInfo[kVXChangedParameterUserInfoKey].asObject(), param);
    EXPECT_EQ(rec.entries[2].object, p);
    EXPECT_EQ(rec.entries[2].userInfo[kVXChangeTypeStateInfoKey].asString(), kVXParameterStateInfoType);
    for (const auto& e : rec.entries)
        EXPECT_TRUE(e.onMain);
    // Values are kept inside the parameter's range; setting the same value says nothing.
    param->setValue(99);
    EXPECT_DOUBLE_EQ(param->value(), param->maxValue());
    rec.entries.clear();
    param->setValue(param->maxValue());
    EXPECT_TRUE(rec.entries.empty());
    // With notifications off the processor stays quiet but still moves on.
    p->setNotify(false);
    uint64_t version = p->stateVersion();
    param->setValue(0);
    EXPECT_EQ(rec.count(kVXImageProcessorStateDidChange), 0);
    EXPECT_GT(p->stateVersion(), version);
}

TEST_F(ProcessorTest, ChangesPostedFromAWorkerArriveOnTheMainThread)
{
    auto p = loadSynthetic(60, 40);
    Recorder rec { kVXImageLayerAmountDidChange };
    auto layer = p->activeLayer();
    std::thread([&] { layer->setAmount(0.5); }).join();
    EXPECT_TRUE(rec.entries.empty());
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(rec.entries.size(), 1u);
    EXPECT_TRUE(rec.entries[0].onMain);
    EXPECT_EQ(rec.entries[0].object, layer);
}

TEST_F(ProcessorTest, LayerStackOperations)
{
    auto p = loadSynthetic(60, 40);
    Recorder rec { kVXImageProcessorLayersListDidChange, kVXImageProcessorActiveLayerDidChange,
                   VXLayerDidChangeSublayersNotification };
    auto base = p->layers()[0];
    auto top = p->createLayerAtIndex(1);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isAdjustmentLayer());
    EXPECT_EQ(p->layers()[1], top);
    p->setActiveLayer(base);
    EXPECT_TRUE(base->isActive());
    EXPECT_FALSE(top->isActive()) << "a layer above the active one";
    p->setActiveLayer(top);
    EXPECT_TRUE(top->isActive());
    EXPECT_TRUE(base->isActive()) << "a layer under the active one";
    auto filter = addFilter(*p, "KAVOSaturationEffect");
    EXPECT_EQ(filter->parentLayer(), top);
    EXPECT_TRUE(filter->isEqualToLayerOrItsAncestors(top));
    EXPECT_FALSE(top->isEqualToLayerOrItsAncestors(filter));
    auto dup = p->duplicateLayer(top);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->subLayers().size(), 1u);
    EXPECT_NE(dup->subLayers()[0], filter);
    p->moveLayer(dup, 0);
    EXPECT_EQ(p->layers()[0], dup);
    p->removeLayer(top);
    EXPECT_EQ(p->layers().size(), 2u);
    EXPECT_NE(p->activeLayer(), nullptr);
    EXPECT_NE(p->activeLayer(), top);
    while (p->canAddNewLayers())
        ASSERT_NE(p->createLayer(), nullptr);
    EXPECT_EQ(p->layers().size(), VXKavoProcessor::kMaximumLayers);
    EXPECT_EQ(p->createLayer(), nullptr);
    EXPECT_FALSE(rec.entries.empty());
    for (const auto& e : rec.entries)
        EXPECT_TRUE(e.onMain);
}

TEST_F(ProcessorTest, FilterLimitAndLayerOwnEffects)
{
    auto p = loadSynthetic(60, 40);
    EXPECT_TRUE(p->canAddNewFilters());
    for (size_t i = 0; i < VXKavoProcessor::kMaximumFilters; ++i)
        addFilter(*p, "KAVOExposureEffect");
    EXPECT_FALSE(p->canAddNewFilters());
    // An effect added straight to a new layer works on the picture below (export sharpening).
    auto q = loadSynthetic(60, 40);
    gfx::Image before = renderNow(*q, {}, { 60, 40 });
    auto layer = q->createLayerAtIndex(1);
    auto effect = VXIPEffectsProvider::sharedEffectsProvider()->effectWithIdentifier("KAVOExposureEffect");
    effect->parameters()[0]->setValue(1);
    layer->addEffect(effect);
    EXPECT_GT(enginetest::meanDifference(renderNow(*q, {}, { 60, 40 }), before), 10.0);
    layer->setEnabled(false);
    EXPECT_LT(enginetest::meanDifference(renderNow(*q, {}, { 60, 40 }), before), 0.01);
}

TEST_F(ProcessorTest, RotateFlipComposesOrientationsAndMovesTheCrop)
{
    auto p = loadSynthetic(600, 400);
    struct Step {
        int op;
        int orientation;
    };
    const Step steps[] = { { 1, 6 }, { 1, 3 }, { 1, 8 }, { 1, 1 }, { 2, 2 }, { 2, 1 }, { 3, 4 }, { 0, 7 }, { 1, 4 }, { 3, 1 } };
    for (const auto& s : steps) {
        p->rotateFlip(s.op);
        EXPECT_EQ(p->orientation(), s.orientation) << "operation " << s.op;
    }
    auto crop = VXNCropDescription::descriptionForImageSize({ 600, 400 });
    crop->setCropRect({ 0, 0, 200, 100 }); // bottom-left corner
    p->setCropDescription(crop);
    p->rotateFlip(1); // turn right: the bottom-left corner goes to the top-left
    EXPECT_EQ(p->canvasSize(), (gfx::Size { 400, 600 }));
    EXPECT_TRUE(p->cropDescription()->cropRect().isEqual({ 0, 400, 100, 200 }, 1e-9))
        << p->cropDescription()->cropRect().toString();
    EXPECT_EQ(p->imageSize(), (gfx::Size { 100, 200 }));
}

TEST(EffectsCatalogue, GroupsEntriesAndEffectsAreComplete)
{
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    std::vector<std::string> groupNames;
    for (const auto& g : provider->effectsInfo().asArray()) {
        groupNames.push_back(g["Name"].asString());
        for (const auto& entry : g["AdjustmentLayers"].asArray()) {
            EXPECT_FALSE(entry["Name"].asString().empty());
            EXPECT_FALSE(entry["InfoDescription"].asString().empty());
            auto filter = provider->makeAdjustmentLayerWithIdentifier(entry["Identifier"].asString(), true);
            ASSERT_NE(filter, nullptr);
            EXPECT_FALSE(filter->effects().empty());
        }
    }
    EXPECT_EQ(groupNames, (std::vector<std::string> { "Color", "Creative", "Tonal Enhance", "Detail", "Utility", "New" }));
    for (const char* id : { "KAVOCurveEffect", "KAVOWhiteBalanceEffect", "KAVORawWhiteBalanceEffect", "KAVOSharpenEffect",
                            "KAVOSplitToningEffect", "KAVOBiColorEffect", "KAVOTextureOverlayEffect", "KAVOVignetteEffect",
                            "KAVOQuietusEffect", "KAVOBWChannelsEffect", "KAVOAdjustableGraduatedEffect",
                            "KAVOToolGraduatedNaturalDensityEffect", "KAVOExposureEffect", "KAVOContrastEffect" })
        EXPECT_NE(provider->effectWithIdentifier(id), nullptr) << id;
    EXPECT_EQ(provider->effectWithIdentifier("NoSuchEffect"), nullptr);
    // A raw picture gets the raw white balance; its temperature slider maps through kelvin.
    auto raw = provider->makeAdjustmentLayerWithIdentifier("KAVOWhiteBalanceEffect", true);
    auto rawEffect = raw->effects()[0];
    EXPECT_EQ(rawEffect->identifier(), "KAVORawWhiteBalanceEffect");
    EXPECT_EQ(rawEffect->idForPreset(), "KAVOWhiteBalanceEffect");
    auto mapper = rawEffect->parameters()[0]->valueMapper();
    ASSERT_TRUE(mapper);
    EXPECT_NEAR(mapper(false, 0), 6500, 1e-6);
    EXPECT_NEAR(mapper(true, 2000), -100, 1e-6);
    // Panels read these definitions.
    auto curve = provider->effectWithIdentifier("KAVOCurveEffect");
    EXPECT_EQ(curve->parameters().size(), 4u);
    EXPECT_EQ(curve->parameters()[0]->optionalDataType(), kVXParameterOptionalDataCurve);
    auto vignette = provider->effectWithIdentifier("KAVOVignetteEffect");
    EXPECT_EQ(vignette->parameterWithIdentifier("DarkMode")->discreteValues().size(), 2u);
    auto bw = provider->effectWithIdentifier("KAVOBWChannelsEffect");
    EXPECT_EQ(bw->tabGroups().size(), 2u);
    EXPECT_TRUE(bw->tabGroups()[0]->selectedByDefault);
    EXPECT_TRUE(bw->hasPresets());
    EXPECT_EQ(bw->ungrouppedParameters().size(), 0u);
}

TEST(EffectsCatalogue, PresetsAndResetAnnounce)
{
    auto wb = VXIPEffectsProvider::sharedEffectsProvider()->effectWithIdentifier("KAVOWhiteBalanceEffect");
    Recorder rec { kVXEffectResetParams, VXEffectParamResetNotification };
    wb->activatePreset(wb->presets()[1]);
    EXPECT_EQ(wb->selectedPresetId(), wb->presets()[1]->name);
    EXPECT_NE(wb->parameters()[0]->value(), 0);
    wb->resetParams();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(wb->parameters()[0]->value(), 0);
    EXPECT_EQ(rec.count(kVXEffectResetParams), 1);
    EXPECT_EQ(rec.count(VXEffectParamResetNotification), 2);
}

TEST(CropGeometry, QRRectAnchorsRatioAndBounds)
{
    auto r = QRRect::rectWithCGRect({ 100, 100, 200, 100 }, VXAspectRatioFreeform);
    r->setAnchorPoint(0); // bottom-left stays
    r->addOffset({ 50, 20 });
    EXPECT_TRUE(r->rect().isEqual({ 100, 100, 250, 120 }, 1e-9)) << r->rect().toString();
    r->setAnchorPoint(10);
    r->addOffset({ -50, -20 });
    EXPECT_TRUE(r->rect().isEqual({ 125, 110, 200, 100 }, 1e-9)) << r->rect().toString();
    // A locked 2:1 ratio follows the larger change.
    auto locked = QRRect::rectWithCGRect({ 0, 0, 200, 100 }, { 2, 1 });
    locked->setAnchorPoint(0);
    locked->addOffset({ 100, 0 });
    EXPECT_TRUE(locked->rect().isEqual({ 0, 0, 300, 150 }, 1e-9));
    // Constraining pulls the rectangle back inside and keeps a minimum side.
    auto out = QRRect::rectWithCGRect({ -50, 900, 100, 5 }, VXAspectRatioFreeform);
    out->constrainByRect({ 0, 0, 1000, 1000 }, 20);
    EXPECT_GE(out->rect().minX(), 0);
    EXPECT_LE(out->rect().maxY(), 1000);
    EXPECT_GE(out->rect().height(), 20);
    // A turned rectangle that cannot fit shrinks.
    auto turned = QRRect::rectWithCGRect({ 0, 0, 1000, 1000 }, VXAspectRatioFreeform);
    turned->setRotation(M_PI / 4);
    turned->constrainByRect({ 0, 0, 1000, 1000 }, 1);
    gfx::Point corners[4];
    turned->corners(corners);
    for (auto& c : corners) {
        EXPECT_GE(c.x, -1e-6);
        EXPECT_LE(c.x, 1000 + 1e-6);
    }
    // The sentinels are distinct values.
    EXPECT_NE(VXAspectRatioOriginal, VXAspectRatioTransposed);
    EXPECT_EQ(QRAspectRatioOriginal, VXAspectRatioOriginal);
    auto d = VXNCropDescription::descriptionForImageSize({ 600, 400 });
    EXPECT_TRUE(d->isIdentity());
    d->setRotation(0.01);
    EXPECT_FALSE(d->isIdentity());
}

TEST_F(ProcessorTest, LaterOperationsFailClearly)
{
    // A history manager with no processor has nothing to undo or hold.
    auto history = std::dynamic_pointer_cast<VXHistoryManager>(VXCoreInjectorService::makeInstanceByProtocol("VXHistoryManager"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->undo());
    EXPECT_FALSE(history->startTemporaryHistoryMode());
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(VXCoreInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol"));
    ASSERT_NE(p, nullptr);
    int merged = 0;
    p->mergeLayersWithIndexes({ 0, 1 }, false, [&] { ++merged; });
    bool cloned = false;
    p->obtainCloneAndStampProcessor([&](auto copy) {
        cloned = true;
        EXPECT_EQ(copy, nullptr);
    });
    EXPECT_FALSE(p->pasteMask()); // no layer to paste to
    base::RunLoop::main().runUntilIdle();
    // Each completion still runs once (the log line of an unavailable operation is written
    // once per process, so it is not checked here).
    EXPECT_EQ(merged, 1);
    EXPECT_TRUE(cloned);
    EXPECT_EQ(VXCoreInjectorService::makeInstanceByProtocol("NoSuchProtocol"), nullptr);
}

TEST_F(ProcessorTest, WorkspacesReplaceALayersFilters)
{
    auto p = loadSynthetic(60, 40);
    auto exposure = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1 } });
    addFilter(*p, "KAVOContrastEffect");
    auto saved = VXWorkspaceService::createWithName("Look", p->activeLayer()->subLayers());
    Recorder rec { VXLayerWorkspaceDidChangeNotification };
    p->activeLayer()->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    EXPECT_TRUE(p->activeLayer()->subLayers().empty());
    p->activeLayer()->setWorkspace(saved);
    ASSERT_EQ(p->activeLayer()->subLayers().size(), 2u);
    EXPECT_NE(p->activeLayer()->subLayers()[0], exposure); // copies, not the originals
    EXPECT_DOUBLE_EQ(p->activeLayer()->subLayers()[0]->effects()[0]->parameters()[0]->value(), 1);
    EXPECT_EQ(p->activeLayer()->workspace(), saved);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rec.count(VXLayerWorkspaceDidChangeNotification), 2);
}

TEST_F(ProcessorTest, ClippingOverlaysMarkBlownPixels)
{
    auto p = loadSynthetic(60, 40);
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", 5 } });
    p->setShowHotPixels(true);
    gfx::Image shown = renderNow(*p, {}, { 60, 40 });
    gfx::Color c = shown.pixel(59, 39);
    EXPECT_NEAR(c.red(), 1.0, 1e-6);
    EXPECT_NEAR(c.green(), 0.0, 1e-6);
    // Exports leave the overlay out.
    gfx::Image exported;
    p->processFullSizeImageWithColorspace(0, {}, 8, true, true, true, true, false, [&](auto image, auto, auto) {
        exported = image->CGImage();
    });
    EXPECT_GT(exported.pixel(59, 39).green(), 0.9);
}

TEST_F(ProcessorTest, ImageUtilsAndSynchronousProcessors)
{
    EXPECT_EQ(VXImageUtils::sizeForImageWithPath(testpaths::testdata("orientation/landscape_6.jpg")),
              VXImageUtils::sizeForImageWithPath(testpaths::testdata("orientation/landscape_1.jpg")));
    EXPECT_EQ(VXImageUtils::sizeForImageWithPath(temp.file("missing.png")), gfx::Size());
    auto jpeg = VXImageUtils::thumbnailJPEGFromImageAtPath(testpaths::testdata("orientation/portrait_8.jpg"), { 64, 64 });
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_TRUE(VXImageUtils::cropRatioIsEqualToRatio({ 3, 2 }, { 6, 4 }));
    EXPECT_FALSE(VXImageUtils::cropRatioIsEqualToRatio({ 3, 2 }, { 2, 3 }));
    EXPECT_TRUE(VXImageUtils::cropRatioIsEqualToRatio({ 3, 2 }, { 2, 3 }, false));
    EXPECT_FALSE(VXImageUtils::cropRatioIsEqualToRatio(VXAspectRatioOriginal, VXAspectRatioTransposed, false));
    auto p = VXKavoProcessor::initWithURL(testpaths::testdata("orientation/portrait_1.jpg"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(renderNow(*p, {}, { 40, 60 }).isEmpty());
    EXPECT_EQ(VXKavoProcessor::initWithURL(temp.file("missing.png")), nullptr);
}
