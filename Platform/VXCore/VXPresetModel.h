#pragma once

#include "VXPresetModelProtocol.h"

// A preset as the preset service hands it out: a user preset (group "Custom", in the
// container folder), a bundled one (group "Basic") or one of an installed pack.
class VXPresetModel : public VXPresetModelProtocol {
public:
    VXPresetModel(std::string uuid, std::string name, std::string groupIdentifier, base::Value layersInfo,
                  float amount, std::string path, bool inContainersGroup);

    const std::string& uuid() const override { return m_uuid; }
    const std::string& name() const override { return m_name; }
    const std::string& groupIdentifier() const override { return m_groupIdentifier; }
    bool isFavorite() const override { return m_favorite; }
    void setIsFavorite(bool favorite) override { m_favorite = favorite; }
    float amount() const override { return m_amount; }
    void setAmount(float amount) override { m_amount = amount; }
    const base::Value& layersInfo() const override { return m_layersInfo; }
    void setLayersInfo(const base::Value& info) override { m_layersInfo = info; }
    const std::string& path() const override { return m_path; }
    bool isInContainersGroup() const override { return m_inContainers; }
    bool isAssociatedWithUUID(const std::string& uuid) const override { return !uuid.empty() && uuid == m_uuid; }
    bool isEqualTo(const VXPresetModelProtocol& other) const override { return other.uuid() == m_uuid; }
    // The serialized preset ("AdjustmentLayers", "CachedResources").
    base::Value serialize() const override { return m_layersInfo; }
    // After the service renamed the preset's file.
    void didRename(const std::string& name, const std::string& path)
    {
        m_name = name;
        m_path = path;
    }

private:
    std::string m_uuid;
    std::string m_name;
    std::string m_groupIdentifier;
    base::Value m_layersInfo;
    float m_amount = 1.0f;
    std::string m_path;
    bool m_inContainers = false;
    bool m_favorite = false;
};

// A group: "Custom" (the user's), "Basic" (bundled) or an installed pack.
class VXPresetGroupModel : public VXPresetGroupModelProtocol {
public:
    VXPresetGroupModel(std::string identifier, std::string name, std::string path);

    const std::string& identifier() const override { return m_identifier; }
    const std::string& name() const override { return m_name; }
    const std::string& path() const override { return m_path; }
    std::vector<std::shared_ptr<VXPresetModelProtocol>> loadPresets() const override;

private:
    std::string m_identifier;
    std::string m_name;
    std::string m_path;
};
