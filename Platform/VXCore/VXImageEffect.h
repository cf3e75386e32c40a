#pragma once

#include "VXImageEffectProtocol.h"

#include <map>

// What the catalogue says of one effect.
struct VXEffectDefinition {
    struct Group {
        std::string name;
        std::vector<std::string> parameterIdentifiers;
        bool selectedByDefault = false;
    };
    std::string identifier;
    std::string name;
    std::string infoDescription;
    std::vector<VXEffectParameterDefinition> parameters;
    std::vector<Group> groups;
    std::vector<Group> tabGroups;
    std::vector<Group> popupMenuGroups;
    std::string groupsPopupMenuName;
    struct Preset {
        std::string name;
        std::vector<VXEffectPreset::Entry> parameters;
        gfx::Color swatch;
    };
    std::vector<Preset> presets;
};

// The engine's effect, made from a catalogue definition.
class VXImageEffect : public VXImageEffectProtocol {
public:
    static std::shared_ptr<VXImageEffect> create(const VXEffectDefinition& definition);

    const std::string& identifier() const override { return m_definition.identifier; }
    std::string idForPreset() const override;
    const std::string& name() const override { return m_definition.name; }
    const std::string& infoDescription() const override { return m_definition.infoDescription; }
    const std::vector<std::shared_ptr<VXEffectParameterProtocol>>& parameters() const override { return m_parameters; }
    std::shared_ptr<VXEffectParameterProtocol> parameterWithIdentifier(const std::string& identifier) const override;
    const std::vector<std::shared_ptr<VXEffectParameterGroup>>& groups() const override { return m_groups; }
    const std::vector<std::shared_ptr<VXEffectParameterGroup>>& tabGroups() const override { return m_tabGroups; }
    const std::vector<std::shared_ptr<VXEffectParameterGroup>>& popupMenuGroups() const override { return m_popupGroups; }
    const std::string& groupsPopupMenuName() const override { return m_definition.groupsPopupMenuName; }
    std::vector<std::shared_ptr<VXEffectParameterProtocol>> ungrouppedParameters() const override;
    bool hasPresets() const override { return !m_presets.empty(); }
    const std::vector<std::shared_ptr<VXEffectPreset>>& presets() const override { return m_presets; }
    void activatePreset(const std::shared_ptr<VXEffectPreset>& preset) override;
    const std::string& selectedPresetId() const override { return m_selectedPresetId; }
    void setSelectedPresetId(const std::string& presetName) override { m_selectedPresetId = presetName; }
    void resetParams() override;
    std::shared_ptr<VXImageLayerProtocol> layer() const override { return m_layer.lock(); }
    std::shared_ptr<VXHistoryManager> historyManager() const override;

    void setLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { m_layer = layer; }
    const VXEffectDefinition& definition() const { return m_definition; }
    // A copy with the same values, held by no layer.
    std::shared_ptr<VXImageEffect> clone() const;
    // The effect as an entry of a serialized preset: "Identifier" (idForPreset) and
    // "Parameters" (identifier -> {"Value", "OptionalDataType", "OptionalData"}). The
    // state form also keeps the effect's own identifier and selected preset, and stores
    // values as they are; the preset form passes values through a parameter's mapper.
    base::Value stateDictionary(bool forPreset) const;
    // Sets the values of a stored state entry without announcing them.
    void restoreState(const base::Value& entry);
    // Takes the parameter values of a stored state entry (undo or redo of value changes):
    // each value that changes is announced to the parameter's observers and the effect's;
    // the processor announces the state as a whole.
    void takeParameterValues(const base::Value& entry);

    // Called by a parameter after it changed (value or optional data).
    void parameterDidChange(VXEffectParameterProtocol& parameter, bool optionalData);
    // valueChanged: the reset moved the value, which the controls showing it must follow.
    void parameterDidReset(VXEffectParameterProtocol& parameter, bool valueChanged);

private:
    explicit VXImageEffect(const VXEffectDefinition& definition);
    void build();

    VXEffectDefinition m_definition;
    std::vector<std::shared_ptr<VXEffectParameterProtocol>> m_parameters;
    std::vector<std::shared_ptr<VXEffectParameterGroup>> m_groups, m_tabGroups, m_popupGroups;
    std::vector<std::shared_ptr<VXEffectPreset>> m_presets;
    std::string m_selectedPresetId;
    std::weak_ptr<VXImageLayerProtocol> m_layer;
    bool m_batching = false;
};
