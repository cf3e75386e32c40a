#include "VXBatchSettings.h"

#include "VXBatchOptions.h"
#include "VXPresetModelProtocol.h"

#include <algorithm>
#include <cmath>

const std::string kVXBatchSettingsPresetGroupId = "presetGroupId";
const std::string kVXBatchSettingsPresetUUID = "presetUUID";
const std::string kVXBatchSettingsPresetOpacity = "presetOpacity";
const std::string kVXBatchSettingsPresetName = "presetName";
const std::string kVXSolvaneBatchSettingsSharpeningLevel = "solvaneSharpeningLevel";
const std::string kVXSolvaneBatchSettingsResolution = "solvaneResolution";
const std::string kVXSolvaneBatchSettingsResolutionUnit = "solvaneResolutionUnit";
const std::string kVXSolvaneBatchSettingsAlignment = "solvaneAlignment";
const std::string kVXSolvaneBatchSettingsGhostReduction = "solvaneGhostReduction";
const std::string kVXSolvaneBatchSettingsChromaticAberrationReduction = "solvaneChromaticAberrationReduction";
const std::string kVXSolvaneBatchSettingsColorDenoise = "solvaneColorDenoise";
const std::string kVXSolvaneBatchSettingsReferenceImage = "solvaneReferenceImage";
const std::string kVXSolvaneBatchSettingsAmount = "solvaneAmount";

namespace {

const base::Value& entry(const base::Value& settings, const std::string& key)
{
    static const base::Value none;
    return settings.isDictionary() ? settings[key] : none;
}

std::string string(const base::Value& settings, const std::string& key)
{
    const base::Value& v = entry(settings, key);
    return v.isString() ? v.asString() : std::string();
}

// Numbers of any kind serve; anything else, and NaN, is the default.
double number(const base::Value& settings, const std::string& key, double fallback)
{
    const base::Value& v = entry(settings, key);
    if (!v.isNumber() && !v.isBool())
        return fallback;
    const double d = v.asDouble(fallback);
    return std::isfinite(d) ? d : fallback;
}

int64_t integer(const base::Value& settings, const std::string& key, int64_t fallback)
{
    const base::Value& v = entry(settings, key);
    if (!v.isNumber() && !v.isBool())
        return fallback;
    return v.asInt(fallback);
}

bool boolean(const base::Value& settings, const std::string& key)
{
    const base::Value& v = entry(settings, key);
    return (v.isNumber() || v.isBool()) && v.asBool(false);
}

} // namespace

std::string VXBatchSettings::presetGroupId(const base::Value& s) { return string(s, kVXBatchSettingsPresetGroupId); }
std::string VXBatchSettings::presetUUID(const base::Value& s) { return string(s, kVXBatchSettingsPresetUUID); }
std::string VXBatchSettings::presetName(const base::Value& s) { return string(s, kVXBatchSettingsPresetName); }

double VXBatchSettings::presetOpacity(const base::Value& s)
{
    return std::clamp(number(s, kVXBatchSettingsPresetOpacity, 1.0), 0.0, 1.0);
}

int64_t VXBatchSettings::sharpeningLevel(const base::Value& s)
{
    return integer(s, kVXSolvaneBatchSettingsSharpeningLevel, 0);
}

double VXBatchSettings::resolution(const base::Value& s)
{
    const double ppi = std::round(number(s, kVXSolvaneBatchSettingsResolution, 300));
    return ppi >= 1 && ppi <= 1e6 ? ppi : 300;
}

uint64_t VXBatchSettings::resolutionUnit(const base::Value& s)
{
    const int64_t unit = integer(s, kVXSolvaneBatchSettingsResolutionUnit, 0);
    return unit == 1 ? 1 : 0;
}

bool VXBatchSettings::alignment(const base::Value& s) { return boolean(s, kVXSolvaneBatchSettingsAlignment); }
bool VXBatchSettings::ghostReduction(const base::Value& s) { return boolean(s, kVXSolvaneBatchSettingsGhostReduction); }
bool VXBatchSettings::chromaticAberrationReduction(const base::Value& s)
{
    return boolean(s, kVXSolvaneBatchSettingsChromaticAberrationReduction);
}
bool VXBatchSettings::colorDenoise(const base::Value& s) { return boolean(s, kVXSolvaneBatchSettingsColorDenoise); }
int64_t VXBatchSettings::referenceImage(const base::Value& s)
{
    return integer(s, kVXSolvaneBatchSettingsReferenceImage, 0);
}
int64_t VXBatchSettings::amount(const base::Value& s) { return integer(s, kVXSolvaneBatchSettingsAmount, 1); }

base::Value VXBatchSettings::initialSeed()
{
    base::Value seed = base::Value::Dictionary();
    seed.set(kVXBatchSettingsPresetGroupId, "");
    seed.set(kVXBatchSettingsPresetName, "");
    seed.set(kVXBatchSettingsPresetUUID, "");
    seed.set(kVXBatchSettingsPresetOpacity, 1.0);
    return seed;
}

bool VXBatchSettings::isInputBatchPresetExist(const base::Value& input, const std::vector<GroupRef>& groups)
{
    const std::string groupId = presetGroupId(input);
    const std::string uuid = presetUUID(input);
    if (groupId.empty() || uuid.empty())
        return false;
    for (const auto& group : groups) {
        if (!group || group->identifier() != groupId)
            continue;
        for (const auto& preset : group->loadPresets())
            if (preset && preset->uuid() == uuid)
                return true;
    }
    return false;
}

base::Value VXBatchSettings::seededSettings(const base::Value& input, const std::vector<GroupRef>& groups)
{
    base::Value settings = base::Value::Dictionary();
    const bool exists = isInputBatchPresetExist(input, groups);
    settings.set(kVXBatchSettingsPresetGroupId, exists ? presetGroupId(input) : std::string());
    settings.set(kVXBatchSettingsPresetUUID, exists ? presetUUID(input) : std::string());
    settings.set(kVXBatchSettingsPresetOpacity, exists ? presetOpacity(input) : 1.0);
    return settings;
}

base::Value VXBatchSettings::mergedSettings(const base::Value& settings, const base::Value& changes)
{
    base::Value merged = settings.isDictionary() ? settings : base::Value::Dictionary();
    if (changes.isDictionary())
        for (const auto& [key, value] : changes.asDictionary())
            merged.set(key, value);
    return merged;
}

void VXBatchSettings::updateProcessingSettingsWithDictionary(VXBatchOptions& options, const base::Value& changes)
{
    options.setImageProcessingSettings(mergedSettings(options.imageProcessingSettings(), changes));
}
