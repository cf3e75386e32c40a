#pragma once

#include "Object.h"

#include <memory>

class VXEffectParameterProtocol;
class VXImageLayerProtocol;
class VXImageProcessorProtocol;

// The denoise tool (mode 6): the layer it adds to its working processor and the
// noise-reduction filter in it.
class VXDenoiseSettings : public base::Object {
public:
    std::shared_ptr<VXImageLayerProtocol> denoiseLayer() const { return m_denoiseLayer; }
    void setDenoiseLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { m_denoiseLayer = layer; }
    std::shared_ptr<VXImageLayerProtocol> denoiseEffectLayer() const { return m_denoiseEffectLayer; }
    void setDenoiseEffectLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { m_denoiseEffectLayer = layer; }

    // The strength parameter of the filter's first noise-reduction effect; none when that
    // effect is missing or lacks it.
    std::shared_ptr<VXEffectParameterProtocol> denoiseEffectParameter() const;

    // Undo and redo may rebuild the processor's layers as new objects: moves the settings to
    // the layer and filter of the same identity there. True when they moved; when the layer
    // is not there at all the settings are kept.
    bool followLayersOf(const VXImageProcessorProtocol& processor);

private:
    std::shared_ptr<VXImageLayerProtocol> m_denoiseLayer;
    std::shared_ptr<VXImageLayerProtocol> m_denoiseEffectLayer;
};
