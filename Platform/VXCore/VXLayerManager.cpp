#include "VXLayerManager.h"

#include "VXBlendMode.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageProcessorProtocol.h"
#include "VXPresetModelProtocol.h"

#include <map>

namespace {

// Texture parameters: the stored data is a path whose cached copy the history keeps.
bool isTextureType(int type)
{
    return type == kVXParameterOptionalDataTexture;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

VXLayerManager::LayerList VXLayerManager::createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                                 const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    return createLayersWithPreset(preset, processor, false);
}

VXLayerManager::LayerList VXLayerManager::createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                                 const std::shared_ptr<VXImageProcessorProtocol>& processor,
                                                                 bool forThumbnail)
{
    LayerList result;
    if (!preset)
        return result;
    const base::Value d = preset->serialize();
    const base::Value& cached = d["CachedResources"];
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    auto history = processor ? processor->historyManager() : nullptr;
    for (const auto& entry : d["AdjustmentLayers"].asArray()) {
        const std::string identifier = entry["Identifier"].asString();
        auto filter = provider->makeAdjustmentLayerWithIdentifier(identifier, processor);
        if (!filter)
            continue; // an entry the catalogue cannot make is skipped
        if (entry.contains("Enabled"))
            filter->setEnabled(entry["Enabled"].asBool());
        if (entry.contains("BlendModeIdentifier"))
            if (auto mode = VXBlendMode::blendModeWithIdentifier(entry["BlendModeIdentifier"].asString()))
                filter->setBlendMode(mode);
        // Values stored for the raw variant of an effect pass through its mapper.
        std::map<std::string, std::map<std::string, VXValueMapper>> rawMappers;
        if (auto raw = provider->makeAdjustmentLayerWithIdentifier(identifier, true))
            for (const auto& e : raw->effects())
                for (const auto& p : e->parameters())
                    if (auto mapper = p->valueMapper())
                        rawMappers[e->idForPreset()][p->identifier()] = mapper;
        for (const auto& effectEntry : entry["Effects"].asArray()) {
            std::string id = effectEntry["Identifier"].asString();
            const bool raw = id.rfind("KAVORaw", 0) == 0;
            if (raw)
                id = replaceAll(id, "KAVORaw", "KAVO");
            for (const auto& effect : filter->effects()) {
                if (effect->idForPreset() != id)
                    continue;
                for (const auto& [key, p] : effectEntry["Parameters"].asDictionary()) {
                    for (const auto& param : effect->parameters()) {
                        if (param->identifier() != key)
                            continue;
                        double v = p["Value"].asDouble(param->value());
                        if (raw)
                            if (auto it = rawMappers[id].find(key); it != rawMappers[id].end())
                                v = it->second(true, v);
                        if (auto mapper = param->valueMapper())
                            v = mapper(false, v);
                        param->setValue(v);
                        const int type = static_cast<int>(p["OptionalDataType"].asInt());
                        base::Value data = p["OptionalData"];
                        if (isTextureType(type) && data.isString()) {
                            const std::string stored = data.asString();
                            if (forThumbnail && cached.contains(stored + "_thumb")) {
                                data = cached[stored + "_thumb"];
                            } else if (history) {
                                const std::string copy = history->updateCacheTextureWithPath(cached[stored].asString());
                                if (!copy.empty())
                                    data = copy;
                            }
                        }
                        if (!data.isNull() || type != 0)
                            param->setOptionalData(data, type);
                    }
                }
            }
        }
        result.push_back(filter);
    }
    return result;
}
