#include "Application/UserStories/Batch/VXBatchSettings.h"

#include "RowName.h"
#include "VXBatchOptions.h"
#include "VXPresetModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(BatchSettings, AFreshOptionsObjectReadsAsTheDefaults)
{
    auto options = VXBatchOptions::create();
    const base::Value& s = options->imageProcessingSettings();
    ASSERT_TRUE(s.isDictionary());
    EXPECT_EQ(VXBatchSettings::presetGroupId(s), "");
    EXPECT_EQ(VXBatchSettings::presetUUID(s), "");
    EXPECT_EQ(VXBatchSettings::presetName(s), "");
    EXPECT_EQ(VXBatchSettings::presetOpacity(s), 1.0);
    EXPECT_EQ(VXBatchSettings::sharpeningLevel(s), 0);
    EXPECT_EQ(VXBatchSettings::resolution(s), 300);
    EXPECT_EQ(VXBatchSettings::resolutionUnit(s), 0u);
    EXPECT_FALSE(VXBatchSettings::alignment(s) || VXBatchSettings::ghostReduction(s)
                 || VXBatchSettings::chromaticAberrationReduction(s) || VXBatchSettings::colorDenoise(s));
    EXPECT_EQ(VXBatchSettings::referenceImage(s), 0);
    EXPECT_EQ(VXBatchSettings::amount(s), 1);
}

// Values from a saved option preset: any number serves, anything else reads as the default.
struct ReadCase {
    std::string name;
    std::string key;
    base::Value stored;
    double expected;
};

class BatchSettingsReadTest : public ::testing::TestWithParam<ReadCase> { };

double readBack(const std::string& key, const base::Value& s)
{
    if (key == kVXBatchSettingsPresetOpacity)
        return VXBatchSettings::presetOpacity(s);
    if (key == kVXSolvaneBatchSettingsSharpeningLevel)
        return static_cast<double>(VXBatchSettings::sharpeningLevel(s));
    if (key == kVXSolvaneBatchSettingsResolution)
        return VXBatchSettings::resolution(s);
    if (key == kVXSolvaneBatchSettingsResolutionUnit)
        return static_cast<double>(VXBatchSettings::resolutionUnit(s));
    if (key == kVXSolvaneBatchSettingsAlignment)
        return VXBatchSettings::alignment(s) ? 1 : 0;
    if (key == kVXSolvaneBatchSettingsAmount)
        return static_cast<double>(VXBatchSettings::amount(s));
    ADD_FAILURE() << "no reader for " << key;
    return 0;
}

TEST_P(BatchSettingsReadTest, StoredValueReadsAsExpected)
{
    const auto& row = GetParam();
    base::Value s = base::Value::Dictionary();
    s.set(row.key, row.stored);
    EXPECT_EQ(readBack(row.key, s), row.expected);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Values, BatchSettingsReadTest,
    ::testing::Values(ReadCase { "opacity_half", "presetOpacity", 0.5, 0.5 },
        ReadCase { "opacity_integer", "presetOpacity", int64_t(0), 0.0 },
        ReadCase { "opacity_nan", "presetOpacity", nan, 1.0 },
        ReadCase { "opacity_text", "presetOpacity", "0.5", 1.0 },
        ReadCase { "opacity_above_one", "presetOpacity", 7.0, 1.0 },
        ReadCase { "sharpening_double", "solvaneSharpeningLevel", 2.0, 2 },
        ReadCase { "sharpening_other_level", "solvaneSharpeningLevel", int64_t(5), 5 },
        ReadCase { "sharpening_text", "solvaneSharpeningLevel", "3", 0 },
        ReadCase { "sharpening_nan", "solvaneSharpeningLevel", nan, 0 },
        ReadCase { "resolution_rounded", "solvaneResolution", 299.6, 300 },
        ReadCase { "resolution_cm_value", "solvaneResolution", 118.11 * 2.54, 300 },
        ReadCase { "resolution_negative", "solvaneResolution", -72.0, 300 },
        ReadCase { "resolution_infinite", "solvaneResolution", std::numeric_limits<double>::infinity(), 300 },
        ReadCase { "unit_centimetre", "solvaneResolutionUnit", int64_t(1), 1 },
        ReadCase { "unit_unknown", "solvaneResolutionUnit", int64_t(7), 0 },
        ReadCase { "alignment_number", "solvaneAlignment", int64_t(1), 1 },
        ReadCase { "alignment_text", "solvaneAlignment", "YES", 0 },
        ReadCase { "amount_missing_kind", "solvaneAmount", base::Value::Array {}, 1 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

std::shared_ptr<VXPresetGroupModelProtocol> groupWithPreset(const std::string& identifier, const std::string& uuid)
{
    // A group holding one preset.
    struct Group : VXPresetGroupModelProtocol {
        std::string id, folder;
        std::vector<std::shared_ptr<VXPresetModelProtocol>> presets;
        const std::string& identifier() const override { return id; }
        const std::string& name() const override { return id; }
        const std::string& path() const override { return folder; }
        std::vector<std::shared_ptr<VXPresetModelProtocol>> loadPresets() const override { return presets; }
    };
    auto g = std::make_shared<Group>();
    g->id = identifier;
    g->presets.push_back(std::make_shared<VXPresetModel>(uuid, "Look", identifier, base::Value::Dictionary(), 1.0f, "", false));
    return g;
}

struct SeedCase {
    std::string name;
    std::string groupId;
    std::string uuid;
    std::optional<double> opacity;
    bool kept;
    double expectedOpacity;
};

class BatchSettingsSeedTest : public ::testing::TestWithParam<SeedCase> { };

TEST_P(BatchSettingsSeedTest, SeedingReplacesTheWholeDictionary)
{
    const auto& row = GetParam();
    const std::vector<VXBatchSettings::GroupRef> offered { groupWithPreset("Custom", "u-1"),
                                                           groupWithPreset("Basic", "u-2") };
    base::Value input = base::Value::Dictionary();
    input.set(kVXBatchSettingsPresetGroupId, row.groupId);
    input.set(kVXBatchSettingsPresetUUID, row.uuid);
    if (row.opacity)
        input.set(kVXBatchSettingsPresetOpacity, *row.opacity);
    input.set(kVXSolvaneBatchSettingsSharpeningLevel, int64_t(2));
    input.set(kVXSolvaneBatchSettingsResolution, 600.0);

    const base::Value s = VXBatchSettings::seededSettings(input, offered);
    ASSERT_TRUE(s.isDictionary());
    EXPECT_EQ(s.asDictionary().size(), 3u) << "only the group, the preset and the opacity stay";
    EXPECT_EQ(VXBatchSettings::presetGroupId(s), row.kept ? row.groupId : "");
    EXPECT_EQ(VXBatchSettings::presetUUID(s), row.kept ? row.uuid : "");
    EXPECT_EQ(VXBatchSettings::presetOpacity(s), row.expectedOpacity);
    EXPECT_EQ(VXBatchSettings::sharpeningLevel(s), 0);
    EXPECT_EQ(VXBatchSettings::resolution(s), 300);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BatchSettingsSeedTest,
    ::testing::Values(SeedCase { "offered_group_and_preset", "Basic", "u-2", 0.4, true, 0.4 },
        SeedCase { "missing_opacity", "Custom", "u-1", std::nullopt, true, 1.0 },
        SeedCase { "group_not_offered", "Gone", "u-1", 0.4, false, 1.0 },
        SeedCase { "preset_of_another_group", "Custom", "u-2", 0.4, false, 1.0 },
        SeedCase { "no_preset", "Custom", "", 0.4, false, 1.0 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(BatchSettings, MergingSetsOnlyTheNamedKeys)
{
    auto options = VXBatchOptions::create();
    base::Value seed = VXBatchSettings::initialSeed();
    seed.set(kVXBatchSettingsPresetUUID, "u-1");
    VXBatchSettings::updateProcessingSettingsWithDictionary(*options, seed);
    base::Value change = base::Value::Dictionary();
    change.set(kVXSolvaneBatchSettingsSharpeningLevel, int64_t(3));
    VXBatchSettings::updateProcessingSettingsWithDictionary(*options, change);

    const base::Value& s = options->imageProcessingSettings();
    EXPECT_EQ(VXBatchSettings::presetUUID(s), "u-1");
    EXPECT_EQ(VXBatchSettings::presetOpacity(s), 1.0);
    EXPECT_EQ(VXBatchSettings::sharpeningLevel(s), 3);
    EXPECT_EQ(s.asDictionary().size(), 5u);
}

} // namespace
