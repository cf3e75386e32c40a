#include "TempDir.h"
#include "PropertyList.h"
#include "VXBatchOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

std::shared_ptr<VXBatchOptions> customized()
{
    auto o = VXBatchOptions::create();
    o->setSaveType("public.tiff");
    o->setDepth(16);
    o->setColorSpaceType(2);
    o->setCompressionQuality(0.55);
    o->setTiffCompression(8);
    o->setSizeToFitType(3);
    o->setLongEdge(4000);
    o->setShortEdge(2500.5);
    o->setDimensions({ 800, 600 });
    o->setDoNotEnlarge(true);
    o->setAskForPermission(false);
    o->setChooseFolder(true);
    o->setOutputFolderPath("/home/user/Pictures/Out");
    o->setSaveOutputPath(true);
    o->setName("Web export");
    o->prefixNamingOptions()->setStringValue("img_");
    o->baseNameNamingOptions()->setCounterStartValue(7);
    o->suffixNamingOptions()->setStringValue("_final");
    o->setImageProcessingSettings(base::Value::Dictionary {
        { "presetUUID", "1B2C" }, { "presetOpacity", 0.5 }, { "solvaneSharpeningLevel", 2 }, { "solvaneAlignment", true } });
    return o;
}

TEST(BatchOptions, ArchiveRoundTripKeepsEveryOption)
{
    auto original = customized();
    std::string error;
    auto data = original->archivedData(&error);
    ASSERT_TRUE(data) << error;
    // A binary property list.
    ASSERT_GE(data->size(), 8u);
    EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");

    auto restored = VXBatchOptions::unarchive(*data, &error);
    ASSERT_TRUE(restored) << error;
    EXPECT_TRUE(restored->isEqual(*original));
    EXPECT_EQ(restored->name(), "Web export");
    EXPECT_TRUE(restored->saveOutputPath());
    EXPECT_EQ(restored->outputFolderPath(), "/home/user/Pictures/Out");
    EXPECT_EQ(restored->imageProcessingSettings()["solvaneSharpeningLevel"].asInt(), 2);
    EXPECT_EQ(restored->properFileNameFromName("DSC_0001", 2), "img_DSC_00019_final");
}

TEST(BatchOptions, OutputFolderIsArchivedOnlyWhenThePresetKeepsIt)
{
    auto o = customized();
    o->setSaveOutputPath(false);
    auto restored = VXBatchOptions::unarchive(*o->archivedData());
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->chooseFolder());
    EXPECT_EQ(restored->outputFolderPath(), "");
}

TEST(BatchOptions, CopyIsIndependentAndEqualityIgnoresPresetLabels)
{
    auto original = customized();
    auto copy = original->copy();
    EXPECT_TRUE(copy->isEqual(*original));
    copy->setName("Another name");
    copy->setSaveOutputPath(false);
    EXPECT_TRUE(copy->isEqual(*original));

    // Changing the copy's naming parts and settings leaves the original alone.
    copy->prefixNamingOptions()->setStringValue("x_");
    EXPECT_EQ(original->prefixNamingOptions()->stringValue(), "img_");
    EXPECT_FALSE(copy->isEqual(*original));
    copy = original->copy();
    base::Value settings = copy->imageProcessingSettings();
    settings.set("presetUUID", "other");
    copy->setImageProcessingSettings(settings);
    EXPECT_EQ(original->imageProcessingSettings()["presetUUID"].asString(), "1B2C");
    EXPECT_FALSE(copy->isEqual(*original));

    // Each option counts.
    const std::vector<std::function<void(VXBatchOptions&)>> changes = {
        [](VXBatchOptions& o) { o.setSaveType("public.png"); },
        [](VXBatchOptions& o) { o.setCompressionQuality(0.56); },
        [](VXBatchOptions& o) { o.setDimensions({ 800, 601 }); },
        [](VXBatchOptions& o) { o.setDoNotEnlarge(false); },
        [](VXBatchOptions& o) { o.setOutputFolderPath("/tmp"); },
        [](VXBatchOptions& o) { o.suffixNamingOptions()->setCounterStartValue(1); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        auto changed = original->copy();
        changes[i](*changed);
        EXPECT_FALSE(changed->isEqual(*original)) << "change " << i;
    }

    // A new options object carries an empty settings dictionary, never none.
    auto fresh = VXBatchOptions::create();
    EXPECT_TRUE(fresh->imageProcessingSettings().isDictionary());
    fresh->setImageProcessingSettings(base::Value());
    EXPECT_TRUE(fresh->imageProcessingSettings().isDictionary());
    EXPECT_TRUE(fresh->isEqual(*VXBatchOptions::create()));
}

// Malformed archives made by changing one thing in a good one.
struct MalformedCase {
    const char* name;
    std::function<void(base::Value& root)> change;
};

class BatchOptionsMalformedTest : public ::testing::TestWithParam<MalformedCase> { };

TEST_P(BatchOptionsMalformedTest, IsRefusedWhole)
{
    auto root = base::PropertyList::fromData(*customized()->archivedData());
    ASSERT_TRUE(root);
    GetParam().change(*root);
    auto data = base::PropertyList::toData(*root, base::PropertyList::Format::Binary);
    ASSERT_TRUE(data);
    std::string error;
    EXPECT_EQ(VXBatchOptions::unarchive(*data, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

base::Value& top(base::Value& root)
{
    return root.mutableDictionary()["$top"];
}

INSTANTIATE_TEST_SUITE_P(Archives, BatchOptionsMalformedTest, ::testing::Values(
    MalformedCase{"NotADictionary", [](base::Value& r) { r = base::Value::Array { 1, 2 }; }},
    MalformedCase{"OtherArchiver", [](base::Value& r) { r.set("$archiver", "Other"); }},
    MalformedCase{"NewerVersion", [](base::Value& r) { r.set("$version", 2); }},
    MalformedCase{"TopMissing", [](base::Value& r) { r.remove("$top"); }},
    MalformedCase{"OtherClass", [](base::Value& r) { top(r).set("$class", "VXOther"); }},
    MalformedCase{"SaveTypeNotString", [](base::Value& r) { top(r).set("saveType", 5); }},
    MalformedCase{"QualityOutOfRange", [](base::Value& r) { top(r).set("compressionQuality", 1.5); }},
    MalformedCase{"NegativeEdge", [](base::Value& r) { top(r).set("longEdge", -1); }},
    MalformedCase{"UnknownSizeMode", [](base::Value& r) { top(r).set("sizeToFitType", 9); }},
    MalformedCase{"DimensionsShort", [](base::Value& r) { top(r).set("dimensions", base::Value::Array { 1 }); }},
    MalformedCase{"SettingsNotDictionary", [](base::Value& r) { top(r).set("imageProcessingSettings", "x"); }},
    MalformedCase{"NamingWrongClass", [](base::Value& r) {
        base::Value naming = top(r)["suffixNamingOptions"];
        naming.set("$class", "VXBatchOptions");
        top(r).set("suffixNamingOptions", naming);
    }},
    MalformedCase{"NamingCounterNotNumber", [](base::Value& r) {
        base::Value naming = top(r)["prefixNamingOptions"];
        naming.set("counterStartValue", "one");
        top(r).set("prefixNamingOptions", naming);
    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchOptions, RefusesBytesThatAreNoPropertyList)
{
    std::string error;
    EXPECT_EQ(VXBatchOptions::unarchive(base::Value::Data { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2 }, &error), nullptr);
    EXPECT_EQ(VXBatchOptions::unarchive({}, &error), nullptr);
    auto data = customized()->archivedData();
    data->resize(data->size() / 2);
    EXPECT_EQ(VXBatchOptions::unarchive(*data, &error), nullptr);
}

TEST(BatchOptions, FolderNameThatIsNotUTF8IsRefusedWithTheWholeArchive)
{
    // An archive written elsewhere whose output folder is "Photos/été" in Latin-1.
    auto options = customized();
    options->setOutputFolderPath("Photos/XtX");
    auto data = options->archivedData();
    ASSERT_TRUE(data);
    const std::string placeholder = "Photos/XtX";
    auto at = std::search(data->begin(), data->end(), placeholder.begin(), placeholder.end());
    ASSERT_NE(at, data->end());
    at[7] = 0xE9;
    at[9] = 0xE9;
    std::string error;
    EXPECT_EQ(VXBatchOptions::unarchive(*data, &error), nullptr);
    EXPECT_NE(error.find("ASCII"), std::string::npos) << error;
}

TEST(BatchOptions, PresetFilesAreNamedSafelyAndReadBack)
{
    TempDir dir;
    auto options = customized();
    std::string error;
    std::string path = VXBatchOptions::saveBatchOptionsPreset(*options, dir.path(), &error);
    ASSERT_EQ(path, dir.file("Web export.vxbop")) << error;
    auto read = VXBatchOptions::presetFromFile(path, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name(), "Web export");
    EXPECT_TRUE(read->isEqual(*options));

    for (const char* bad : { "", "../escape", "a/b", ".." }) {
        options->setName(bad);
        EXPECT_EQ(VXBatchOptions::saveBatchOptionsPreset(*options, dir.path(), &error), "") << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../escape.vxbop"));

    dir.write("Broken.vxbop", "not an archive");
    EXPECT_EQ(VXBatchOptions::presetFromFile(dir.file("Broken.vxbop"), &error), nullptr);
}

TEST(BatchOptions, FileNamesFromPartsNeverLeaveTheFolder)
{
    auto o = VXBatchOptions::create();
    EXPECT_EQ(o->properFileNameFromName("IMG_1", 0), "IMG_1");
    o->prefixNamingOptions()->setStringValue("../");
    EXPECT_EQ(o->properFileNameFromName("IMG_1", 0), ".._IMG_1");
    o->prefixNamingOptions()->setStringValue("");
    o->baseNameNamingOptions()->setStringValue("..");
    EXPECT_EQ(o->properFileNameFromName("IMG_1", 0), "");
    o->baseNameNamingOptions()->setStringValue("Trip");
    o->suffixNamingOptions()->setCounterStartValue(1);
    EXPECT_EQ(o->properFileNameFromName("IMG_1", 4), "Trip5");
}

} // namespace
