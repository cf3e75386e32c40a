#pragma once

#include "VXEffectParameterProtocol.h"

// The engine's parameter: a definition, a value and optional data.
class VXEffectParameter : public VXEffectParameterProtocol {
public:
    explicit VXEffectParameter(VXEffectParameterDefinition definition);

    const VXEffectParameterDefinition& definition() const override { return m_definition; }
    double value() const override { return m_value; }
    void setValue(double value) override;
    const base::Value& optionalData() const override { return m_optionalData; }
    int optionalDataType() const override { return m_optionalDataType; }
    void setOptionalData(const base::Value& data, int type) override;
    void resetValue() override;
    std::shared_ptr<VXImageEffectProtocol> parent() const override { return m_parent.lock(); }
    VXValueMapper valueMapper() const override;

    void setParent(const std::shared_ptr<VXImageEffectProtocol>& effect) { m_parent = effect; }
    // Sets value and data without announcing (copies, presets being built, state restore).
    void setValueSilently(double value) { m_value = clampValue(value); }
    // Refuses (keeps what it had) data of a known type a kernel could not use: curves and
    // colours must be short lists of finite numbers in 0..1, textures a path.
    void setOptionalDataSilently(const base::Value& data, int type);
    static bool acceptsOptionalData(const base::Value& data, int type);
    std::shared_ptr<VXEffectParameter> clone() const;

private:
    double clampValue(double value) const;

    VXEffectParameterDefinition m_definition;
    double m_value = 0;
    base::Value m_optionalData;
    int m_optionalDataType = kVXParameterOptionalDataNone;
    std::weak_ptr<VXImageEffectProtocol> m_parent;
};
