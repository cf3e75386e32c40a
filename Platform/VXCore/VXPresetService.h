#pragma once

#include "VXPresetModelProtocol.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern const std::string kVXAddPresetNotification;    // userInfo {"uuid"}
extern const std::string kVXRemovePresetNotification; // userInfo {"uuid"}
extern const std::string VXPresetPackDidAddNotification; // userInfo {"identifier"}
// Key of a serialized preset that carries the new preset's name with the extension "slvp".
extern const std::string kVXPresetIdentifierKey;

// The stored presets and preset packs (class operations). Groups: "Custom" (the user's
// presets, files in the container folder), "Basic" (bundled) and one per installed pack.
// File formats are in FORMATS.md. Names are checked before they become file names; a
// malformed preset or pack is refused whole and nothing of it is left behind. Changes are
// announced on the main thread (object: none).
class VXPresetService {
public:
    using PresetRef = std::shared_ptr<VXPresetModelProtocol>;
    using GroupRef = std::shared_ptr<VXPresetGroupModelProtocol>;

    static constexpr const char* kCustomGroupIdentifier = "Custom";
    static constexpr const char* kBasicGroupIdentifier = "Basic";

    static std::vector<GroupRef> loadGroups();
    static std::vector<PresetRef> allPresets();
    static std::vector<PresetRef> loadPresetsFromGroupIdentifier(const std::string& identifier);
    // By name (ignoring case), then uuid.
    static std::vector<PresetRef> sortPresets(const std::vector<PresetRef>& presets);
    static PresetRef extractPresetWithUUID(const std::string& uuid);
    static bool setFavorite(bool favorite, const std::string& presetUUID);
    static bool updatePreset(const PresetRef& preset);
    static bool updatePreset(const PresetRef& preset, const std::string& newName);
    static bool deleteGroup(const GroupRef& group);
    static bool deletePreset(const PresetRef& preset);
    // The new preset's uuid; empty when it was not created (error says why).
    static std::string createPresetWithDic(const base::Value& serializedPreset, std::string* error = nullptr);
    static bool isPresetNameAlreadyTaken(const std::string& name);
    static bool showInFinderPreset(const PresetRef& preset);
    // Shows the user's presets folder in the desktop's file manager.
    static bool showFolder();
    // Writes the preset information a host plug-in reads to path (FORMATS.md).
    static bool storePresetsInfoToPath(const std::string& path);
    // A pack holds at most this many presets and icons; a larger one is refused before any
    // of its presets is checked or written.
    static constexpr std::size_t kMaximumPresetsInPack = 100000;
    static constexpr std::size_t kMaximumIconsInPack = 1000;
    // Share of the work done, 0 to 1.
    using PackProgressHandler = std::function<void(double fraction)>;
    using PackCompletionHandler = std::function<void(bool installed, const std::string& error)>;

    // Installs a preset pack file (.vxsolpack); an installed pack of the same identifier is
    // replaced. False (and nothing installed) when the pack is unreadable or malformed. The
    // cost follows the size of the pack: each preset is checked once and written once.
    // progress, when given, is called on the calling thread as the work goes on.
    static bool processPresetPackWithURL(const std::string& path, std::string* error = nullptr);
    static bool processPresetPackWithURL(const std::string& path, const PackProgressHandler& progress,
                                         std::string* error = nullptr);
    // The same on a background queue (one pack at a time); progress and completion are
    // called on the main queue.
    static void processPresetPackWithURLInBackground(const std::string& path, PackProgressHandler progress,
                                                     PackCompletionHandler completion);

    // Checks a serialized preset against the effects catalogue.
    static bool validateSerializedPreset(const base::Value& preset, std::string* error = nullptr);
};
