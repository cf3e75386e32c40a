// The batch options page: what the user types and chooses becomes the run's options.

#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/Batch/VXBatchSettings.h"
#include "Application/UserStories/Batch/VXSolvaneBatchOptionsViewController.h"

#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"

#include <string>
#include <vector>

namespace {

enum class Field { LongEdge, ShortEdge, Width, Height, Resolution };

struct TypingRow {
    const char* name;
    Field field;
    int unit;                   // resolution unit chosen first: 0 inch, 1 cm
    std::vector<std::string> typed;
    bool endEditing;
    std::string shown;          // the field's text afterwards
    double stored;              // pixels (per inch for the resolution)
    bool red;
};

class BatchOptionsTyping : public DocumentTest, public ::testing::WithParamInterface<TypingRow> {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        page = VXSolvaneBatchOptionsViewController::create();
        page->view();
    }
    void TearDown() override
    {
        page.reset();
        DocumentTest::TearDown();
    }

    std::shared_ptr<ui::TextField> fieldFor(Field f) const
    {
        switch (f) {
        case Field::LongEdge: return page->longEdgeTextField();
        case Field::ShortEdge: return page->shortEdgeTextField();
        case Field::Width: return page->dimensionsWidthTextField();
        case Field::Height: return page->dimensionsHeightTextField();
        case Field::Resolution: return page->resolutionTextField();
        }
        return nullptr;
    }

    double stored(Field f) const
    {
        auto o = page->batchOptions();
        switch (f) {
        case Field::LongEdge: return o->longEdge();
        case Field::ShortEdge: return o->shortEdge();
        case Field::Width: return o->dimensions().width;
        case Field::Height: return o->dimensions().height;
        case Field::Resolution: return VXBatchSettings::resolution(o->imageProcessingSettings());
        }
        return 0;
    }

    std::shared_ptr<VXSolvaneBatchOptionsViewController> page;
};

TEST_P(BatchOptionsTyping, StoresCappedValuesAndShowsWhatWasTyped)
{
    const TypingRow& row = GetParam();
    if (row.unit != 0) {
        page->resolutionPopupButton()->selectItemAtIndex(row.unit);
        page->resolutionUnitChanged(*page->resolutionPopupButton());
    }
    auto field = fieldFor(row.field);
    for (const auto& text : row.typed) {
        field->setStringValue(text);
        page->controlTextDidChange(*field);
    }
    if (row.endEditing)
        page->controlTextDidEndEditing(*field, ui::TextMovement::Other);
    EXPECT_EQ(field->stringValue(), row.shown);
    EXPECT_DOUBLE_EQ(stored(row.field), row.stored);
    const gfx::Color expected = row.red ? VXSolvaneBatchOptionsViewController::textFieldTextColorIncorrect()
                                        : VXSolvaneBatchOptionsViewController::textFieldTextColorDefault();
    if (row.field != Field::Resolution) {
        ASSERT_TRUE(field->textColor());
        EXPECT_EQ(*field->textColor(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BatchOptionsTyping,
    ::testing::Values(
        TypingRow { "LongEdgeAboveTheLimitIsRedAndCapped", Field::LongEdge, 0, { "20000" }, false, "20000", 15000, true },
        TypingRow { "LongEdgeBackUnderTheLimit", Field::LongEdge, 0, { "20000", "800" }, false, "800", 800, false },
        TypingRow { "ShortEdgeAtTheLimit", Field::ShortEdge, 0, { "15000" }, false, "15000", 15000, false },
        TypingRow { "ClearedWidthBecomesOne", Field::Width, 0, { "" }, true, "1", 1, false },
        TypingRow { "NegativeHeightBecomesOne", Field::Height, 0, { "-5" }, true, "1", 1, false },
        TypingRow { "NewOptionsShow300PerInch", Field::Resolution, 0, {}, false, "300", 300, false },
        TypingRow { "InchesSwitchedToCentimetres", Field::Resolution, 1, {}, false, "118", 300, false },
        TypingRow { "CentimetresTypedStoredPerInch", Field::Resolution, 1, { "118" }, false, "118", 300, false },
        TypingRow { "ClearedResolutionBecomesOnePerInch", Field::Resolution, 0, { "" }, true, "1", 1, false }),
    [](const ::testing::TestParamInfo<TypingRow>& info) { return std::string(info.param.name); });

TEST_F(BatchOptionsTyping, WidthAndHeightAreCappedTogether)
{
    page->dimensionsWidthTextField()->setStringValue("30000");
    page->controlTextDidChange(*page->dimensionsWidthTextField());
    page->dimensionsHeightTextField()->setStringValue("1200");
    page->controlTextDidChange(*page->dimensionsHeightTextField());
    EXPECT_EQ(page->batchOptions()->dimensions().width, 15000);
    EXPECT_EQ(page->batchOptions()->dimensions().height, 1200);
}

TEST_F(BatchOptionsTyping, PresetGroupChoiceStoresIdentifiers)
{
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array {});
    preset.set(kVXPresetIdentifierKey, "Mine.slvp");
    const std::string uuid = VXPresetService::createPresetWithDic(preset);
    ASSERT_FALSE(uuid.empty());
    page = VXSolvaneBatchOptionsViewController::create();
    page->view();
    auto groups = page->presetsGroupPopupButton();
    ASSERT_GE(groups->numberOfItems(), 2);
    EXPECT_EQ(groups->itemTitleAtIndex(0), "None");
    const int user = groups->indexOfItemWithTitle("User");
    ASSERT_GT(user, 0) << "the group of the user's own presets is listed as User";
    EXPECT_TRUE(page->presetsPopupButton()->isHidden());

    groups->selectItemAtIndex(user);
    page->presetGroupChanged(*groups);
    const base::Value& settings = page->batchOptions()->imageProcessingSettings();
    EXPECT_EQ(VXBatchSettings::presetGroupId(settings), std::string(VXPresetService::kCustomGroupIdentifier));
    EXPECT_EQ(VXBatchSettings::presetUUID(page->batchOptions()->imageProcessingSettings()), uuid)
        << "choosing a group selects its first preset";
    EXPECT_FALSE(page->presetsPopupButton()->isHidden());

    groups->selectItemAtIndex(0);
    page->presetGroupChanged(*groups);
    EXPECT_EQ(VXBatchSettings::presetGroupId(page->batchOptions()->imageProcessingSettings()), "");
    EXPECT_EQ(VXBatchSettings::presetUUID(page->batchOptions()->imageProcessingSettings()), "");
    EXPECT_TRUE(page->presetsPopupButton()->isHidden());
    EXPECT_TRUE(page->opacitySlider()->isHidden());
}

TEST_F(BatchOptionsTyping, SampleNameFollowsTheNamingFields)
{
    EXPECT_EQ(page->fileNameSampleLabel()->stringValue(), "Example: ");
    page->setOriginalFileName("IMG_0001");
    page->prefixStringLabel()->setStringValue("web-");
    page->controlTextDidChange(*page->prefixStringLabel());
    EXPECT_EQ(page->fileNameSampleLabel()->stringValue(), "Example: web-IMG_0001.jpg");
}

} // namespace
