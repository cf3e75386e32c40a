#pragma once

#include "Object.h"

#include <memory>
#include <string>
#include <vector>

// A layer's or filter's blend mode: an identifier (the graphics layer's mode name, such as
// "Normal" or "SoftLight") and a display name. The instances are shared; compare them by
// identifier.
class VXBlendMode : public base::Object {
public:
    // The default mode ("new"): Normal.
    VXBlendMode();
    VXBlendMode(std::string identifier, std::string name);

    const std::string& identifier() const { return m_identifier; }
    const std::string& name() const { return m_name; }
    bool isEqual(const VXBlendMode& other) const { return m_identifier == other.m_identifier; }

    // Every mode in menu order, with nullptr where a separator goes.
    static const std::vector<std::shared_ptr<VXBlendMode>>& blendModeInstances();
    // The mode for an identifier; nullptr when unknown.
    static std::shared_ptr<VXBlendMode> blendModeWithIdentifier(const std::string& identifier);
    static std::shared_ptr<VXBlendMode> defaultBlendMode();

private:
    std::string m_identifier;
    std::string m_name;
};
