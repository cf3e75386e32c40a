#pragma once

#include <memory>
#include <string>
#include <vector>

namespace base {
class Value;
}

class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetModelProtocol;

// Builds filter layers from a preset's serialized filters (class operations): new filters
// made for the processor with the stored values, not yet placed on any layer. Entries the
// catalogue cannot make and values without a matching effect or parameter are skipped.
// With forThumbnail, texture parameters prefer their small cached copies.
class VXLayerManager {
public:
    using LayerList = std::vector<std::shared_ptr<VXImageLayerProtocol>>;
    static LayerList createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                            const std::shared_ptr<VXImageProcessorProtocol>& processor);
    static LayerList createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                            const std::shared_ptr<VXImageProcessorProtocol>& processor, bool forThumbnail);

    // A preset's cached resources ("CachedResources") are files of its own: inside the folder
    // of its file (a pack's folder for a pack preset), links resolved; a relative entry is
    // taken inside that folder. False (error says which entry) when one points anywhere else;
    // such a preset is refused. A preset without a folder may name no resources.
    static bool checkCachedResources(const base::Value& serializedPreset, const std::string& presetFolder,
                                     std::string* error = nullptr);
    static bool checkCachedResources(const std::shared_ptr<VXPresetModelProtocol>& preset, std::string* error = nullptr);
    // The file an entry names inside presetFolder; empty when it lies outside.
    static std::string cachedResourcePath(const std::string& presetFolder, const std::string& entry);
};
