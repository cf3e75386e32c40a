#include "Service/Services/VXHistoryManager+ActionType.h"

#include "RowName.h"
#include "VXHistoryManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {
base::Value historyInfo(const std::string& key, base::Value value)
{
    base::Value::Dictionary dictionary;
    dictionary.emplace(key, std::move(value));
    return base::Value(std::move(dictionary));
}
} // namespace

struct HistoryNameRow {
    const char* label;
    unsigned type;
    base::Value info;
    std::optional<std::string> name;
};

class HistoryNames : public ::testing::TestWithParam<HistoryNameRow> {};

TEST_P(HistoryNames, NamedByActionType)
{
    EXPECT_EQ(historyNameForActionType(GetParam().type, GetParam().info), GetParam().name);
}


INSTANTIATE_TEST_SUITE_P(
    Table, HistoryNames,
    ::testing::Values(
        HistoryNameRow { "PresetWithName", 0, historyInfo("kVXHistoryEventNameKey", "Portrait"), "Preset Portrait: Activated" },
        HistoryNameRow { "PresetEmptyInfo", 0, base::Value(base::Value::Dictionary {}), std::nullopt },
        HistoryNameRow { "PresetNoInfo", 0, base::Value(), std::nullopt },
        HistoryNameRow { "PresetWithLayerKeyOnly", 0, historyInfo("kVXHistoryLayerNameKey", "Sky"), std::nullopt }, // the other type's key
        HistoryNameRow { "MaskWithLayerName", 1, historyInfo("kVXHistoryLayerNameKey", "Sky"), "Sky: Polygonal Mask" },
        HistoryNameRow { "MaskEmptyInfo", 1, base::Value(base::Value::Dictionary {}), "(null): Polygonal Mask" },
        HistoryNameRow { "MaskNoInfo", 1, base::Value(), "(null): Polygonal Mask" },
        HistoryNameRow { "OtherTypeWithName", 2, historyInfo("kVXHistoryEventNameKey", "Portrait"), std::nullopt },
        HistoryNameRow { "UnknownType", 7, base::Value(), std::nullopt }),
    [](const auto& info) { return solvane_test::rowName(info.param.label); });

TEST(HistoryActionType, RegistersNothingWithoutANameOrManager)
{
    auto manager = std::make_shared<VXHistoryManager>();
    EXPECT_FALSE(registerHistoryWithActionType(manager, 2));
    EXPECT_FALSE(registerHistoryWithActionType(manager, 0));
    EXPECT_FALSE(registerHistoryWithActionType(nullptr, 1, historyInfo("kVXHistoryLayerNameKey", "Sky")));
}
