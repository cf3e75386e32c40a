#pragma once

#include "VXPresetModelProtocol.h"

#include <memory>
#include <string>
#include <vector>

extern const std::string kVXAddPresetNotification;
extern const std::string kVXRemovePresetNotification;

// The stored presets and preset packs (class operations). Not available in this engine
// build yet: each operation logs once and answers nothing, false or an empty list.
class VXPresetService {
public:
    using PresetRef = std::shared_ptr<VXPresetModelProtocol>;
    using GroupRef = std::shared_ptr<VXPresetGroupModelProtocol>;

    static std::vector<GroupRef> loadGroups();
    static std::vector<PresetRef> allPresets();
    static std::vector<PresetRef> loadPresetsFromGroupIdentifier(const std::string& identifier);
    static std::vector<PresetRef> sortPresets(const std::vector<PresetRef>& presets);
    static PresetRef extractPresetWithUUID(const std::string& uuid);
    static bool setFavorite(bool favorite, const std::string& presetUUID);
    static bool updatePreset(const PresetRef& preset);
    static bool updatePreset(const PresetRef& preset, const std::string& newName);
    static bool deleteGroup(const GroupRef& group);
    static bool deletePreset(const PresetRef& preset);
    // The new preset's uuid; empty when it was not created.
    static std::string createPresetWithDic(const base::Value& serializedPreset);
    static bool isPresetNameAlreadyTaken(const std::string& name);
    static bool showInFinderPreset(const PresetRef& preset);
    // Writes the preset information a host plug-in reads to path.
    static bool storePresetsInfoToPath(const std::string& path);
};
