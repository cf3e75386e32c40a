#include "VXEffectParameter.h"

#include "Log.h"
#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXToneCurveSpline.h"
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
    if (!std::isfinite(value))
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

namespace {

// Optional data as a kernel may use it: curves and colours are short lists of finite
// numbers in range, a texture is a path; anything else of those types is refused.
bool usableOptionalData(const base::Value& data, int type)
{
    if (data.isNull())
        return true;
    auto numbers = [&](size_t minCount, size_t maxCount, double lo, double hi) {
        if (!data.isArray() || data.count() < minCount || data.count() > maxCount)
            return false;
        for (const auto& v : data.asArray()) {
            if (!v.isNumber())
                return false;
            const double x = v.asDouble();
            if (!std::isfinite(x) || x < lo || x > hi)
                return false;
        }
        return true;
    };
    switch (type) {
    case kVXParameterOptionalDataCurve:
        return numbers(1, 2 * vxcore::tonecurve::kMaximumCurvePoints + 1, 0.0, 1.0) && data.count() % 2 == 1;
    case kVXParameterOptionalDataColor: return numbers(3, 4, 0.0, 1.0);
    // The denoise tool's weights of luminance and colour smoothing, 0 to 100 each.
    case kVXParameterOptionalDataDenoise: return numbers(2, 2, 0.0, 100.0);
    case kVXParameterOptionalDataTexture:
        return data.isString() && !data.asString().empty() && data.asString().size() <= 4096
            && data.asString().find('\0') == std::string::npos;
    default: return true;
    }
}

} // namespace

bool VXEffectParameter::acceptsOptionalData(const base::Value& data, int type)
{
    return usableOptionalData(data, type);
}

void VXEffectParameter::setOptionalData(const base::Value& data, int type)
{
    if (!usableOptionalData(data, type)) {
        VXLogError("setOptionalData: unusable data of type ", type, " for ", m_definition.identifier);
        return;
    }
    m_optionalData = data;
    m_optionalDataType = type;
    if (auto effect = std::dynamic_pointer_cast<VXImageEffect>(parent()))
        effect->parameterDidChange(*this, true);
    else
        vxcore::postNotification(VXEffectPramaDidChangeOptionalData, self());
}

void VXEffectParameter::setOptionalDataSilently(const base::Value& data, int type)
{
    if (!usableOptionalData(data, type)) {
        VXLogError("unusable stored data of type ", type, " for ", m_definition.identifier, "; the default stays");
        return;
    }
    m_optionalData = data;
    m_optionalDataType = type;
}

void VXEffectParameter::resetValue()
{
    const bool valueChanged = m_value != m_definition.defaultValue;
    m_value = m_definition.defaultValue;
    m_optionalData = m_definition.defaultOptionalData;
    if (auto effect = std::dynamic_pointer_cast<VXImageEffect>(parent())) {
        effect->parameterDidReset(*this, valueChanged);
        return;
    }
    vxcore::postNotification(VXEffectParamResetNotification, self());
    if (valueChanged)
        vxcore::postNotification(VXEffectParamDidChangeNotification, self());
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
