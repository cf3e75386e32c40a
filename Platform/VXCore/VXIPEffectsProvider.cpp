#include "VXIPEffectsProvider.h"

#include "Log.h"
#include "PropertyList.h"
#include "VXImageLayer.h"
#include "VXImageProcessorProtocol.h"

namespace vxcore {
const std::string& effectsCatalogueText();
}

namespace {

gfx::Color colorFrom(const base::Value& v)
{
    if (!v.isArray() || v.count() < 3)
        return {};
    return gfx::Color(v.at(0).asDouble(), v.at(1).asDouble(), v.at(2).asDouble(), v.count() > 3 ? v.at(3).asDouble() : 1.0);
}

std::vector<gfx::Color> colorsFrom(const base::Value& v)
{
    std::vector<gfx::Color> colors;
    for (const auto& c : v.asArray())
        colors.push_back(colorFrom(c));
    return colors;
}

std::optional<double> optionalNumber(const base::Value& v)
{
    if (v.isNumber())
        return v.asDouble();
    return std::nullopt;
}

VXEffectParameterKind kindFrom(const std::string& name)
{
    if (name == "Discrete") return VXEffectParameterKind::Discrete;
    if (name == "Toggle") return VXEffectParameterKind::Toggle;
    if (name == "Curve") return VXEffectParameterKind::Curve;
    if (name == "Color") return VXEffectParameterKind::Color;
    if (name == "Texture") return VXEffectParameterKind::Texture;
    return VXEffectParameterKind::Continuous;
}

std::vector<VXEffectDefinition::Group> groupsFrom(const base::Value& v)
{
    std::vector<VXEffectDefinition::Group> groups;
    for (const auto& g : v.asArray()) {
        VXEffectDefinition::Group group;
        group.name = g["Name"].asString();
        group.selectedByDefault = g["SelectedByDefault"].asBool();
        for (const auto& id : g["Parameters"].asArray())
            group.parameterIdentifiers.push_back(id.asString());
        groups.push_back(std::move(group));
    }
    return groups;
}

VXEffectDefinition definitionFrom(const std::string& identifier, const base::Value& v)
{
    VXEffectDefinition def;
    def.identifier = identifier;
    def.name = v["Name"].asString();
    def.infoDescription = v["Description"].asString();
    for (const auto& p : v["Parameters"].asArray()) {
        VXEffectParameterDefinition pd;
        pd.identifier = p["Identifier"].asString();
        pd.name = p["Name"].asString();
        pd.kind = kindFrom(p["Kind"].asString());
        pd.minValue = p["Min"].asDouble();
        pd.maxValue = p["Max"].asDouble();
        pd.defaultValue = p["Default"].asDouble();
        pd.visibleMin = optionalNumber(p["VisibleMin"]);
        pd.visibleMax = optionalNumber(p["VisibleMax"]);
        pd.numberFormat = p["Format"].asString();
        pd.numberMultiplier = optionalNumber(p["Multiplier"]);
        for (const auto& item : p["Values"].asArray())
            pd.discreteValues.push_back(item.asString());
        pd.viewControllerType = p["ViewControllerType"].asString();
        pd.defaultGradientColors = colorsFrom(p["DefaultGradientColors"]);
        pd.rawGradientColors = colorsFrom(p["RawGradientColors"]);
        pd.rawDefColorIdx = static_cast<int>(p["RawDefaultColorIndex"].asInt());
        pd.fillNonDefaultValue = p["FillNonDefaultValue"].asBool(true);
        pd.hiddenCondition = p["HiddenCondition"].asString();
        pd.mapper = p["Mapper"].asString();
        pd.defaultOptionalData = p["DefaultData"];
        def.parameters.push_back(std::move(pd));
    }
    def.groups = groupsFrom(v["Groups"]);
    def.tabGroups = groupsFrom(v["TabGroups"]);
    def.popupMenuGroups = groupsFrom(v["PopupMenuGroups"]);
    def.groupsPopupMenuName = v["GroupsPopupMenuName"].asString();
    for (const auto& pr : v["Presets"].asArray()) {
        VXEffectDefinition::Preset preset;
        preset.name = pr["Name"].asString();
        for (const auto& e : pr["Values"].asArray())
            preset.parameters.push_back({ e["Identifier"].asString(), e["Value"].asDouble() });
        preset.swatch = colorFrom(pr["Swatch"]);
        def.presets.push_back(std::move(preset));
    }
    return def;
}

} // namespace

std::shared_ptr<VXIPEffectsProvider> VXIPEffectsProvider::createWithCatalogue(const std::string& text, std::string* error)
{
    std::string why;
    auto root = base::PropertyList::fromString(text, &why);
    if (!root || !(*root)["Groups"].isArray() || !(*root)["Effects"].isDictionary()) {
        if (error)
            *error = why.empty() ? "the catalogue has no groups or effects" : why;
        return nullptr;
    }
    auto provider = std::make_shared<VXIPEffectsProvider>();
    provider->m_groups = (*root)["Groups"];
    for (const auto& group : provider->m_groups.asArray())
        for (const auto& entry : group["AdjustmentLayers"].asArray())
            provider->m_entries.emplace(entry["Identifier"].asString(), entry);
    // Filters tools add on their own (the denoise tool's), listed in no group.
    for (const auto& entry : (*root)["ToolAdjustmentLayers"].asArray())
        provider->m_entries.emplace(entry["Identifier"].asString(), entry);
    for (const auto& [identifier, definition] : (*root)["Effects"].asDictionary())
        provider->m_definitions.emplace(identifier, definitionFrom(identifier, definition));
    return provider;
}

std::shared_ptr<VXIPEffectsProvider> VXIPEffectsProvider::sharedEffectsProvider()
{
    static const std::shared_ptr<VXIPEffectsProvider> shared = [] {
        std::string error;
        auto provider = createWithCatalogue(vxcore::effectsCatalogueText(), &error);
        if (!provider) {
            VXLogError("The effects catalogue cannot be read: ", error);
            provider = std::make_shared<VXIPEffectsProvider>();
            provider->m_groups = base::Value::Array();
        }
        return provider;
    }();
    return shared;
}

const base::Value& VXIPEffectsProvider::adjustmentLayerInfoForIdentifier(const std::string& identifier) const
{
    static const base::Value none;
    auto it = m_entries.find(identifier);
    return it == m_entries.end() ? none : it->second;
}

const VXEffectDefinition* VXIPEffectsProvider::definitionForIdentifier(const std::string& identifier) const
{
    auto it = m_definitions.find(identifier);
    return it == m_definitions.end() ? nullptr : &it->second;
}

std::shared_ptr<VXImageEffectProtocol> VXIPEffectsProvider::effectWithIdentifier(const std::string& identifier) const
{
    const VXEffectDefinition* def = definitionForIdentifier(identifier);
    if (!def) {
        VXLogError("effectWithIdentifier: no effect ", identifier, " in the catalogue");
        return nullptr;
    }
    return VXImageEffect::create(*def);
}

std::shared_ptr<VXImageLayerProtocol> VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier(const std::string& identifier) const
{
    return makeAdjustmentLayerWithIdentifier(identifier, false);
}

std::shared_ptr<VXImageLayerProtocol> VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier(const std::string& identifier,
                                                                                             bool forRaw) const
{
    const base::Value& entry = adjustmentLayerInfoForIdentifier(identifier);
    if (entry.isNull()) {
        VXLogError("makeAdjustmentLayerWithIdentifier: no filter ", identifier, " in the catalogue");
        return nullptr;
    }
    auto filter = VXImageLayer::createFilter(identifier, entry["Name"].asString());
    const base::Value& effects = forRaw && entry["RawEffects"].isArray() ? entry["RawEffects"] : entry["Effects"];
    for (const auto& id : effects.asArray())
        if (auto effect = effectWithIdentifier(id.asString()))
            filter->addEffect(effect);
    return filter;
}

std::shared_ptr<VXImageLayerProtocol> VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier(
    const std::string& identifier, const std::shared_ptr<VXImageProcessorProtocol>& processor) const
{
    bool raw = processor && processor->exifInfo() && processor->exifInfo()->isRaw;
    return makeAdjustmentLayerWithIdentifier(identifier, raw);
}

std::shared_ptr<VXImageLayerProtocol> VXIPEffectsProvider::makeAdjustmentLayerWithIdentifier(
    const std::string& identifier, bool forRaw, const std::shared_ptr<VXImageProcessorProtocol>&) const
{
    return makeAdjustmentLayerWithIdentifier(identifier, forRaw);
}
