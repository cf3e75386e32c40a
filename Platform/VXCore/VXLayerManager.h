#pragma once

#include <memory>
#include <vector>

class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetModelProtocol;

// Builds filter layers from a preset (class operations). Not available in this engine
// build yet: answers an empty list and logs once.
class VXLayerManager {
public:
    using LayerList = std::vector<std::shared_ptr<VXImageLayerProtocol>>;
    static LayerList createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                            const std::shared_ptr<VXImageProcessorProtocol>& processor);
    static LayerList createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                            const std::shared_ptr<VXImageProcessorProtocol>& processor, bool forThumbnail);
};
