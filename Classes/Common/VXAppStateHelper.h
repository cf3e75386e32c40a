#pragma once

#include "Object.h"
#include "Value.h"

#include <optional>
#include <string>

// Keys of the panel-visibility file.
extern const std::string kVXPresetVisibilityKey;    // "VXPresetVisibilityKey": presets strip
extern const std::string kVXAdjusterVisibilityKey;  // "VXAdjusterVisibilityKey": side panel of filters
extern const std::string kVXLayersVisibilityKey;    // "kVXLayersVisibilityKey": layers list
extern const std::string kVXHistogramVisibilityKey; // "kVXHistogramVisibilityKey": histogram

// Which panels are shown, kept from one launch to the next in "panels.plist" in the
// container folder shared with the Photos extension: a dictionary from key to boolean.
//
// A key reads from the file; when the file lacks it, from the user default of the same
// name; else true. Every store reads the file again, sets the one key and writes the whole
// dictionary atomically, so two windows storing different keys keep both.
class VXAppStateHelper : public base::Object {
public:
    VXAppStateHelper() = default;

    bool presetVisibilityValue();
    bool adjusterVisibilityValue();
    bool layersVisibilityValue();
    bool histogramVisibilityValue();

    void updatePresetVisibilityValue(bool visible);
    void updateAdjusterVisibilityValue(bool visible);
    void updateLayersVisibilityValue(bool visible);
    void updatehistogramVisibilityValue(bool visible);

    bool panelStateForKey(const std::string& key);
    void setPanelState(bool state, const std::string& key);

    // "panels.plist" in the container folder; empty when there is no container folder.
    std::string panelsPlistPath() const;

    // The dictionary as last read or written; read from the file on first use.
    const base::Value& savedPanelsState();
    // Keeps the dictionary and writes it whole to the file when it differs from the current one.
    void setSavedPanelsState(const base::Value& state);

private:
    // The file's dictionary, or nothing when it is missing or not a dictionary.
    std::optional<base::Value> readFile() const;
    void writeFile(const base::Value& state) const;

    std::optional<base::Value> m_savedPanelsState;
};
