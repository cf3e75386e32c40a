#include "Service/Settings/VXDenoiseSettings.h"

#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

std::shared_ptr<VXEffectParameterProtocol> VXDenoiseSettings::denoiseEffectParameter() const
{
    if (!m_denoiseEffectLayer)
        return nullptr;
    for (const auto& effect : m_denoiseEffectLayer->effects()) {
        if (!effect || effect->identifier() != "KAVOQuietusEffect")
            continue;
        for (const auto& parameter : effect->parameters()) {
            if (parameter && parameter->identifier() == "DullParameter")
                return parameter;
        }
        return nullptr;
    }
    return nullptr;
}

bool VXDenoiseSettings::followLayersOf(const VXImageProcessorProtocol& processor)
{
    if (!m_denoiseLayer)
        return false;
    for (const auto& layer : processor.layers()) {
        if (!layer || layer->uuid() != m_denoiseLayer->uuid())
            continue;
        std::shared_ptr<VXImageLayerProtocol> filter;
        if (m_denoiseEffectLayer)
            for (const auto& sub : layer->subLayers())
                if (sub && sub->uuid() == m_denoiseEffectLayer->uuid())
                    filter = sub;
        const bool moved = layer != m_denoiseLayer || filter != m_denoiseEffectLayer;
        m_denoiseLayer = layer;
        m_denoiseEffectLayer = filter;
        return moved;
    }
    return false;
}
