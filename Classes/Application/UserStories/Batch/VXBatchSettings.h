#pragma once

#include "Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VXBatchOptions;
class VXPresetGroupModelProtocol;

// Keys of the batch settings dictionary that travels in the batch options'
// imageProcessingSettings. A missing key reads as its default.
extern const std::string kVXBatchSettingsPresetGroupId;                      // string, ""
extern const std::string kVXBatchSettingsPresetUUID;                         // string, ""
extern const std::string kVXBatchSettingsPresetOpacity;                      // number, 1.0
extern const std::string kVXBatchSettingsPresetName;                         // string, ""
extern const std::string kVXSolvaneBatchSettingsSharpeningLevel;             // integer, 0
extern const std::string kVXSolvaneBatchSettingsResolution;                  // whole number, 300
extern const std::string kVXSolvaneBatchSettingsResolutionUnit;              // 0 inch, 1 cm; 0
extern const std::string kVXSolvaneBatchSettingsAlignment;                   // bool, false
extern const std::string kVXSolvaneBatchSettingsGhostReduction;              // bool, false
extern const std::string kVXSolvaneBatchSettingsChromaticAberrationReduction; // bool, false
extern const std::string kVXSolvaneBatchSettingsColorDenoise;                // bool, false
extern const std::string kVXSolvaneBatchSettingsReferenceImage;              // integer, 0
extern const std::string kVXSolvaneBatchSettingsAmount;                      // integer, 1

// Reading, seeding and merging the batch settings dictionary. The dictionary may come from
// a saved option preset, so every reader takes any number for a number and falls back to
// the default for a missing key, a value of the wrong kind or a value out of range.
class VXBatchSettings {
public:
    using GroupRef = std::shared_ptr<VXPresetGroupModelProtocol>;

    static std::string presetGroupId(const base::Value& settings);
    static std::string presetUUID(const base::Value& settings);
    // 0 to 1.
    static double presetOpacity(const base::Value& settings);
    static std::string presetName(const base::Value& settings);
    // 0 none, 1 low, 2 medium, 3 high; other values are passed on as they are.
    static int64_t sharpeningLevel(const base::Value& settings);
    // Pixels per inch, a whole positive number.
    static double resolution(const base::Value& settings);
    // 0 inch, 1 centimetre.
    static uint64_t resolutionUnit(const base::Value& settings);
    static bool alignment(const base::Value& settings);
    static bool ghostReduction(const base::Value& settings);
    static bool chromaticAberrationReduction(const base::Value& settings);
    static bool colorDenoise(const base::Value& settings);
    static int64_t referenceImage(const base::Value& settings);
    static int64_t amount(const base::Value& settings);

    // The settings a new options page starts from: no group, no preset, full opacity.
    static base::Value initialSeed();
    // Whether input names one of groups and that group holds a preset with input's uuid.
    static bool isInputBatchPresetExist(const base::Value& input, const std::vector<GroupRef>& groups);
    // The settings that replace the whole dictionary when the page is seeded with input:
    // its group, preset and opacity when the preset exists among groups, else no preset and
    // full opacity. Every other key is dropped.
    static base::Value seededSettings(const base::Value& input, const std::vector<GroupRef>& groups);
    // A copy of settings with changes' keys set; keys changes does not name keep their values.
    static base::Value mergedSettings(const base::Value& settings, const base::Value& changes);
    // Merges changes into the options' settings and stores the result back.
    static void updateProcessingSettingsWithDictionary(VXBatchOptions& options, const base::Value& changes);
};
