#pragma once

#include "Color.h"
#include "Object.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXImageEffectProtocol;

// Kinds of effect parameter, as the catalogue defines them.
enum class VXEffectParameterKind {
    Continuous, // a number in [minValue, maxValue]
    Discrete,   // a pop-up: the chosen item's index times 10
    Toggle,     // on/off: a discrete parameter with two items (0 and 10)
    Curve,      // a tone curve in the optional data (type 1)
    Color,      // a colour in the optional data (type 2: [r, g, b, a])
    Texture,    // a texture file path in the optional data (type 3)
};

// Optional data types.
constexpr int kVXParameterOptionalDataNone = 0;
constexpr int kVXParameterOptionalDataCurve = 1;
constexpr int kVXParameterOptionalDataColor = 2;
constexpr int kVXParameterOptionalDataDenoise = 3; // the denoise tool's data
constexpr int kVXParameterOptionalDataTexture = 4; // a texture file's path

// Maps a value one way or the other: forward (true) from the parameter's value to the
// slider's -100..100 scale, backward (false) from the slider to the value.
using VXValueMapper = std::function<double(bool forward, double value)>;

// What the catalogue says of one parameter.
struct VXEffectParameterDefinition {
    std::string identifier;
    std::string name;
    VXEffectParameterKind kind = VXEffectParameterKind::Continuous;
    double minValue = 0;
    double maxValue = 100;
    double defaultValue = 0;
    std::optional<double> visibleMin;
    std::optional<double> visibleMax;
    std::string numberFormat;
    std::optional<double> numberMultiplier;
    std::vector<std::string> discreteValues;
    std::string viewControllerType;
    std::vector<gfx::Color> defaultGradientColors;
    std::vector<gfx::Color> rawGradientColors;
    int rawDefColorIdx = 0;
    bool fillNonDefaultValue = true;
    std::string hiddenCondition;
    std::string mapper; // "Temperature": kelvin <-> slider scale; empty: none
    base::Value defaultOptionalData;
};

// One parameter of an effect. Writing its value announces the change (parameter, effect
// and processor notifications on the main thread) and makes the processor render anew.
class VXEffectParameterProtocol : public base::Object {
public:
    virtual const VXEffectParameterDefinition& definition() const = 0;
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
    virtual const base::Value& optionalData() const = 0;
    virtual int optionalDataType() const = 0;
    virtual void setOptionalData(const base::Value& data, int type) = 0;
    // Back to the default value and optional data; announces a reset.
    virtual void resetValue() = 0;
    // The effect the parameter belongs to.
    virtual std::shared_ptr<VXImageEffectProtocol> parent() const = 0;
    virtual VXValueMapper valueMapper() const = 0;

    const std::string& identifier() const { return definition().identifier; }
    const std::string& name() const { return definition().name; }
    VXEffectParameterKind kind() const { return definition().kind; }
    double minValue() const { return definition().minValue; }
    double maxValue() const { return definition().maxValue; }
    double defaultValue() const { return definition().defaultValue; }
    std::optional<double> visibleMin() const { return definition().visibleMin; }
    std::optional<double> visibleMax() const { return definition().visibleMax; }
    const std::string& numberFormat() const { return definition().numberFormat; }
    std::optional<double> numberMultiplier() const { return definition().numberMultiplier; }
    const std::vector<std::string>& discreteValues() const { return definition().discreteValues; }
    const std::string& viewControllerType() const { return definition().viewControllerType; }
    const std::vector<gfx::Color>& defaultGradientColors() const { return definition().defaultGradientColors; }
    const std::vector<gfx::Color>& rawGradientColors() const { return definition().rawGradientColors; }
    int rawDefColorIdx() const { return definition().rawDefColorIdx; }
    bool fillNonDefaultValue() const { return definition().fillNonDefaultValue; }
    const std::string& hiddenCondition() const { return definition().hiddenCondition; }
    bool isDefault() const { return value() == defaultValue(); }
};
