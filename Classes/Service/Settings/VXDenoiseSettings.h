#pragma once

#include "Object.h"

#include <memory>

class VXEffectParameterProtocol;
class VXImageLayerProtocol;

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

private:
    std::shared_ptr<VXImageLayerProtocol> m_denoiseLayer;
    std::shared_ptr<VXImageLayerProtocol> m_denoiseEffectLayer;
};
