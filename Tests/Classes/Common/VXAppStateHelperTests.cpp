#include "Common/VXAppStateHelper.h"
#include "Service/Services/VXAppStateService.h"

#include "../Service/AppStateTestSandbox.h"

#include "FileManager.h"
#include "PropertyList.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using base::FileManager;
using base::PropertyList;
using base::Value;

namespace {

class VXAppStateHelperTest : public ::testing::Test {
protected:
    Value fileContents() const
    {
        auto value = PropertyList::fromFile(sandbox.panelsFile());
        return value ? *value : Value();
    }

    AppStateTestSandbox sandbox;
};

TEST_F(VXAppStateHelperTest, MissingFileAndMissingDefaultsReadAsShown)
{
    VXAppStateHelper helper;
    EXPECT_EQ(helper.panelsPlistPath(), sandbox.panelsFile());
    EXPECT_TRUE(helper.presetVisibilityValue());
    EXPECT_TRUE(helper.adjusterVisibilityValue());
    EXPECT_TRUE(helper.layersVisibilityValue());
    EXPECT_TRUE(helper.histogramVisibilityValue());
    EXPECT_FALSE(FileManager::fileExists(sandbox.panelsFile())) << "reading must not create the file";
}

TEST_F(VXAppStateHelperTest, UserDefaultAnswersUntilTheFileHoldsTheKey)
{
    base::UserDefaults::standard().setBool(false, kVXHistogramVisibilityKey);
    VXAppStateHelper helper;
    EXPECT_FALSE(helper.histogramVisibilityValue());
    EXPECT_TRUE(helper.layersVisibilityValue());

    helper.updatehistogramVisibilityValue(true);
    EXPECT_TRUE(helper.histogramVisibilityValue());
    EXPECT_EQ(fileContents()[kVXHistogramVisibilityKey], Value(true));
    EXPECT_TRUE(VXAppStateHelper().histogramVisibilityValue());
}

TEST_F(VXAppStateHelperTest, StoringWritesTheKeyTextsAsARealPropertyList)
{
    VXAppStateHelper helper;
    helper.updatePresetVisibilityValue(false);
    helper.updateAdjusterVisibilityValue(true);
    helper.updateLayersVisibilityValue(false);

    Value expected = Value::Dictionary{ { "VXPresetVisibilityKey", false },
                                        { "VXAdjusterVisibilityKey", true },
                                        { "kVXLayersVisibilityKey", false } };
    EXPECT_EQ(fileContents(), expected);
    EXPECT_EQ(helper.savedPanelsState(), expected);
    // The write went through a temporary file that is gone now.
    EXPECT_EQ(FileManager::contentsOfDirectory(sandbox.containerDirectory(), true),
              std::vector<std::string>{ "panels.plist" });
}

TEST_F(VXAppStateHelperTest, TwoInstancesStoringDifferentKeysKeepBoth)
{
    VXAppStateHelper first;
    VXAppStateHelper second;
    // Both have read the (missing) file before either stores.
    EXPECT_TRUE(first.layersVisibilityValue());
    EXPECT_TRUE(second.histogramVisibilityValue());

    first.updateLayersVisibilityValue(false);
    second.updatehistogramVisibilityValue(false);
    first.updatePresetVisibilityValue(false);

    Value expected = Value::Dictionary{ { "kVXLayersVisibilityKey", false },
                                        { "kVXHistogramVisibilityKey", false },
                                        { "VXPresetVisibilityKey", false } };
    EXPECT_EQ(fileContents(), expected);
    VXAppStateHelper reader;
    EXPECT_FALSE(reader.layersVisibilityValue());
    EXPECT_FALSE(reader.histogramVisibilityValue());
    EXPECT_FALSE(reader.presetVisibilityValue());
    EXPECT_TRUE(reader.adjusterVisibilityValue());
}

TEST_F(VXAppStateHelperTest, UnreadableFileCountsAsEmptyAndIsReplacedOnStore)
{
    ASSERT_TRUE(FileManager::writeAtomically(sandbox.panelsFile(), std::string_view("not a property list")));
    VXAppStateHelper helper;
    EXPECT_TRUE(helper.layersVisibilityValue());

    helper.updateLayersVisibilityValue(false);
    EXPECT_EQ(fileContents(), Value(Value::Dictionary{ { "kVXLayersVisibilityKey", false } }));
}

TEST_F(VXAppStateHelperTest, PanelVisibilitySurvivesANewAppState)
{
    {
        VXAppStateService state;
        EXPECT_TRUE(state.presetsVisible());
        EXPECT_TRUE(state.histogramVisible());
        state.setPresetsVisible(false, true);
        state.setAdjustersVisible(false); // not stored
        state.setHistogramVisible(false);
        state.setLayersVisible(false);
    }
    VXAppStateService next;
    EXPECT_FALSE(next.presetsVisible());
    EXPECT_TRUE(next.adjustersVisible());
    EXPECT_FALSE(next.histogramVisible());
    EXPECT_FALSE(next.layersVisible());
    EXPECT_FALSE(next.savedPresetsVisibility());
    EXPECT_TRUE(next.savedAdjustersVisibility());
}

TEST_F(VXAppStateHelperTest, TwoAppStatesStoringDifferentKeysKeepBoth)
{
    VXAppStateService first;
    VXAppStateService second;
    first.setHistogramVisible(false);
    second.setLayersVisible(false);
    second.setAdjustersVisible(false, true);

    VXAppStateService third;
    EXPECT_FALSE(third.histogramVisible());
    EXPECT_FALSE(third.layersVisible());
    EXPECT_FALSE(third.adjustersVisible());
    EXPECT_TRUE(third.presetsVisible());
}

} // namespace
