#include "Common/VXAppStateHelper.h"

#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "UserDefaults.h"
#include "VXSFileManager.h"

#include <filesystem>

const std::string kVXPresetVisibilityKey = "VXPresetVisibilityKey";
const std::string kVXAdjusterVisibilityKey = "VXAdjusterVisibilityKey";
const std::string kVXLayersVisibilityKey = "kVXLayersVisibilityKey";
const std::string kVXHistogramVisibilityKey = "kVXHistogramVisibilityKey";

namespace {
const char* const kPanelsFileName = "panels.plist";
}

bool VXAppStateHelper::presetVisibilityValue() { return panelStateForKey(kVXPresetVisibilityKey); }
bool VXAppStateHelper::adjusterVisibilityValue() { return panelStateForKey(kVXAdjusterVisibilityKey); }
bool VXAppStateHelper::layersVisibilityValue() { return panelStateForKey(kVXLayersVisibilityKey); }
bool VXAppStateHelper::histogramVisibilityValue() { return panelStateForKey(kVXHistogramVisibilityKey); }

void VXAppStateHelper::updatePresetVisibilityValue(bool visible) { setPanelState(visible, kVXPresetVisibilityKey); }
void VXAppStateHelper::updateAdjusterVisibilityValue(bool visible) { setPanelState(visible, kVXAdjusterVisibilityKey); }
void VXAppStateHelper::updateLayersVisibilityValue(bool visible) { setPanelState(visible, kVXLayersVisibilityKey); }
void VXAppStateHelper::updatehistogramVisibilityValue(bool visible) { setPanelState(visible, kVXHistogramVisibilityKey); }

bool VXAppStateHelper::panelStateForKey(const std::string& key)
{
    const base::Value& state = savedPanelsState();
    if (state.contains(key))
        return state[key].asBool();
    base::Value fallback = base::UserDefaults::standard().objectForKey(key);
    if (!fallback.isNull())
        return fallback.asBool(true);
    return true;
}

void VXAppStateHelper::setPanelState(bool state, const std::string& key)
{
    // Start from what is on disk now, so keys another window stored meanwhile survive.
    base::Value next = readFile().value_or(savedPanelsState());
    next.set(key, state);
    m_savedPanelsState = next;
    writeFile(next);
}

std::string VXAppStateHelper::panelsPlistPath() const
{
    std::string container = VXSFileManager::containerDirectory();
    if (container.empty())
        return {};
    return (std::filesystem::path(container) / kPanelsFileName).string();
}

const base::Value& VXAppStateHelper::savedPanelsState()
{
    if (!m_savedPanelsState)
        m_savedPanelsState = readFile().value_or(base::Value(base::Value::Dictionary{}));
    return *m_savedPanelsState;
}

void VXAppStateHelper::setSavedPanelsState(const base::Value& state)
{
    if (m_savedPanelsState && *m_savedPanelsState == state)
        return;
    m_savedPanelsState = state;
    writeFile(state);
}

std::optional<base::Value> VXAppStateHelper::readFile() const
{
    std::string path = panelsPlistPath();
    if (path.empty() || !base::FileManager::fileExists(path))
        return std::nullopt;
    std::string error;
    auto value = base::PropertyList::fromFile(path, &error);
    if (!value) {
        VXLogWarning("cannot read ", path, ": ", error);
        return std::nullopt;
    }
    if (!value->isDictionary())
        return std::nullopt;
    return value;
}

void VXAppStateHelper::writeFile(const base::Value& state) const
{
    std::string path = panelsPlistPath();
    if (path.empty()) {
        VXLogError("no container folder; panel visibility not stored");
        return;
    }
    std::string error;
    if (!base::PropertyList::writeFile(state, path, base::PropertyList::Format::XML, &error))
        VXLogError("cannot write ", path, ": ", error);
}
