#include "Service/Settings/VXDenoiseSettings.h"

#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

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
