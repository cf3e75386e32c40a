#include "VXLayerManager.h"

#include "VXCoreSupport.h"

VXLayerManager::LayerList VXLayerManager::createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                                 const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    return createLayersWithPreset(preset, processor, false);
}

VXLayerManager::LayerList VXLayerManager::createLayersWithPreset(const std::shared_ptr<VXPresetModelProtocol>&,
                                                                 const std::shared_ptr<VXImageProcessorProtocol>&, bool)
{
    vxcore::unavailable("Layers from presets");
    return {};
}
