#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/VXPresetCreationWindow.h"

#include "Controls/Button.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "Image.h"
#include "NotificationCenter.h"
#include "RowName.h"
#include "TestPaths.h"
#include "UITestEnvironment.h"
#include "VXAbstractButton.h"
#include "VXBlendMode.h"
#include "VXCoreStorage.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "VXPresetModel.h"
#include "VXPresetService.h"
#include "PropertyList.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

base::Value parameterEntry(double value)
{
    base::Value p = base::Value::Dictionary();
    p.set("Value", value);
    return p;
}

// One filter entry of a serialized preset with one effect and its parameter values.
base::Value filterEntry(const std::string& identifier, const std::string& effect,
                        std::vector<std::pair<std::string, double>> values)
{
    base::Value parameters = base::Value::Dictionary();
    for (const auto& [key, v] : values)
        parameters.set(key, parameterEntry(v));
    base::Value e = base::Value::Dictionary();
    e.set("Identifier", effect);
    e.set("Parameters", parameters);
    base::Value entry = base::Value::Dictionary();
    entry.set("Identifier", identifier);
    entry.set("Effects", base::Value::Array { e });
    return entry;
}

class PresetHelpersTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-presets-");
        VXCoreStorage::setContainerDirectory(root + "/Container");
        VXHistoryManager::setHistoryRootDirectory(root + "/History");
        processor = VXKavoProcessor::initWithURL(testpaths::testdata("photos/Canon_40D.jpg"));
        ASSERT_TRUE(processor);
        processor->setActiveLayer(processor->createLayer());
        token = base::NotificationCenter::defaultCenter().addObserver(VXLayerPresetDidSet, nullptr,
            [this](const base::Notification& n) {
                announcements.push_back(n);
                onMainThread.push_back(base::RunLoop::main().isMainThread());
            });
    }

    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObserver(token);
        processor.reset();
        VXCoreStorage::setContainerDirectory({});
        VXHistoryManager::setHistoryRootDirectory({});
        base::FileManager::removeItem(root);
        UITestEnvironment::TearDown();
    }

    std::shared_ptr<VXPresetModelProtocol> storedPreset(const std::string& name, base::Value filters)
    {
        base::Value d = base::Value::Dictionary();
        d.set("AdjustmentLayers", std::move(filters));
        d.set(kVXPresetIdentifierKey, name + ".slvp");
        std::string error;
        const std::string uuid = VXPresetService::createPresetWithDic(d, &error);
        EXPECT_FALSE(uuid.empty()) << error;
        return VXPresetService::extractPresetWithUUID(uuid);
    }

    static double valueOf(const VXImageLayerProtocol& filter, const std::string& parameter)
    {
        for (const auto& effect : filter.effects())
            if (auto p = effect->parameterWithIdentifier(parameter))
                return p->value();
        ADD_FAILURE() << "no parameter " << parameter << " on " << filter.identifier();
        return 0;
    }

    std::string root;
    std::shared_ptr<VXKavoProcessor> processor;
    base::ObservationToken token;
    std::vector<base::Notification> announcements;
    std::vector<bool> onMainThread;
};

TEST_F(PresetHelpersTest, InstallReplacesTheLayersFiltersWithThePresetsValuesAndAnnounces)
{
    base::Value contrast = filterEntry("KAVOContrastEffect", "KAVOContrastEffect", { { "Contrast", 30 } });
    contrast.set("Enabled", false);
    contrast.set("BlendModeIdentifier", "Multiply");
    // Values stored for the raw variant reach the plain effect through both mappers.
    base::Value balance = filterEntry("KAVOWhiteBalanceEffect", "KAVORawWhiteBalanceEffect", { { "Temperature", 4200 } });
    // A pack made by a newer version may name a filter this catalogue does not know.
    base::Value info = base::Value::Dictionary();
    info.set("AdjustmentLayers", base::Value::Array {
        filterEntry("KAVOExposureEffect", "KAVOExposureEffect", { { "Exposure", 0.7 } }), contrast, balance,
        filterEntry("KAVONoSuchEffect", "KAVONoSuchEffect", { { "X", 1 } }) });
    auto preset = std::make_shared<VXPresetModel>("uuid-warm", "Warm", "Pack", info, 1.0f, "", false);

    auto layer = processor->activeLayer();
    auto old = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOSaturationEffect",
                                                                                                processor);
    layer->addLayer(old);

    VXPresetHelpers::installLayersCreatedWithPreset(preset, processor);

    const auto& filters = layer->subLayers();
    ASSERT_EQ(filters.size(), 3u) << "the old filter is gone and the unknown entry is skipped";
    EXPECT_EQ(filters[0]->identifier(), "KAVOExposureEffect");
    EXPECT_DOUBLE_EQ(valueOf(*filters[0], "Exposure"), 0.7);
    EXPECT_TRUE(filters[0]->isEnabled());
    EXPECT_EQ(filters[1]->identifier(), "KAVOContrastEffect");
    EXPECT_DOUBLE_EQ(valueOf(*filters[1], "Contrast"), 30);
    EXPECT_FALSE(filters[1]->isEnabled());
    ASSERT_TRUE(filters[1]->blendMode());
    EXPECT_EQ(filters[1]->blendMode()->identifier(), "Multiply");
    EXPECT_EQ(filters[2]->identifier(), "KAVOWhiteBalanceEffect");
    double expected = 4200;
    auto raw = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOWhiteBalanceEffect", true);
    for (const auto& e : raw->effects())
        if (auto p = e->parameterWithIdentifier("Temperature"); p && p->valueMapper())
            expected = p->valueMapper()(true, expected);
    auto own = filters[2]->effects()[0]->parameterWithIdentifier("Temperature");
    ASSERT_TRUE(own);
    if (own->valueMapper())
        expected = own->valueMapper()(false, expected);
    EXPECT_NEAR(own->value(), own->definition().maxValue > own->definition().minValue
                    ? std::clamp(expected, own->definition().minValue, own->definition().maxValue)
                    : expected,
                1e-9);

    EXPECT_EQ(layer->presetUUID(), preset->uuid());
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].object, layer);
    EXPECT_EQ(announcements[0].userInfo[kVXLayerPresetDidSetPresetKey].asObject(), preset);
}

TEST_F(PresetHelpersTest, APresetWithoutFiltersClearsTheLayerAndStillMarksIt)
{
    base::Value d = base::Value::Dictionary();
    auto preset = std::make_shared<VXPresetModel>("uuid-empty", "Empty", "Custom", d, 1.0f, "", true);
    auto layer = processor->activeLayer();
    layer->addLayer(VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                     processor));
    VXPresetHelpers::installLayersCreatedWithPreset(preset, layer, processor);
    EXPECT_TRUE(layer->subLayers().empty());
    EXPECT_EQ(layer->presetUUID(), "uuid-empty");
    EXPECT_EQ(announcements.size(), 1u);
}

TEST_F(PresetHelpersTest, InstallingOnAnotherThreadAnnouncesOnTheMainThread)
{
    auto preset = storedPreset("Bright", base::Value::Array {
        filterEntry("KAVOExposureEffect", "KAVOExposureEffect", { { "Exposure", 1.0 } }) });
    auto queue = base::DispatchQueue::createSerial("preset-install-test");
    queue->sync([&] { VXPresetHelpers::installLayersCreatedWithPreset(preset, processor); });
    EXPECT_TRUE(announcements.empty()) << "announced off the main thread";
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_TRUE(onMainThread[0]);
}

TEST_F(PresetHelpersTest, EachInstallIsOneStepAndUndoRedoKeepThePresetIdentifier)
{
    processor->setHistoryManager(std::make_shared<VXHistoryManager>());
    auto history = processor->historyManager();
    history->restoreHistory();
    auto warm = std::make_shared<VXPresetModel>("uuid-warm", "Warm", "Custom",
        [] {
            base::Value d = base::Value::Dictionary();
            d.set("AdjustmentLayers", base::Value::Array {
                filterEntry("KAVOExposureEffect", "KAVOExposureEffect", { { "Exposure", 0.5 } }),
                filterEntry("KAVOContrastEffect", "KAVOContrastEffect", { { "Contrast", 20 } }) });
            return d;
        }(),
        1.0f, "", true);
    auto cool = std::make_shared<VXPresetModel>("uuid-cool", "Cool", "Custom",
        [] {
            base::Value d = base::Value::Dictionary();
            d.set("AdjustmentLayers",
                  base::Value::Array { filterEntry("KAVOSaturationEffect", "KAVOSaturationEffect", { { "Saturation", -40 } }) });
            return d;
        }(),
        1.0f, "", true);
    const int start = history->levelsOfHistory();
    VXPresetHelpers::installLayersCreatedWithPreset(warm, processor);
    EXPECT_EQ(history->levelsOfHistory(), start + 1) << "one install, one step";
    VXPresetHelpers::installLayersCreatedWithPreset(cool, processor);
    EXPECT_EQ(history->levelsOfHistory(), start + 2);

    auto expect = [&](const std::string& uuid, size_t filters) {
        auto layer = processor->activeLayer();
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->presetUUID(), uuid);
        EXPECT_EQ(layer->subLayers().size(), filters);
    };
    ASSERT_TRUE(history->undo());
    expect("uuid-warm", 2);
    ASSERT_TRUE(history->undo());
    expect("", 0);
    ASSERT_TRUE(history->redo());
    expect("uuid-warm", 2);
    ASSERT_TRUE(history->redo());
    expect("uuid-cool", 1);
}

// A preset's cached resources are files of its own folder; any other path refuses the preset.
struct ResourceCase {
    std::string name;
    std::string entry; // relative to the preset's folder, or "/..." below the test's folder
    bool linkOutside;  // the entry is a link inside the folder to a file outside
    bool taken;
};

class PresetResourceTest : public PresetHelpersTest, public ::testing::WithParamInterface<ResourceCase> { };

TEST_P(PresetResourceTest, OnlyResourcesInsideThePresetsFolderAreTaken)
{
    const auto& row = GetParam();
    processor->setHistoryManager(std::make_shared<VXHistoryManager>());
    processor->historyManager()->restoreHistory();
    const std::string folder = root + "/Packs/Warm";
    ASSERT_TRUE(base::FileManager::createDirectory(folder, true));
    gfx::Image texture(8, 8, gfx::PixelFormat::RGBA8);
    ASSERT_TRUE(texture.writePNG(folder + "/grain.png"));
    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/secret.png", std::string_view("private bytes")));
    if (row.linkOutside)
        std::filesystem::create_symlink(root + "/secret.png", folder + "/link.png");
    const std::string entry = row.entry.starts_with("/") ? root + row.entry : row.entry;

    base::Value textureParameter = base::Value::Dictionary();
    textureParameter.set("Value", 0.0);
    textureParameter.set("OptionalDataType", int64_t(4));
    textureParameter.set("OptionalData", "/stored/grain.png");
    base::Value parameters = base::Value::Dictionary();
    parameters.set("Texture", textureParameter);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOTextureOverlayEffect");
    effect.set("Parameters", parameters);
    base::Value filter = base::Value::Dictionary();
    filter.set("Identifier", "KAVOTextureOverlayEffect");
    filter.set("Effects", base::Value::Array { effect });
    base::Value cached = base::Value::Dictionary();
    cached.set("/stored/grain.png", entry);
    base::Value d = base::Value::Dictionary();
    d.set("AdjustmentLayers", base::Value::Array { filter });
    d.set("CachedResources", cached);
    auto preset = std::make_shared<VXPresetModel>("uuid-grain", "Grain", "Warm", d, 1.0f, folder + "/uuid-grain.slvp",
                                                  false);

    VXPresetHelpers::installLayersCreatedWithPreset(preset, processor);
    base::RunLoop::main().runUntilIdle();

    auto layer = processor->activeLayer();
    const auto copies = base::FileManager::contentsOfDirectory(processor->historyManager()->resourcesPath());
    if (row.taken) {
        EXPECT_EQ(layer->presetUUID(), "uuid-grain");
        const auto grain = base::FileManager::readFile(folder + "/grain.png");
        EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const std::string& name) {
            return base::FileManager::readFile(processor->historyManager()->resourcesPath() + "/" + name) == grain;
        })) << "the preset's own texture is copied into the history";
    } else {
        EXPECT_TRUE(layer->presetUUID().empty()) << "the preset is refused";
        EXPECT_TRUE(layer->subLayers().empty());
        EXPECT_TRUE(announcements.empty());
        EXPECT_TRUE(copies.empty()) << "nothing is copied into the history";
    }
    // A pack holding such a preset is refused whole, with the reason.
    base::Value file = base::Value::Dictionary();
    file.set("FormatVersion", int64_t(1));
    file.set("UUID", "uuid-grain");
    file.set("Name", "Grain");
    file.set("Preset", d);
    base::Value pack = base::Value::Dictionary();
    pack.set("FormatVersion", int64_t(1));
    pack.set("Identifier", "Warm");
    pack.set("Presets", base::Value::Array { file });
    ASSERT_TRUE(base::PropertyList::writeFile(pack, root + "/warm.vxsolpack", base::PropertyList::Format::XML));
    std::string error;
    const bool installed = VXPresetService::processPresetPackWithURL(root + "/warm.vxsolpack", &error);
    if (!row.taken && !row.linkOutside) {
        EXPECT_FALSE(installed);
        EXPECT_NE(error.find("Grain"), std::string::npos) << error;
        EXPECT_NE(error.find("folder"), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, PresetResourceTest,
    ::testing::Values(ResourceCase { "inside_relative", "grain.png", false, true },
        ResourceCase { "outside_absolute", "/secret.png", false, false },
        ResourceCase { "outside_by_dots", "../../secret.png", false, false },
        ResourceCase { "outside_through_a_link", "link.png", true, false }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// Saving a layer's filters as a user preset through the name sheet.
class PresetCreationTest : public PresetHelpersTest {
protected:
    void SetUp() override
    {
        PresetHelpersTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 400, 300));
        window->makeKeyAndOrderFront();
        button = std::make_shared<VXAbstractButton>();
        window->contentView()->addSubview(button);
        layer = processor->activeLayer();
        auto exposure = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(
            "KAVOExposureEffect", processor);
        exposure->effects()[0]->parameterWithIdentifier("Exposure")->setValue(0.4);
        layer->addLayer(exposure);
    }

    static void answer(const std::shared_ptr<VXPresetCreationWindow>& sheet, const std::string& name)
    {
        ASSERT_TRUE(sheet && sheet->isShowing());
        sheet->nameTextField()->setStringValue(name);
        sheet->okButton()->performClick();
        base::RunLoop::main().runUntilIdle();
    }

    ui::WindowPtr window;
    std::shared_ptr<VXAbstractButton> button;
    std::shared_ptr<VXImageLayerProtocol> layer;
};

TEST_F(PresetCreationTest, TheNamedPresetKeepsTheLayersFiltersAndTheLayerTakesItsIdentifier)
{
    button->setPushed(true);
    auto sheet = VXPresetHelpers::create(button, layer, processor);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->ownerWindow(), window);
    EXPECT_EQ(sheet->nameTextField()->stringValue(), "Untitled");
    answer(sheet, "  Soft light ");
    EXPECT_FALSE(sheet->isShowing());
    EXPECT_FALSE(button->isPushed());

    auto custom = VXPresetService::loadPresetsFromGroupIdentifier("Custom");
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]->name(), "Soft light");
    EXPECT_EQ(layer->presetUUID(), custom[0]->uuid());

    // The stored preset rebuilds the same filter on a fresh layer.
    auto fresh = processor->createLayer();
    VXPresetHelpers::installLayersCreatedWithPreset(custom[0], fresh, processor);
    ASSERT_EQ(fresh->subLayers().size(), 1u);
    EXPECT_DOUBLE_EQ(valueOf(*fresh->subLayers()[0], "Exposure"), 0.4);
}

TEST_F(PresetCreationTest, ARefusedNameKeepsTheSheetOpenWithItsError)
{
    auto first = VXPresetHelpers::create(button, layer, processor);
    answer(first, "Look");
    ASSERT_FALSE(first->isShowing());
    const std::string firstUUID = layer->presetUUID();

    auto sheet = VXPresetHelpers::create(button, layer, processor);
    for (const char* refused : { "Look", "a/b" }) {
        answer(sheet, refused);
        EXPECT_TRUE(sheet->isShowing()) << refused;
        EXPECT_FALSE(sheet->errorLabel()->isHidden()) << refused;
    }
    EXPECT_EQ(VXPresetService::loadPresetsFromGroupIdentifier("Custom").size(), 1u);
    EXPECT_EQ(layer->presetUUID(), firstUUID);
    answer(sheet, "Look 2");
    EXPECT_FALSE(sheet->isShowing());
}

struct RefusalRow {
    const char* name;
    const char* typed;
    const char* shown; // the error line; null when the name is accepted
};

class PresetNameRefusalTest : public PresetCreationTest, public ::testing::WithParamInterface<RefusalRow> { };

// Each refused name says what is wrong with it; only a name in use says it is taken.
TEST_P(PresetNameRefusalTest, TheErrorLineSaysWhatIsWrong)
{
    const RefusalRow& row = GetParam();
    auto first = VXPresetHelpers::create(button, layer, processor);
    answer(first, "Sunset");
    ASSERT_FALSE(first->isShowing());

    auto sheet = VXPresetHelpers::create(button, layer, processor);
    answer(sheet, row.typed);
    if (!row.shown) {
        EXPECT_FALSE(sheet->isShowing());
        EXPECT_EQ(VXPresetService::loadPresetsFromGroupIdentifier("Custom").size(), 2u);
        return;
    }
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_FALSE(sheet->errorLabel()->isHidden());
    EXPECT_EQ(sheet->errorLabel()->stringValue(), row.shown);
    EXPECT_EQ(VXPresetService::loadPresetsFromGroupIdentifier("Custom").size(), 1u);
    // A good name after a refusal closes the sheet.
    answer(sheet, "Sunset Warm");
    EXPECT_FALSE(sheet->isShowing());
}

INSTANTIATE_TEST_SUITE_P(
    Names, PresetNameRefusalTest,
    ::testing::Values(RefusalRow { "Taken", "Sunset", "This name is already taken" },
                      RefusalRow { "TakenInOtherLetters", "sUNSET", "This name is already taken" },
                      RefusalRow { "Slash", "Sunset/Warm", "A name cannot contain \"/\" or \"\\\"" },
                      RefusalRow { "Backslash", "Sunset\\Warm", "A name cannot contain \"/\" or \"\\\"" },
                      RefusalRow { "LeadingDot", ".hidden", "A name cannot begin with \".\"" },
                      RefusalRow { "OnlySpaces", "    ", "Please enter a name" },
                      RefusalRow { "ControlCharacter", "Sun\tset", "A name cannot contain control characters" },
                      RefusalRow { "TooLong", "Sunset and a very long tail of words that goes on and on and on and on and on "
                                              "and on and on and on and on and on and on and on and on and on and on and on "
                                              "and on and on and on and on and on and on and on and on and on and on",
                                   "This name is too long" },
                      RefusalRow { "Fine", "Sunset 2", nullptr }),
    [](const ::testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.name); });

TEST_F(PresetCreationTest, OnlyTheServicesButtonClassCountsAsSender)
{
    auto other = std::make_shared<ui::Window>(ui::Rect(500, 100, 400, 300));
    other->makeKeyAndOrderFront();
    other->makeMainWindow();
    auto plain = std::make_shared<ui::Button>();
    window->contentView()->addSubview(plain);
    auto sheet = VXPresetHelpers::showPresetCreationWindowFromView(plain, {});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->ownerWindow(), other) << "a plain button's window is not the sheet's window";
    answer(sheet, "Anything");
    EXPECT_FALSE(sheet->isShowing()) << "without a completion the name is accepted";
}

struct GroupIconCase {
    std::string identifier;
    std::string format;
    bool packFiles; // whether the pack's own files are expected
};

class GroupIconTest : public PresetHelpersTest, public ::testing::WithParamInterface<GroupIconCase> { };

TEST_P(GroupIconTest, ApplicationImageFirstThenThePacksOwnFilesForBothStates)
{
    const auto& row = GetParam();
    const std::string packFolder = root + "/pack";
    base::FileManager::createDirectory(packFolder, true);
    gfx::Image normal(6, 4, gfx::PixelFormat::RGBA8), pushed(8, 8, gfx::PixelFormat::RGBA8);
    normal.fill(gfx::Color(1, 0, 0, 1));
    pushed.fill(gfx::Color(0, 1, 0, 1));
    ASSERT_TRUE(normal.writePNG(packFolder + "/icon@2x.png"));
    ASSERT_TRUE(pushed.writePNG(packFolder + "/icon_on@2x.png"));
    auto group = std::make_shared<VXPresetGroupModel>(row.identifier, row.identifier, packFolder);
    auto button = std::make_shared<VXAbstractButton>();

    VXPresetHelpers::setImagesForGroup(group, button, row.format, "icon");

    ASSERT_FALSE(button->image().isEmpty());
    ASSERT_FALSE(button->pushedImage().isEmpty());
    if (row.packFiles) {
        EXPECT_EQ(button->image().pixelWidth(), 6);
        EXPECT_EQ(button->pushedImage().pixelWidth(), 8);
    } else {
        const std::string name = VXPresetHelpers::imageNameForGroupIdentifier(row.identifier, row.format);
        EXPECT_EQ(name, "picker_star");
        EXPECT_EQ(button->image().pixelWidth(), gfx::Image::named(name).pixelWidth());
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupIconTest,
    ::testing::Values(GroupIconCase { "Picker Star", "%@", false }, GroupIconCase { "STAR", "picker_%@", false },
        GroupIconCase { "My Pack", "catg_%@", true }),
    [](const auto& info) { return solvane_test::rowName(info.param.identifier, "_", info.param.format); });

} // namespace
