#include "VXPresetService.h"
#include "VXFolderOpener.h"

#include "FileManager.h"
#include "Log.h"
#include "NewFile.h"
#include "PropertyList.h"
#include "UUID.h"
#include "VXBlendMode.h"
#include "VXCoreStorage.h"
#include "VXCoreSupport.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayer.h"
#include "VXKavoProcessor.h"
#include "VXLayerManager.h"
#include "VXPresetModel.h"

#include "DispatchQueue.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <set>

const std::string kVXAddPresetNotification = "kVXAddPresetNotification";
const std::string kVXRemovePresetNotification = "kVXRemovePresetNotification";
const std::string VXPresetPackDidAddNotification = "VXPresetPackDidAddNotification";
const std::string kVXPresetIdentifierKey = "kVXPresetIdentifierKey";

namespace {

const char* const kPresetExtension = ".slvp";
const char* const kPackInfoFile = "Pack.plist";
const char* const kPresetsInfoFile = "PresetsInfo.plist";
constexpr int64_t kFormatVersion = 1;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void announce(const std::string& name, const std::string& key, const std::string& value)
{
    base::Value info = base::Value::Dictionary();
    info.set(key, value);
    vxcore::postNotification(name, nullptr, info);
}

// --- Favourites

std::vector<std::string> favorites()
{
    std::vector<std::string> out;
    auto info = base::PropertyList::fromFile(VXCoreStorage::presetsDirectory() + "/" + kPresetsInfoFile);
    if (info)
        for (const auto& v : (*info)["Favorites"].asArray())
            out.push_back(v.asString());
    return out;
}

bool storeFavorites(const std::vector<std::string>& list)
{
    base::Value array = base::Value::Array();
    for (const auto& uuid : list)
        array.append(uuid);
    base::Value info = base::Value::Dictionary();
    info.set("Favorites", std::move(array));
    std::string error;
    if (!base::FileManager::createDirectory(VXCoreStorage::presetsDirectory(), true, &error)
        || !base::PropertyList::writeFile(info, VXCoreStorage::presetsDirectory() + "/" + kPresetsInfoFile,
                                          base::PropertyList::Format::XML, &error)) {
        VXLogError("cannot store the favourites: ", error);
        return false;
    }
    return true;
}

// --- Preset files

// A preset file's dictionary: {"FormatVersion", "UUID", "Name", "Amount", "Preset"}.
base::Value presetFileDictionary(const std::string& uuid, const std::string& name, float amount, const base::Value& preset)
{
    base::Value file = base::Value::Dictionary();
    file.set("FormatVersion", kFormatVersion);
    file.set("UUID", uuid);
    file.set("Name", name);
    file.set("Amount", static_cast<double>(amount));
    base::Value stored = preset;
    stored.remove(kVXPresetIdentifierKey);
    file.set("Preset", std::move(stored));
    return file;
}

bool validatePresetFile(const base::Value& file, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!file.isDictionary())
        return fail("a preset is not a dictionary");
    if (file["FormatVersion"].asInt() != kFormatVersion)
        return fail("unknown preset format version");
    if (!file["UUID"].isString() || !base::FileManager::isSafeFileName(file["UUID"].asString()))
        return fail("a preset has no usable uuid");
    std::string why;
    if (!file["Name"].isString() || !VXCoreStorage::isAcceptableName(file["Name"].asString(), &why))
        return fail("a preset's name is refused: " + why);
    if (file.contains("Amount")
        && (!(file["Amount"].isDouble() || file["Amount"].isInteger()) || !std::isfinite(file["Amount"].asDouble())))
        return fail("a preset's amount is not a finite number");
    return VXPresetService::validateSerializedPreset(file["Preset"], error);
}

std::shared_ptr<VXPresetModel> modelFromFile(const base::Value& file, const std::string& group, const std::string& path,
                                             bool inContainers)
{
    return std::make_shared<VXPresetModel>(file["UUID"].asString(), file["Name"].asString(), group, file["Preset"],
                                           static_cast<float>(std::clamp(file["Amount"].asDouble(1.0), 0.0, 1.0)),
                                           path, inContainers);
}

std::vector<VXPresetService::PresetRef> readPresetFolder(const std::string& folder, const std::string& group,
                                                         bool inContainers)
{
    std::vector<VXPresetService::PresetRef> out;
    for (const auto& name : base::FileManager::contentsOfDirectory(folder)) {
        if (!endsWith(name, kPresetExtension))
            continue;
        const std::string path = folder + "/" + name;
        std::string error;
        auto file = base::PropertyList::fromFile(path, &error);
        if (!file || !validatePresetFile(*file, &error)
            || !VXLayerManager::checkCachedResources((*file)["Preset"], folder, &error)) {
            VXLogWarning("skipping the preset ", path, ": ", error);
            continue;
        }
        out.push_back(modelFromFile(*file, group, path, inContainers));
    }
    return out;
}

// --- Bundled presets

base::Value bundledPreset(const std::vector<std::pair<std::string, std::map<std::string, double>>>& filters)
{
    base::Value entries = base::Value::Array();
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    for (const auto& [identifier, values] : filters) {
        auto filter = std::dynamic_pointer_cast<VXImageLayer>(provider->makeAdjustmentLayerWithIdentifier(identifier, false));
        if (!filter)
            continue;
        for (const auto& effect : filter->effects())
            for (const auto& [key, value] : values)
                if (auto p = effect->parameterWithIdentifier(key))
                    p->setValue(value);
        entries.append(filter->presetEntry());
    }
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", std::move(entries));
    preset.set("CachedResources", base::Value::Dictionary());
    return preset;
}

const std::vector<std::shared_ptr<VXPresetModel>>& bundledPresets()
{
    static const std::vector<std::shared_ptr<VXPresetModel>> presets = [] {
        std::vector<std::shared_ptr<VXPresetModel>> list;
        auto add = [&](const char* uuid, const char* name, base::Value preset) {
            list.push_back(std::make_shared<VXPresetModel>(uuid, name, VXPresetService::kBasicGroupIdentifier,
                                                           std::move(preset), 1.0f, std::string(), false));
        };
        add("basic-image-enhancer", "Image Enhancer",
            bundledPreset({ { "KAVOExposureEffect", { { "Exposure", 0.15 } } },
                            { "KAVOContrastEffect", { { "Contrast", 15 } } },
                            { "KAVOVibranceEffect", { { "Vibrance", 20 } } } }));
        add("basic-vivid", "Vivid",
            bundledPreset({ { "KAVOContrastEffect", { { "Contrast", 25 } } },
                            { "KAVOSaturationEffect", { { "Saturation", 30 } } } }));
        add("basic-soft", "Soft",
            bundledPreset({ { "KAVOContrastEffect", { { "Contrast", -20 } } },
                            { "KAVOHighlightsEffect", { { "Highlights", -30 } } } }));
        return list;
    }();
    return presets;
}

struct PackInfo {
    std::string identifier, name, path;
};

std::vector<PackInfo> installedPacks()
{
    std::vector<PackInfo> out;
    const std::string root = VXCoreStorage::presetPacksDirectory();
    for (const auto& dir : base::FileManager::contentsOfDirectory(root)) {
        const std::string path = root + "/" + dir;
        auto info = base::PropertyList::fromFile(path + "/" + kPackInfoFile);
        if (!info || (*info)["Identifier"].asString() != dir)
            continue;
        out.push_back({ dir, (*info)["Name"].asString(dir), path });
    }
    std::sort(out.begin(), out.end(), [](const PackInfo& a, const PackInfo& b) { return lower(a.name) < lower(b.name); });
    return out;
}

void applyFavorites(std::vector<VXPresetService::PresetRef>& presets)
{
    const auto list = favorites();
    for (auto& p : presets)
        p->setIsFavorite(std::find(list.begin(), list.end(), p->uuid()) != list.end());
}

std::string customPathForName(const std::string& name)
{
    return VXCoreStorage::customPresetsDirectory() + "/" + name + kPresetExtension;
}

bool writeCustomPreset(const std::string& path, const base::Value& file, std::string* error)
{
    if (!base::FileManager::createDirectory(VXCoreStorage::customPresetsDirectory(), true, error))
        return false;
    return base::PropertyList::writeFile(file, path, base::PropertyList::Format::XML, error);
}

} // namespace

// --- Validation

bool VXPresetService::validateSerializedPreset(const base::Value& preset, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!preset.isDictionary())
        return fail("the preset is not a dictionary");
    if (preset.contains("AdjustmentLayers") && !preset["AdjustmentLayers"].isArray())
        return fail("\"AdjustmentLayers\" is not a list");
    if (preset["AdjustmentLayers"].count() > VXKavoProcessor::kMaximumFilters)
        return fail("the preset holds too many filters");
    if (preset.contains("CachedResources")) {
        if (!preset["CachedResources"].isDictionary())
            return fail("\"CachedResources\" is not a dictionary");
        for (const auto& [key, value] : preset["CachedResources"].asDictionary())
            if (!value.isString())
                return fail("a cached resource is not a path");
    }
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    // Values that are not finite numbers would turn every pixel they touch black.
    auto isNumber = [](const base::Value& v) {
        return v.isInteger() || v.isBool() || (v.isDouble() && std::isfinite(v.asDouble()));
    };
    auto hasOnlyFiniteNumbers = [](const base::Value& v) {
        if (!v.isArray())
            return !v.isDouble() || std::isfinite(v.asDouble());
        for (const auto& element : v.asArray())
            if (element.isDouble() && !std::isfinite(element.asDouble()))
                return false;
        return true;
    };
    for (const auto& layer : preset["AdjustmentLayers"].asArray()) {
        if (!layer.isDictionary() || !layer["Identifier"].isString())
            return fail("a filter entry has no identifier");
        const std::string id = layer["Identifier"].asString();
        if (provider->adjustmentLayerInfoForIdentifier(id).isNull())
            return fail("unknown filter \"" + id + "\"");
        if (layer.contains("Enabled") && !isNumber(layer["Enabled"]))
            return fail("\"Enabled\" of " + id + " is not a number");
        if (layer.contains("BlendModeIdentifier")
            && (!layer["BlendModeIdentifier"].isString()
                || !VXBlendMode::blendModeWithIdentifier(layer["BlendModeIdentifier"].asString())))
            return fail("unknown blend mode in " + id);
        if (layer.contains("Effects") && !layer["Effects"].isArray())
            return fail("\"Effects\" of " + id + " is not a list");
        for (const auto& effect : layer["Effects"].asArray()) {
            if (!effect.isDictionary() || !effect["Identifier"].isString())
                return fail("an effect entry of " + id + " has no identifier");
            if (effect.contains("Parameters") && !effect["Parameters"].isDictionary())
                return fail("\"Parameters\" of " + id + " is not a dictionary");
            for (const auto& [key, p] : effect["Parameters"].asDictionary()) {
                if (!p.isDictionary())
                    return fail("parameter " + key + " of " + id + " is not a dictionary");
                if (p.contains("Value") && !isNumber(p["Value"]))
                    return fail("the value of " + key + " in " + id + " is not a finite number");
                if (p.contains("OptionalData") && !hasOnlyFiniteNumbers(p["OptionalData"]))
                    return fail("the data of " + key + " in " + id + " holds a number that is not finite");
                if (p.contains("OptionalDataType") && !isNumber(p["OptionalDataType"]))
                    return fail("the data type of " + key + " in " + id + " is not a number");
            }
        }
    }
    return true;
}

// --- Listing

std::vector<VXPresetService::GroupRef> VXPresetService::loadGroups()
{
    std::vector<GroupRef> groups;
    groups.push_back(std::make_shared<VXPresetGroupModel>(kCustomGroupIdentifier, kCustomGroupIdentifier, std::string()));
    groups.push_back(std::make_shared<VXPresetGroupModel>(kBasicGroupIdentifier, kBasicGroupIdentifier, std::string()));
    for (const auto& pack : installedPacks())
        groups.push_back(std::make_shared<VXPresetGroupModel>(pack.identifier, pack.name, pack.path));
    return groups;
}

std::vector<VXPresetService::PresetRef> VXPresetService::loadPresetsFromGroupIdentifier(const std::string& identifier)
{
    std::vector<PresetRef> presets;
    if (identifier == kCustomGroupIdentifier) {
        presets = readPresetFolder(VXCoreStorage::customPresetsDirectory(), identifier, true);
    } else if (identifier == kBasicGroupIdentifier) {
        for (const auto& p : bundledPresets())
            presets.push_back(std::make_shared<VXPresetModel>(p->uuid(), p->name(), p->groupIdentifier(), p->layersInfo(),
                                                              p->amount(), p->path(), false));
    } else if (base::FileManager::isSafeFileName(identifier)) {
        for (const auto& pack : installedPacks())
            if (pack.identifier == identifier)
                presets = readPresetFolder(pack.path, identifier, false);
    }
    applyFavorites(presets);
    return sortPresets(presets);
}

std::vector<VXPresetService::PresetRef> VXPresetService::allPresets()
{
    std::vector<PresetRef> all;
    for (const auto& group : loadGroups()) {
        auto list = group->loadPresets();
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

std::vector<VXPresetService::PresetRef> VXPresetService::sortPresets(const std::vector<PresetRef>& presets)
{
    std::vector<PresetRef> out;
    for (const auto& p : presets)
        if (p)
            out.push_back(p);
    std::stable_sort(out.begin(), out.end(), [](const PresetRef& a, const PresetRef& b) {
        const std::string la = lower(a->name()), lb = lower(b->name());
        return la != lb ? la < lb : a->uuid() < b->uuid();
    });
    return out;
}

VXPresetService::PresetRef VXPresetService::extractPresetWithUUID(const std::string& uuid)
{
    if (uuid.empty())
        return nullptr;
    for (const auto& p : allPresets())
        if (p->uuid() == uuid)
            return p;
    return nullptr;
}

bool VXPresetService::isPresetNameAlreadyTaken(const std::string& name)
{
    const std::string wanted = lower(name);
    for (const auto& p : loadPresetsFromGroupIdentifier(kCustomGroupIdentifier))
        if (lower(p->name()) == wanted)
            return true;
    return base::FileManager::fileExists(customPathForName(name));
}

// --- Changing

std::string VXPresetService::createPresetWithDic(const base::Value& serializedPreset, std::string* error)
{
    auto fail = [&](const std::string& why) {
        VXLogError("createPresetWithDic: ", why);
        if (error)
            *error = why;
        return std::string();
    };
    std::string name = serializedPreset[kVXPresetIdentifierKey].asString();
    if (endsWith(name, "slvp") && name.size() > 4 && name[name.size() - 5] == '.')
        name.resize(name.size() - 5);
    std::string why;
    if (!VXCoreStorage::isAcceptableName(name, &why))
        return fail("the preset name is refused: " + why);
    if (isPresetNameAlreadyTaken(name))
        return fail("a preset named \"" + name + "\" already exists");
    if (!validateSerializedPreset(serializedPreset, &why))
        return fail("the preset is malformed: " + why);
    if (!VXLayerManager::checkCachedResources(serializedPreset, VXCoreStorage::customPresetsDirectory(), &why))
        return fail("the preset is refused: " + why);
    const std::string uuid = base::makeUUIDString();
    if (!writeCustomPreset(customPathForName(name), presetFileDictionary(uuid, name, 1.0f, serializedPreset), &why))
        return fail("cannot write the preset: " + why);
    announce(kVXAddPresetNotification, "uuid", uuid);
    return uuid;
}

bool VXPresetService::updatePreset(const PresetRef& preset)
{
    if (!preset || !preset->isInContainersGroup() || !base::FileManager::fileExists(preset->path()))
        return false;
    std::string error;
    if (!validateSerializedPreset(preset->layersInfo(), &error)) {
        VXLogError("updatePreset: the new settings are malformed: ", error);
        return false;
    }
    if (!writeCustomPreset(preset->path(), presetFileDictionary(preset->uuid(), preset->name(), preset->amount(), preset->layersInfo()),
                           &error)) {
        VXLogError("updatePreset: ", error);
        return false;
    }
    return true;
}

bool VXPresetService::updatePreset(const PresetRef& preset, const std::string& newName)
{
    if (!preset || !preset->isInContainersGroup() || !base::FileManager::fileExists(preset->path()))
        return false;
    std::string error;
    if (!VXCoreStorage::isAcceptableName(newName, &error)) {
        VXLogError("updatePreset: the name is refused: ", error);
        return false;
    }
    if (newName == preset->name())
        return true;
    const std::string newPath = customPathForName(newName);
    if (lower(newName) != lower(preset->name()) && isPresetNameAlreadyTaken(newName)) {
        VXLogError("updatePreset: a preset named \"", newName, "\" already exists");
        return false;
    }
    // The renamed file is written whole before the old one goes.
    if (!writeCustomPreset(newPath, presetFileDictionary(preset->uuid(), newName, preset->amount(), preset->layersInfo()),
                           &error)) {
        VXLogError("updatePreset: ", error);
        return false;
    }
    if (newPath != preset->path())
        base::FileManager::removeItem(preset->path());
    if (auto model = std::dynamic_pointer_cast<VXPresetModel>(preset))
        model->didRename(newName, newPath);
    return true;
}

bool VXPresetService::deletePreset(const PresetRef& preset)
{
    if (!preset || !preset->isInContainersGroup())
        return false;
    // Only a file inside the user's folder is ever removed.
    const std::string folder = VXCoreStorage::customPresetsDirectory() + "/";
    if (preset->path().rfind(folder, 0) != 0 || !base::FileManager::isSafeFileName(preset->path().substr(folder.size())))
        return false;
    std::string error;
    if (!base::FileManager::removeItem(preset->path(), &error)) {
        VXLogError("deletePreset: ", error);
        return false;
    }
    auto list = favorites();
    if (auto it = std::find(list.begin(), list.end(), preset->uuid()); it != list.end()) {
        list.erase(it);
        storeFavorites(list);
    }
    announce(kVXRemovePresetNotification, "uuid", preset->uuid());
    return true;
}

bool VXPresetService::deleteGroup(const GroupRef& group)
{
    if (!group || group->path().empty())
        return false;
    const std::string root = VXCoreStorage::presetPacksDirectory() + "/";
    if (group->path() != root + group->identifier() || !base::FileManager::isSafeFileName(group->identifier()))
        return false;
    std::string error;
    if (!base::FileManager::removeItem(group->path(), &error)) {
        VXLogError("deleteGroup: ", error);
        return false;
    }
    return true;
}

bool VXPresetService::setFavorite(bool favorite, const std::string& presetUUID)
{
    if (presetUUID.empty())
        return false;
    auto list = favorites();
    auto it = std::find(list.begin(), list.end(), presetUUID);
    if (favorite == (it != list.end()))
        return true;
    if (favorite)
        list.push_back(presetUUID);
    else
        list.erase(it);
    return storeFavorites(list);
}

bool VXPresetService::showInFinderPreset(const PresetRef& preset)
{
    // A preset kept in a file (the user's own or a pack's) is shown selected in its folder;
    // the built-in presets have no file.
    if (!preset || preset->path().empty())
        return false;
    return VXFolderOpener::revealFile(preset->path());
}

bool VXPresetService::showFolder()
{
    return VXFolderOpener::showFolder(VXCoreStorage::customPresetsDirectory());
}

bool VXPresetService::storePresetsInfoToPath(const std::string& path)
{
    base::Value groups = base::Value::Array();
    for (const auto& group : loadGroups()) {
        base::Value presets = base::Value::Array();
        for (const auto& p : group->loadPresets()) {
            base::Value entry = base::Value::Dictionary();
            entry.set("UUID", p->uuid());
            entry.set("Name", p->name());
            entry.set("Favorite", p->isFavorite());
            presets.append(std::move(entry));
        }
        base::Value g = base::Value::Dictionary();
        g.set("Identifier", group->identifier());
        g.set("Name", group->name());
        g.set("Presets", std::move(presets));
        groups.append(std::move(g));
    }
    base::Value info = base::Value::Dictionary();
    info.set("FormatVersion", kFormatVersion);
    info.set("Groups", std::move(groups));
    std::string error;
    if (!base::PropertyList::writeFile(info, path, base::PropertyList::Format::XML, &error)) {
        VXLogError("storePresetsInfoToPath: ", error);
        return false;
    }
    return true;
}

// --- Packs

namespace {

// Reports the share of the work done, at most once per hundredth.
class PackProgress {
public:
    explicit PackProgress(const VXPresetService::PackProgressHandler& handler) : m_handler(handler) { }
    void report(double fraction)
    {
        if (!m_handler)
            return;
        const int step = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
        if (step == m_lastStep)
            return;
        m_lastStep = step;
        m_handler(step / 100.0);
    }

private:
    const VXPresetService::PackProgressHandler& m_handler;
    int m_lastStep = -1;
};

} // namespace

bool VXPresetService::processPresetPackWithURL(const std::string& path, std::string* error)
{
    return processPresetPackWithURL(path, {}, error);
}

bool VXPresetService::processPresetPackWithURL(const std::string& path, const PackProgressHandler& progress,
                                               std::string* error)
{
    auto fail = [&](const std::string& why) {
        VXLogError("processPresetPackWithURL: ", path, ": ", why);
        if (error)
            *error = why;
        return false;
    };
    PackProgress report(progress);
    report.report(0);
    std::string why;
    auto bytes = base::FileManager::readFile(path, base::PropertyList::kMaximumFileBytes, &why);
    if (!bytes)
        return fail(why);
    auto pack = base::PropertyList::fromData(*bytes, &why);
    if (!pack)
        return fail("it is not a preset pack (" + why + ")");
    if (!pack->isDictionary() || (*pack)["FormatVersion"].asInt() != kFormatVersion)
        return fail("not a preset pack of a known version");
    const std::string identifier = (*pack)["Identifier"].asString();
    if (!(*pack)["Identifier"].isString() || !VXCoreStorage::isAcceptableName(identifier, &why))
        return fail("the pack identifier is refused: " + why);
    if (std::all_of(identifier.begin(), identifier.end(), [](unsigned char c) { return std::isspace(c); }))
        return fail("the pack identifier is refused: it is blank");
    if (identifier == kCustomGroupIdentifier || identifier == kBasicGroupIdentifier)
        return fail("the pack identifier is reserved");
    const std::string name = (*pack)["Name"].asString(identifier);
    const base::Value& presets = (*pack)["Presets"];
    if (!presets.isArray() || presets.count() == 0)
        return fail("the pack holds no presets");
    // Refused before any preset is looked at.
    if (presets.count() > kMaximumPresetsInPack)
        return fail("the pack holds " + std::to_string(presets.count()) + " presets, more than the "
                    + std::to_string(kMaximumPresetsInPack) + " a pack may hold");
    const base::Value& icons = (*pack)["Icons"];
    if ((*pack).contains("Icons") && !icons.isDictionary())
        return fail("\"Icons\" is not a dictionary");
    if (icons.count() > kMaximumIconsInPack)
        return fail("the pack holds more than " + std::to_string(kMaximumIconsInPack) + " icons");
    report.report(0.1);

    // Everything is checked before anything is written.
    const std::size_t count = presets.count();
    std::set<std::string> uuids;
    const std::string packFolder = VXCoreStorage::presetPacksDirectory() + "/" + identifier;
    for (std::size_t i = 0; i < count; ++i) {
        const base::Value& file = presets.at(i);
        if (!validatePresetFile(file, &why))
            return fail(why);
        if (!VXLayerManager::checkCachedResources(file["Preset"], packFolder, &why))
            return fail("the preset \"" + file["Name"].asString() + "\" is refused: " + why);
        if (!uuids.insert(file["UUID"].asString()).second)
            return fail("two presets share a uuid");
        report.report(0.1 + 0.3 * static_cast<double>(i + 1) / static_cast<double>(count));
    }
    for (const auto& [file, data] : icons.asDictionary())
        if (!data.isData() || !VXCoreStorage::isAcceptableName(file) || file == kPackInfoFile
            || endsWith(file, kPresetExtension))
            return fail("an icon entry is refused");

    // Written into a private folder next to the packs, made durable as a whole, then renamed
    // into place.
    const std::string root = VXCoreStorage::presetPacksDirectory();
    if (!base::FileManager::createDirectory(root, true, &why))
        return fail(why);
    std::string staging = root + "/.install-XXXXXX";
    if (!mkdtemp(staging.data()))
        return fail("cannot make a folder to install into");
    auto abandon = [&](const std::string& reason) {
        base::FileManager::removeItem(staging);
        return fail(reason);
    };
    auto writeValue = [&](const base::Value& value, const std::string& target) {
        auto bytes = base::PropertyList::toData(value, base::PropertyList::Format::XML, &why);
        return bytes && base::NewFile::write(target, *bytes, 0666, &why);
    };
    base::Value info = base::Value::Dictionary();
    info.set("FormatVersion", kFormatVersion);
    info.set("Identifier", identifier);
    info.set("Name", name);
    if (!writeValue(info, staging + "/" + kPackInfoFile))
        return abandon(why);
    for (std::size_t i = 0; i < count; ++i) {
        const base::Value& file = presets.at(i);
        if (!writeValue(file, staging + "/" + file["UUID"].asString() + kPresetExtension))
            return abandon(why);
        report.report(0.4 + 0.55 * static_cast<double>(i + 1) / static_cast<double>(count));
    }
    for (const auto& [file, data] : icons.asDictionary())
        if (!base::NewFile::write(staging + "/" + file, data.asData(), 0666, &why))
            return abandon(why);
    {
        const int folder = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = folder >= 0 && ::syncfs(folder) == 0;
        const int code = errno;
        if (folder >= 0)
            ::close(folder);
        if (!synced)
            return abandon(std::string("cannot flush the installed presets: ") + std::strerror(code));
    }
    const std::string target = root + "/" + identifier;
    std::string old;
    if (base::FileManager::fileExists(target)) {
        old = root + "/.replaced-XXXXXX";
        if (!mkdtemp(old.data()))
            return abandon("cannot replace the installed pack");
        base::FileManager::removeItem(old);
        if (!base::FileManager::moveItem(target, old, &why))
            return abandon(why);
    }
    if (!base::FileManager::moveItem(staging, target, &why)) {
        if (!old.empty())
            base::FileManager::moveItem(old, target);
        return abandon(why);
    }
    if (!old.empty())
        base::FileManager::removeItem(old);
    report.report(1);
    announce(VXPresetPackDidAddNotification, "identifier", identifier);
    return true;
}

void VXPresetService::processPresetPackWithURLInBackground(const std::string& path, PackProgressHandler progress,
                                                           PackCompletionHandler completion)
{
    static const auto queue = base::DispatchQueue::createSerial("com.veltrix.presetPackInstall");
    queue->async([path, progress = std::move(progress), completion = std::move(completion)] {
        auto onMain = [progress](double fraction) {
            if (progress)
                base::DispatchQueue::main()->async([progress, fraction] { progress(fraction); });
        };
        std::string error;
        const bool installed = processPresetPackWithURL(path, onMain, &error);
        if (completion)
            base::DispatchQueue::main()->async([completion, installed, error] { completion(installed, error); });
    });
}
