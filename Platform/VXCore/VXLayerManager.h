#pragma once

#include <memory>
#include <vector>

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
};
