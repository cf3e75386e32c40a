#pragma once

#include "Object.h"
#include "VXImageEffect.h"
#include "VXImageLayerProtocol.h"

#include <map>
#include <memory>
#include <string>

class VXImageProcessorProtocol;

// The effects catalogue: groups of filters, each filter naming its effects (and their raw
// variants), and the definitions of the effects and their parameters. Read once from the
// property list compiled into the engine.
class VXIPEffectsProvider : public base::Object {
public:
    static std::shared_ptr<VXIPEffectsProvider> sharedEffectsProvider();
    // A provider over a catalogue text (a property list); nullptr when it cannot be read.
    static std::shared_ptr<VXIPEffectsProvider> createWithCatalogue(const std::string& text, std::string* error = nullptr);

    // The groups, in catalogue order: dictionaries with "Name", "AdjustmentLayers" (entries
    // with "Identifier", "Name", "InfoDescription", optional "InfoImageName", "Effects",
    // optional "RawEffects") and optional "HiddenForAddFiltersPanel".
    const base::Value& effectsInfo() const { return m_groups; }
    // The catalogue entry of a filter; null when unknown.
    const base::Value& adjustmentLayerInfoForIdentifier(const std::string& identifier) const;

    // A new effect with default values; nullptr (and a log line) when unknown.
    std::shared_ptr<VXImageEffectProtocol> effectWithIdentifier(const std::string& identifier) const;
    const VXEffectDefinition* definitionForIdentifier(const std::string& identifier) const;

    // A new filter for a catalogue entry, holding its effects (the raw variants for a raw
    // picture); nullptr for an unknown identifier.
    std::shared_ptr<VXImageLayerProtocol> makeAdjustmentLayerWithIdentifier(const std::string& identifier) const;
    std::shared_ptr<VXImageLayerProtocol> makeAdjustmentLayerWithIdentifier(const std::string& identifier, bool forRaw) const;
    std::shared_ptr<VXImageLayerProtocol> makeAdjustmentLayerWithIdentifier(
        const std::string& identifier, const std::shared_ptr<VXImageProcessorProtocol>& processor) const;
    std::shared_ptr<VXImageLayerProtocol> makeAdjustmentLayerWithIdentifier(
        const std::string& identifier, bool forRaw, const std::shared_ptr<VXImageProcessorProtocol>& processor) const;

private:
    base::Value m_groups;
    std::map<std::string, base::Value> m_entries;
    std::map<std::string, VXEffectDefinition> m_definitions;
};
