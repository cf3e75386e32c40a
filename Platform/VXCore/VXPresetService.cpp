#include "VXPresetService.h"

#include "VXCoreSupport.h"

const std::string kVXAddPresetNotification = "kVXAddPresetNotification";
const std::string kVXRemovePresetNotification = "kVXRemovePresetNotification";

namespace {
bool unavailable() { return vxcore::unavailable("Preset storage"); }
} // namespace

std::vector<VXPresetService::GroupRef> VXPresetService::loadGroups() { unavailable(); return {}; }
std::vector<VXPresetService::PresetRef> VXPresetService::allPresets() { unavailable(); return {}; }
std::vector<VXPresetService::PresetRef> VXPresetService::loadPresetsFromGroupIdentifier(const std::string&) { unavailable(); return {}; }
std::vector<VXPresetService::PresetRef> VXPresetService::sortPresets(const std::vector<PresetRef>& presets) { return presets; }
VXPresetService::PresetRef VXPresetService::extractPresetWithUUID(const std::string&) { unavailable(); return nullptr; }
bool VXPresetService::setFavorite(bool, const std::string&) { return unavailable(); }
bool VXPresetService::updatePreset(const PresetRef&) { return unavailable(); }
bool VXPresetService::updatePreset(const PresetRef&, const std::string&) { return unavailable(); }
bool VXPresetService::deleteGroup(const GroupRef&) { return unavailable(); }
bool VXPresetService::deletePreset(const PresetRef&) { return unavailable(); }
std::string VXPresetService::createPresetWithDic(const base::Value&) { unavailable(); return {}; }
bool VXPresetService::isPresetNameAlreadyTaken(const std::string&) { return unavailable(); }
bool VXPresetService::showInFinderPreset(const PresetRef&) { return unavailable(); }
bool VXPresetService::storePresetsInfoToPath(const std::string&) { return unavailable(); }
