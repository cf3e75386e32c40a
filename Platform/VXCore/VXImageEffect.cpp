#include "VXImageEffect.h"

#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXEffectParameter.h"
#include "VXImageLayer.h"
#include "VXImageProcessorProtocol.h"

#include <set>

VXImageEffect::VXImageEffect(const VXEffectDefinition& definition)
    : m_definition(definition)
{
}

std::shared_ptr<VXImageEffect> VXImageEffect::create(const VXEffectDefinition& definition)
{
    auto effect = std::shared_ptr<VXImageEffect>(new VXImageEffect(definition));
    effect->build();
    return effect;
}

void VXImageEffect::build()
{
    auto me = self<VXImageEffect>();
    for (const auto& def : m_definition.parameters) {
        auto p = std::make_shared<VXEffectParameter>(def);
        p->setParent(me);
        m_parameters.push_back(p);
    }
    auto makeGroups = [this](const std::vector<VXEffectDefinition::Group>& defs) {
        std::vector<std::shared_ptr<VXEffectParameterGroup>> groups;
        for (const auto& g : defs) {
            auto group = std::make_shared<VXEffectParameterGroup>();
            group->name = g.name;
            group->selectedByDefault = g.selectedByDefault;
            for (const auto& id : g.parameterIdentifiers)
                if (auto p = parameterWithIdentifier(id))
                    group->parameters.push_back(p);
            groups.push_back(group);
        }
        return groups;
    };
    m_groups = makeGroups(m_definition.groups);
    m_tabGroups = makeGroups(m_definition.tabGroups);
    m_popupGroups = makeGroups(m_definition.popupMenuGroups);
    for (const auto& def : m_definition.presets) {
        auto preset = std::make_shared<VXEffectPreset>();
        preset->name = def.name;
        preset->parameters = def.parameters;
        preset->swatch = def.swatch;
        m_presets.push_back(preset);
    }
}

std::string VXImageEffect::idForPreset() const
{
    const std::string raw = "KAVORaw";
    std::string id = m_definition.identifier;
    if (id.rfind(raw, 0) == 0)
        id = "KAVO" + id.substr(raw.size());
    return id;
}

std::shared_ptr<VXEffectParameterProtocol> VXImageEffect::parameterWithIdentifier(const std::string& identifier) const
{
    for (const auto& p : m_parameters)
        if (p->identifier() == identifier)
            return p;
    return nullptr;
}

std::vector<std::shared_ptr<VXEffectParameterProtocol>> VXImageEffect::ungrouppedParameters() const
{
    std::set<const VXEffectParameterProtocol*> grouped;
    for (const auto* list : { &m_groups, &m_tabGroups, &m_popupGroups })
        for (const auto& g : *list)
            for (const auto& p : g->parameters)
                grouped.insert(p.get());
    std::vector<std::shared_ptr<VXEffectParameterProtocol>> rest;
    for (const auto& p : m_parameters)
        if (!grouped.count(p.get()))
            rest.push_back(p);
    return rest;
}

void VXImageEffect::activatePreset(const std::shared_ptr<VXEffectPreset>& preset)
{
    if (!preset)
        return;
    m_batching = true;
    for (const auto& entry : preset->parameters)
        if (auto p = parameterWithIdentifier(entry.identifier))
            p->setValue(entry.value);
    m_batching = false;
    m_selectedPresetId = preset->name;
    vxcore::postNotification(kVXEffectParameterDidChange, self());
    if (auto layer = std::dynamic_pointer_cast<VXImageLayer>(this->layer()))
        layer->contentDidChange(kVXParameterStateInfoType);
}

void VXImageEffect::resetParams()
{
    m_batching = true;
    for (const auto& p : m_parameters)
        p->resetValue();
    m_batching = false;
    m_selectedPresetId.clear();
    vxcore::postNotification(kVXEffectResetParams, self());
    if (auto layer = std::dynamic_pointer_cast<VXImageLayer>(this->layer()))
        layer->contentDidChange(kVXParameterStateInfoType);
}

std::shared_ptr<VXHistoryManager> VXImageEffect::historyManager() const
{
    if (auto layer = this->layer())
        if (auto processor = layer->processor())
            return processor->historyManager();
    return nullptr;
}

std::shared_ptr<VXImageEffect> VXImageEffect::clone() const
{
    auto copy = create(m_definition);
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        auto from = std::static_pointer_cast<VXEffectParameter>(m_parameters[i]);
        auto to = std::static_pointer_cast<VXEffectParameter>(copy->m_parameters[i]);
        to->setValueSilently(from->value());
        to->setOptionalDataSilently(from->optionalData(), from->optionalDataType());
    }
    copy->m_selectedPresetId = m_selectedPresetId;
    return copy;
}

void VXImageEffect::parameterDidChange(VXEffectParameterProtocol& parameter, bool optionalData)
{
    auto param = parameter.self();
    vxcore::postNotification(optionalData ? VXEffectPramaDidChangeOptionalData : VXEffectParamDidChangeNotification, param);
    if (m_batching)
        return;
    base::Value info = base::Value::Dictionary();
    info.set(kVXChangedParameterUserInfoKey, param);
    vxcore::postNotification(kVXEffectParameterDidChange, self(), info);
    if (auto layer = std::dynamic_pointer_cast<VXImageLayer>(this->layer())) {
        // Changes of one parameter in a row (a slider drag) make one history step.
        const std::string key = layer->uuid() + "/" + m_definition.identifier + "/" + parameter.identifier()
            + (optionalData ? "/data" : "");
        layer->contentDidChange(kVXParameterStateInfoType, key, m_definition.name + ": " + parameter.name());
    }
}

void VXImageEffect::parameterDidReset(VXEffectParameterProtocol& parameter, bool valueChanged)
{
    auto param = parameter.self();
    vxcore::postNotification(VXEffectParamResetNotification, param);
    if (valueChanged) {
        // The value moved back to its default: announced as any change of it, so a control
        // shows the default and a drag on it starts there.
        vxcore::postNotification(VXEffectParamDidChangeNotification, param);
        base::Value info = base::Value::Dictionary();
        info.set(kVXChangedParameterUserInfoKey, param);
        vxcore::postNotification(kVXEffectParameterDidChange, self(), info);
    }
    if (!m_batching)
        if (auto layer = std::dynamic_pointer_cast<VXImageLayer>(this->layer()))
            layer->contentDidChange(kVXParameterStateInfoType);
}

base::Value VXImageEffect::stateDictionary(bool forPreset) const
{
    base::Value entry = base::Value::Dictionary();
    entry.set("Identifier", idForPreset());
    if (!forPreset) {
        entry.set("EffectIdentifier", m_definition.identifier);
        if (!m_selectedPresetId.empty())
            entry.set("SelectedPresetId", m_selectedPresetId);
    }
    base::Value params = base::Value::Dictionary();
    for (const auto& p : m_parameters) {
        base::Value item = base::Value::Dictionary();
        double value = p->value();
        if (forPreset)
            if (auto mapper = p->valueMapper())
                value = mapper(true, value);
        item.set("Value", value);
        item.set("OptionalDataType", static_cast<int64_t>(p->optionalDataType()));
        if (!p->optionalData().isNull())
            item.set("OptionalData", p->optionalData());
        params.set(p->identifier(), std::move(item));
    }
    entry.set("Parameters", std::move(params));
    return entry;
}

void VXImageEffect::takeParameterValues(const base::Value& entry)
{
    for (const auto& [key, item] : entry["Parameters"].asDictionary()) {
        auto p = std::dynamic_pointer_cast<VXEffectParameter>(parameterWithIdentifier(key));
        if (!p)
            continue;
        const double before = p->value();
        p->setValueSilently(item["Value"].asDouble(before));
        if (p->value() == before)
            continue;
        vxcore::postNotification(VXEffectParamDidChangeNotification, p);
        base::Value info = base::Value::Dictionary();
        info.set(kVXChangedParameterUserInfoKey, p);
        vxcore::postNotification(kVXEffectParameterDidChange, self(), info);
    }
}

void VXImageEffect::restoreState(const base::Value& entry)
{
    for (const auto& [key, item] : entry["Parameters"].asDictionary()) {
        auto p = std::dynamic_pointer_cast<VXEffectParameter>(parameterWithIdentifier(key));
        if (!p)
            continue;
        p->setValueSilently(item["Value"].asDouble(p->value()));
        p->setOptionalDataSilently(item["OptionalData"], static_cast<int>(item["OptionalDataType"].asInt()));
    }
    m_selectedPresetId = entry["SelectedPresetId"].asString();
}
