#include "ProcessorTestFixture.h"

#include <cmath>

#include "FileManager.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "VXCoreStorage.h"
#include "VXFolderOpener.h"
#include "VXHistoryManager.h"
#include "VXLayerManager.h"
#include "VXPresetService.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace {

class PresetTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXCoreStorage::setContainerDirectory(temp.file("Container"));
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
    }
    void TearDown() override
    {
        VXCoreStorage::setContainerDirectory({});
        VXHistoryManager::setHistoryRootDirectory({});
        ProcessorTest::TearDown();
    }

    // A look with several kinds of values: plain, mapped (kelvin), curve data, a blend
    // mode and a disabled filter.
    std::shared_ptr<VXKavoProcessor> styled()
    {
        auto p = loadSynthetic(60, 40);
        addFilter(*p, "KAVOExposureEffect", { { "Exposure", 0.7 } });
        auto contrast = addFilter(*p, "KAVOContrastEffect", { { "Contrast", 30 } });
        contrast->setBlendMode(VXBlendMode::blendModeWithIdentifier("Multiply"));
        addFilter(*p, "KAVOWhiteBalanceEffect", { { "Temperature", 4200 } });
        auto curve = addFilter(*p, "KAVOCurveEffect");
        curve->effects()[0]->parameterWithIdentifier("RGBCurve")->setOptionalData(
            base::Value::Array { 0.5, 0.0, 0.0, 0.5, 0.65, 1.0, 1.0 }, kVXParameterOptionalDataCurve);
        auto off = addFilter(*p, "KAVOSaturationEffect", { { "Saturation", -100 } });
        off->setEnabled(false);
        return p;
    }

    static std::string createFrom(VXImageLayerProtocol& layer, const std::string& name, std::string* error = nullptr)
    {
        base::Value d = layer.serialize();
        d.set(kVXPresetIdentifierKey, name + ".slvp");
        return VXPresetService::createPresetWithDic(d, error);
    }

    std::vector<std::string> folder(const std::string& path)
    {
        return base::FileManager::contentsOfDirectory(path, true, true);
    }

    gfx::Image render(VXKavoProcessor& p) { return renderNow(p, {}, { 60, 40 }); }
};

base::Value goodPresetFile(const std::string& uuid, const std::string& name)
{
    base::Value entry = base::Value::Dictionary();
    entry.set("Identifier", "KAVOExposureEffect");
    base::Value params = base::Value::Dictionary();
    base::Value value = base::Value::Dictionary();
    value.set("Value", 1.0);
    params.set("Exposure", value);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", params);
    entry.set("Effects", base::Value::Array { effect });
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { entry });
    base::Value file = base::Value::Dictionary();
    file.set("FormatVersion", int64_t(1));
    file.set("UUID", uuid);
    file.set("Name", name);
    file.set("Amount", 1.0);
    file.set("Preset", preset);
    return file;
}

// A good preset file whose amount, or whose exposure value, is the given number.
base::Value presetFileWithAmount(double amount)
{
    base::Value file = goodPresetFile("PA", "Amount");
    file.set("Amount", amount);
    return file;
}

base::Value presetFileWithExposure(double exposure)
{
    base::Value file = goodPresetFile("PV", "Value");
    base::Value preset = file["Preset"];
    base::Value entry = preset["AdjustmentLayers"].at(0);
    base::Value effect = entry["Effects"].at(0);
    base::Value params = effect["Parameters"];
    base::Value value = params["Exposure"];
    value.set("Value", exposure);
    params.set("Exposure", value);
    effect.set("Parameters", params);
    entry.set("Effects", base::Value::Array { effect });
    preset.set("AdjustmentLayers", base::Value::Array { entry });
    file.set("Preset", preset);
    return file;
}

base::Value pack(const std::string& identifier, base::Value presets)
{
    base::Value p = base::Value::Dictionary();
    p.set("FormatVersion", int64_t(1));
    p.set("Identifier", identifier);
    p.set("Name", identifier + " pack");
    p.set("Presets", std::move(presets));
    return p;
}

} // namespace

TEST_F(PresetTest, SaveLoadApplyGivesTheSameRender)
{
    auto p = styled();
    const gfx::Image expected = render(*p);
    int added = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(kVXAddPresetNotification, nullptr,
                                                                       [&](const base::Notification&) { ++added; });
    const std::string uuid = createFrom(*p->activeLayer(), "My Look");
    ASSERT_FALSE(uuid.empty());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(VXPresetService::isPresetNameAlreadyTaken("my look"));

    auto custom = VXPresetService::loadPresetsFromGroupIdentifier("Custom");
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0]->name(), "My Look");
    EXPECT_EQ(custom[0]->uuid(), uuid);
    EXPECT_TRUE(custom[0]->isInContainersGroup());
    EXPECT_TRUE(base::FileManager::fileExists(custom[0]->path()));
    auto preset = VXPresetService::extractPresetWithUUID(uuid);
    ASSERT_NE(preset, nullptr);

    auto fresh = loadSynthetic(60, 40);
    EXPECT_GT(enginetest::meanDifference(render(*fresh), expected), 2.0);
    auto filters = VXLayerManager::createLayersWithPreset(preset, fresh);
    ASSERT_EQ(filters.size(), 5u);
    EXPECT_FALSE(filters[4]->isEnabled());
    EXPECT_EQ(filters[1]->blendMode()->identifier(), "Multiply");
    for (const auto& f : filters)
        fresh->activeLayer()->addLayer(f);
    EXPECT_LT(enginetest::meanDifference(render(*fresh), expected), 0.25);
}

TEST_F(PresetTest, BadNamesAndMalformedPresetsAreRefusedWithNothingWritten)
{
    auto p = styled();
    const std::string customFolder = VXCoreStorage::customPresetsDirectory();
    for (const std::string& name : std::vector<std::string> { "", "a/b", "..", ".", "../escape", ".hidden", "tab\tname", "bell\x07", "line\nbreak",
                                    "back\\slash", std::string(300, 'x') }) {
        std::string error;
        EXPECT_TRUE(createFrom(*p->activeLayer(), name, &error).empty()) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_TRUE(folder(customFolder).empty());
    EXPECT_TRUE(folder(temp.file("")).size() < 10); // nothing escaped into the test folder
    EXPECT_FALSE(base::FileManager::fileExists(temp.file("escape.slvp")));

    // Malformed serialized presets.
    auto base = p->activeLayer()->serialize();
    auto broken = [&](const std::function<void(base::Value&)>& change) {
        base::Value d = base;
        change(d);
        d.set(kVXPresetIdentifierKey, "Broken.slvp");
        return d;
    };
    base::Value badEntry = base::Value::Dictionary();
    badEntry.set("Identifier", "NoSuchFilter");
    base::Value badValue = base::Value::Dictionary();
    badValue.set("Identifier", "KAVOExposureEffect");
    base::Value effect = base::Value::Dictionary();
    base::Value params = base::Value::Dictionary();
    base::Value param = base::Value::Dictionary();
    param.set("Value", "bright");
    params.set("Exposure", param);
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", params);
    badValue.set("Effects", base::Value::Array { effect });
    std::vector<base::Value> malformed = {
        base::Value("not a dictionary"),
        broken([](base::Value& d) { d.set("AdjustmentLayers", "not a list"); }),
        broken([&](base::Value& d) { d.set("AdjustmentLayers", base::Value::Array { badEntry }); }),
        broken([&](base::Value& d) { d.set("AdjustmentLayers", base::Value::Array { badValue }); }),
        broken([](base::Value& d) { d.set("CachedResources", base::Value::Array {}); }),
    };
    for (double bad : { std::nan(""), HUGE_VAL, -HUGE_VAL }) {
        base::Value entry = presetFileWithExposure(bad)["Preset"]["AdjustmentLayers"].at(0);
        malformed.push_back(broken([&](base::Value& d) { d.set("AdjustmentLayers", base::Value::Array { entry }); }));
    }
    for (size_t i = 0; i < malformed.size(); ++i) {
        std::string error;
        EXPECT_TRUE(VXPresetService::createPresetWithDic(malformed[i], &error).empty()) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
    EXPECT_TRUE(folder(customFolder).empty());

    // A taken name is refused; the first preset stays as it was.
    ASSERT_FALSE(createFrom(*p->activeLayer(), "Look").empty());
    EXPECT_TRUE(createFrom(*p->activeLayer(), "LOOK").empty());
    EXPECT_EQ(VXPresetService::loadPresetsFromGroupIdentifier("Custom").size(), 1u);
}

TEST_F(PresetTest, PacksInstallWholeOrNotAtAll)
{
    const std::string file = temp.file("pack.vxsolpack");
    auto write = [&](const base::Value& value) {
        ASSERT_TRUE(base::PropertyList::writeFile(value, file, base::PropertyList::Format::XML));
    };
    base::Value badFilter = goodPresetFile("P3", "Third");
    base::Value preset = badFilter["Preset"];
    preset.set("AdjustmentLayers", base::Value::Array { base::Value::Dictionary() });
    badFilter.set("Preset", preset);
    base::Value badIcon = pack("Icons", base::Value::Array { goodPresetFile("P1", "One") });
    base::Value icons = base::Value::Dictionary();
    icons.set("../icon.png", base::Value::Data { 1, 2, 3 });
    badIcon.set("Icons", icons);

    const std::vector<std::pair<const char*, base::Value>> bad = {
        { "wrong version", [] { auto p = pack("Pack", base::Value::Array { goodPresetFile("P1", "One") }); p.set("FormatVersion", int64_t(9)); return p; }() },
        { "unsafe identifier", pack("../Evil", base::Value::Array { goodPresetFile("P1", "One") }) },
        { "reserved identifier", pack("Custom", base::Value::Array { goodPresetFile("P1", "One") }) },
        { "no presets", pack("Empty", base::Value::Array {}) },
        { "one bad preset among good", pack("Mixed", base::Value::Array { goodPresetFile("P1", "One"), goodPresetFile("P2", "Two"), badFilter }) },
        { "bad preset name", pack("Names", base::Value::Array { goodPresetFile("P1", "a/b") }) },
        { "duplicate uuid", pack("Dup", base::Value::Array { goodPresetFile("P1", "One"), goodPresetFile("P1", "Two") }) },
        { "bad icon name", badIcon },
        { "blank identifier", pack(" ", base::Value::Array { goodPresetFile("P1", "One") }) },
        { "amount not a number", pack("NaNAmount", base::Value::Array { presetFileWithAmount(std::nan("")) }) },
        { "infinite amount", pack("InfAmount", base::Value::Array { presetFileWithAmount(HUGE_VAL) }) },
        { "value not a number", pack("NaNValue", base::Value::Array { presetFileWithExposure(std::nan("")) }) },
        { "infinite value", pack("InfValue", base::Value::Array { presetFileWithExposure(-HUGE_VAL) }) },
    };
    for (const auto& [why, value] : bad) {
        write(value);
        std::string error;
        EXPECT_FALSE(VXPresetService::processPresetPackWithURL(file, &error)) << why;
        EXPECT_FALSE(error.empty()) << why;
        if (std::string(why).find("amount") != std::string::npos || std::string(why).find("value") != std::string::npos) {
            EXPECT_NE(error.find("finite"), std::string::npos) << why << ": " << error;
        }
    }
    ASSERT_TRUE(base::FileManager::writeAtomically(file, std::string_view("<plist><dict><key>broken")));
    EXPECT_FALSE(VXPresetService::processPresetPackWithURL(file));
    EXPECT_FALSE(VXPresetService::processPresetPackWithURL(temp.file("missing.vxsolpack")));
    EXPECT_TRUE(folder(VXCoreStorage::presetPacksDirectory()).empty());
    EXPECT_EQ(VXPresetService::loadGroups().size(), 2u);

    // A good pack: its group and presets appear; reinstalling replaces it.
    write(pack("Film", base::Value::Array { goodPresetFile("F1", "Warm"), goodPresetFile("F2", "Cold") }));
    ASSERT_TRUE(VXPresetService::processPresetPackWithURL(file));
    write(pack("Film", base::Value::Array { goodPresetFile("F3", "Faded") }));
    ASSERT_TRUE(VXPresetService::processPresetPackWithURL(file));
    auto groups = VXPresetService::loadGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->identifier(), "Custom");
    EXPECT_EQ(groups[1]->identifier(), "Basic");
    EXPECT_EQ(groups[2]->identifier(), "Film");
    auto presets = groups[2]->loadPresets();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]->name(), "Faded");
    EXPECT_FALSE(presets[0]->isInContainersGroup());
    EXPECT_EQ(folder(VXCoreStorage::presetPacksDirectory()).size(), 3u); // Film, its Pack.plist and one preset
    EXPECT_TRUE(VXPresetService::deleteGroup(groups[2]));
    EXPECT_FALSE(VXPresetService::deleteGroup(groups[0]));
    EXPECT_EQ(VXPresetService::loadGroups().size(), 2u);
}

TEST_F(PresetTest, APackOverThePresetCapIsRefusedBeforeAnyPresetIsChecked)
{
    // Entries that are not presets at all: had any been looked at, the error would say so.
    base::Value presets = base::Value::Array();
    auto& entries = presets.mutableArray();
    entries.resize(VXPresetService::kMaximumPresetsInPack + 1, base::Value::Dictionary());
    const std::string file = temp.file("huge.vxsolpack");
    ASSERT_TRUE(base::PropertyList::writeFile(pack("Huge", presets), file, base::PropertyList::Format::XML));
    std::vector<double> progress;
    std::string error;
    EXPECT_FALSE(VXPresetService::processPresetPackWithURL(file, [&](double f) { progress.push_back(f); }, &error));
    EXPECT_NE(error.find("more than the " + std::to_string(VXPresetService::kMaximumPresetsInPack)), std::string::npos)
        << error;
    EXPECT_EQ(progress, std::vector<double> { 0.0 });
    EXPECT_TRUE(folder(VXCoreStorage::presetPacksDirectory()).empty());
}

TEST_F(PresetTest, APackInstallsInTheBackgroundWithProgressOnTheMainQueue)
{
    base::Value presets = base::Value::Array();
    for (int i = 0; i < 300; ++i)
        presets.append(goodPresetFile("B" + std::to_string(i), "Look " + std::to_string(i)));
    const std::string file = temp.file("background.vxsolpack");
    ASSERT_TRUE(base::PropertyList::writeFile(pack("Background", presets), file, base::PropertyList::Format::XML));

    const auto mainThread = std::this_thread::get_id();
    std::vector<double> progress;
    bool onMainOnly = true;
    std::optional<bool> installed;
    std::string error;
    VXPresetService::processPresetPackWithURLInBackground(
        file,
        [&](double fraction) {
            onMainOnly = onMainOnly && std::this_thread::get_id() == mainThread;
            progress.push_back(fraction);
        },
        [&](bool ok, const std::string& why) {
            onMainOnly = onMainOnly && std::this_thread::get_id() == mainThread;
            installed = ok;
            error = why;
        });
    ASSERT_TRUE(enginetest::runUntil([&] { return installed.has_value(); }));
    EXPECT_TRUE(*installed) << error;
    EXPECT_TRUE(onMainOnly);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(VXPresetService::loadPresetsFromGroupIdentifier("Background").size(), 300u);
}

TEST_F(PresetTest, FavouritesRenameUpdateDeleteAndBundledPresets)
{
    auto p = styled();
    const std::string uuid = createFrom(*p->activeLayer(), "Look");
    ASSERT_FALSE(uuid.empty());
    auto preset = VXPresetService::extractPresetWithUUID(uuid);
    ASSERT_TRUE(VXPresetService::setFavorite(true, uuid));
    EXPECT_TRUE(VXPresetService::extractPresetWithUUID(uuid)->isFavorite());

    ASSERT_TRUE(VXPresetService::updatePreset(preset, "Renamed"));
    EXPECT_FALSE(VXPresetService::updatePreset(preset, "../Out"));
    auto renamed = VXPresetService::extractPresetWithUUID(uuid);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->name(), "Renamed");
    EXPECT_EQ(folder(VXCoreStorage::customPresetsDirectory()).size(), 1u);

    // Update with other settings: the stored preset follows.
    auto other = loadSynthetic(60, 40);
    addFilter(*other, "KAVOVibranceEffect", { { "Vibrance", 50 } });
    renamed->setLayersInfo(other->activeLayer()->serialize());
    ASSERT_TRUE(VXPresetService::updatePreset(renamed));
    auto reread = VXPresetService::extractPresetWithUUID(uuid);
    ASSERT_EQ(reread->layersInfo()["AdjustmentLayers"].count(), 1u);
    EXPECT_TRUE(reread->isFavorite());

    // The host plug-in's information lists every group.
    const std::string info = temp.file("info.plist");
    ASSERT_TRUE(VXPresetService::storePresetsInfoToPath(info));
    auto read = base::PropertyList::fromFile(info);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["Groups"].at(0)["Presets"].at(0)["Name"].asString(), "Renamed");

    ASSERT_TRUE(VXPresetService::deletePreset(reread));
    EXPECT_EQ(VXPresetService::extractPresetWithUUID(uuid), nullptr);
    EXPECT_TRUE(folder(VXCoreStorage::customPresetsDirectory()).empty());

    // Bundled: "Basic" holds "Image Enhancer", which changes the picture.
    auto basic = VXPresetService::loadPresetsFromGroupIdentifier("Basic");
    auto it = std::find_if(basic.begin(), basic.end(), [](auto& b) { return b->name() == "Image Enhancer"; });
    ASSERT_NE(it, basic.end());
    EXPECT_FALSE((*it)->isInContainersGroup());
    EXPECT_FALSE(VXPresetService::deletePreset(*it));
    auto plain = loadSynthetic(60, 40);
    const gfx::Image before = render(*plain);
    for (const auto& f : VXLayerManager::createLayersWithPreset(*it, plain))
        plain->activeLayer()->addLayer(f);
    EXPECT_GT(enginetest::meanDifference(render(*plain), before), 1.0);
}

TEST_F(PresetTest, ShowInFinderRevealsThePresetsFile)
{
    auto p = styled();
    ASSERT_FALSE(createFrom(*p->activeLayer(), "Reveal me").empty());
    auto presets = VXPresetService::loadPresetsFromGroupIdentifier("Custom");
    ASSERT_EQ(presets.size(), 1u);
    std::vector<std::string> shown;
    VXFolderOpener::setOpenerForTesting([&](const std::string& path) {
        shown.push_back(path);
        return true;
    });
    EXPECT_TRUE(VXPresetService::showInFinderPreset(presets[0]));
    // A built-in preset has no file to show; nor has one whose file went away.
    auto basic = VXPresetService::loadPresetsFromGroupIdentifier("Basic");
    ASSERT_FALSE(basic.empty());
    EXPECT_FALSE(VXPresetService::showInFinderPreset(basic[0]));
    ASSERT_TRUE(base::FileManager::removeItem(presets[0]->path()));
    EXPECT_FALSE(VXPresetService::showInFinderPreset(presets[0]));
    VXFolderOpener::setOpenerForTesting({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], presets[0]->path());
}
