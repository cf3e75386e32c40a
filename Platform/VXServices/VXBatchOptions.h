#pragma once

#include "Geometry.h"
#include "Object.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// File-name extension of saved batch option presets, and the name of the preset that keeps
// the options of the last run.
extern const std::string kVXBatchOptionsPresetExtension;
extern const std::string VXBOLastUsedPresetName;

// One part of an output file name (prefix, base name or suffix): a text, optionally followed
// by a counter that starts at counterStartValue for the first image.
class VXBatchNamingOptions : public base::Object {
public:
    const std::string& stringValue() const { return m_stringValue; }
    void setStringValue(std::string value) { m_stringValue = std::move(value); }
    int64_t counterStartValue() const { return m_counterStartValue; }
    // Setting a start value switches the counter on.
    void setCounterStartValue(int64_t value);
    bool hasCounter() const { return m_hasCounter; }
    void setHasCounter(bool on) { m_hasCounter = on; }

    // The text, then the counter for the image at index when the counter is on.
    std::string partForIndex(uint64_t index) const;

    std::shared_ptr<VXBatchNamingOptions> copy() const;
    bool isEqual(const VXBatchNamingOptions& other) const;

private:
    std::string m_stringValue;
    int64_t m_counterStartValue = 1;
    bool m_hasCounter = false;
};

// The options of a batch run: output type and quality, size, folder, file naming and the
// system's own settings dictionary. Saved as a named option preset through keyed archiving
// into a binary property list.
class VXBatchOptions : public base::Object {
public:
    // A new options object with the default values and an empty settings dictionary.
    static std::shared_ptr<VXBatchOptions> create();
    VXBatchOptions();

    const std::string& saveType() const { return m_saveType; }
    void setSaveType(std::string type) { m_saveType = std::move(type); }
    int64_t depth() const { return m_depth; }
    void setDepth(int64_t depth) { m_depth = depth; }
    uint64_t colorSpaceType() const { return m_colorSpaceType; }
    void setColorSpaceType(uint64_t type) { m_colorSpaceType = type; }
    double compressionQuality() const { return m_compressionQuality; }
    void setCompressionQuality(double quality) { m_compressionQuality = quality; }
    int64_t tiffCompression() const { return m_tiffCompression; }
    void setTiffCompression(int64_t compression) { m_tiffCompression = compression; }

    // 0 keep the size, 1 long edge, 2 short edge, 3 width and height.
    uint64_t sizeToFitType() const { return m_sizeToFitType; }
    void setSizeToFitType(uint64_t type) { m_sizeToFitType = type; }
    double longEdge() const { return m_longEdge; }
    void setLongEdge(double pixels) { m_longEdge = pixels; }
    double shortEdge() const { return m_shortEdge; }
    void setShortEdge(double pixels) { m_shortEdge = pixels; }
    gfx::Size dimensions() const { return m_dimensions; }
    void setDimensions(gfx::Size size) { m_dimensions = size; }
    bool doNotEnlarge() const { return m_doNotEnlarge; }
    void setDoNotEnlarge(bool on) { m_doNotEnlarge = on; }

    bool askForPermission() const { return m_askForPermission; }
    void setAskForPermission(bool on) { m_askForPermission = on; }
    bool chooseFolder() const { return m_chooseFolder; }
    void setChooseFolder(bool on) { m_chooseFolder = on; }
    const std::string& outputFolderPath() const { return m_outputFolderPath; }
    void setOutputFolderPath(std::string path) { m_outputFolderPath = std::move(path); }
    // Whether a preset saved from these options keeps the output folder (chooseFolder and
    // outputFolderPath); without it they are left out of the archive.
    bool saveOutputPath() const { return m_saveOutputPath; }
    void setSaveOutputPath(bool on) { m_saveOutputPath = on; }

    // The option preset's name.
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    const std::shared_ptr<VXBatchNamingOptions>& prefixNamingOptions() const { return m_prefix; }
    const std::shared_ptr<VXBatchNamingOptions>& baseNameNamingOptions() const { return m_baseName; }
    const std::shared_ptr<VXBatchNamingOptions>& suffixNamingOptions() const { return m_suffix; }

    // The batch settings dictionary; always a dictionary (an empty one at first).
    const base::Value& imageProcessingSettings() const { return m_settings; }
    // Anything but a dictionary is stored as an empty dictionary.
    void setImageProcessingSettings(base::Value settings);

    // The output base name for the source's base name and the image's index: prefix, base
    // name (the base name part's text, or name when that is empty), suffix. Separators and
    // NUL become "_"; empty when the result is not usable as a file name.
    std::string properFileNameFromName(const std::string& name, uint64_t index) const;

    // An independent copy (naming parts and settings included).
    std::shared_ptr<VXBatchOptions> copy() const;
    // Compares every option; the preset's name and the saveOutputPath flag are labels of a
    // saved preset, not options, and are not compared.
    bool isEqual(const VXBatchOptions& other) const;

    // Keyed archive as a binary property list, and back. Unarchiving refuses a malformed
    // archive whole (wrong format, wrong types, values out of range) with an error.
    std::optional<base::Value::Data> archivedData(std::string* error = nullptr) const;
    static std::shared_ptr<VXBatchOptions> unarchive(const base::Value::Data& data, std::string* error = nullptr);

    // The user's folder of option presets, created on demand (empty when it cannot be made).
    static std::string presetsFolderPath();
    // Writes the options as "<folder>/<name>.<preset extension>", atomically. The name must be
    // a plain file name. Returns the path, or empty on failure.
    static std::string saveBatchOptionsPreset(const VXBatchOptions& options, const std::string& folder,
                                              std::string* error = nullptr);
    // Reads one preset file; its name becomes the file name without the extension.
    static std::shared_ptr<VXBatchOptions> presetFromFile(const std::string& path, std::string* error = nullptr);

private:
    std::string m_saveType = "public.jpeg";
    int64_t m_depth = 8;
    uint64_t m_colorSpaceType = 0;
    double m_compressionQuality = 0.8;
    int64_t m_tiffCompression = 1;
    uint64_t m_sizeToFitType = 0;
    double m_longEdge = 1920;
    double m_shortEdge = 1080;
    gfx::Size m_dimensions { 1920, 1080 };
    bool m_doNotEnlarge = false;
    bool m_askForPermission = true;
    bool m_chooseFolder = false;
    std::string m_outputFolderPath;
    bool m_saveOutputPath = false;
    std::string m_name;
    std::shared_ptr<VXBatchNamingOptions> m_prefix;
    std::shared_ptr<VXBatchNamingOptions> m_baseName;
    std::shared_ptr<VXBatchNamingOptions> m_suffix;
    base::Value m_settings;
};
