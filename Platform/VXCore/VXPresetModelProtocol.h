#pragma once

#include "Object.h"
#include "Value.h"

#include <memory>
#include <string>
#include <vector>

// A saved look: a name, a group, and the serialized filters of a layer ("layersInfo").
class VXPresetModelProtocol : public base::Object {
public:
    virtual const std::string& uuid() const = 0;
    virtual const std::string& name() const = 0;
    virtual const std::string& groupIdentifier() const = 0;
    virtual bool isFavorite() const = 0;
    virtual void setIsFavorite(bool favorite) = 0;
    virtual float amount() const = 0;
    virtual void setAmount(float amount) = 0;
    virtual const base::Value& layersInfo() const = 0;
    virtual void setLayersInfo(const base::Value& info) = 0;
    virtual const std::string& path() const = 0;
    virtual bool isInContainersGroup() const = 0;
    virtual bool isAssociatedWithUUID(const std::string& uuid) const = 0;
    virtual bool isEqualTo(const VXPresetModelProtocol& other) const = 0;
    virtual base::Value serialize() const = 0;
};

// A group of presets: the user's "Custom" group or an installed pack.
class VXPresetGroupModelProtocol : public base::Object {
public:
    virtual const std::string& identifier() const = 0;
    virtual const std::string& name() const = 0;
    virtual const std::string& path() const = 0; // empty unless an installed pack
    virtual std::vector<std::shared_ptr<VXPresetModelProtocol>> loadPresets() const = 0;
};
