#include "VXLayerManager.h"

#include "VXBlendMode.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageProcessorProtocol.h"
#include "VXPresetModelProtocol.h"

#include "Log.h"
#include "Value.h"

#include <filesystem>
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

std::string folderOfPreset(const VXPresetModelProtocol& preset)
{
    const std::string& path = preset.path();
    return path.empty() ? std::string() : std::filesystem::path(path).parent_path().string();
}

} // namespace

std::string VXLayerManager::cachedResourcePath(const std::string& presetFolder, const std::string& entry)
{
    if (presetFolder.empty() || entry.empty() || entry.find('\0') != std::string::npos)
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(presetFolder, ec), ec);
    if (ec || folder.empty())
        return {};
    fs::path candidate(entry);
    if (candidate.is_relative())
        candidate = folder / candidate;
    const fs::path resolved = fs::weakly_canonical(candidate, ec);
    if (ec)
        return {};
    // Inside the folder: the folder's components are a proper prefix of the file's.
    auto f = folder.begin(), r = resolved.begin();
    for (; f != folder.end(); ++f, ++r)
        if (r == resolved.end() || *f != *r)
            return {};
    if (r == resolved.end())
        return {};
    return resolved.string();
}

bool VXLayerManager::checkCachedResources(const base::Value& serializedPreset, const std::string& presetFolder,
                                          std::string* error)
{
    for (const auto& [key, value] : serializedPreset["CachedResources"].asDictionary()) {
        if (!value.isString() || cachedResourcePath(presetFolder, value.asString()).empty()) {
            if (error)
                *error = "its cached resource \"" + (value.isString() ? value.asString() : key)
                    + "\" is not a file of the preset's own folder";
            return false;
        }
    }
    return true;
}

bool VXLayerManager::checkCachedResources(const std::shared_ptr<VXPresetModelProtocol>& preset, std::string* error)
{
    return !preset || checkCachedResources(preset->serialize(), folderOfPreset(*preset), error);
}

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
    // Only resources of the preset's own are ever read or copied.
    const std::string folder = folderOfPreset(*preset);
    const base::Value& cached = d["CachedResources"];
    auto resource = [&](const std::string& key) {
        const base::Value& entry = cached[key];
        if (!entry.isString())
            return std::string();
        std::string path = cachedResourcePath(folder, entry.asString());
        if (path.empty())
            VXLogWarning("the preset ", preset->name(), " names a resource outside its folder: ", entry.asString());
        return path;
    };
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
                            const std::string thumb = forThumbnail ? resource(stored + "_thumb") : std::string();
                            if (!thumb.empty()) {
                                data = thumb;
                            } else if (history) {
                                const std::string source = resource(stored);
                                const std::string copy
                                    = source.empty() ? std::string() : history->updateCacheTextureWithPath(source);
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
