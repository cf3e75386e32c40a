#pragma once

#include "VXEffectParameterProtocol.h"

#include <memory>
#include <string>
#include <vector>

class VXImageLayerProtocol;
class VXHistoryManager;

// A named set of an effect's parameters shown together (a group, a tab or a pop-up entry).
class VXEffectParameterGroup : public base::Object {
public:
    std::string name;
    std::vector<std::shared_ptr<VXEffectParameterProtocol>> parameters;
    bool selectedByDefault = false;
};

// A ready-made setting of an effect's parameters.
class VXEffectPreset : public base::Object {
public:
    struct Entry {
        std::string identifier; // the parameter's identifier
        double value = 0;
    };
    std::string name;
    std::vector<Entry> parameters;
    gfx::Color swatch; // shown by swatch-style preset rows
};

// One image effect: an entry of the effects catalogue with its parameters, held by a filter.
class VXImageEffectProtocol : public base::Object {
public:
    virtual const std::string& identifier() const = 0;
    // The identifier presets store: the raw variant answers its plain effect's identifier.
    virtual std::string idForPreset() const = 0;
    virtual const std::string& name() const = 0;
    virtual const std::string& infoDescription() const = 0;

    // Every parameter, in the catalogue's order.
    virtual const std::vector<std::shared_ptr<VXEffectParameterProtocol>>& parameters() const = 0;
    virtual std::shared_ptr<VXEffectParameterProtocol> parameterWithIdentifier(const std::string& identifier) const = 0;
    // Groupings for panels; empty when the effect defines none.
    virtual const std::vector<std::shared_ptr<VXEffectParameterGroup>>& groups() const = 0;
    virtual const std::vector<std::shared_ptr<VXEffectParameterGroup>>& tabGroups() const = 0;
    virtual const std::vector<std::shared_ptr<VXEffectParameterGroup>>& popupMenuGroups() const = 0;
    virtual const std::string& groupsPopupMenuName() const = 0;
    // The parameters that are in no group, tab group or pop-up group.
    virtual std::vector<std::shared_ptr<VXEffectParameterProtocol>> ungrouppedParameters() const = 0;
    virtual bool hasPresets() const = 0;

    virtual const std::vector<std::shared_ptr<VXEffectPreset>>& presets() const = 0;
    // Sets the preset's values (one history step) and remembers its name.
    virtual void activatePreset(const std::shared_ptr<VXEffectPreset>& preset) = 0;
    virtual const std::string& selectedPresetId() const = 0;
    virtual void setSelectedPresetId(const std::string& presetName) = 0;
    // Every parameter back to its default; announces kVXEffectResetParams.
    virtual void resetParams() = 0;

    // The filter (or layer) the effect is in, and its processor's history manager.
    virtual std::shared_ptr<VXImageLayerProtocol> layer() const = 0;
    virtual std::shared_ptr<VXHistoryManager> historyManager() const = 0;
};
