#include "Service/Settings/VXCropModeSettings.h"
#include "Service/Settings/VXDenoiseSettings.h"
#include "Service/Settings/VXPipetSettings.h"
#include "Service/Settings/VXTransformSettings.h"
#include "Service/Settings/VXVignetteSettings.h"

#include "NotificationRecorder.h"

#include "VXEffectParameter.h"
#include "VXImageEffect.h"
#include "VXImageLayer.h"
#include "VXNCropDescription.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

std::shared_ptr<VXNCropDescription> crop(double width, double height)
{
    auto description = std::make_shared<VXNCropDescription>();
    description->setCropRect({ 10, 20, width, height });
    return description;
}

} // namespace

struct CropRow {
    double width;
    double height;
    bool valid;
};

class CropValidity : public ::testing::TestWithParam<CropRow> {};

TEST_P(CropValidity, AtLeastFiftyEachWay)
{
    EXPECT_EQ(VXCropModeSettings::isValidCropDescription(crop(GetParam().width, GetParam().height)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, CropValidity,
                         ::testing::Values(CropRow { 50, 50, true }, CropRow { 49.9, 200, false }, CropRow { 200, 49.9, false },
                                           CropRow { 4000, 3000, true }, CropRow { 0, 0, false }),
                         [](const auto& info) { return solvane_test::rowName(info.param.width, "x", info.param.height); });

TEST(VXCropModeSettings, NoDescriptionIsNotValid) { EXPECT_FALSE(VXCropModeSettings::isValidCropDescription(nullptr)); }

TEST(VXCropModeSettings, AnnouncesOnlyANewObjectAndTracksChanges)
{
    auto settings = std::make_shared<VXCropModeSettings>();
    NotificationRecorder recorder({ kVXCropModeSettingsCropDescriptionDidChange });
    auto first = crop(100, 100);
    settings->setInitialCropDescription(first->copy());
    settings->setCropDescription(first);
    settings->setCropDescription(first);
    ASSERT_EQ(recorder.names().size(), 1u);
    EXPECT_EQ(recorder.objects()[0], settings);
    EXPECT_EQ(first->cropModeSettings(), settings);
    EXPECT_FALSE(settings->cropDescriptionHasChanges());
    first->setCropRect({ 10, 20, 100, 90 });
    EXPECT_TRUE(settings->cropDescriptionHasChanges());
}

TEST(VXCropModeSettings, ResetCoversTheWholeImageAndKeepsGuides)
{
    auto settings = std::make_shared<VXCropModeSettings>();
    auto current = crop(100, 100);
    current->setGuidesType(3);
    settings->setCropDescription(current);
    NotificationRecorder recorder({ kVXCropModeSettingsCropDescriptionDidChange });
    settings->resetCropDescriptionToOriginalImageSize({ 640, 480 });
    auto reset = settings->cropDescription();
    ASSERT_NE(reset, current);
    EXPECT_EQ(reset->imageSize(), (gfx::Size { 640, 480 }));
    EXPECT_EQ(reset->cropRect().size, (gfx::Size { 640, 480 }));
    EXPECT_EQ(reset->guidesType(), 3u);
    EXPECT_EQ(recorder.names().size(), 1u);
}

TEST(VXTransformSettings, AnnouncesChangesAndTakesTheRatioOnLockChanges)
{
    auto settings = std::make_shared<VXTransformSettings>();
    NotificationRecorder recorder({ VXTransformSettingsDidChangeNotification, VXTransformSettingsLockStatusDidChange });
    settings->setSize({ 300, 200 });
    settings->setSize({ 300, 200 });
    settings->setAngle(0);
    settings->setAngle(0.5);
    settings->setLocked(true);
    EXPECT_DOUBLE_EQ(settings->aspectRatio(), 1.5);
    settings->setLocked(true);
    settings->setSize({ 100, 400 });
    settings->setLocked(false);
    EXPECT_DOUBLE_EQ(settings->aspectRatio(), 0.25);
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string> { "VXTransformSettingsDidChangeNotification", "VXTransformSettingsDidChangeNotification",
                                          "VXTransformSEttingsLockStatusDidChange", "VXTransformSettingsDidChangeNotification",
                                          "VXTransformSEttingsLockStatusDidChange" }));
}

namespace {

std::shared_ptr<VXImageEffect> effect(const std::string& identifier, std::vector<std::pair<std::string, double>> parameters)
{
    VXEffectDefinition definition;
    definition.identifier = identifier;
    definition.name = identifier;
    for (const auto& [parameterIdentifier, value] : parameters) {
        VXEffectParameterDefinition parameter;
        parameter.identifier = parameterIdentifier;
        parameter.name = parameterIdentifier;
        parameter.minValue = -1e30;
        parameter.maxValue = 1e30;
        parameter.defaultValue = value;
        definition.parameters.push_back(parameter);
    }
    return VXImageEffect::create(definition);
}

} // namespace

TEST(VXDenoiseSettings, FindsTheStrengthOfTheFirstNoiseReductionOnly)
{
    VXDenoiseSettings settings;
    EXPECT_EQ(settings.denoiseEffectParameter(), nullptr);

    auto filter = VXImageLayer::createFilter("KAVOQuietusFilter", "Denoise");
    settings.setDenoiseEffectLayer(filter);
    filter->addEffect(effect("OtherEffect", { { "DullParameter", 1 } }));
    EXPECT_EQ(settings.denoiseEffectParameter(), nullptr);

    auto first = effect("KAVOQuietusEffect", { { "Amount", 2 } });
    auto second = effect("KAVOQuietusEffect", { { "DullParameter", 3 } });
    filter->addEffect(first);
    filter->addEffect(second);
    EXPECT_EQ(settings.denoiseEffectParameter(), nullptr); // the first one lacks it

    auto alone = VXImageLayer::createFilter("KAVOQuietusFilter", "Denoise");
    auto withParameter = effect("KAVOQuietusEffect", { { "Amount", 2 }, { "DullParameter", 3 } });
    alone->addEffect(withParameter);
    settings.setDenoiseEffectLayer(alone);
    EXPECT_EQ(settings.denoiseEffectParameter(), withParameter->parameterWithIdentifier("DullParameter"));
}

TEST(VXPipetSettings, AlwaysAnnouncesOffThenOn)
{
    auto settings = std::make_shared<VXPipetSettings>();
    auto balance = effect("WhiteBalance", {});
    NotificationRecorder recorder({ kVXPipetModeOffNotification, kVXPipetModeOnNotification, kVXPipetHotSpotNotification });
    settings->setEffect(balance);
    settings->setEffect(balance);
    settings->setHotSpot({ 3, 4 });
    settings->setEffect(nullptr);
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string> { kVXPipetModeOffNotification, kVXPipetModeOnNotification, kVXPipetModeOffNotification,
                                          kVXPipetModeOnNotification, kVXPipetHotSpotNotification, kVXPipetModeOffNotification,
                                          kVXPipetModeOnNotification }));
    EXPECT_EQ(recorder.objects(),
              (std::vector<base::ObjectPtr> { nullptr, balance, balance, balance, balance, balance, nullptr }));
    EXPECT_EQ(settings->hotSpot(), (gfx::Point { 3, 4 }));
}

TEST(VXPipetSettings, HoldsTheEffectWeakly)
{
    auto settings = std::make_shared<VXPipetSettings>();
    settings->setEffect(effect("WhiteBalance", {}));
    EXPECT_EQ(settings->effect(), nullptr);
}

TEST(VXVignetteSettings, AnnouncesTheOutgoingEffectAndReadsCropMode)
{
    auto settings = std::make_shared<VXVignetteSettings>();
    auto withMode = effect("Vignette", { { "CropMode", 2.7 } });
    auto without = effect("Vignette", { { "Amount", 1 } });
    NotificationRecorder recorder({ kVXWillChangeActiveVingetteNotification, kVXVignetteOffsetNotification });
    EXPECT_EQ(settings->cropMode(), std::numeric_limits<std::int64_t>::max());
    settings->setEffect(withMode);
    settings->setEffect(withMode);
    EXPECT_EQ(settings->cropMode(), 2);
    settings->setEffect(without);
    EXPECT_EQ(settings->cropMode(), std::numeric_limits<std::int64_t>::max());
    settings->setOffset({ 0.25, -0.5 });
    EXPECT_EQ(recorder.names(), (std::vector<std::string> { kVXWillChangeActiveVingetteNotification,
                                                            kVXWillChangeActiveVingetteNotification,
                                                            kVXVignetteOffsetNotification }));
    EXPECT_EQ(recorder.objects(), (std::vector<base::ObjectPtr> { nullptr, withMode, without }));
}
