#include "VXEffectParameter.h"

#include "Pipeline/VXEffectKernels.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXImageEffect.h"

#include <algorithm>
#include <cmath>

VXEffectParameter::VXEffectParameter(VXEffectParameterDefinition definition)
    : m_definition(std::move(definition))
{
    m_value = m_definition.defaultValue;
    m_optionalData = m_definition.defaultOptionalData;
    if (!m_optionalData.isNull()) {
        switch (m_definition.kind) {
        case VXEffectParameterKind::Curve: m_optionalDataType = kVXParameterOptionalDataCurve; break;
        case VXEffectParameterKind::Color: m_optionalDataType = kVXParameterOptionalDataColor; break;
        case VXEffectParameterKind::Texture: m_optionalDataType = kVXParameterOptionalDataTexture; break;
        default: break;
        }
    }
}

double VXEffectParameter::clampValue(double value) const
{
    if (std::isnan(value))
        return m_definition.defaultValue;
    if (m_definition.maxValue > m_definition.minValue)
        return std::clamp(value, m_definition.minValue, m_definition.maxValue);
    return value;
}

void VXEffectParameter::setValue(double value)
{
    double v = clampValue(value);
    if (v == m_value)
        return;
    m_value = v;
    if (auto effect = std::dynamic_pointer_cast<VXImageEffect>(parent()))
        effect->parameterDidChange(*this, false);
    else
        vxcore::postNotification(VXEffectParamDidChangeNotification, self());
}

void VXEffectParameter::setOptionalData(const base::Value& data, int type)
{
    m_optionalData = data;
    m_optionalDataType = type;
    if (auto effect = std::dynamic_pointer_cast<VXImageEffect>(parent()))
        effect->parameterDidChange(*this, true);
    else
        vxcore::postNotification(VXEffectPramaDidChangeOptionalData, self());
}

void VXEffectParameter::setOptionalDataSilently(const base::Value& data, int type)
{
    m_optionalData = data;
    m_optionalDataType = type;
}

void VXEffectParameter::resetValue()
{
    m_value = m_definition.defaultValue;
    m_optionalData = m_definition.defaultOptionalData;
    if (auto effect = std::dynamic_pointer_cast<VXImageEffect>(parent()))
        effect->parameterDidReset(*this);
    else
        vxcore::postNotification(VXEffectParamResetNotification, self());
}

VXValueMapper VXEffectParameter::valueMapper() const
{
    if (m_definition.mapper != "Temperature")
        return {};
    // Forward: kelvin to the slider's -100..100; backward: slider to kelvin.
    return [](bool forward, double value) {
        return forward ? vxcore::kelvinToTemperatureSlider(value) : vxcore::temperatureSliderToKelvin(value);
    };
}

std::shared_ptr<VXEffectParameter> VXEffectParameter::clone() const
{
    auto copy = std::make_shared<VXEffectParameter>(m_definition);
    copy->m_value = m_value;
    copy->m_optionalData = m_optionalData;
    copy->m_optionalDataType = m_optionalDataType;
    return copy;
}
